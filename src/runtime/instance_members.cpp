// instance_members.cpp - the script members of an instance (its variable map).
#include "runtime/instance.h"

void CInstance::CopyMembersFrom(const CInstance*) {}
