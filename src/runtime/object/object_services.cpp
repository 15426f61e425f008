// object_services.cpp - the installed table of services the object model calls upward.
#include "runtime/object/object_services.h"

#include "runtime/object/object.h"
#include "runtime/support/seam_registry.h"

namespace {
Seam<ObjectServices> g_Services{"Object_SetServices"};
}

void Object_SetServices(const ObjectServices* services) {
    g_Services = services ? *services : ObjectServices{};
}

const ObjectServices& Object_Services() { return g_Services; }

void Object_MakePendingVariableAccessors(JXObjectBase* obj, int32_t memberId) {
    if (auto make = g_Services.makeVariableAccessors) make(obj, memberId);
}
