// action_draw_handler.cpp - the legacy draw actions through the draw built-ins: lines, arrows,
// rectangles, ellipses, the two gradients, the draw colour and the screen snapshot. Actions
// whose drawing routine (sprites, backgrounds, text, the health bar, effects, the room redraw)
// is not part of this build report that they are not available.
#include "app/action_draw_handler.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/action_calls.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "world/action_builtins.h"

namespace {

// Short, as the forwarding lines name many numbers.
constexpr auto& Num = ActionValue_Number;

// The call's argument i as a number.
double A(const ActionCall& call, int i) { return JXGR(call.args, i); }

bool Forward(const ActionCall& c) {
    const char* n = c.name;
    if (!std::strcmp(n, "action_draw_line"))
        return ActionCall_Do("draw_line", c, {Num(A(c, 0)), Num(A(c, 1)), Num(A(c, 2)), Num(A(c, 3))});
    if (!std::strcmp(n, "action_draw_arrow"))
        return ActionCall_Do("draw_arrow", c, {Num(A(c, 0)), Num(A(c, 1)), Num(A(c, 2)), Num(A(c, 3)), Num(A(c, 4))});
    if (!std::strcmp(n, "action_draw_rectangle"))
        return ActionCall_Do("draw_rectangle", c,
                           {Num(A(c, 0)), Num(A(c, 1)), Num(A(c, 2)), Num(A(c, 3)), Num(A(c, 4) > 0 ? 1 : 0)});
    if (!std::strcmp(n, "action_draw_ellipse"))
        return ActionCall_Do("draw_ellipse", c,
                           {Num(A(c, 0)), Num(A(c, 1)), Num(A(c, 2)), Num(A(c, 3)), Num(JXGB(c.args, 4) ? 1 : 0)});
    if (!std::strcmp(n, "action_draw_gradient_hor") || !std::strcmp(n, "action_draw_gradient_vert")) {
        // Corners run top-left, top-right, bottom-right, bottom-left.
        const double c1 = A(c, 4), c2 = A(c, 5);
        const bool hor = !std::strcmp(n, "action_draw_gradient_hor");
        return ActionCall_Do("draw_rectangle_colour", c,
                           {Num(A(c, 0)), Num(A(c, 1)), Num(A(c, 2)), Num(A(c, 3)), Num(c1), Num(hor ? c2 : c1),
                            Num(c2), Num(hor ? c1 : c2), Num(0)});
    }
    if (!std::strcmp(n, "action_draw_ellipse_gradient"))
        return ActionCall_Do("draw_ellipse_colour", c,
                           {Num(A(c, 0)), Num(A(c, 1)), Num(A(c, 2)), Num(A(c, 3)), Num(A(c, 4)), Num(A(c, 5)), Num(0)});
    if (!std::strcmp(n, "action_color")) return ActionCall_Do("draw_set_colour", c, {Num(A(c, 0))});
    if (!std::strcmp(n, "action_snapshot")) return ActionCall_Do("screen_save", c, {ActionValue_Copy(&c.args[0])});
    if (!std::strcmp(n, "action_draw_text")) return ActionCall_Do("draw_text", c, {Num(A(c, 1)), Num(A(c, 2)), ActionValue_Lines(&c.args[0])});
    return false;
}

void Draw(const ActionCall& call) {
    if (Forward(call)) return;
    char message[256];
    std::snprintf(message, sizeof message, "%s: drawing is not available.", call.name);
    Error_Report(message, false);
}

}  // namespace

void ActionDrawHandler_Install() { Action_SetHandler(ACTION_DRAWING, Draw); }
