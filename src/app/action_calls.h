// action_calls.h - what the legacy action handlers share: calling a built-in by name on the
// action's instances, and making the values handed to it.
#pragma once

#include <string>
#include <vector>

#include "runtime/value/value.h"
#include "world/action_builtins.h"

// Calls the built-in `name` with the values given (taken over and released) and answers its
// result (undefined when it is not registered, which `*found` tells).
RValue ActionCall_Builtin(const char* name, const ActionCall& call, std::vector<RValue> args, bool* found = nullptr);
// Calls it for its effect only; false when it is not registered.
bool ActionCall_Do(const char* name, const ActionCall& call, std::vector<RValue> args);

RValue ActionValue_Number(double d);
RValue ActionValue_Copy(const RValue* src);
// Any value as its text, as the value-to-text conversion writes it.
std::string ActionValue_Text(const RValue* value);
RValue ActionValue_String(const std::string& text);
// Any value as its text, each '#' a new line (the old actions' line break).
std::string ActionValue_LinesText(const RValue* value);
RValue ActionValue_Lines(const RValue* value);
