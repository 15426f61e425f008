// action_world_handler.cpp - the legacy motion actions (contact moves, bounces,
// the planners' steps and the place questions), the path actions and the game-file and
// high-score actions, each through the built-in that scripts call for the same effect.
#include "app/action_world_handler.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "room/room.h"
#include "runtime/code/function_registry.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/native_frame.h"
#include "runtime/value/value.h"
#include "world/action_builtins.h"

namespace {

// Calls the built-in `name` with the values given (taken over and released); its answer becomes
// the action's when `keepResult`. False when it is not registered.
bool WorldForward(const char* name, const ActionCall& call, std::vector<RValue> args, bool keepResult = false) {
    int id = -1;
    RFunction* record = nullptr;
    TRoutine routine = nullptr;
    int argc = 0;
    bool called = false;
    if (Code_Function_Find(name, &id)) {
        Code_Function_Get(id, &record, &routine, &argc);
        if (routine) {
            RValue answer;
            Value_InitUndefined(&answer);
            NativeFrame_Run(&answer, args.data(), int32_t(args.size()),
                            [&] { routine(&answer, call.self, call.other, int(args.size()), args.data()); });
            if (keepResult) {
                Value_Free(call.result);
                *call.result = answer;
            } else {
                Value_Free(&answer);
            }
            called = true;
        }
    }
    for (RValue& v : args) Value_Free(&v);
    return called;
}

RValue WorldNum(double d) {
    RValue v;
    Value_InitUndefined(&v);
    Value_SetReal(&v, d);
    return v;
}
RValue WorldCopy(const RValue* src) {
    RValue v;
    Value_CopyConstruct(&v, src);
    return v;
}

double Arg(const ActionCall& c, int i) { return JXGR(c.args, i); }
bool Named(const ActionCall& c, const char* name) { return std::strcmp(c.name, name) == 0; }

// A guard: every motion, path and game-file action has its branch here, so a run never reports this.
void WorldUnavailable(const ActionCall& call, const char* what) {
    char message[256];
    std::snprintf(message, sizeof message, "%s: %s is not available.", call.name, what);
    Error_Report(message, false);
}

bool WorldMotion(const ActionCall& c) {
    if (Named(c, "action_move_contact")) {
        const double direction = Arg(c, 0), distance = Arg(c, 1);
        return WorldForward(JXGB(c.args, 2) ? "move_contact_all" : "move_contact_solid", c, {WorldNum(direction), WorldNum(distance)});
    }
    if (Named(c, "action_bounce")) {
        const bool precise = JXGB(c.args, 0);
        return WorldForward(JXGB(c.args, 1) ? "move_bounce_all" : "move_bounce_solid", c, {WorldNum(precise)});
    }
    if (Named(c, "action_linear_step"))
        return WorldForward("mp_linear_step", c, {WorldNum(Arg(c, 0)), WorldNum(Arg(c, 1)), WorldNum(Arg(c, 2)), WorldNum(JXGB(c.args, 3))}, true);
    if (Named(c, "action_potential_step"))
        return WorldForward("mp_potential_step", c, {WorldNum(Arg(c, 0)), WorldNum(Arg(c, 1)), WorldNum(Arg(c, 2)), WorldNum(Arg(c, 3) > 0)}, true);
    // action_if_collision asks this too and negates the answer.
    if (Named(c, "action_if_empty")) {
        const double x = Arg(c, 0), y = Arg(c, 1), all = Arg(c, 2);
        return WorldForward(all != 0 ? "place_empty" : "place_free", c, {WorldNum(x), WorldNum(y)}, true);
    }
    if (Named(c, "action_if_object")) {
        const double object = Arg(c, 0), x = Arg(c, 1), y = Arg(c, 2);
        return WorldForward("place_meeting", c, {WorldNum(x), WorldNum(y), WorldNum(object)}, true);
    }
    return false;
}

bool WorldPaths(const ActionCall& c) {
    if (Named(c, "action_path")) {
        const double path = Arg(c, 0), speed = Arg(c, 1), end = Arg(c, 2), absolute = Arg(c, 3);
        return WorldForward("path_start", c, {WorldNum(path), WorldNum(speed), WorldNum(end), WorldNum(absolute)});
    }
    if (Named(c, "action_path_end")) return WorldForward("path_end", c, {});
    return false;
}

bool WorldGame(const ActionCall& c) {
    if (Named(c, "action_save_game")) return WorldForward("game_save", c, {WorldCopy(&c.args[0])});
    if (Named(c, "action_load_game")) return WorldForward("game_load", c, {WorldCopy(&c.args[0])});
    if (Named(c, "action_highscore_clear")) return WorldForward("highscore_clear", c, {});
    if (Named(c, "action_highscore_show")) {
        // The table in a 200 x 200 box in the middle of the room.
        const CRoom* room = Room_Current();
        const int32_t w = room ? room->width : 0, h = room ? room->height : 0;
        return WorldForward("draw_highscore", c, {WorldNum(w / 2 - 100), WorldNum(h / 2 - 100), WorldNum(w / 2 + 100), WorldNum(h / 2 + 100)});
    }
    return false;
}

void HandleMotion(const ActionCall& c) {
    if (!WorldMotion(c)) WorldUnavailable(c, "motion");
}
void HandlePaths(const ActionCall& c) {
    if (!WorldPaths(c)) WorldUnavailable(c, "paths");
}
void HandleGame(const ActionCall& c) {
    if (!WorldGame(c)) WorldUnavailable(c, "the game files");
}

}  // namespace

void ActionWorldHandler_Install() {
    Action_SetHandler(ACTION_MOTION, HandleMotion);
    Action_SetHandler(ACTION_PATHS, HandlePaths);
    Action_SetHandler(ACTION_GAME, HandleGame);
}
