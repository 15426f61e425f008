// action_motion_handler.cpp - the legacy motion, path and place-test actions, carried out by the
// motion, path and collision built-ins they stand for.
#include "world/motion/action_motion_handler.h"

#include <cstring>
#include <vector>

#include "runtime/code/function_registry.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "world/action_builtins.h"

namespace {

// Carries out legacy motion, path and place-test actions by calling the registered built-in that
// does the same work. The installed handler receives an action, MotionAction matches its name and
// wraps its numeric arguments as values, and MotionActionCall looks the built-in up, runs it and
// releases those values. Planner steps and place tests also hand their answer back through the
// action's result.
RValue MotionActionNum(double d) {
    RValue v;
    Value_InitUndefined(&v);
    Value_SetReal(&v, d);
    return v;
}

// Calls the built-in `name` with the values given (released afterwards); its result goes to
// `out` when given. False when it is not registered.
bool MotionActionCall(const char* name, const ActionCall& call, std::vector<RValue> args, RValue* out = nullptr) {
    int id = -1;
    RFunction* record = nullptr;
    TRoutine routine = nullptr;
    int argc = 0;
    bool called = false;
    // A failed lookup leaves routine null, which skips the call but still reaches the release of
    // the arguments below.
    if (Code_Function_Find(name, &id)) Code_Function_Get(id, &record, &routine, &argc);
    if (routine) {
        RValue scratch;
        Value_InitUndefined(&scratch);
        routine(&scratch, call.self, call.other, int(args.size()), args.data());
        // The copy has to be taken before scratch is released, since the result may hold a
        // reference.
        if (out) Value_CopyConstruct(out, &scratch);
        Value_Free(&scratch);
        called = true;
    }
    for (RValue& v : args) Value_Free(&v);
    return called;
}

double MotionArg(const ActionCall& call, int i) { return JXGR(call.args, i); }

bool MotionAction(const ActionCall& c) {
    const char* n = c.name;
    auto is = [n](const char* name) { return std::strcmp(n, name) == 0; };
    auto arg = [&c](int i) { return MotionActionNum(MotionArg(c, i)); };
    // The third argument picks the built-in and is not passed on, as both variants take just a
    // direction and a distance.
    if (is("action_move_contact"))
        return MotionActionCall(JXGB(c.args, 2) ? "move_contact_all" : "move_contact_solid", c, {arg(0), arg(1)});
    if (is("action_bounce")) return MotionActionCall(JXGB(c.args, 1) ? "move_bounce_all" : "move_bounce_solid", c, {arg(0)});
    if (is("action_path")) return MotionActionCall("path_start", c, {arg(0), arg(1), arg(2), arg(3)});
    if (is("action_path_end")) return MotionActionCall("path_end", c, {});
    if (is("action_linear_step"))
        return MotionActionCall("mp_linear_step", c, {arg(0), arg(1), arg(2), arg(3)}, c.result);
    if (is("action_potential_step"))
        return MotionActionCall("mp_potential_step", c,
                                {arg(0), arg(1), arg(2), MotionActionNum(MotionArg(c, 3) > 0 ? 1 : 0)}, c.result);
    if (is("action_if_empty")) {
        Value_Free(c.result);
        return MotionActionCall(MotionArg(c, 2) != 0 ? "place_empty" : "place_free", c, {arg(0), arg(1)}, c.result);
    }
    return false;
}

// The same function serves both action kinds because the choice rests on the name alone. An
// unmatched name does nothing, and the false it yields is dropped.
void MotionActionHandler(const ActionCall& call) { MotionAction(call); }

}  // namespace

void ActionMotionHandler_Install() {
    Action_SetHandler(ACTION_MOTION, MotionActionHandler);
    Action_SetHandler(ACTION_PATHS, MotionActionHandler);
}
