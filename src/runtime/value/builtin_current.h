// builtin_current.h - the built-in being called, remembered by the call machinery so that the
// argument readers can name it in their messages. Main thread only.
#pragma once

// The current built-in's name, or null outside any built-in call; set in line by every call.
extern const char* g_BuiltinCurrentName;

// The current built-in's name, or "<unknown>" outside any built-in call.
const char* Builtin_CurrentName();
// Records `name` (null: none) as the current built-in and answers the previous one, which the
// caller restores after the call.
inline const char* Builtin_SetCurrentName(const char* name) {
    const char* previous = g_BuiltinCurrentName;
    g_BuiltinCurrentName = name;
    return previous;
}
// Forgets the current built-in (start-up and tests).
void Builtin_ResetCurrent();
