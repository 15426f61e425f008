// script_ref.cpp - construction of function objects: registered at once, generation 0.
#include "runtime/object/script_ref.h"

#include <new>

#include "runtime/gc/gc.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/object/object_registry.h"

CScriptRef::CScriptRef(int32_t n, uint32_t kind) : JXObjectBase(n, kind) {
    objectKind = OBJECT_KIND_FUNCTION;
    Value_InitUnset(&scopeValue);
    Value_InitUnset(&boundSelf);
    ObjectRegistry_Add(this);
    GC_NoteNewObject(this);
}

void* CScriptRef::operator new(size_t size) {
    void* p = MM_ALLOC(size, false);
    if (!p) throw std::bad_alloc();
    return p;
}

void* CScriptRef::operator new(size_t size, const std::nothrow_t&) noexcept { return MM_ALLOC(size, false); }

void CScriptRef::operator delete(void* p) noexcept { MM_FREE(p); }

CScriptRef::~CScriptRef() {
    // Both values hold objects only (collected, not counted); this keeps any other kind correct.
    Value_Free(&scopeValue);
    Value_Free(&boundSelf);
}

CScriptRef* Value_SetNewScriptRef(RValue* v) {
    GC_OnAllocate();
    CScriptRef* ref = new (std::nothrow) CScriptRef(Object_InstanceVariableCount(), KIND_UNSET);
    if (!ref) return nullptr;
    v->kind = KIND_OBJECT;
    v->obj = ref;
    GC_WriteBarrier(GC_GetContext(), ref);
    return ref;
}
