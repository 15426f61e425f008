// instance_members.cpp - the script members of an instance: copied with the instance, and
// addressed by slot number when a saved game writes or reads them.
#include "runtime/gc/gc.h"
#include "runtime/instance/instance.h"

void CInstance::CopyMembersFrom(const CInstance* src) {
    if (!src->variableMap) return;
    // The copy replaces whatever members this instance had.
    if (variableMap) JXObjectBase_FreeContents(this, false, nullptr);
    GC_PushContext(this);
    CopyVariables(src);
    GC_PopContext();
}

int32_t CInstance::MemberCount() const { return SlotCount(); }

// An instance has no slot array: every member lives in its map.
RValue* CInstance::MemberSlot(int32_t i) { return GetOrAddVariableDirect(i); }
