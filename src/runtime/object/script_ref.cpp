// script_ref.cpp - construction of function objects: registered at once, generation 0.
#include "runtime/object/script_ref.h"

#include <new>

#include "runtime/gc/gc.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/object/object_registry.h"
#include "runtime/object/object_services.h"
#include "runtime/object/variable_map.h"

CScriptRef::CScriptRef(int32_t n, uint32_t kind) : JXScriptObject(n, kind, OBJECT_KIND_FUNCTION) {
    Value_InitUnset(&scopeValue);
    Value_InitUnset(&boundSelf);
    ObjectRegistry_Add(this);
    GC_NoteNewObject(this);
}

CScriptRef::CScriptRef(const CScriptRefRun& run, const JSBuiltinSpec& spec)
    : JXScriptObject(run.n, run.newSlotKind, OBJECT_KIND_FUNCTION),
      bornLength(static_cast<int16_t>(spec.argc)),
      bornLengthSlot(run.lengthSlot),
      nativeRoutine(spec.routine),
      hasInstance(run.hasInstance),
      construct(run.construct) {
    objectClass = run.objectClass;
    flags |= OBJECT_FLAG_EXTENSIBLE;
    prototype = run.prototype;
    Value_InitUnset(&scopeValue);
    Value_InitUnset(&boundSelf);
}

void CScriptRef_NewRun(const CScriptRefRun& run, const JSBuiltinSpec* specs, int32_t count, JXObjectBase** made) {
    // Nothing a record's making reads (the collector's stamp, the printed-object set) changes
    // between the records: making them all first and registering them after is the same.
    for (int32_t i = 0; i < count; ++i) {
        void* p = CScriptRef::operator new(sizeof(CScriptRef), std::nothrow);
        made[i] = p ? ::new (p) CScriptRef(run, specs[i]) : nullptr;
    }
    ObjectRegistry_AddRun(made, count);
    GC_NoteNewObjects(made, count);
}

namespace {

// A block that records are carved from in turn. A record carved from it is never freed by
// itself: the block goes back to the memory manager once every record carved from it is deleted.
struct RecordBlock {
    char* first;
    char* next;
    char* end;
    int32_t live;
    RecordBlock* link;
};
RecordBlock* g_recordBlocks = nullptr;    // every block still holding records (or still carved)
RecordBlock* g_carvedBlock = nullptr;   // the block new records come from, null when none

void FreeBlock(RecordBlock* block) {
    for (RecordBlock** at = &g_recordBlocks; *at; at = &(*at)->link)
        if (*at == block) {
            *at = block->link;
            break;
        }
    if (g_carvedBlock == block) g_carvedBlock = nullptr;
    MM_FREE(block->first);
    delete block;
}

void* CarveRecord(size_t size) {
    RecordBlock* b = g_carvedBlock;
    if (!b || size != sizeof(CScriptRef) || static_cast<size_t>(b->end - b->next) < size) return nullptr;
    void* p = b->next;
    b->next += size;
    ++b->live;
    return p;
}

// Whether p was carved from a block (then it is accounted for there).
bool ReturnCarved(void* p) {
    for (RecordBlock* b = g_recordBlocks; b; b = b->link) {
        if (p < static_cast<void*>(b->first) || p >= static_cast<void*>(b->end)) continue;
        if (--b->live == 0 && b != g_carvedBlock) FreeBlock(b);
        return true;
    }
    return false;
}

}  // namespace

void CScriptRef_ReserveRecords(int32_t count) {
    if (RecordBlock* done = g_carvedBlock) {
        g_carvedBlock = nullptr;
        if (done->live == 0) FreeBlock(done);
    }
    if (count <= 0) return;
    const size_t bytes = sizeof(CScriptRef) * static_cast<size_t>(count);
    auto* first = static_cast<char*>(MM_ALLOC(bytes, false));
    if (!first) return;  // the records are then allocated one by one
    // The records are all written next: the pages come in with one request.
    MemoryManager_Prefault(first, bytes);
    g_carvedBlock = new RecordBlock{first, first, first + bytes, 0, g_recordBlocks};
    g_recordBlocks = g_carvedBlock;
}

void* CScriptRef::operator new(size_t size) {
    if (void* carved = CarveRecord(size)) return carved;
    void* p = MM_ALLOC(size, false);
    if (!p) throw std::bad_alloc();
    return p;
}

void* CScriptRef::operator new(size_t size, const std::nothrow_t&) noexcept {
    if (void* carved = CarveRecord(size)) return carved;
    return MM_ALLOC(size, false);
}

void CScriptRef::operator delete(void* p) noexcept {
    if (p && g_recordBlocks && ReturnCarved(p)) return;
    MM_FREE(p);
}

CScriptRef::~CScriptRef() {
    // Both values hold objects only (collected, not counted); this keeps any other kind correct.
    Value_Free(&scopeValue);
    Value_Free(&boundSelf);
}

CVariableMap* CScriptRef_MakeBirthMembers(JXObjectBase* obj) {
    if (obj->objectKind != OBJECT_KIND_FUNCTION) {
        // Cleared first: the members' making reads and writes this object's map itself.
        obj->flags &= static_cast<uint8_t>(~OBJECT_FLAG_MEMBERS_PENDING);
        if (auto make = Object_Services().makePendingMembers) make(obj);
        return obj->variableMap;
    }
    auto* fn = static_cast<CScriptRef*>(obj);
    if (fn->bornLengthSlot < 0) return nullptr;
    // What storing the member at birth made: a map of the initial size holding "length" alone.
    RValue* length = nullptr;
    fn->variableMap = CVariableMap::CreateWith(fn->bornLengthSlot, &length);
    fn->bornLengthSlot = -1;
    length->kind = KIND_NUMBER;
    length->val = static_cast<double>(fn->bornLength);
    length->flags = 0;
    return fn->variableMap;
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
