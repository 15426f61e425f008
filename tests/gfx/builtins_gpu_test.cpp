// builtins_gpu_test.cpp - the gpu_ built-ins on a real device: which names each run mode has, the
// blend mode and factor round trips, colour write masks, fog that keeps its colour and range while
// off, sampler setters and their ranges, the answer of every setter, the state stack, the state as
// a ds map and back, and fog drawing a sprite as a flat silhouette.
#include <cmath>
#include <cstring>

#include "data/ds/ds_map.h"
#include "gfx/builtins_gpu_fixture.h"
#include "gfx/batch/quads.h"

namespace {

using GpuBuiltins = GpuBuiltinsFixture;

// Drives the gpu_ built-ins by name, as a running game would, and checks each effect from two
// sides: the matching getter, and the raw word that the state manager holds, read by the two
// helpers below. Device state lasts through a whole test, so expectations build on the calls above
// them and lines can't be reordered freely. Refused calls are checked by message: error reports
// come back through Reported, while console output is read from console_.text, which a test clears
// before the call it is checking.
uint32_t Render(int32_t id) { return CStateManager::GetRenderState(id); }
uint32_t Sampler(int32_t stage, int32_t id) { return CStateManager::GetSamplerState(stage, id); }

// Registers both modes in turn within one test. Register empties the function table first, so a
// name left over from the other mode would show up here as a failure.
TEST_F(GpuBuiltins, EachRunModeHasItsOwnNames) {
    const char* version2Only[] = {"gpu_get_blendmode", "gpu_set_fog", "gpu_get_state", "gpu_push_state",
                                  "matrix_stack_push", "draw_light_get", "draw_get_lighting"};
    const char* legacyOnly[] = {"d3d_transform_set_identity", "d3d_transform_stack_push", "d3d_light_enable",
                                "d3d_set_lighting", "draw_enable_alphablend", "Jaxo_EnableAlphaBlend"};
    const char* always[] = {"matrix_get", "matrix_build", "frustum_test_sphere", "draw_flush", "draw_texture_flush"};
    for (bool version2 : {true, false}) {
        // Opaque black is set before registering so that both outcomes can be told apart: version
        // 2 must turn it white, and legacy mode must leave it black.
        GR_SetColourWord(0xFF000000u);
        Register(version2);
        for (const char* name : version2Only) EXPECT_EQ(Exists(name), version2) << name;
        for (const char* name : legacyOnly) EXPECT_EQ(Exists(name), !version2) << name;
        for (const char* name : always) EXPECT_TRUE(Exists(name)) << name;
        // The version-2 registration starts the draw colour at opaque white.
        EXPECT_EQ(GR_GetColour(), version2 ? 0xFFFFFFFFu : 0xFF000000u);
    }
}

// Each case runs one setter and reads the result back through three getters and the raw
// separate-alpha flag, so a setter that updates only part of the blend state is caught.
TEST_F(GpuBuiltins, BlendModesAndFactorsRoundTrip) {
    EXPECT_EQ(Number("gpu_get_blendmode"), 0);
    struct Case {
        const char* setter;
        std::vector<double> args;
        bool asArray;
        // The mode is worked out from the factors, whichever setter stored them: (5, 2) set as
        // factors answers 1 and (1, 4) answers 3. Factors that match no mode, such as (3, 4),
        // answer -1.
        double mode;
        std::vector<double> factors;  // source, destination, source alpha, destination alpha
        // Follows the setter used, not the values: the sepalpha setter leaves 1 even when both
        // pairs are equal, as in (5, 2, 5, 2).
        uint32_t separate;
    } cases[] = {
        {"gpu_set_blendmode_ext", {5, 2}, false, 1, {5, 2, 5, 2}, 0},
        {"gpu_set_blendmode_ext_sepalpha", {5, 6, 2, 2}, false, -1, {5, 6, 2, 2}, 1},
        {"gpu_set_blendmode", {7}, false, 0, {5, 6, 5, 6}, 0},  // unknown modes draw as bm_normal
        {"gpu_set_blendmode", {3}, false, 3, {1, 4, 1, 4}, 0},
        {"gpu_set_blendmode", {2}, false, 2, {5, 4, 5, 4}, 0},
        {"gpu_set_blendmode", {-1}, false, 0, {5, 6, 5, 6}, 0},
        {"gpu_set_blendmode_ext", {1, 4, 99}, true, 3, {1, 4, 1, 4}, 0},  // a longer row uses its first two
        {"gpu_set_blendmode_ext_sepalpha", {5, 2, 5, 2}, true, 1, {5, 2, 5, 2}, 1},  // same factors: a mode
        {"gpu_set_blendmode_ext", {3, 4}, false, -1, {3, 4, 3, 4}, 0},
    };
    // The cases share one device with no reset between them, so each setter must overwrite all
    // that the last one left. The third case, for example, has to bring the separate flag from 1
    // back to 0.
    for (const Case& c : cases) {
        std::vector<RValue> args;
        // The row goes in either as one array argument or as one real per value; both forms must
        // give the same state.
        if (c.asArray) {
            args.push_back(Array(c.args));
        } else {
            for (double v : c.args) args.push_back(Real(v));
        }
        EXPECT_EQ(Number(c.setter, std::move(args)), -1) << c.setter;
        EXPECT_EQ(Number("gpu_get_blendmode"), c.mode) << c.setter << " " << c.args[0];
        EXPECT_EQ(Reals("gpu_get_blendmode_ext_sepalpha"), c.factors) << c.setter;
        // The shorter getter answers the colour pair alone, which is the first two of the four
        // factors.
        EXPECT_EQ(Reals("gpu_get_blendmode_ext"), std::vector<double>(c.factors.begin(), c.factors.begin() + 2));
        EXPECT_EQ(Render(RS_SEPARATEALPHABLEND), c.separate) << c.setter;
    }
    // An array that is too short is refused, although the longer one in the table was accepted.
    EXPECT_EQ(Reported([] { Number("gpu_set_blendmode_ext", {Array({5})}); }),
              "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
    // Two plain numbers are not taken as a shorthand for four factors; the count is reported
    // instead.
    EXPECT_EQ(Reported([] { Number("gpu_set_blendmode_ext_sepalpha", {Real(5), Real(6)}); }),
              "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters");
    // Source factor 3 is left from the last case (3, 4), so neither refused call above changed the
    // blend state.
    EXPECT_EQ(Number("gpu_get_blendmode_src"), 3);
}

// The four flags pack into one word, the first argument in bit 0 and the fourth in bit 3. The
// colour and color spellings reach the same state.
TEST_F(GpuBuiltins, ColourWriteMasks) {
    EXPECT_EQ(Number("gpu_set_colourwriteenable", {Real(1), Real(0), Real(1), Real(0)}), -1);
    // Flags 1, 0, 1, 0 set bits 0 and 2: 1 + 4 = 5.
    EXPECT_EQ(Render(RS_COLORWRITEENABLE), 5u);
    EXPECT_EQ(Reals("gpu_get_colourwriteenable"), (std::vector<double>{1, 0, 1, 0}));
    // The report spells the name "colour" even when the call was made through the "color" name.
    EXPECT_EQ(Reported([] { Number("gpu_set_colorwriteenable", {Array({1, 1, 1})}); }),
              "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
    // A single argument is treated as the array form, so a lone number gives the array message and
    // not the one about the count.
    EXPECT_EQ(Reported([] { Number("gpu_set_colorwriteenable", {Real(1)}); }),
              "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
    // From two arguments on, a wrong count gets the other message.
    EXPECT_EQ(Reported([] { Number("gpu_set_colorwriteenable", {Real(1), Real(1)}); }),
              "gpu_set_colourwriteenable() - should be passed four parameters");
    EXPECT_EQ(Render(RS_COLORWRITEENABLE), 5u);  // the bad calls kept the mask
    Number("gpu_set_colorwriteenable", {Array({0, 2, 0, -1})});  // any non-zero value sets its bit
    // The 2 sets bit 1 and the -1 sets bit 3: 2 + 8 = 10. The values themselves are not stored, so
    // the getter answers plain ones.
    EXPECT_EQ(Render(RS_COLORWRITEENABLE), 10u);
    EXPECT_EQ(Reals("gpu_get_colorwriteenable"), (std::vector<double>{0, 1, 0, 1}));
}

TEST_F(GpuBuiltins, FogKeepsItsColourAndRangeWhileOff) {
    EXPECT_EQ(Number("gpu_set_fog", {Real(1), Real(0x0000FF), Real(0), Real(100)}), -1);
    // The colour is stored with an opaque alpha byte: 0x0000FF becomes 0xFF0000FF, which is
    // 4278190335 as an unsigned number.
    EXPECT_EQ(Reals("gpu_get_fog"), (std::vector<double>{1, 4278190335.0, 0, 100}));
    // Turning fog off still takes four arguments, but only the enable flag is used; the new colour
    // and the range 5 to 6 are dropped.
    EXPECT_EQ(Number("gpu_set_fog", {Real(0), Real(0x123456), Real(5), Real(6)}), -1);
    EXPECT_EQ(Reals("gpu_get_fog"), (std::vector<double>{0, 4278190335.0, 0, 100}));
    // The array form; the colour's own alpha byte is replaced by an opaque one.
    Number("gpu_set_fog", {Array({1, static_cast<double>(0x7F00FF00), 2.5, 40})});
    // 0x7F00FF00 comes back as 0xFF00FF00. The start of 2.5 has an exact float form, so it can be
    // compared without a tolerance.
    EXPECT_EQ(Reals("gpu_get_fog"), (std::vector<double>{1, static_cast<double>(0xFF00FF00u), 2.5, 40}));
    EXPECT_EQ(Reported([] { Number("gpu_set_fog", {Real(1), Real(2)}); }),
              "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))");
    // As with the blend factors, one short array and a wrong number of plain arguments have
    // separate messages.
    EXPECT_EQ(Reported([] { Number("gpu_set_fog", {Array({1, 2, 3})}); }),
              "gpu_set_fog() - invalid array (must be 4 values)");
}

// Setters without an index write every sampler, and the _ext ones write a single sampler. The test
// mixes both so that a write to the wrong set of samplers shows.
TEST_F(GpuBuiltins, SamplerSettersAndTheirLimits) {
    // The values just outside each end of the accepted range 1 to 16.
    for (double bad : {0.0, 17.0}) {
        console_.text.clear();
        EXPECT_EQ(Number("gpu_set_tex_max_aniso", {Real(bad)}), -1);
        // A value out of range is written to the console and the setter still answers -1, so a
        // script can't tell a refusal from the answer.
        EXPECT_EQ(console_.text, "gpu_set_tex_max_aniso() - value must be between 1 and 16");
        // The range is checked before the sampler index.
        console_.text.clear();
        // Sampler 99 is wrong as well, yet the value is what gets named, and the text has no _ext
        // in it.
        Number("gpu_set_tex_max_aniso_ext", {Real(99), Real(bad)});
        EXPECT_EQ(console_.text, "gpu_set_tex_max_aniso() - value must be between 1 and 16");
    }
    Number("gpu_set_tex_max_aniso", {Real(4)});
    for (int32_t stage = 0; stage < GPU_STAGES; ++stage) EXPECT_EQ(Sampler(stage, SS_MAXANISO), 4u);
    // 16 is the highest value accepted. Only sampler 3 takes it, and the getter without an index
    // goes on answering 4.
    Number("gpu_set_tex_max_aniso_ext", {Real(3), Real(16)});
    EXPECT_EQ(Number("gpu_get_tex_max_aniso_ext", {Real(3)}), 16);
    EXPECT_EQ(Number("gpu_get_tex_max_aniso"), 4);

    // Sampler indexes outside 0..7 change nothing, and the getters keep their start values.
    Number("gpu_set_texfilter", {Real(1)});
    // 8 is one past the last sampler and -1 one before the first. Both calls still answer -1, so
    // the loop below looks at the samplers themselves.
    for (double stage : {8.0, -1.0}) {
        EXPECT_EQ(Number("gpu_set_texfilter_ext", {Real(stage), Real(0)}), -1);
        EXPECT_EQ(Number("gpu_set_tex_mip_bias_ext", {Real(stage), Real(2)}), -1);
    }
    for (int32_t stage = 0; stage < GPU_STAGES; ++stage) EXPECT_EQ(Sampler(stage, SS_MAGFILTER), 1u);
    // A getter with a bad index answers the value it started with, which differs between getters:
    // -1 for anisotropy and 0 for the filter.
    EXPECT_EQ(Number("gpu_get_tex_max_aniso_ext", {Real(9)}), -1);
    EXPECT_EQ(Number("gpu_get_texfilter_ext", {Real(9)}), 0);

    // Repeat on is stored as 0 in both address states while the getter answers 1, so the raw word
    // must not be read as the script's value.
    Number("gpu_set_texrepeat", {Real(1)});
    for (int32_t stage = 0; stage < GPU_STAGES; ++stage) {
        EXPECT_EQ(Sampler(stage, SS_ADDRESSU), 0u);
        EXPECT_EQ(Sampler(stage, SS_ADDRESSV), 0u);
    }
    EXPECT_EQ(Number("gpu_get_texrepeat"), 1);
    // The texrepeat and tex_repeat names work on the same state: a value set through one is read
    // through the other, and sampler 1 keeps its repeat.
    Number("gpu_set_tex_repeat_ext", {Real(2), Real(0)});
    EXPECT_EQ(Number("gpu_get_texrepeat_ext", {Real(2)}), 0);
    EXPECT_EQ(Number("gpu_get_tex_repeat_ext", {Real(1)}), 1);

    Number("gpu_set_tex_filter", {Real(0)});
    EXPECT_EQ(Number("gpu_get_texfilter"), 0);
    // The filter setter writes the minifying state as well as the magnifying one, checked here on
    // the last sampler.
    EXPECT_EQ(Sampler(7, SS_MINFILTER), 0u);

    // The fractions used here, -0.25 and 1.5, have exact float forms, so they survive being stored
    // as float bits and can be compared for equality.
    Number("gpu_set_tex_mip_bias", {Real(-0.25)});
    Number("gpu_set_tex_min_mip_ext", {Real(5), Real(1.5)});
    Number("gpu_set_tex_max_mip", {Real(3)});
    Number("gpu_set_tex_mip_filter", {Real(2)});
    Number("gpu_set_tex_mip_enable_ext", {Real(6), Real(1)});
    EXPECT_EQ(Number("gpu_get_tex_mip_bias"), -0.25);
    EXPECT_EQ(Number("gpu_get_tex_min_mip_ext", {Real(5)}), 1.5);
    // Only sampler 5 was given 1.5, so the getter without an index still answers 0.
    EXPECT_EQ(Number("gpu_get_tex_min_mip"), 0);
    EXPECT_EQ(Number("gpu_get_tex_max_mip_ext", {Real(7)}), 3);
    EXPECT_EQ(Number("gpu_get_tex_mip_filter"), 2);
    EXPECT_EQ(Number("gpu_get_tex_mip_enable_ext", {Real(6)}), 1);
    // Only sampler 6 was written, so this 2 is the start value that the general getter still sees.
    EXPECT_EQ(Number("gpu_get_tex_mip_enable"), 2);
}

// Each setter is called once with the right count, which must report nothing, and once with two
// arguments too many, which must report its own text.
TEST_F(GpuBuiltins, SettersAnswerMinusOneAndCountsAreChecked) {
    struct Case {
        const char* name;
        int argc;  // the count it takes
        // The name inside the text is not always the name called: gpu_set_tex_filter reports as
        // gpu_set_texfilter. The texts are matched exactly.
        const char* message;
    } cases[] = {
        {"gpu_set_blendenable", 1,
         "gpu_set_blendenable() - wrong number of parameters (takes a single true\false parameter)"},
        {"gpu_set_ztestenable", 1,
         "gpu_set_ztestenable() - wrong number of parameters (takes a single true\false parameter)"},
        {"gpu_set_zwriteenable", 1,
         "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\false parameter)"},
        {"gpu_set_alphatestenable", 1,
         "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\false parameter)"},
        {"gpu_set_zfunc", 1, "gpu_set_zfunc() - should be passed a single parameter"},
        {"gpu_set_cullmode", 1, "gpu_set_cullmode() - should be passed a single parameter"},
        {"gpu_set_alphatestref", 1,
         "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"},
        {"gpu_set_alphatestfunc", 1, "gpu_set_alphatestfunc() - should be passed a single parameter"},
        {"gpu_set_blendmode", 1, "gpu_set_blendmode() - should be passed a single parameter"},
        {"gpu_set_blendmode_ext", 2, "gpu_set_blendmode_ext() - should be passed two parameters"},
        {"gpu_set_tex_filter", 1, "gpu_set_texfilter() - should be passed a single parameter"},
        {"gpu_set_tex_repeat", 1, "gpu_set_texrepeat() - should be passed a single parameter"},
        {"gpu_set_tex_mip_filter", 1, "gpu_set_texmipfilter() - should be passed a single parameter"},
        {"gpu_set_tex_mip_bias", 1, "gpu_set_texmipbias() - should be passed a single parameter"},
        {"gpu_set_tex_min_mip", 1, "gpu_set_texminmip() - should be passed a single parameter"},
        {"gpu_set_tex_max_mip", 1, "gpu_set_texmaxmip() - should be passed a single parameter"},
        {"gpu_set_tex_max_aniso", 1, "gpu_set_texmaxaniso() - should be passed a single parameter"},
        {"gpu_set_tex_mip_enable", 1, "gpu_set_texmipenable() - should be passed a single parameter"},
        {"gpu_set_texfilter_ext", 2, "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
        {"gpu_set_texrepeat_ext", 2, "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"},
        {"gpu_set_tex_max_aniso_ext", 2,
         "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"},
        {"gpu_set_tex_mip_enable_ext", 2,
         "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)"},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args;
        // 1 is accepted by every setter in the table, both as a value and as a sampler index, so
        // only the count can cause a report.
        for (int i = 0; i < c.argc; ++i) args.push_back(Real(1));
        // The inner check runs inside the reported call, so both the answer and the message come
        // from one call. The arguments are moved out, which is why a second list is built below.
        EXPECT_EQ(Reported([&] { EXPECT_EQ(Number(c.name, std::move(args)), -1) << c.name; }), "") << c.name;
        std::vector<RValue> tooMany;
        for (int i = 0; i < c.argc + 2; ++i) tooMany.push_back(Real(1));
        EXPECT_EQ(Reported([&] { EXPECT_EQ(Number(c.name, std::move(tooMany)), -1) << c.name; }), c.message);
    }
    // The four texts that read "true\false" hold a form feed (code 12).
    EXPECT_NE(std::strchr(cases[0].message, 12), nullptr);
    // Getters given an argument report and answer their start value.
    EXPECT_EQ(Reported([] { EXPECT_EQ(Number("gpu_get_blendmode", {Real(1)}), -1); }),
              "gpu_get_blendmode() - shouldn't take any arguments");
    // The start values differ here too: 0 for the depth function, -1 for the blend mode above.
    EXPECT_EQ(Reported([] { EXPECT_EQ(Number("gpu_get_zfunc", {Real(1)}), 0); }),
              "gpu_get_zfunc() - shouldn't take any arguments");
    EXPECT_EQ(Reported([] { EXPECT_EQ(Number("gpu_get_tex_mip_bias", {Real(1)}), -1); }),
              "gpu_get_texmipbias() - shouldn't take any parameters");
    EXPECT_EQ(Reported([] { EXPECT_EQ(Number("gpu_get_texfilter_ext"), 0); }),
              "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index");
    EXPECT_EQ(Reported([] { Number("gpu_get_colourwriteenable", {Real(1)}); }),
              "gpu_get_colorwriteenable_r() - shouldn't take any arguments");
    // Push and pop answer undefined, which Number turns into -999, unlike the setters with their
    // -1. The push comes first so that the pop has something to take.
    EXPECT_EQ(Number("gpu_push_state"), -999);
    EXPECT_EQ(Number("gpu_pop_state"), -999);
}

// Two levels are pushed with a change after each, so every pop has to bring back a different depth
// function.
TEST_F(GpuBuiltins, StateStackRestoresWhatWasPushed) {
    Number("gpu_push_state");
    Number("gpu_set_zfunc", {Real(7)});
    Number("gpu_set_tex_max_aniso", {Real(2)});
    Number("gpu_push_state");
    Number("gpu_set_zfunc", {Real(3)});
    Number("gpu_pop_state");
    // The inner pop brings back the 7 that was in force at the second push, not the start value.
    EXPECT_EQ(Number("gpu_get_zfunc"), 7);
    Number("gpu_pop_state");
    EXPECT_EQ(Number("gpu_get_zfunc"), 4);
    // The outer pop restores sampler state as well as render state: anisotropy goes from 2 back to
    // its start value of 16.
    EXPECT_EQ(Number("gpu_get_tex_max_aniso"), 16);
    console_.text.clear();
    // Two pushes and two pops have emptied the stack. A third pop writes to the console and is not
    // an error report.
    Number("gpu_pop_state");
    EXPECT_EQ(console_.text, "Attempting to drop below bottom of GPU state stack\n");
}

TEST_F(GpuBuiltins, StateMapRestoresEveryNamedStateExactly) {
    // Floats that a sloppy conversion would not bring back: a third, a negative zero, a tiny value.
    Number("gpu_set_fog", {Real(1), Real(0x336699), Real(1.0 / 3.0), Real(1e-30)});
    // Negative zero equals zero in a comparison but has a different bit pattern, so only a
    // conversion that keeps the sign brings it back.
    Number("gpu_set_tex_mip_bias_ext", {Real(2), Real(-0.0)});
    Number("gpu_set_blendmode_ext_sepalpha", {Real(9), Real(10), Real(7), Real(8)});
    Number("gpu_set_tex_max_aniso_ext", {Real(5), Real(3)});
    // The copies hold raw words, not numbers, so the comparison after the restore is bit for bit.
    uint32_t render[GPU_RENDER_STATES], sampler[GPU_STAGES][GPU_SAMPLER_STATES];
    for (int32_t id = 0; id < GPU_RENDER_STATES; ++id) render[id] = Render(id);
    for (int32_t s = 0; s < GPU_STAGES; ++s)
        for (int32_t id = 0; id < GPU_SAMPLER_STATES; ++id) sampler[s][id] = Sampler(s, id);

    double index = Number("gpu_get_state");
    // Number answers -998 or -999 for anything but a number, so this also stops the test when no
    // map index came back.
    ASSERT_GE(index, 0);
    {
        // The map pointer is used only while the lock is held; the block ends it before the
        // built-ins run again.
        std::lock_guard<CMutex> lock(DsMutex_Get());
        CDS_Map* map = DsMap_Get(static_cast<int32_t>(index));
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->GetCount(), 98);
        // A sampler state's key is its name followed by the sampler's index, while a render
        // state's key is the bare name.
        RValue key = Str("magfilter3");
        ASSERT_NE(map->Find(&key), nullptr);
        Value_Free(&key);
        key = Str("fogcolor");
        EXPECT_EQ(map->Find(&key)->value.val, 4281558681.0);  // 0xFF336699 as an unsigned number
        Value_Free(&key);
    }

    // Everything changes, the named states and two that the map does not name.
    Number("gpu_set_fog", {Real(1), Real(0), Real(7), Real(8)});
    Number("gpu_set_blendmode", {Real(1)});
    Number("gpu_set_tex_mip_bias", {Real(4)});
    Number("gpu_set_tex_max_aniso", {Real(9)});
    Number("gpu_set_texrepeat", {Real(1)});
    Number("gpu_set_zfunc", {Real(1)});
    // These two are written straight to the state manager, and the map has no key for them.
    CStateManager::SetRenderState(RS_LIGHTING, 1);
    CStateManager::SetRenderState(RS_STENCILREF, 77);

    EXPECT_EQ(Number("gpu_set_state", {Real(index)}), -1);
    for (int32_t id = 0; id < GPU_RENDER_STATES; ++id) {
        if (id == RS_LIGHTING || id == RS_STENCILREF) continue;
        // Compares every other render state, including those changed above, so one value missing
        // from the map or badly converted fails with its id.
        EXPECT_EQ(Render(id), render[id]) << "render " << id;
    }
    // The restore writes only what the map names, so the later values 1 and 77 stay.
    EXPECT_EQ(Render(RS_LIGHTING), 1u);
    EXPECT_EQ(Render(RS_STENCILREF), 77u);
    for (int32_t s = 0; s < GPU_STAGES; ++s)
        for (int32_t id = 0; id < GPU_SAMPLER_STATES; ++id) EXPECT_EQ(Sampler(s, id), sampler[s][id]) << s << "/" << id;
    // This holds for both zeros; the sign bit check after it is what tells them apart.
    EXPECT_EQ(GpuState_BitsFloat(Sampler(2, SS_MIPBIAS)), 0.0f);
    EXPECT_TRUE(std::signbit(GpuState_BitsFloat(Sampler(2, SS_MIPBIAS))));
}

TEST_F(GpuBuiltins, StateMapKeysAreReadStrictly) {
    // Every sampler starts at 1, so a 0 in the map shows exactly which samplers its key reached.
    Number("gpu_set_texfilter", {Real(1)});
    int32_t map = DsMap_Create();
    struct Entry {
        const char* key;
        double value;
    } entries[] = {
        {"magfilter", 0},      // no digits: sampler 0
        {"magfilter9", 0},     // no such sampler
        {"magfilter-1", 0},
        {"minfilter 3", 0},    // leading blanks are read as the number's
        {"zfunc ", 2},         // a render key matches only in full
        {"ZFUNC", 2},
        {"maxaniso7x", 5},     // reading stops at the first non-digit
        {"mipmip4", 2.5},      // the minimum mip level's key
    };
    for (const Entry& e : entries) DsMap_AddNumber(map, e.key, e.value);
    {
        std::lock_guard<CMutex> lock(DsMutex_Get());
        // Were the key taken as a render state id, state 12 would become 0; the check below
        // expects 1.
        RValue key = Real(12), value = Real(0);  // a numeric key is skipped
        DsMap_Get(map)->Add(&key, &value);
    }
    Number("gpu_set_state", {Real(map)});
    EXPECT_EQ(Sampler(0, SS_MAGFILTER), 0u);
    // Keys with index 9 and -1 are ignored, neither clamped nor wrapped onto another sampler.
    for (int32_t s = 1; s < GPU_STAGES; ++s) EXPECT_EQ(Sampler(s, SS_MAGFILTER), 1u) << s;
    EXPECT_EQ(Sampler(3, SS_MINFILTER), 0u);
    // Neither the trailing blank nor the capitals match, so the depth function keeps its start
    // value of 4 and not the map's 2.
    EXPECT_EQ(Render(RS_ZFUNC), 4u);
    EXPECT_EQ(Render(12), 1u);  // the numeric key touched no state
    EXPECT_EQ(Sampler(7, SS_MAXANISO), 5u);
    EXPECT_EQ(GpuState_BitsFloat(Sampler(4, SS_MINMIP)), 2.5f);

    // The answer is -1 for a bad index and for success alike; only the report tells them apart.
    EXPECT_EQ(Reported([] { EXPECT_EQ(Number("gpu_set_state", {Real(12345)}), -1); }),
              "gpu_set_state() - ds_map index is invalid");
    EXPECT_EQ(Reported([] { Number("gpu_set_state"); }),
              "gpu_set_state() - wrong number of arguments - should take ds_map");
}

TEST_F(GpuBuiltins, AlphaBlendSwitchOfOlderDataFiles) {
    // SetUp registered the version-2 names, which lack both of these functions, so the test
    // switches modes first.
    Register(false);
    Number("draw_enable_alphablend", {Real(0)});
    EXPECT_EQ(Render(RS_BLENDENABLE), 0u);
    Number("Jaxo_EnableAlphaBlend", {Real(1)});
    EXPECT_EQ(Render(RS_BLENDENABLE), 1u);
}

// The game's highlight: fog on in the highlight colour draws the sprite again as a flat
// half-transparent silhouette; fog off draws the sprite's own texels.
TEST_F(GpuBuiltins, FogDrawsASpriteAsAFlatSilhouette) {
    // Colours keep red in the lowest byte and blue in the third, so 0xFFFF0000 is blue here.
    const uint32_t kBlue = 0xFFFF0000u, kRed = 0xFF0000FFu;
    // Left half opaque blue and red stripes, right half transparent.
    std::vector<uint32_t> texels(16 * 16);
    // Odd rows are blue and even rows red, so a draw that lets the texture's own colours through
    // can't pass for a flat one.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) texels[y * 16 + x] = x >= 8 ? 0u : (y % 2 ? kBlue : kRed);
    int32_t sprite = MakeTexture(16, 16, texels);
    CTexture* target = StartCanvas(0xFF000000u);
    GR_SetAlpha(1.0f);
    ASSERT_TRUE(GR_Texture_DrawExt(sprite, 0, 0, 8, 8, 1, 1, 0, 0xFFFFFF, 1.0f));
    // Start and end are both 1, and the colour is the same green that the next draw uses.
    Number("gpu_set_fog", {Real(1), Real(0x00FF00), Real(1), Real(1)});
    ASSERT_TRUE(GR_Texture_DrawExt(sprite, 0, 0, 32, 8, 1, 1, 0, 0x00FF00, 0.5f));
    Number("gpu_set_fog", {Real(0), Real(0x00FF00), Real(1), Real(1)});
    // Drawn with the same arguments as the first sprite except for its place, so any fog left on
    // would show as a difference.
    ASSERT_TRUE(GR_Texture_DrawExt(sprite, 0, 0, 8, 28, 1, 1, 0, 0xFFFFFF, 1.0f));
    std::vector<uint32_t> pixels = Read(target);
    // Compares red, green and blue with a tolerance of 1 for rounding and leaves alpha out.
    auto near = [](uint32_t got, uint32_t want) {
        for (int32_t shift = 0; shift < 24; shift += 8) {
            // The bytes are made signed before the subtraction; as unsigned numbers, 0 - 1 would
            // wrap to a huge difference.
            int32_t a = static_cast<int32_t>((got >> shift) & 0xFF), b = static_cast<int32_t>((want >> shift) & 0xFF);
            if (std::abs(a - b) > 1) return false;
        }
        return true;
    };
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < 16; ++x) {
            uint32_t plain = x >= 8 ? 0xFF000000u : (y % 2 ? kBlue : kRed);
            EXPECT_TRUE(near(At(pixels, kWidth, 8 + x, 8 + y), plain)) << x << "," << y;
            EXPECT_TRUE(near(At(pixels, kWidth, 8 + x, 28 + y), plain)) << x << "," << y;
            // Half of the highlight green over black where the sprite has texels, black elsewhere.
            uint32_t lit = x >= 8 ? 0xFF000000u : 0xFF008000u;
            // Half of 255 is 127.5, so the green may land on 127 or 128; the tolerance around 0x80
            // accepts both.
            EXPECT_TRUE(near(At(pixels, kWidth, 32 + x, 8 + y), lit))
                << x << "," << y << " " << std::hex << At(pixels, kWidth, 32 + x, 8 + y);
        }
    }
}

}  // namespace
