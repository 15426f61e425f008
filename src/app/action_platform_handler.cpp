// action_platform_handler.cpp - the legacy resource and platform actions through the built-ins
// that scripts call for the same effect: the replace actions keep each resource's own settings,
// the message, question and video actions clear the input state afterwards, and the web page,
// cursor and full-screen actions go to the window and desktop built-ins.
#include "app/action_platform_handler.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/action_calls.h"
#include "datafile/run_state.h"
#include "draw/background/background.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "runtime/code/function_registry.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "runtime/value/value_text.h"
#include "world/action_builtins.h"

namespace {

// A built-in looked up by name: its routine and the argument count it was registered with.
struct HandedBuiltin {
    TRoutine routine = nullptr;
    int argc = 0;
};

HandedBuiltin FindHandedBuiltin(const char* name) {
    HandedBuiltin b;
    int id = -1;
    RFunction* record = nullptr;
    if (Code_Function_Find(name, &id)) Code_Function_Get(id, &record, &b.routine, &b.argc);
    return b;
}

// Calls it and answers its result as a number.
double HandedNumber(const char* name, const ActionCall& call, std::vector<RValue> args) {
    RValue answer = ActionCall_Builtin(name, call, std::move(args));
    const double n = JXGR(&answer, 0);
    Value_Free(&answer);
    return n;
}

void SetAnswer(const ActionCall& c, double value) { Value_SetReal(c.result, value); }
bool Is(const ActionCall& c, const char* name) { return std::strcmp(c.name, name) == 0; }

// ----- resources -----

// The replace actions' two checks, in order: the resource, then the file.
bool ReplaceAllowed(const ActionCall& c, const char* existsBuiltin) {
    if (HandedNumber(existsBuiltin, c, {ActionValue_Number(JXGR(c.args, 0))}) == 0) {
        Error_Report("Trying to replace non-existing resource.", false);
        return false;
    }
    if (HandedNumber("file_exists", c, {ActionValue_Copy(&c.args[1])}) == 0) {
        Error_Report("File does not exist.", false);
        return false;
    }
    return true;
}

// sprite_replace with the sprite's own collision, smoothing and origin settings, in the argument
// form its registration chose.
bool ReplaceSprite(const ActionCall& c) {
    if (!ReplaceAllowed(c, "sprite_exists")) return true;
    const int32_t index = JXGI32(c.args, 0);
    const CSprite* s = Sprite_Get(index);
    if (!s) return true;
    std::vector<RValue> args = {ActionValue_Number(index), ActionValue_Copy(&c.args[1]), ActionValue_Number(JXGR(c.args, 2))};
    if (FindHandedBuiltin("sprite_replace").argc == 7) {
        for (double v : {double(s->Transparent()), double(s->Smooth())}) args.push_back(ActionValue_Number(v));
    } else {
        for (double v : {double(s->Precise()), double(s->Transparent()), double(s->Smooth()), double(s->Preload())})
            args.push_back(ActionValue_Number(v));
    }
    args.push_back(ActionValue_Number(s->XOrigin()));
    args.push_back(ActionValue_Number(s->YOrigin()));
    return ActionCall_Do("sprite_replace", c, std::move(args));
}

// sound_replace with the sound's kind and preload setting.
bool ReplaceSound(const ActionCall& c) {
    if (!ReplaceAllowed(c, "sound_exists")) return true;
    const double index = JXGR(c.args, 0);
    const double kind = HandedNumber("sound_get_kind", c, {ActionValue_Number(index)});
    const double preload = HandedNumber("sound_get_preload", c, {ActionValue_Number(index)});
    return ActionCall_Do("sound_replace", c, {ActionValue_Number(index), ActionValue_Copy(&c.args[1]), ActionValue_Number(kind), ActionValue_Number(preload)});
}

// background_replace with the background's transparency, smoothing and (older forms) preload.
bool ReplaceBackground(const ActionCall& c) {
    if (!ReplaceAllowed(c, "background_exists")) return true;
    const int32_t index = JXGI32(c.args, 0);
    const CBackground* b = Background_Get(index);
    if (!b) return true;
    std::vector<RValue> args = {ActionValue_Number(index), ActionValue_Copy(&c.args[1]), ActionValue_Number(b->GetTransparent()),
                                ActionValue_Number(b->GetSmooth())};
    if (FindHandedBuiltin("background_replace").argc == 5) args.push_back(ActionValue_Number(b->GetPreload()));
    return ActionCall_Do("background_replace", c, std::move(args));
}

bool HandleResourceAction(const ActionCall& c) {
    if (Is(c, "action_replace_sprite")) return ReplaceSprite(c);
    if (Is(c, "action_replace_sound")) return ReplaceSound(c);
    if (Is(c, "action_replace_background")) return ReplaceBackground(c);
    return false;
}

// ----- platform -----

bool ClearInput(const ActionCall& c) { return ActionCall_Do("io_clear", c, {}); }

// 0: no button held; 1 to 3: that button held, or released in this step.
bool IfMouse(const ActionCall& c) {
    const int32_t button = JXGI32(c.args, 0);
    if (button == 0) {
        SetAnswer(c, HandedNumber("mouse_check_button", c, {ActionValue_Number(0)}));
        return true;
    }
    const bool held = HandedNumber("mouse_check_button", c, {ActionValue_Number(button)}) != 0;
    SetAnswer(c, held || HandedNumber("mouse_check_button_released", c, {ActionValue_Number(button)}) != 0);
    return true;
}

// 1 windowed, 2 full screen, anything else switches.
bool Fullscreen(const ActionCall& c) {
    const int32_t mode = JXGI32(c.args, 0);
    const bool full = mode == 2 || (mode != 1 && HandedNumber("window_get_fullscreen", c, {}) == 0);
    return ActionCall_Do("window_set_fullscreen", c, {ActionValue_Number(full)});
}

bool Webpage(const ActionCall& c) {
    bool found = false;
    RValue answer = ActionCall_Builtin("url_open", c, {ActionValue_Copy(&c.args[0])}, &found);
    const bool failed = JXGR(&answer, 0) != 0;
    Value_Free(&answer);
    if (found && failed) Error_Report("Failed to open the webpage.", false);
    return found;
}

// The cursor sprite, and the system cursor shown (cr_default) or hidden (cr_none).
bool SetCursor(const ActionCall& c) {
    g_Run.cursorSprite = JXGI32(c.args, 0);
    constexpr double kCursorDefault = 0, kCursorNone = -1;
    return ActionCall_Do("window_set_cursor", c, {ActionValue_Number(JXGR(c.args, 1) > 0 ? kCursorDefault : kCursorNone)});
}

bool HandlePlatformAction(const ActionCall& c) {
    if (Is(c, "action_message"))
        return ActionCall_Do("show_message", c, {ActionValue_Lines(&c.args[0])}) && ClearInput(c);
    if (Is(c, "action_if_question")) {
        bool found = false;
        RValue answer = ActionCall_Builtin("show_question", c, {ActionValue_Lines(&c.args[0])}, &found);
        SetAnswer(c, JXGR(&answer, 0) != 0);
        Value_Free(&answer);
        return found && ClearInput(c);
    }
    if (Is(c, "action_show_info")) return ClearInput(c);
    // show_video takes "full screen" where the action takes "windowed"; it clears the input.
    if (Is(c, "action_show_video"))
        return ActionCall_Do("show_video", c, {ActionValue_Copy(&c.args[0]), ActionValue_Number(JXGR(c.args, 1) == 0), ActionValue_Number(JXGR(c.args, 2))});
    if (Is(c, "action_webpage")) return Webpage(c);
    if (Is(c, "action_set_cursor")) return SetCursor(c);
    if (Is(c, "action_if_mouse")) return IfMouse(c);
    if (Is(c, "action_fullscreen")) return Fullscreen(c);
    return false;
}

// A guard: every resource and platform action has its branch above, so a run never reports this.
void ReportNotAvailable(const ActionCall& c, const char* what) {
    char message[256];
    std::snprintf(message, sizeof message, "%s: %s is not available.", c.name, what);
    Error_Report(message, false);
}

void HandleResources(const ActionCall& c) {
    if (!HandleResourceAction(c)) ReportNotAvailable(c, "resource replacement");
}
void HandlePlatform(const ActionCall& c) {
    if (!HandlePlatformAction(c)) ReportNotAvailable(c, "the platform");
}

}  // namespace

void ActionPlatformHandler_Install() {
    Action_SetHandler(ACTION_RESOURCES, HandleResources);
    Action_SetHandler(ACTION_PLATFORM, HandlePlatform);
}
