// The legacy draw actions reach the draw built-ins with their arguments rearranged (outline
// switches, gradient corners, relative coordinates); the built-ins are recorded at the registry,
// the pixels they draw are the draw built-ins' own tests. Actions without a drawing routine in
// this build say so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/action_draw_handler.h"
#include "runtime/code/function_registry.h"
#include "support/runtime_error_fixture.h"
#include "world/action_builtins.h"
#include "world/objects/object_definition.h"

namespace {

// Swaps the draw built-ins for recorders and calls the legacy actions directly through the
// function registry. The fixture registers the actions, then the recorders, then installs the draw
// handler. Act finds an action by name and runs its routine, and a recorder that the handler
// reaches appends its name and arguments to g_drawn, which the tests compare with the expected
// call. That list is shared by the tests, so it is emptied at set-up and again before each table
// row.
struct Drawn {
    std::string name;
    std::vector<double> args;
    bool operator==(const Drawn&) const = default;
};
std::vector<Drawn> g_drawn;

// Indexed by Recorder's template argument, so the order must match the Recorder<0> to Recorder<6>
// registrations in SetUp; a swapped pair would record calls under the wrong name.
const char* const kDrawNames[] = {"draw_line", "draw_arrow", "draw_rectangle", "draw_ellipse",
                                  "draw_rectangle_colour", "draw_ellipse_colour", "draw_set_colour"};

// A routine is not told which name it was called by, so each name gets its own instantiation with
// the index fixed at compile time.
template <int N>
void Recorder(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    Drawn d{kDrawNames[N], {}};
    // Reads val directly, so it suits numeric arguments only.
    for (int i = 0; i < argc; ++i) d.args.push_back(args[i].val);
    g_drawn.push_back(d);
    Value_SetReal(result, 1);
}

class ActionDrawHandlerTest : public RuntimeErrorFixture {
protected:
    void SetUp() override {
        RuntimeErrorFixture::SetUp();
        Code_Function_Free();
        Builtins_RegisterActions();
        Code_Function_Add("draw_line", Recorder<0>, 4, 0);
        Code_Function_Add("draw_arrow", Recorder<1>, 5, 0);
        Code_Function_Add("draw_rectangle", Recorder<2>, 5, 0);
        Code_Function_Add("draw_ellipse", Recorder<3>, 5, 0);
        Code_Function_Add("draw_rectangle_colour", Recorder<4>, 9, 0);
        Code_Function_Add("draw_ellipse_colour", Recorder<5>, 7, 0);
        Code_Function_Add("draw_set_colour", Recorder<6>, 1, 0);
        ActionDrawHandler_Install();
        g_drawn.clear();
    }
    void TearDown() override {
        Action_SetHandler(ACTION_DRAWING, nullptr);
        // The relative switch is a global; left on, it would shift the coordinates of later tests.
        g_ArgumentRelative = false;
        Code_Function_Free();
        RuntimeErrorFixture::TearDown();
    }
    static double Act(const char* name, std::vector<double> numbers) {
        int id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        RFunction* record = nullptr;
        TRoutine routine = nullptr;
        int argc = 0;
        Code_Function_Get(id, &record, &routine, &argc);
        std::vector<RValue> args;
        for (double d : numbers) args.push_back(Real(d));
        RValue result = Undefined();
        routine(&result, nullptr, nullptr, int(args.size()), args.data());
        for (RValue& a : args) Value_Free(&a);
        // The result starts undefined, so an action that sets no number comes back as -999.
        const double out = result.Kind() == KIND_NUMBER ? result.val : -999;
        Value_Free(&result);
        return out;
    }
};

TEST_F(ActionDrawHandlerTest, DrawActionsReachTheDrawBuiltins) {
    struct Case {
        const char* action;
        std::vector<double> args;
        Drawn drawn;
    };
    // An outline switch of 0.5 must arrive as 1, while 0 stays 0. The gradient rows gain a
    // trailing 0 for the outline: six arguments become nine for the rectangle, with its four
    // corner colours, and seven for the ellipse.
    const Case cases[] = {
        {"action_draw_line", {1, 2, 3, 4}, {"draw_line", {1, 2, 3, 4}}},
        {"action_draw_arrow", {1, 2, 3, 4, 9}, {"draw_arrow", {1, 2, 3, 4, 9}}},
        {"action_draw_rectangle", {1, 2, 3, 4, 0.5}, {"draw_rectangle", {1, 2, 3, 4, 1}}},
        {"action_draw_rectangle", {1, 2, 3, 4, 0}, {"draw_rectangle", {1, 2, 3, 4, 0}}},
        {"action_draw_ellipse", {1, 2, 3, 4, 1}, {"draw_ellipse", {1, 2, 3, 4, 1}}},
        // col1 on the left corners, col2 on the right (corners: TL, TR, BR, BL)
        {"action_draw_gradient_hor", {1, 2, 3, 4, 10, 20}, {"draw_rectangle_colour", {1, 2, 3, 4, 10, 20, 20, 10, 0}}},
        // col1 on the top corners, col2 on the bottom
        {"action_draw_gradient_vert", {1, 2, 3, 4, 10, 20}, {"draw_rectangle_colour", {1, 2, 3, 4, 10, 10, 20, 20, 0}}},
        {"action_draw_ellipse_gradient", {1, 2, 3, 4, 10, 20}, {"draw_ellipse_colour", {1, 2, 3, 4, 10, 20, 0}}},
        {"action_color", {255}, {"draw_set_colour", {255}}},
        {"action_colour", {255}, {"draw_set_colour", {255}}},
    };
    for (const Case& c : cases) {
        g_drawn.clear();
        EXPECT_EQ(Act(c.action, c.args), -999) << c.action;  // the actions answer nothing
        // Stops the test here when nothing was recorded, since the next check reads element 0.
        ASSERT_EQ(g_drawn.size(), 1u) << c.action;
        EXPECT_EQ(g_drawn[0], c.drawn) << c.action;
    }
}

TEST_F(ActionDrawHandlerTest, ActionsWithoutADrawingRoutineSaySo) {
    Act("action_draw_text", {0, 0, 0});
    EXPECT_TRUE(g_drawn.empty());
    EXPECT_NE(LastError().find("action_draw_text: drawing is not available."), std::string::npos) << LastError();
}

}  // namespace
