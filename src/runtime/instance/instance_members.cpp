// instance_members.cpp - the script members of an instance: copied with the instance, and
// addressed by slot number when a saved game writes or reads them.
#include "runtime/gc/gc.h"
#include "runtime/instance/instance.h"

void CInstance::CopyMembersFrom(const CInstance* src) {
    if (!src->variableMap) return;
    // The copy replaces whatever members this instance had; only the members go, the instance
    // keeps its own prototype.
    if (variableMap) {
        JXObjectBase* ownPrototype = prototype;
        JXObjectBase_FreeContents(this, false, nullptr);
        prototype = ownPrototype;
    }
    GC_PushContext(this);
    CopyVariables(src);
    GC_PopContext();
}

int32_t CInstance::MemberCount() const { return slotCount; }

RValue* CInstance::MemberSlot(int32_t i) { return slots ? &slots[i] : GetOrAddVariableDirect(i); }
