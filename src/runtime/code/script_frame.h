// script_frame.h - ScriptStackFrame, the chain of running scripts, events and built-in calls that
// error reports and the call-stack built-in walk from the innermost frame outward.
#pragma once

#include <cstdint>

struct ScriptStackFrame;

// The slot holding the innermost frame. The compiled code may hand over a slot of its own
// (ScriptFrame_SetHeadSlot); null restores the runtime's own slot.
// Read in line: every built-in call the interpreter makes pushes a frame.
extern ScriptStackFrame** g_ScriptFrameHeadSlot;
inline ScriptStackFrame** ScriptFrame_HeadSlot() { return g_ScriptFrameHeadSlot; }
void ScriptFrame_SetHeadSlot(ScriptStackFrame** slot);
inline ScriptStackFrame* ScriptFrame_Head() { return *ScriptFrame_HeadSlot(); }

// Pushed on entry (it links itself as the new head) and popped by its destructor.
struct ScriptStackFrame {
    ScriptStackFrame* previous;
    const char* name;
    int32_t line;  // negative when unknown

    ScriptStackFrame(const char* frameName, int32_t frameLine)
        : previous(*ScriptFrame_HeadSlot()), name(frameName), line(frameLine) {
        *ScriptFrame_HeadSlot() = this;
    }
    ~ScriptStackFrame() { *ScriptFrame_HeadSlot() = previous; }
    ScriptStackFrame(const ScriptStackFrame&) = delete;
    ScriptStackFrame& operator=(const ScriptStackFrame&) = delete;
};
