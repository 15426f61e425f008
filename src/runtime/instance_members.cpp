// instance_members.cpp - the script members of an instance (its variable map).
#include "runtime/instance.h"

void CInstance::CopyMembersFrom(const CInstance*) {}
int32_t CInstance::MemberCount() const { return 0; }
RValue* CInstance::MemberSlot(int32_t) { return nullptr; }
