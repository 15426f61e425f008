// object_services.cpp - the installed table of services the object model calls upward.
#include "runtime/object/object_services.h"

#include "runtime/support/seam_registry.h"

namespace {
Seam<ObjectServices> g_Services{"Object_SetServices"};
}

void Object_SetServices(const ObjectServices* services) {
    g_Services = services ? *services : ObjectServices{};
}

const ObjectServices& Object_Services() { return g_Services; }
