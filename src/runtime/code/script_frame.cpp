// script_frame.cpp - the head slot of the script frame chain.
#include "runtime/code/script_frame.h"

namespace {
ScriptStackFrame* g_ownHead = nullptr;
ScriptStackFrame** g_headSlot = &g_ownHead;
}

ScriptStackFrame** ScriptFrame_HeadSlot() { return g_headSlot; }
void ScriptFrame_SetHeadSlot(ScriptStackFrame** slot) { g_headSlot = slot ? slot : &g_ownHead; }
