// action_calls.cpp - calling a built-in by name for a legacy action, and the values handed to it.
#include "app/action_calls.h"

#include <string>

#include "runtime/code/function_registry.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/value/native_frame.h"
#include "runtime/value/value_text.h"

// Runs built-ins by name for the legacy action handlers and makes the values they take. A handler
// fills a vector through the ActionValue_ makers and passes it to ActionCall_Do or
// ActionCall_Builtin. The arguments are freed after the call even when the name is unknown, while
// the result of ActionCall_Builtin is left for its caller to free.
RValue ActionCall_Builtin(const char* name, const ActionCall& call, std::vector<RValue> args, bool* found) {
    RValue answer;
    Value_InitUndefined(&answer);
    int id = -1, argc = 0;
    RFunction* record = nullptr;
    TRoutine routine = nullptr;
    if (Code_Function_Find(name, &id)) Code_Function_Get(id, &record, &routine, &argc);
    if (routine)
        NativeFrame_Run(&answer, args.data(), int32_t(args.size()),
                        [&] { routine(&answer, call.self, call.other, int(args.size()), args.data()); });
    if (found) *found = routine != nullptr;
    for (RValue& v : args) Value_Free(&v);
    return answer;
}

bool ActionCall_Do(const char* name, const ActionCall& call, std::vector<RValue> args) {
    bool found = false;
    RValue answer = ActionCall_Builtin(name, call, std::move(args), &found);
    Value_Free(&answer);
    return found;
}

RValue ActionValue_Number(double d) {
    RValue v;
    Value_InitUndefined(&v);
    Value_SetReal(&v, d);
    return v;
}

RValue ActionValue_Copy(const RValue* src) {
    RValue v;
    Value_CopyConstruct(&v, src);
    return v;
}

std::string ActionValue_Text(const RValue* value) {
    int32_t position = 0, capacity = 0;
    char* block = nullptr;
    Value_AppendText(&position, &block, &capacity, value);
    // The text is copied out before the block is freed; a null block gives an empty string.
    std::string text = block ? block : "";
    MM_FREE(block);
    return text;
}

RValue ActionValue_String(const std::string& text) {
    RValue v;
    Value_InitUndefined(&v);
    Value_SetString(&v, text.c_str());
    return v;
}

std::string ActionValue_LinesText(const RValue* value) {
    std::string text = ActionValue_Text(value);
    // "Lives#3" becomes two lines here, while ActionValue_Text keeps the '#', as
    // action_draw_variable relies on.
    for (char& ch : text)
        if (ch == '#') ch = '\n';
    return text;
}

RValue ActionValue_Lines(const RValue* value) { return ActionValue_String(ActionValue_LinesText(value)); }
