// js_resource.cpp - the "resource" object: one enumerable number member per existing asset,
// family after family, read through the family records the asset subsystems register.
#include "scriptlib/library/js_resource.h"

#include "runtime/gc/gc.h"
#include "runtime/script/script_core.h"
#include "scriptlib/library/script_library_util.h"

namespace {

// Builds a script object that maps asset names to indices. JS_Resource_SetFamily fills this table
// and JS_Resource_Setup walks it in id order, so families must be registered before the set-up
// runs. Registering one later does not change an object already built.
JSResourceFamily g_families[JS_RESOURCE_FAMILY_COUNT];

}  // namespace

void JS_Resource_SetFamily(JSResourceFamilyId id, const JSResourceFamily* family) {
    if (id < 0 || id >= JS_RESOURCE_FAMILY_COUNT) return;
    g_families[id] = family ? *family : JSResourceFamily{};
}

void JS_Resource_ResetFamilies() {
    for (JSResourceFamily& f : g_families) f = JSResourceFamily{};
}

void JS_Resource_Setup() {
    JXObjectBase* global = JS_Prototypes().globalObject;
    if (!global) return;
    JSHeldValue holder;
    JXObjectBase* resource = JS_NewOrdinaryObject(&holder.v);
    GC_PushContext(resource);
    for (const JSResourceFamily& f : g_families) {
        if (!f.count || !f.exists || !f.name) continue;
        const int32_t count = f.count();
        for (int32_t i = 0; i < count; ++i) {
            // Empty slots are skipped without renumbering: if slot 1 of three is empty, the names
            // get 0 and 2.
            if (!f.exists(i)) continue;
            const char* name = f.name(i);
            if (name) resource->AddReal(name, i, PROP_ENUMERABLE);
        }
    }
    global->AddObject("resource", resource, PROP_ENUMERABLE);
    // Popped only after the global object has been given the new object.
    GC_PopContext();
}
