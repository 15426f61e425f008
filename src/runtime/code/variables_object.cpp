// variables_object.cpp - the object model behind the variables: slot access, method values of
// built-ins, the member-name service of every object, and the global object as a collector root.
#include "runtime/code/variables_object.h"

#include "runtime/gc/gc.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/object/object.h"
#include "runtime/object/object_services.h"
#include "runtime/object/script_ref.h"
#include "runtime/value/value.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables.h"

namespace {

constexpr int32_t kGlobalGeneration = GC_GENERATION_COUNT - 1;

void MarkGlobal(void*, uint32_t* bits, int32_t limit) { GC_Mark(Variable_GlobalObject(), bits, limit); }

void GlobalFreed(void*) { Variable_SetGlobalObject(nullptr); }

// Generation collections reach the global object through the oldest generation's remembered set
// (so stores into it must pass the write barrier); only the full collection marks it as a root.
const GCRootSource kGlobalRoot{nullptr, MarkGlobal, GlobalFreed, nullptr};

}  // namespace

void Variable_InstallObjectModel() {
    VariableObjectAccess access;
    access.slotCount = [](JXObjectBase* obj) { return obj->SlotCount(); };
    access.slot = [](JXObjectBase* obj, int32_t s) { return obj->GetVariableSlot(s); };
    access.outerScope = [](JXObjectBase* obj) { return obj->OuterScope(); };
    access.makeBuiltinMethod = [](RValue* out, TRoutine routine) {
        Value_Free(out);
        if (CScriptRef* ref = Value_SetNewScriptRef(out)) ref->nativeRoutine = routine;
    };
    Variable_SetObjectAccess(&access);
    // Every object's member names are the instance name map's slots (the global object's are the
    // global names): keep the other services as their owners installed them.
    ObjectServices services = Object_Services();
    services.slotFor = Code_Variable_SlotFor;
    services.find = Code_Variable_Find;
    Object_SetServices(&services);
}

JXObjectBase* Variable_CreateGlobalObject(int32_t slots) {
    // Like every object but the element store of arrays, the global object keeps its members in
    // its variable map (the count only says how many it is meant to have): name lookups and
    // member iteration then see the globals.
    JXScriptObject* global = JXObjectBase_Alloc(slots, KIND_UNSET, false);
    if (!global) return nullptr;
    global->generation = kGlobalGeneration;
    global->outerScope = nullptr;
    if (GC_IsGenerational()) GC_Generation(kGlobalGeneration)->Remember(global);
    Variable_SetGlobalObject(global);
    GC_AddRootSource(&kGlobalRoot);
    return global;
}

void Variable_ReleaseGlobalObject() {
    GC_RemoveRootSource(&kGlobalRoot);
    Variable_SetGlobalObject(nullptr);
}
