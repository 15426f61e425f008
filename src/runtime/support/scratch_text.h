// scratch_text.h - the scratch text arena: short-lived texts handed to built-ins, all valid until
// the next reset (the start of every frame and of every interpreted code unit). Main thread only.
#pragma once

#include <cstddef>

// n bytes at the arena's cursor; never moves or frees texts handed out before the next reset.
char* ScratchText_Alloc(size_t n);
// Moves the cursor back to the start; blocks outgrown since the last reset are freed. In line:
// every built-in call the interpreter makes resets the arena, which mostly holds nothing.
extern size_t g_ScratchTextUsed;
extern bool g_ScratchTextRetired;  // outgrown blocks wait to be freed
void ScratchText_FreeRetired();
inline void ScratchText_Reset() {
    if (g_ScratchTextRetired) ScratchText_FreeRetired();
    g_ScratchTextUsed = 0;
}
// Explicit life of the arena (start-up runs twice in one process).
void ScratchText_Init();
void ScratchText_Shutdown();
// Bytes handed out since the last reset in the current block, and its capacity (for tests).
size_t ScratchText_Used();
size_t ScratchText_Capacity();
