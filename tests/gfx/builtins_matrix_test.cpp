// builtins_matrix_test.cpp - the matrix built-ins on a real device: matrix_build's transform,
// points transformed without a division by w, products in their order and their errors, the
// current matrices and the culling bounds, the matrix stack's limits, the frustum, and the legacy
// transforms with their stack of saved world matrices.
#include <cmath>

#include "gfx/builtins_gpu_fixture.h"

namespace {

// Checks the matrix built-ins by passing 16-element arrays in and comparing the arrays that come
// back. The helpers build the expected matrices with the translation in elements 12 to 14, the
// layout for points multiplied from the left as rows. Results that involve angles go through
// ExpectNear, while whole-number results may be compared exactly. Errors arrive in two ways, as a
// recorded report or as an exception that ends the run, so each check must use the matching
// helper. The legacy tests reuse all this after switching the registered names.
class MatrixBuiltins : public GpuBuiltinsFixture {
protected:
    static std::vector<double> Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
    static std::vector<double> Translation(double x, double y, double z) {
        std::vector<double> m = Identity();
        m[12] = x;
        m[13] = y;
        m[14] = z;
        return m;
    }
    static std::vector<double> Scaling(double x, double y, double z) {
        std::vector<double> m = Identity();
        m[0] = x;
        m[5] = y;
        m[10] = z;
        return m;
    }
    // Takes a list of any length; matrix_build wants nine: position, angles in degrees, then
    // scales.
    static std::vector<RValue> Reals9(std::initializer_list<double> values) {
        std::vector<RValue> args;
        for (double v : values) args.push_back(Real(v));
        return args;
    }
    // The runtime error a call raises ("" when none).
    static std::string RuntimeError(const std::function<void()>& call) {
        // Only an exception counts as a runtime error here: a call that reports and then returns
        // gives "". The message is copied before the errors are cleared.
        ClearErrors();
        try {
            call();
        } catch (const ProcessExited&) {
            std::string m = LastMessage();
            ClearErrors();
            return m;
        }
        return "";
    }
    static void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
        // A size mismatch leaves this helper at once, so the loop can't read past the shorter
        // list; the calling test goes on.
        ASSERT_EQ(got.size(), want.size()) << what;
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << what << " element " << i;
    }
};

TEST_F(MatrixBuiltins, BuildGivesTranslationRotationAndScale) {
    ExpectNear(Reals("matrix_build", Reals9({10, 20, 30, 0, 0, 0, 1, 1, 1})), Translation(10, 20, 30), "translation");
    // A quarter turn about z: cos(-90°) on the diagonal, sin(-90°) = -1 in element 1.
    ExpectNear(Reals("matrix_build", Reals9({0, 0, 0, 0, 0, 90, 1, 1, 1})),
               {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "z rotation");
    // About x: the y axis turns onto -z.
    ExpectNear(Reals("matrix_build", Reals9({0, 0, 0, 90, 0, 0, 1, 1, 1})),
               {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}, "x rotation");
    // Scales act on columns and leave the translation row alone.
    ExpectNear(Reals("matrix_build", Reals9({5, 6, 7, 0, 0, 0, 2, 3, 4})),
               {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1}, "scale");
    // The quarter turn alone has rows (0, -1) and (1, 0). Scaling the first column by 2 and the
    // second by 3 gives (0, -3) and (2, 0).
    ExpectNear(Reals("matrix_build", Reals9({0, 0, 0, 0, 0, 90, 2, 3, 1})),
               {0, -3, 0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "scale after rotation");
    EXPECT_EQ(Reported([] { Call("matrix_build", {Real(1), Real(2)}); }), "Illegal argument count or type (fatal)");
    ExpectNear(Reals("matrix_build_identity"), Identity(), "identity");
}

TEST_F(MatrixBuiltins, TransformVertexNeverDividesByW) {
    // The point (1, 1, 1) moves by (5, 6, 7) to (6, 7, 8).
    EXPECT_EQ(Reals("matrix_transform_vertex", {Array(Translation(5, 6, 7)), Real(1), Real(1), Real(1)}),
              (std::vector<double>{6, 7, 8}));
    std::vector<double> projection = Identity();
    // For the point (1, 2, 3), w is 2 + 4 + 6 + 2 = 14. A division would give 1/14, 2/14 and 3/14,
    // but the point must come back unchanged with w left out.
    projection[3] = projection[7] = projection[11] = projection[15] = 2;  // w = 2x + 2y + 2z + 2
    EXPECT_EQ(Reals("matrix_transform_vertex", {Array(projection), Real(1), Real(2), Real(3)}),
              (std::vector<double>{1, 2, 3}));
    // A short array and a plain number end in the same fatal report.
    EXPECT_EQ(Reported([] { Call("matrix_transform_vertex", {Array({1, 2, 3}), Real(0), Real(0), Real(0)}); }),
              "Illegal argument type (fatal)");
    EXPECT_EQ(Reported([] { Call("matrix_transform_vertex", {Real(1), Real(0), Real(0), Real(0)}); }),
              "Illegal argument type (fatal)");
}

TEST_F(MatrixBuiltins, MultiplyAppliesItsFirstArgumentFirst) {
    // Translation first, then scaling: the translation is scaled.
    ExpectNear(Reals("matrix_multiply", {Array(Translation(1, 2, 3)), Array(Scaling(2, 2, 2))}),
               {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1}, "translate then scale");
    // The same matrices the other way round: the offset is applied last, so (1, 2, 3) stays
    // unscaled.
    ExpectNear(Reals("matrix_multiply", {Array(Scaling(2, 2, 2)), Array(Translation(1, 2, 3))}),
               {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}, "scale then translate");
    // Values of other kinds are converted.
    std::vector<RValue> args = {Array(Identity()), Array(Identity())};
    // The old element is freed before it is overwritten, since the array holds its values
    // directly. The string then belongs to the array and goes with it.
    Value_Free(&args[0].arr->rows[0].values[0]);
    args[0].arr->rows[0].values[0] = Str("3");
    EXPECT_EQ(Reals("matrix_multiply", std::move(args))[0], 3);

    // These errors leave the call as an exception, so they are read with RuntimeError and not
    // Reported.
    EXPECT_EQ(RuntimeError([] { Call("matrix_multiply", {Array(Identity())}); }),
              "Illegal argument count expected 2 got 1");
    EXPECT_EQ(RuntimeError([] { Call("matrix_multiply", {Array(Identity()), Real(1)}); }),
              "Illegal argument type expected array");
    EXPECT_EQ(RuntimeError([] { Call("matrix_multiply", {Array(Identity()), Array({1, 2})}); }),
              "Illegal matrix expected array with 16 elements");
}

TEST_F(MatrixBuiltins, CurrentMatricesAndTheCullingBounds) {
    std::vector<double> world = Translation(3, 4, 0);
    // The bounds are brought up to date first, so that a stale mark seen later can only come from
    // the matrix_set calls below.
    GR_UpdateViewBounds();
    ASSERT_FALSE(GR_ViewBoundsStale());
    Call("matrix_set", {Real(0), Array(Identity())});
    Call("matrix_set", {Real(1), Array(Identity())});
    // Setting matrix 0 or 1 leaves the culling bounds valid; of the three calls, only the one for
    // matrix 2 marks them stale.
    EXPECT_FALSE(GR_ViewBoundsStale());
    Call("matrix_set", {Real(2), Array(world)});
    EXPECT_TRUE(GR_ViewBoundsStale());
    EXPECT_EQ(Reals("matrix_get", {Real(2)}), world);
    EXPECT_EQ(Reals("matrix_get", {Real(1)}), Identity());

    // Valid types are 0 to 2, so 3 and -1 are the nearest values outside on each side.
    EXPECT_EQ(Reported([] { Call("matrix_get", {Real(3)}); }), "Illegal matrix type (fatal)");
    EXPECT_EQ(Reported([] { Call("matrix_set", {Real(-1), Array(Identity())}); }), "Illegal matrix type (fatal)");
    EXPECT_EQ(Reported([] { Call("matrix_set", {Real(2), Array({1, 2, 3})}); }), "Illegal matrix (fatal)");
    // The refused calls left the stored matrix as it was.
    EXPECT_EQ(Reals("matrix_get", {Real(2)}), world);
    EXPECT_EQ(Reported([] { Call("matrix_build_projection_perspective", {Real(0), Real(1), Real(1), Real(2)}); }),
              "matrix_build_projection_perspective() - can't have width or height of zero (fatal)");
    EXPECT_EQ(Reported([] { Call("matrix_build_projection_perspective_fov", {Real(60), Real(0), Real(1), Real(2)}); }),
              "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero (fatal)");
}

TEST_F(MatrixBuiltins, StackLimitsAndComposition) {
    EXPECT_EQ(Number("matrix_stack_is_empty"), 1);
    // The base entry is not counted: 50 pushes fit above it, and the next one is fatal.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(Reported([] { Call("matrix_stack_push"); }), "") << i;
    EXPECT_EQ(Number("matrix_stack_is_empty"), 0);
    EXPECT_EQ(Reported([] { Call("matrix_stack_push"); }), "matrix_stack_push() - stack is full (fatal)");
    Call("matrix_stack_clear");
    EXPECT_EQ(Number("matrix_stack_is_empty"), 1);

    // A pushed argument goes before the old top: child first, then parent.
    Call("matrix_stack_set", {Array(Scaling(2, 2, 2))});
    Call("matrix_stack_push", {Array(Translation(1, 0, 0))});
    // The new top is the pushed translation followed by the old scaling, so its offset of 1
    // becomes 2 in element 12.
    ExpectNear(Reals("matrix_stack_top"), {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 0, 0, 1}, "composed top");
    Call("matrix_stack_pop");
    EXPECT_EQ(Reals("matrix_stack_top"), Scaling(2, 2, 2));
    // A pop below the base puts the identity there.
    Call("matrix_stack_pop");
    // The first pop returned to the base and this one went below it, so the stack is empty and its
    // base has been reset.
    EXPECT_EQ(Number("matrix_stack_is_empty"), 1);
    EXPECT_EQ(Reals("matrix_stack_top"), Identity());

    Call("matrix_stack_set", {Array(Scaling(3, 3, 3))});
    EXPECT_EQ(Reported([] { Call("matrix_stack_set", {Array(std::vector<double>(15, 1))}); }),
              "matrix_stack_set() - Illegal matrix (fatal)");
    // A value that is not an array only gets a plain report, while an array of the wrong size is
    // fatal.
    EXPECT_EQ(Reported([] { Call("matrix_stack_set", {Real(1)}); }), "matrix_stack_set() - expects matrix");
    EXPECT_EQ(Reported([] { Call("matrix_stack_push", {Real(1)}); }), "matrix_stack_push() - argument must be matrix");
    // The composing step finds the bad size, so the message names matrix_stack_multiply and not
    // the push.
    EXPECT_EQ(Reported([] { Call("matrix_stack_push", {Array({1})}); }),
              "matrix_stack_multiply() - matrix not valid (fatal)");
    // None of the four refused calls replaced the top or added an entry. The stack also counts as
    // empty here because matrix_stack_set replaces the top without pushing.
    EXPECT_EQ(Reals("matrix_stack_top"), Scaling(3, 3, 3));
    EXPECT_EQ(Number("matrix_stack_is_empty"), 1);
}

TEST_F(MatrixBuiltins, FrustumTestsSpheresAgainstItsPlanes) {
    struct Sphere {
        double x, y, z, r, inside;
    };
    // The start planes: only spheres reaching back to the origin's side pass.
    for (Sphere s : {Sphere{0, 0, 0, 1, 1}, Sphere{1, 0, 0, 1, 0}}) {
        // No frustum has been built yet at this point, so this checks the planes in force at the
        // start.
        EXPECT_EQ(Number("frustum_test_sphere", {Real(s.x), Real(s.y), Real(s.z), Real(s.r)}), s.inside) << s.x;
    }
    // frustum_build works from the current matrices, so both are set to known values before it
    // runs.
    Call("matrix_set", {Real(0), Array(Identity())});
    Call("matrix_set", {Real(1), Array(Identity())});
    EXPECT_EQ(Number("frustum_build"), 0);
    // The identity frustum is the box -1..1 in x and y and 0..1 in z.
    for (Sphere s : {Sphere{0, 0, 0, 0, 1}, Sphere{2, 0, 0.5, 0.5, 0}, Sphere{2, 0, 0.5, 1, 1}, Sphere{0, 0, -0.5, 0.4, 0},
                     Sphere{0, 0.99, 0.99, 0, 1}, Sphere{0, 0, 1.5, 0.6, 1}}) {
        // A sphere that just touches a plane passes: at x = 2 the centre is 1 away from the side,
        // so radius 1 is inside and 0.5 is not. In depth, 1.5 is 0.5 past the end, which radius
        // 0.6 reaches.
        EXPECT_EQ(Number("frustum_test_sphere", {Real(s.x), Real(s.y), Real(s.z), Real(s.r)}), s.inside)
            << s.x << "," << s.y << "," << s.z << " r " << s.r;
    }
    // A translated view moves the frustum with it.
    Call("matrix_set", {Real(0), Array(Translation(-10, 0, 0))});
    // Setting the view alone does not move the planes for these checks; they are built again from
    // the new matrix.
    Call("frustum_build");
    // The view moves x = 10 to 0, the middle of the box, and moves the origin to -10, outside it.
    EXPECT_EQ(Number("frustum_test_sphere", {Real(10), Real(0), Real(0.5), Real(0)}), 1);
    EXPECT_EQ(Number("frustum_test_sphere", {Real(0), Real(0), Real(0.5), Real(0)}), 0);
}

// Switches to the legacy names only after the base set-up, which registers the version-2 ones.
// World can still call matrix_get because that name exists in both modes.
class LegacyTransforms : public MatrixBuiltins {
protected:
    void SetUp() override {
        MatrixBuiltins::SetUp();
        Register(false);
    }
    static std::vector<double> World() { return Reals("matrix_get", {Real(2)}); }
};

TEST_F(LegacyTransforms, SetReplacesAndAddAppliesAfter) {
    Call("d3d_transform_set_translation", {Real(1), Real(0), Real(0)});
    Call("d3d_transform_add_scaling", {Real(2), Real(3), Real(4)});
    // The point (0, 1, 1) is moved to (1, 1, 1) first and then scaled to (2, 3, 4).
    EXPECT_EQ(Reals("d3d_transform_vertex", {Real(0), Real(1), Real(1)}), (std::vector<double>{2, 3, 4}));
    Call("d3d_transform_set_scaling", {Real(2), Real(3), Real(4)});
    Call("d3d_transform_add_translation", {Real(1), Real(0), Real(0)});
    // Scaling first gives (0, 3, 4), and the move then adds 1 to x without being scaled.
    EXPECT_EQ(Reals("d3d_transform_vertex", {Real(0), Real(1), Real(1)}), (std::vector<double>{1, 3, 4}));

    // An axis rotation about z or x matches the rotation about that axis.
    for (double angle : {30.0, -75.0, 180.0}) {
        Call("d3d_transform_set_identity");
        Call("d3d_transform_add_rotation_axis", {Real(0), Real(0), Real(1), Real(angle)});
        std::vector<double> axis = World();
        Call("d3d_transform_set_rotation_z", {Real(angle)});
        ExpectNear(axis, World(), "z axis");
        // The axis has length 2 and must still match the plain x rotation, so its length must not
        // affect the result.
        Call("d3d_transform_set_rotation_axis", {Real(2), Real(0), Real(0), Real(angle)});
        axis = World();
        Call("d3d_transform_set_rotation_x", {Real(angle)});
        ExpectNear(axis, World(), "x axis");
    }
    // Clears the stale mark left by the calls above, so the check shows that the add marks the
    // bounds itself.
    GR_UpdateViewBounds();
    Call("d3d_transform_add_rotation_y", {Real(10)});
    EXPECT_TRUE(GR_ViewBoundsStale());
}

TEST_F(LegacyTransforms, StackOfSavedWorldMatrices) {
    EXPECT_EQ(Number("d3d_transform_stack_empty"), 1);
    // On an empty stack, top, pop and discard all answer 0 instead of reporting an error.
    EXPECT_EQ(Number("d3d_transform_stack_top"), 0);
    EXPECT_EQ(Number("d3d_transform_stack_pop"), 0);
    EXPECT_EQ(Number("d3d_transform_stack_discard"), 0);
    // This stack takes 51 entries, one more than the pushes matrix_stack_push allows. Each saved
    // matrix carries its index as its x offset, so a restored one can be identified.
    for (int i = 0; i < 51; ++i) {
        Call("d3d_transform_set_translation", {Real(i), Real(0), Real(0)});
        EXPECT_EQ(Number("d3d_transform_stack_push"), 1) << i;
    }
    Call("d3d_transform_set_translation", {Real(99), Real(0), Real(0)});
    // A full stack answers 0 and saves nothing, so the pop below finds 50 and not 99.
    EXPECT_EQ(Number("d3d_transform_stack_push"), 0);
    EXPECT_EQ(Number("d3d_transform_stack_pop"), 1);
    EXPECT_EQ(World(), Translation(50, 0, 0));
    // Top restores without popping, so the next pop restores the one below it.
    Call("d3d_transform_set_identity");
    EXPECT_EQ(Number("d3d_transform_stack_top"), 1);
    EXPECT_EQ(World(), Translation(49, 0, 0));
    Call("d3d_transform_set_identity");
    EXPECT_EQ(Number("d3d_transform_stack_pop"), 1);
    EXPECT_EQ(World(), Translation(49, 0, 0));
    // Discard drops entry 48 without loading it, so the next pop restores 47.
    EXPECT_EQ(Number("d3d_transform_stack_discard"), 1);
    EXPECT_EQ(Number("d3d_transform_stack_pop"), 1);
    EXPECT_EQ(World(), Translation(47, 0, 0));
    Call("d3d_transform_stack_clear");
    EXPECT_EQ(Number("d3d_transform_stack_empty"), 1);
    // An empty stack's top leaves the world matrix alone.
    EXPECT_EQ(Number("d3d_transform_stack_top"), 0);
    // Neither clearing the stack nor asking an empty one for its top touches the world matrix,
    // which keeps the 47 from the last pop.
    EXPECT_EQ(World(), Translation(47, 0, 0));
}

}  // namespace
