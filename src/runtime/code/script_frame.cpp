// script_frame.cpp - the head slot of the script frame chain.
#include "runtime/code/script_frame.h"

namespace {
ScriptStackFrame* g_ownHead = nullptr;
}

ScriptStackFrame** g_ScriptFrameHeadSlot = &g_ownHead;

void ScriptFrame_SetHeadSlot(ScriptStackFrame** slot) { g_ScriptFrameHeadSlot = slot ? slot : &g_ownHead; }
