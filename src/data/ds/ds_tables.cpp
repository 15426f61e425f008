// ds_tables.cpp - the six ds index tables, "DsMutex", start-up and shutdown, the collector's root
// source over every container, and the creation and filling services of other subsystems.
#include "data/ds/ds_tables.h"

#include <cstdarg>
#include <mutex>
#include <vector>

#include "data/ds/ds_grid.h"
#include "data/ds/ds_list.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_priority.h"
#include "data/ds/ds_queue.h"
#include "data/ds/ds_stack.h"
#include "data/ds/ds_value.h"
#include "runtime/gc/gc.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"

// Owns the ds containers through one table per kind, where a container's index is its slot and an
// empty slot is null. Creation goes through Alloc, which reuses gaps, and destruction through
// Take, which empties the slot before the container is deleted. The map functions take DsMutex for
// their table lookups, and several call each other while holding it, so the mutex must be
// re-entrant. Ds_Init registers a root source through which the collector walks the tables under
// that lock, and Ds_Shutdown removes it before the tables are freed.
DsIndexTable<CDS_List> g_DsLists;
DsIndexTable<CDS_Map> g_DsMaps;
DsIndexTable<CDS_Grid> g_DsGrids;
DsIndexTable<CDS_Stack> g_DsStacks;
DsIndexTable<CDS_Queue> g_DsQueues;
DsIndexTable<CDS_Priority> g_DsPriorities;

int32_t g_AsyncLoadMap = -1;
DsMapHandle g_NetworkEventMap;

template <typename T>
int32_t DsIndexTable<T>::Alloc() {
    // The lowest gap is reused: slots A, null, C give index 1 and the count stays 3. The slot
    // remains null until the caller fills it, so a second Alloc before that can answer the same
    // index.
    for (int32_t i = 0; i < count; ++i)
        if (!items[i]) return i;
    if (count >= capacity) {
        void* grown = MM_REALLOC(items, sizeof(T*) * static_cast<size_t>(count + 16));
        if (!grown) return -1;
        items = static_cast<T**>(grown);  // new slots are null
        capacity = count + 16;
    }
    return count++;
}

template <typename T>
int32_t DsIndexTable<T>::CountLive() const {
    int32_t live = 0;
    for (int32_t i = 0; i < count; ++i) live += items[i] != nullptr;
    return live;
}

// Takes ownership in either case: when no slot can be had the container is deleted, so the caller
// must not use its pointer after -1.
template <typename T>
int32_t DsIndexTable<T>::Store(T* container) {
    int32_t index = Alloc();
    if (index < 0) {
        delete container;
        return -1;
    }
    items[index] = container;
    return index;
}

// Emptying the slot first means that code run by the container's destructor can no longer find it
// under this index.
template <typename T>
T* DsIndexTable<T>::Take(int32_t index) {
    T* held = Get(index);
    if (held) items[index] = nullptr;
    return held;
}

template <typename T>
void DsIndexTable<T>::Free() {
    MM_FREE(items);
    items = nullptr;
    capacity = count = 0;
}

// The member templates are defined in this source file, so other sources can link only to the
// kinds instantiated here; a new container kind needs its own line.
template struct DsIndexTable<CDS_List>;
template struct DsIndexTable<CDS_Map>;
template struct DsIndexTable<CDS_Grid>;
template struct DsIndexTable<CDS_Stack>;
template struct DsIndexTable<CDS_Queue>;
template struct DsIndexTable<CDS_Priority>;

// ---- lock ----

namespace {
// Created on first use and never destroyed: other threads may still reach it during shutdown.
CMutex* s_dsMutex = nullptr;
std::once_flag s_dsMutexOnce;
}  // namespace

CMutex& DsMutex_Get() {
    // call_once lets several threads make the first call together and still creates a single
    // mutex.
    std::call_once(s_dsMutexOnce, [] { s_dsMutex = new CMutex("DsMutex"); });
    return *s_dsMutex;
}

void DsMutex_Lock() { DsMutex_Get().Lock(); }
void DsMutex_Unlock() { DsMutex_Get().Unlock(); }

// ---- collector ----

namespace {

template <typename T>
void CollectTable(const DsIndexTable<T>& table, CGCGeneration* generation) {
    for (int32_t i = 0; i < table.count; ++i)
        if (table.items[i]) table.items[i]->CollectObjects(generation);
}

template <typename T>
void MarkTable(const DsIndexTable<T>& table, uint32_t* bits, int32_t limit) {
    for (int32_t i = 0; i < table.count; ++i)
        if (table.items[i]) table.items[i]->MarkObjects(bits, limit);
}

// Every container is reached through its table, nested ones included: a nested container has a
// table slot of its own as long as it lives.
void CollectAll(void*, CGCGeneration* generation) {
    std::lock_guard<CMutex> lock(DsMutex_Get());
    CollectTable(g_DsLists, generation);
    CollectTable(g_DsMaps, generation);
    CollectTable(g_DsGrids, generation);
    CollectTable(g_DsStacks, generation);
    CollectTable(g_DsQueues, generation);
    CollectTable(g_DsPriorities, generation);
}

void MarkAll(void*, uint32_t* bits, int32_t limit) {
    std::lock_guard<CMutex> lock(DsMutex_Get());
    MarkTable(g_DsLists, bits, limit);
    MarkTable(g_DsMaps, bits, limit);
    MarkTable(g_DsGrids, bits, limit);
    MarkTable(g_DsStacks, bits, limit);
    MarkTable(g_DsQueues, bits, limit);
    MarkTable(g_DsPriorities, bits, limit);
}

// The collector is given this object's address, and the same address removes it at shutdown, so it
// has to live as long as the program.
const GCRootSource s_rootSource = {CollectAll, MarkAll, nullptr, nullptr};

template <typename T>
void DestroyAll(DsIndexTable<T>& table) {
    for (int32_t i = 0; i < table.count; ++i) delete table.Take(i);
}

}  // namespace

void Ds_Init() {
    DsValue_Init();
    g_AsyncLoadMap = -1;
    g_NetworkEventMap = {};
    GC_AddRootSource(&s_rootSource);
}

void Ds_Shutdown() {
    // The containers go first, while the tables and value support still work. The root source is
    // removed next, so no collection walks the arrays as they are freed.
    DS_FreeAll();
    GC_RemoveRootSource(&s_rootSource);
    std::lock_guard<CMutex> lock(DsMutex_Get());
    g_DsLists.Free();
    g_DsMaps.Free();
    g_DsGrids.Free();
    g_DsStacks.Free();
    g_DsQueues.Free();
    g_DsPriorities.Free();
    DsValue_Shutdown();
}

void DS_FreeAll() {
    std::lock_guard<CMutex> lock(DsMutex_Get());
    // Destroying one map can destroy others nested in it, so each slot is tested when its turn
    // comes. DsMap_Destroy takes the mutex already held here.
    for (int32_t i = 0; i < g_DsMaps.count; ++i)
        if (g_DsMaps.items[i]) DsMap_Destroy(i);
    // Lists that went with their maps have left null slots; Take then answers null and the delete
    // does nothing.
    for (int32_t i = 0; i < g_DsLists.count; ++i) delete g_DsLists.Take(i);
    DestroyAll(g_DsStacks);
    DestroyAll(g_DsQueues);
    DestroyAll(g_DsGrids);
    DestroyAll(g_DsPriorities);
    g_AsyncLoadMap = -1;
    g_NetworkEventMap = {};
}

// ---- tables ----

int32_t DsMap_AllocIndex() {
    std::lock_guard<CMutex> lock(DsMutex_Get());
    return g_DsMaps.Alloc();
}

int32_t DsList_AllocIndex() { return g_DsLists.Alloc(); }

// Hands out the table itself: entries may be null, and the array may move when a later Alloc grows
// it.
CDS_Grid** DS_GetGridTable(int32_t* count) {
    *count = g_DsGrids.count;
    return g_DsGrids.items;
}
CDS_Priority** DS_GetPriorityTable(int32_t* count) {
    *count = g_DsPriorities.count;
    return g_DsPriorities.items;
}
CDS_Queue** DS_GetQueueTable(int32_t* count) {
    *count = g_DsQueues.count;
    return g_DsQueues.items;
}
CDS_Stack** DS_GetStackTable(int32_t* count) {
    *count = g_DsStacks.count;
    return g_DsStacks.items;
}

int32_t DsGrid_CountLive() { return g_DsGrids.CountLive(); }
int32_t DsList_CountLive() { return g_DsLists.CountLive(); }
int32_t DsMap_CountLive() {
    std::lock_guard<CMutex> lock(DsMutex_Get());
    return g_DsMaps.CountLive();
}
int32_t DsPriority_CountLive() { return g_DsPriorities.CountLive(); }
int32_t DsQueue_CountLive() { return g_DsQueues.CountLive(); }
int32_t DsStack_CountLive() { return g_DsStacks.CountLive(); }

// ---- creation and lookup ----

int32_t DsGrid_Create(int32_t width, int32_t height) { return g_DsGrids.Store(new CDS_Grid(width, height)); }
int32_t DsStack_Create() { return g_DsStacks.Store(new CDS_Stack()); }

int32_t DsList_Create() {
    // The slot is found before the list is made, so a failure leaves nothing to delete.
    int32_t index = DsList_AllocIndex();
    if (index >= 0) g_DsLists.items[index] = new CDS_List();
    return index;
}

int32_t DsMap_Create() {
    std::lock_guard<CMutex> lock(DsMutex_Get());
    return g_DsMaps.Store(new CDS_Map());
}

int32_t DsMap_CreateFromPairs(int32_t n, const DsMapPair* pairs) {
    // The map is filled without the lock because no other thread can reach it until Store gives it
    // an index.
    auto* map = new CDS_Map();
    for (int32_t i = 0; i < n; ++i) {
        if (!pairs[i].key) continue;
        map->AddByName(pairs[i].key, pairs[i].number, pairs[i].text);  // Add keeps the first of equal keys
    }
    std::lock_guard<CMutex> lock(DsMutex_Get());
    return g_DsMaps.Store(map);
}

// Each entry is three arguments: key, number, text. The number must be passed as a double, since a
// plain 1 instead of 1.0 would be read with the wrong type; an entry with a null key still needs
// all three.
int32_t DsMap_CreateFromPairs(int32_t n, ...) {
    std::vector<DsMapPair> pairs(n > 0 ? size_t(n) : 0);
    va_list args;
    va_start(args, n);
    for (DsMapPair& p : pairs) {
        p.key = va_arg(args, const char*);
        p.number = va_arg(args, double);
        p.text = va_arg(args, const char*);
    }
    va_end(args);
    // Picks the array overload, since a match through the ellipsis ranks below it; otherwise the
    // function would call itself.
    return DsMap_CreateFromPairs(n, pairs.data());
}

// The lock covers the lookup only. A caller that uses the pointer while other threads may destroy
// maps has to hold DsMutex itself.
CDS_Map* DsMap_Get(int32_t index) {
    std::lock_guard<CMutex> lock(DsMutex_Get());
    return g_DsMaps.Get(index);
}

CDS_List* DsList_Get(int32_t index) {
    CDS_List* list = g_DsLists.Get(index);
    if (!list) Error_Report(DS_MSG_NO_INDEX, false);
    return list;
}

// ---- filling and reading ----

namespace {

// A string key and a value as a pair of raw values released together.
struct KeyValue {
    RValue key, value;
    KeyValue(const char* keyText) {
        Value_InitUndefined(&key);
        Value_InitUndefined(&value);
        Value_SetString(&key, keyText);
    }
    ~KeyValue() {
        Value_Free(&key);
        Value_Free(&value);
    }
};

// ds_map_add's path for the services: missing-index message for a bad index.
void AddChecked(int32_t index, KeyValue& kv) {
    std::lock_guard<CMutex> lock(DsMutex_Get());
    CDS_Map* map = g_DsMaps.Get(index);
    if (!map) {
        Error_Report(DS_MSG_NO_INDEX, false);
        return;
    }
    map->Add(&kv.key, &kv.value);
}

bool AddLocked(int32_t index, KeyValue& kv) {
    std::lock_guard<CMutex> lock(DsMutex_Get());
    CDS_Map* map = g_DsMaps.Get(index);
    return map && map->Add(&kv.key, &kv.value);
}

}  // namespace

bool DsMap_AddNumber(int32_t index, const char* key, double number) {
    if (!key) return false;
    CDS_Map* map = DsMap_Get(index);
    if (!map) return false;
    KeyValue kv(key);
    Value_SetReal(&kv.value, number);
    map->Add(&kv.key, &kv.value);
    // True says that the map was found, not that the pair went in; the result of Add is dropped
    // here, while AddLocked passes it on.
    return true;
}

bool DsMap_AddStringLocked(int32_t index, const char* key, const char* text) {
    KeyValue kv(key);
    Value_SetString(&kv.value, text);
    return AddLocked(index, kv);
}

bool DsMap_AddRealLocked(int32_t index, const char* key, double number) {
    KeyValue kv(key);
    Value_SetReal(&kv.value, number);
    return AddLocked(index, kv);
}

bool DsMap_AddForCode(int32_t index, const RValue* key, const RValue* value) {
    std::lock_guard<CMutex> lock(DsMutex_Get());
    CDS_Map* map = g_DsMaps.Get(index);
    if (!map) {
        Error_Runtime(DS_MSG_NO_INDEX_CODE, index);
        return false;
    }
    return map->Add(key, value);
}

void DsMap_Destroy(int32_t index) {
    std::lock_guard<CMutex> lock(DsMutex_Get());
    // Only an index outside the table is reported; one inside it whose slot is already empty
    // passes silently.
    if (index < 0 || index >= g_DsMaps.count) {
        Error_Report(DS_MSG_NO_INDEX, false);
        return;
    }
    // The slot is emptied before the map is cleared, so a map nested in itself is not found again.
    delete g_DsMaps.Take(index);
}

// An index alone is not enough to remember a map, because Alloc gives freed slots out again. If
// map 3 is destroyed and a new one takes slot 3, the serial tells them apart.
DsMapHandle DsMap_Handle(int32_t index) {
    std::lock_guard<CMutex> lock(DsMutex_Get());
    const CDS_Map* map = g_DsMaps.Get(index);
    return map ? DsMapHandle{index, map->Serial()} : DsMapHandle{};
}

bool DsMap_Stands(DsMapHandle map) {
    std::lock_guard<CMutex> lock(DsMutex_Get());
    const CDS_Map* found = g_DsMaps.Get(map.index);
    return found && found->Serial() == map.serial;
}

void DsMap_DestroyIfStands(DsMapHandle map) {
    std::lock_guard<CMutex> lock(DsMutex_Get());
    // The lock spans the test and the delete, so no other thread can put a different map in the
    // slot between them. DsMap_Stands locks again on the same thread.
    if (DsMap_Stands(map)) delete g_DsMaps.Take(map.index);
}

void DsMap_Clear(int32_t index) {
    std::lock_guard<CMutex> lock(DsMutex_Get());
    CDS_Map* map = g_DsMaps.Get(index);
    if (!map) {
        Error_Report(DS_MSG_NO_INDEX, false);
        return;
    }
    map->Clear();
}

void DsMap_AddDouble(int32_t index, const char* key, double value) {
    KeyValue kv(key);
    Value_SetReal(&kv.value, value);
    AddChecked(index, kv);
}

void DsMap_AddInt(int32_t index, const char* key, int32_t value) { DsMap_AddDouble(index, key, value); }

// Kept as a 64-bit integer because a double is exact only up to 2^53: 9007199254740993 would come
// back as 9007199254740992.
void DsMap_AddInt64(int32_t index, const char* key, int64_t value) {
    KeyValue kv(key);
    Value_SetInt64(&kv.value, value);
    AddChecked(index, kv);
}

void DsMap_AddText(int32_t index, const char* key, const char* text) {
    KeyValue kv(key);
    Value_SetString(&kv.value, text);
    AddChecked(index, kv);
}

void DsMap_AddList(int32_t index, const char* key, int32_t listIndex) {
    std::lock_guard<CMutex> lock(DsMutex_Get());
    CDS_Map* map = g_DsMaps.Get(index);
    if (!map) {
        Error_Report(DS_MSG_NO_INDEX, false);
        return;
    }
    if (!g_DsLists.Get(listIndex)) {
        Error_Report(DS_MSG_BAD_LIST_VALUE, false);
        return;
    }
    KeyValue kv(key);
    Value_SetReal(&kv.value, listIndex);
    // The flag marks the number as a list index rather than a plain number. It is set before Add
    // so that the pair is handed over already marked.
    kv.value.kind = KIND_FLAG_DS_LIST;
    map->Add(&kv.key, &kv.value);
}

void DsList_AddInt64(int32_t index, int64_t value) {
    CDS_List* list = DsList_Get(index);
    if (!list) return;
    RValue v;
    Value_InitUndefined(&v);
    Value_SetInt64(&v, value);
    list->Add(&v);
}

void DsList_AddMap(int32_t index, int32_t mapIndex) {
    CDS_List* list = DsList_Get(index);
    if (!list) return;
    RValue v;
    Value_InitUndefined(&v);
    Value_SetReal(&v, mapIndex);
    list->Add(&v);
    // Here the flag goes on the list's own item, not on the local value, and is added to the kind
    // the item already has.
    list->GetItem(list->GetCount() - 1)->kind |= KIND_FLAG_DS_MAP;
}

void DsList_Clear(int32_t index) {
    if (CDS_List* list = DsList_Get(index)) list->Clear();
}

void DsQueue_Dequeue(int32_t index, RValue* out) {
    // A negative index returns without a message and leaves `out` as it was; a missing queue
    // leaves it too but is reported. Only an empty queue clears it.
    if (index < 0) return;
    CDS_Queue* queue = g_DsQueues.Get(index);
    if (!queue) {
        Error_Report(DS_MSG_NO_INDEX, false);
        return;
    }
    RValue* slot = queue->Dequeue();
    // The slot still belongs to the queue, where a later Enqueue may overwrite it or move the
    // block, so the value is copied out at once.
    if (slot) DsSlot_CopyOut(out, slot);
    else Value_Free(out);
}

int32_t DsQueue_Size(int32_t index) {
    if (index < 0) return 0;
    CDS_Queue* queue = g_DsQueues.Get(index);
    if (!queue) {
        Error_Report(DS_MSG_NO_INDEX, false);
        return 0;
    }
    return queue->GetSize();
}

// ---- compiled-code accessors ----

namespace {
// Cells outside the grid are never touched, checked mode or not: the unchecked form simply
// reports nothing.
CDS_Grid* GridForCode(int32_t index, int32_t x, int32_t y, const char* message) {
    CDS_Grid* grid = g_DsGrids.Get(index);
    if (!grid) {
        if (DsCheckedMode) Error_Report(DS_MSG_NO_INDEX, false);
        return nullptr;
    }
    // The checked mode decides only whether a message appears. The test itself always runs, and
    // null makes a read clear its result and a write do nothing.
    if (!grid->Inside(x, y)) {
        if (DsCheckedMode) MainConsole->Output(message, index, x, y, grid->GetWidth(), grid->GetHeight());
        return nullptr;
    }
    return grid;
}
}  // namespace

void DsGrid_GetForCode(RValue* result, int32_t index, int32_t x, int32_t y) {
    CDS_Grid* grid = GridForCode(index, x, y, DS_MSG_GRID_READ);
    if (grid) DsSlot_Store(result, grid->Cell(x, y));
    else Value_Free(result);
}

void DsGrid_SetForCode(int32_t index, int32_t x, int32_t y, const RValue* value) {
    if (CDS_Grid* grid = GridForCode(index, x, y, DS_MSG_GRID_WRITE)) grid->SetCell(x, y, value);
}

void DsStack_PushForCode(RValue** args, int32_t n) {
    // args[0] holds the stack index and n counts it too: n = 3 pushes args[1], then args[2], which
    // ends on top. Fewer than two arguments are reported like a missing stack.
    CDS_Stack* stack = n >= 2 ? g_DsStacks.Get(JXGI32(args[0], 0)) : nullptr;
    if (!stack) {
        Error_Report(DS_MSG_NO_INDEX, false);
        return;
    }
    for (int32_t i = 1; i < n; ++i) stack->Push(args[i]);
}

RValue* DsStack_PopForCode(int32_t index) {
    static RValue s_zero = {};  // the number 0, shared and never written
    CDS_Stack* stack = g_DsStacks.Get(index);
    if (!stack) {
        Error_Report(DS_MSG_NO_INDEX, false);
        return nullptr;
    }
    // Null means no such stack, while an empty stack answers the shared zero. A popped slot stays
    // inside the stack and the next push reuses it, so the caller must copy the value first.
    RValue* slot = stack->Pop();
    return slot ? slot : &s_zero;
}

// ---- nested destruction ----

void DsMap_DestroyNested(int32_t index) {
    std::lock_guard<CMutex> lock(DsMutex_Get());
    CDS_Map* map = g_DsMaps.Get(index);
    // Stops cycles: if map A holds B and B holds A, clearing A destroys B, which comes back to A.
    // A is still in its table then, and deleting it would pull it from under the running clear.
    if (!map || map->IsClearing()) return;
    delete g_DsMaps.Take(index);
}

void DsList_DestroyNested(int32_t index) {
    CDS_List* list = g_DsLists.Get(index);
    // The same guard for lists, which may also contain each other.
    if (!list || DsList_IsClearing(list)) return;
    delete g_DsLists.Take(index);
}
