// action_draw_handler.cpp - the legacy draw actions through the draw built-ins: lines, arrows,
// rectangles, ellipses, the two gradients, the draw colour and the screen snapshot. Actions
// whose drawing routine (sprites, backgrounds, text, the health bar, effects, the room redraw)
// is not part of this build report that they are not available.
#include "app/action_draw_handler.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/code/function_registry.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "runtime/value/value_text.h"
#include "world/action_builtins.h"

namespace {

// Calls the built-in `name` with the values given (taken over and released); false when it is
// not registered.
bool CallBuiltin(const char* name, const ActionCall& call, std::vector<RValue> args) {
    int id = -1;
    RFunction* record = nullptr;
    TRoutine routine = nullptr;
    int argc = 0;
    if (!Code_Function_Find(name, &id)) return false;
    Code_Function_Get(id, &record, &routine, &argc);
    bool called = false;
    if (routine) {
        // The actions answer nothing: the built-in's own result is dropped.
        RValue scratch;
        Value_InitUndefined(&scratch);
        routine(&scratch, call.self, call.other, int(args.size()), args.data());
        Value_Free(&scratch);
        called = true;
    }
    for (RValue& v : args) Value_Free(&v);
    return called;
}

RValue Num(double d) {
    RValue v;
    Value_InitUndefined(&v);
    Value_SetReal(&v, d);
    return v;
}
RValue Copy(const RValue* src) {
    RValue v;
    Value_CopyConstruct(&v, src);
    return v;
}

// Any value as its text, each '#' a new line.
RValue TextWithLines(const RValue* value) {
    int32_t position = 0, capacity = 0;
    char* block = nullptr;
    Value_AppendText(&position, &block, &capacity, value);
    std::string text = block ? block : "";
    MM_FREE(block);
    for (char& ch : text)
        if (ch == '#') ch = '\n';
    RValue v;
    Value_InitUndefined(&v);
    Value_SetString(&v, text.c_str());
    return v;
}

// The call's argument i as a number.
double A(const ActionCall& call, int i) { return JXGR(call.args, i); }

bool Forward(const ActionCall& c) {
    const char* n = c.name;
    if (!std::strcmp(n, "action_draw_line"))
        return CallBuiltin("draw_line", c, {Num(A(c, 0)), Num(A(c, 1)), Num(A(c, 2)), Num(A(c, 3))});
    if (!std::strcmp(n, "action_draw_arrow"))
        return CallBuiltin("draw_arrow", c, {Num(A(c, 0)), Num(A(c, 1)), Num(A(c, 2)), Num(A(c, 3)), Num(A(c, 4))});
    if (!std::strcmp(n, "action_draw_rectangle"))
        return CallBuiltin("draw_rectangle", c,
                           {Num(A(c, 0)), Num(A(c, 1)), Num(A(c, 2)), Num(A(c, 3)), Num(A(c, 4) > 0 ? 1 : 0)});
    if (!std::strcmp(n, "action_draw_ellipse"))
        return CallBuiltin("draw_ellipse", c,
                           {Num(A(c, 0)), Num(A(c, 1)), Num(A(c, 2)), Num(A(c, 3)), Num(JXGB(c.args, 4) ? 1 : 0)});
    if (!std::strcmp(n, "action_draw_gradient_hor") || !std::strcmp(n, "action_draw_gradient_vert")) {
        // Corners run top-left, top-right, bottom-right, bottom-left.
        const double c1 = A(c, 4), c2 = A(c, 5);
        const bool hor = !std::strcmp(n, "action_draw_gradient_hor");
        return CallBuiltin("draw_rectangle_colour", c,
                           {Num(A(c, 0)), Num(A(c, 1)), Num(A(c, 2)), Num(A(c, 3)), Num(c1), Num(hor ? c2 : c1),
                            Num(c2), Num(hor ? c1 : c2), Num(0)});
    }
    if (!std::strcmp(n, "action_draw_ellipse_gradient"))
        return CallBuiltin("draw_ellipse_colour", c,
                           {Num(A(c, 0)), Num(A(c, 1)), Num(A(c, 2)), Num(A(c, 3)), Num(A(c, 4)), Num(A(c, 5)), Num(0)});
    if (!std::strcmp(n, "action_color")) return CallBuiltin("draw_set_colour", c, {Num(A(c, 0))});
    if (!std::strcmp(n, "action_snapshot")) return CallBuiltin("screen_save", c, {Copy(&c.args[0])});
    if (!std::strcmp(n, "action_draw_text")) return CallBuiltin("draw_text", c, {Num(A(c, 1)), Num(A(c, 2)), TextWithLines(&c.args[0])});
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
