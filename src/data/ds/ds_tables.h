// ds_tables.h - the six ds index tables that name containers by small integers, the "DsMutex"
// lock, the family's shared messages, start-up and shutdown, and the services through which other
// subsystems create, fill and read containers (above all the maps of asynchronous events).
#pragma once

#include <cstdint>

#include "runtime/support/mutex.h"
#include "runtime/value/value.h"

class CDS_List;
class CDS_Map;
class CDS_Grid;
class CDS_Stack;
class CDS_Queue;
class CDS_Priority;

// Shared messages of the ds family.
constexpr const char* DS_MSG_NO_INDEX = "Data structure with index does not exist.";
constexpr const char* DS_MSG_NO_INDEX_CODE = "Data structure with index %d, does not exist";
constexpr const char* DS_MSG_BAD_LIST_VALUE = "Invalid list index for value";
constexpr const char* DS_MSG_BAD_MAP_VALUE = "Invalid map index for value";
constexpr const char* DS_MSG_SAME_MAP = "Unable to use same map for replace";
constexpr const char* DS_MSG_LIST_NEGATIVE = "LIST %d index is negative (%d)\n";
constexpr const char* DS_MSG_GRID_READ = "Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n";
constexpr const char* DS_MSG_GRID_WRITE = "Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n";

// Script type numbers of ds_exists.
enum DsType : int32_t {
    eDsType_Map = 1,
    eDsType_List = 2,
    eDsType_Stack = 3,
    eDsType_Queue = 4,
    eDsType_Grid = 5,
    eDsType_Priority = 6,
};

// One kind's table: slots 0..count-1 name containers, null slots are free. Slots are reused
// lowest first; the array grows 16 slots at a time and never shrinks.
template <typename T>
struct DsIndexTable {
    int32_t capacity = 0;
    T** items = nullptr;
    int32_t count = 0;

    // The container at `index`, null outside 0..count-1 or for a free slot.
    T* Get(int32_t index) const {
        return static_cast<uint32_t>(index) < static_cast<uint32_t>(count) ? items[index] : nullptr;  // one test for both ends
    }
    // A free index; the caller stores its container there. -1 when no memory could be had.
    int32_t Alloc();
    int32_t CountLive() const;
    // Stores a new container in a free slot; its index.
    int32_t Store(T* container);
    // Empties the slot and answers what it held.
    T* Take(int32_t index);
    void Free();  // the array itself (shutdown of the tables)
};

extern DsIndexTable<CDS_List> g_DsLists;
extern DsIndexTable<CDS_Map> g_DsMaps;
extern DsIndexTable<CDS_Grid> g_DsGrids;
extern DsIndexTable<CDS_Stack> g_DsStacks;
extern DsIndexTable<CDS_Queue> g_DsQueues;
extern DsIndexTable<CDS_Priority> g_DsPriorities;

// A map the runtime made and handed to script by its index (an event's map): the index with the
// serial of the map there. Script may destroy the map and make another, which can take the index
// and the address both: the runtime destroys (or clears, or fills) only the map it made.
struct DsMapHandle {
    int32_t index = -1;
    uint64_t serial = 0;
};

// The map that async_load shows and the network event map; DS_FreeAll forgets both.
extern int32_t g_AsyncLoadMap;
extern DsMapHandle g_NetworkEventMap;

// Start-up: empty tables, default precision and checked mode, the collector's root source.
void Ds_Init();
// Destroys every container, frees the tables, removes the root source.
void Ds_Shutdown();

// "DsMutex": recursive; every map built-in and the other threads' map builders hold it.
CMutex& DsMutex_Get();
void DsMutex_Lock();
void DsMutex_Unlock();

int32_t DsMap_AllocIndex();
int32_t DsList_AllocIndex();

// Pointer arrays and counts for the collector, the debugger and loaders.
CDS_Grid** DS_GetGridTable(int32_t* count);
CDS_Priority** DS_GetPriorityTable(int32_t* count);
CDS_Queue** DS_GetQueueTable(int32_t* count);
CDS_Stack** DS_GetStackTable(int32_t* count);

int32_t DsGrid_CountLive();
int32_t DsList_CountLive();
int32_t DsMap_CountLive();
int32_t DsPriority_CountLive();
int32_t DsQueue_CountLive();
int32_t DsStack_CountLive();

int32_t DsGrid_Create(int32_t width, int32_t height);
int32_t DsStack_Create();
int32_t DsList_Create();
int32_t DsMap_Create();
// A map of string keys; each triple's value is its text when not null, else its number. The first
// of two equal keys wins. The index is claimed and filled under "DsMutex".
struct DsMapPair {
    const char* key;
    double number;
    const char* text;
};
int32_t DsMap_CreateFromPairs(int32_t n, const DsMapPair* pairs);
int32_t DsMap_CreateFromPairs(int32_t n, ...);

// The map (slot read under "DsMutex"), null for a bad index; no message.
CDS_Map* DsMap_Get(int32_t index);
// The list, or null after the missing-index message.
CDS_List* DsList_Get(int32_t index);

bool DsMap_AddNumber(int32_t index, const char* key, double number);
// For a live map only (the network event map); a stale index adds nothing and answers false.
bool DsMap_AddStringLocked(int32_t index, const char* key, const char* text);
bool DsMap_AddRealLocked(int32_t index, const char* key, double number);
bool DsMap_AddForCode(int32_t index, const RValue* key, const RValue* value);
void DsMap_Destroy(int32_t index);
void DsMap_Clear(int32_t index);
// The handle of the map at the index now ({-1, 0} for none); under "DsMutex".
DsMapHandle DsMap_Handle(int32_t index);
// Whether the map the handle names is still at its index.
bool DsMap_Stands(DsMapHandle map);
// Destroys the map the handle names while it is still at its index; anything else there stays.
void DsMap_DestroyIfStands(DsMapHandle map);
void DsMap_AddDouble(int32_t index, const char* key, double value);
void DsMap_AddInt(int32_t index, const char* key, int32_t value);
void DsMap_AddInt64(int32_t index, const char* key, int64_t value);
void DsMap_AddText(int32_t index, const char* key, const char* text);
void DsMap_AddList(int32_t index, const char* key, int32_t listIndex);
void DsList_AddInt64(int32_t index, int64_t value);
void DsList_AddMap(int32_t index, int32_t mapIndex);
void DsList_Clear(int32_t index);
void DsQueue_Dequeue(int32_t index, RValue* out);
int32_t DsQueue_Size(int32_t index);

// Accessors of compiled code: grid[# x, y], stack pushes and pops.
void DsGrid_GetForCode(RValue* result, int32_t index, int32_t x, int32_t y);
void DsGrid_SetForCode(int32_t index, int32_t x, int32_t y, const RValue* value);
void DsStack_PushForCode(RValue** args, int32_t n);
RValue* DsStack_PopForCode(int32_t index);

// Destroys a nested container named by a marked slot: skipped when the index names nothing or
// the container is being cleared right now (a cycle of owners).
void DsMap_DestroyNested(int32_t index);
void DsList_DestroyNested(int32_t index);

// Destroys every container of every kind (tables keep their size) and forgets the event maps.
void DS_FreeAll();
