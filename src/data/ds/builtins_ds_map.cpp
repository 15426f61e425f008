// builtins_ds_map.cpp - the ds_map built-ins; every one runs wholly under "DsMutex", since other
// threads build and fill maps too.
#include <mutex>

#include "data/ds/ds_builtins_util.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_map_secure.h"
#include "runtime/code/function_registry.h"
#include "runtime/value/value_convert.h"

namespace {

using DsLock = std::lock_guard<CMutex>;

// Takes no lock itself, so the caller must already hold DsMutex and keep it for as long as it uses
// the pointer. Otherwise another thread could destroy the map in between.
CDS_Map* MapArg(const RValue* args, int i = 0) { return DsArg_Container(g_DsMaps, args, i); }

void F_DsMapCreate(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    DsLock lock(DsMutex_Get());
    // A single argument is read as an integer and passed to the map's constructor; any other count
    // uses the default constructor.
    auto* map = argc == 1 ? new CDS_Map(JXGI32(args, 0)) : new CDS_Map();
    // The table owns the map from here on, and the index it returns is the script's handle.
    Value_SetReal(result, g_DsMaps.Store(map));
}

// No DsLock is taken in this body; the bare index goes to DsMap_Destroy, which does both the
// lookup and the locking. ds_map_clear works the same way.
void F_DsMapDestroy(RValue*, CInstance*, CInstance*, int, RValue* args) { DsMap_Destroy(JXGI32(args, 0)); }

void F_DsMapClear(RValue*, CInstance*, CInstance*, int, RValue* args) { DsMap_Clear(JXGI32(args, 0)); }

void F_DsMapCopy(RValue*, CInstance*, CInstance*, int, RValue* args) {
    DsLock lock(DsMutex_Get());
    DsArg_CopyInto(g_DsMaps, args);
}

void F_DsMapSize(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    DsLock lock(DsMutex_Get());
    // When the lookup fails the result is left untouched, unlike ds_list_size, which answers 0.
    if (CDS_Map* map = MapArg(args)) Value_SetReal(result, map->GetCount());
}

void F_DsMapEmpty(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    DsLock lock(DsMutex_Get());
    if (CDS_Map* map = MapArg(args)) Value_SetReal(result, map->Empty() ? 1 : 0);
}

void F_DsMapAdd(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    DsLock lock(DsMutex_Get());
    // The 0 is written before the lookup, so a missing map and a refused add give the script the
    // same answer. Only an Add that returns true changes it to 1.
    Value_SetReal(result, 0);
    if (CDS_Map* map = MapArg(args)) Value_SetReal(result, map->Add(&args[1], &args[2]) ? 1 : 0);
}

// The add forms take only a plain real that names a live container; the value argument itself
// is marked, so the stored copy owns the nested container.
template <typename T>
void AddNested(RValue* result, RValue* args, const DsIndexTable<T>& table, uint32_t mark, const char* message) {
    DsLock lock(DsMutex_Get());
    Value_SetReal(result, 0);
    CDS_Map* map = MapArg(args);
    if (!map) return;
    RValue* value = &args[2];
    // The kind is compared whole, so a number that already carries a mark is refused as well. The
    // kind test also has to come first, since val is only meaningful as a double once it has
    // passed.
    if (value->kind != KIND_NUMBER || !table.Get(Number_TruncInt32(value->val))) {
        Error_Report(message, false);
        return;
    }
    // The kind is assigned, not ORed as in ReplaceNested, which works because the test above let
    // only KIND_NUMBER through. The index in val is left alone and becomes the nested reference.
    value->kind = mark;
    Value_SetReal(result, map->Add(&args[1], value) ? 1 : 0);
}

void F_DsMapAddList(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    // The table passed in decides which containers count as live, and it must match the mark:
    // g_DsLists goes with the list flag and g_DsMaps with the map flag.
    AddNested(result, args, g_DsLists, KIND_FLAG_DS_LIST, DS_MSG_BAD_LIST_VALUE);
}

void F_DsMapAddMap(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    AddNested(result, args, g_DsMaps, KIND_FLAG_DS_MAP, DS_MSG_BAD_MAP_VALUE);
}

void F_DsMapReplace(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    DsLock lock(DsMutex_Get());
    Value_SetReal(result, 0);
    if (CDS_Map* map = MapArg(args)) Value_SetReal(result, map->Replace(&args[1], &args[2]) ? 1 : 0);
}

// The replace forms read the index with the integer reader (a text of digits is accepted) and
// keep the value's own kind under the mark.
template <typename T>
void ReplaceNested(RValue* result, RValue* args, const DsIndexTable<T>& table, uint32_t mark, const char* message) {
    // Unlike AddNested, this takes no lock, so both callers lock before calling. F_DsMapReplaceMap
    // needs the lock earlier anyway, for its own comparison.
    Value_SetReal(result, 0);
    CDS_Map* map = MapArg(args);
    if (!map) return;
    // The nested container must exist before the value is marked. Otherwise the map would hold a
    // reference to an index with nothing behind it.
    if (!table.Get(JXGI32(args, 2))) {
        Error_Report(message, false);
        return;
    }
    RValue* value = &args[2];
    // The mask clears the top four bits before the new mark goes in, so no earlier mark there
    // survives. For example, a kind of 0x40000005 is first cut to 5 and then gets the mark.
    value->kind = (value->kind & 0x0fffffffu) | mark;
    Value_SetReal(result, map->Replace(&args[1], value) ? 1 : 0);
}

void F_DsMapReplaceList(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    DsLock lock(DsMutex_Get());
    ReplaceNested(result, args, g_DsLists, KIND_FLAG_DS_LIST, DS_MSG_BAD_LIST_VALUE);
}

void F_DsMapReplaceMap(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    DsLock lock(DsMutex_Get());
    const int32_t arg0 = JXGI32(args, 0);
    const int32_t arg2 = JXGI32(args, 2);
    // Stops a map from being nested directly in itself, which would make it its own owner. Both
    // indices go through the integer reader, so the text "3" and the number 3 count as the same
    // map.
    if (arg2 == arg0) {
        // ReplaceNested normally sets the result, but it is not reached on this path, so the 0 has
        // to be written here.
        Value_SetReal(result, 0);
        Error_Report(DS_MSG_SAME_MAP, false);
        return;
    }
    ReplaceNested(result, args, g_DsMaps, KIND_FLAG_DS_MAP, DS_MSG_BAD_MAP_VALUE);
}

void F_DsMapSet(RValue*, CInstance*, CInstance*, int, RValue* args) {
    DsLock lock(DsMutex_Get());
    if (CDS_Map* map = MapArg(args)) map->Set(&args[1], &args[2], nullptr);
}

void F_DsMapSetPost(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    DsLock lock(DsMutex_Get());
    if (CDS_Map* map = MapArg(args)) {
        map->Set(&args[1], &args[2], result);
        // The answer must not carry a nesting mark out to the script, since the mark stands for
        // ownership inside a container. Clearing it leaves the base kind, so a nested map comes
        // back as its plain index.
        result->kind &= ~DS_MARKS;
    }
}

void F_DsMapSetPre(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    DsLock lock(DsMutex_Get());
    CDS_Map* map = MapArg(args);
    if (!map) return;
    // The answer is copied from the argument before the map stores it, so it does not depend on
    // anything Set does. ds_list_set_pre does these two steps the other way round.
    DsSlot_CopyOut(result, &args[2]);
    map->Set(&args[1], &args[2], nullptr);
}

void F_DsMapDelete(RValue*, CInstance*, CInstance*, int, RValue* args) {
    DsLock lock(DsMutex_Get());
    if (CDS_Map* map = MapArg(args)) map->Delete(&args[1]);
}

void F_DsMapExists(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    DsLock lock(DsMutex_Get());
    if (CDS_Map* map = MapArg(args)) Value_SetReal(result, map->Exists(&args[1]) ? 1 : 0);
}

void F_DsMapFindValue(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    DsLock lock(DsMutex_Get());
    if (CDS_Map* map = MapArg(args)) {
        // FindValue returns a pointer to the value inside the map, so it has to be copied while
        // the lock is still held. Once the lock is released, another thread may change or remove
        // the entry.
        DsResult_CopySlot(result, map->FindValue(&args[1]));
    }
}

// The key of an entry found by `find`, or undefined.
template <typename Find>
void FindKey(RValue* result, RValue* args, Find find) {
    // The lock covers both the search and the copy of the key, because the entry belongs to the
    // map. The callback runs under it and can use the map directly.
    DsLock lock(DsMutex_Get());
    if (CDS_Map* map = MapArg(args)) {
        CDS_Map::Entry* e = find(map);
        DsResult_CopySlot(result, e ? &e->key : nullptr);
    }
}

void F_DsMapFindFirst(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    // First and last need nothing but the map, while next and previous also capture args to reach
    // the key in args[1] that they step from.
    FindKey(result, args, [](CDS_Map* m) { return m->FindFirst(); });
}
void F_DsMapFindLast(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    FindKey(result, args, [](CDS_Map* m) { return m->FindLast(); });
}
void F_DsMapFindNext(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    // Capturing the args pointer is enough, since FindKey calls the lambda before it returns and
    // does not keep it.
    FindKey(result, args, [args](CDS_Map* m) { return m->FindNext(&args[1]); });
}
void F_DsMapFindPrevious(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    FindKey(result, args, [args](CDS_Map* m) { return m->FindPrevious(&args[1]); });
}

void F_DsMapWrite(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    DsLock lock(DsMutex_Get());
    if (CDS_Map* map = MapArg(args)) DsResult_WriteText(result, map);
}

void F_DsMapRead(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    DsLock lock(DsMutex_Get());
    CDS_Map* map = MapArg(args);
    if (!map) return;
    const char* text = JXGS(args, 1);
    (void)DsArg_LegacyFlag(argc, args);  // read, but maps always read their current form
    map->ReadFromString(text);
}

}  // namespace

// Binds the map names to their routines. The walking functions differ in count: find_first and
// find_last take just the map, while find_next and find_previous also take a key.
void Builtins_RegisterDsMap() {
    Code_Function_Add("ds_map_create", DsRoutine<F_DsMapCreate>, 0, 1);
    Code_Function_Add("ds_map_destroy", DsRoutine<F_DsMapDestroy>, 1, 1);
    Code_Function_Add("ds_map_clear", DsRoutine<F_DsMapClear>, 1, 1);
    Code_Function_Add("ds_map_copy", DsRoutine<F_DsMapCopy>, 2, 1);
    Code_Function_Add("ds_map_size", DsRoutine<F_DsMapSize>, 1, 1);
    Code_Function_Add("ds_map_empty", DsRoutine<F_DsMapEmpty>, 1, 1);
    Code_Function_Add("ds_map_add", DsRoutine<F_DsMapAdd>, 3, 1);
    Code_Function_Add("ds_map_set", DsRoutine<F_DsMapSet>, 3, 1);
    Code_Function_Add("ds_map_set_pre", DsRoutine<F_DsMapSetPre>, 3, 1);
    Code_Function_Add("ds_map_set_post", DsRoutine<F_DsMapSetPost>, 3, 1);
    Code_Function_Add("ds_map_add_list", DsRoutine<F_DsMapAddList>, 3, 1);
    Code_Function_Add("ds_map_add_map", DsRoutine<F_DsMapAddMap>, 3, 1);
    Code_Function_Add("ds_map_replace", DsRoutine<F_DsMapReplace>, 3, 1);
    Code_Function_Add("ds_map_replace_list", DsRoutine<F_DsMapReplaceList>, 3, 1);
    Code_Function_Add("ds_map_replace_map", DsRoutine<F_DsMapReplaceMap>, 3, 1);
    Code_Function_Add("ds_map_delete", DsRoutine<F_DsMapDelete>, 2, 1);
    Code_Function_Add("ds_map_exists", DsRoutine<F_DsMapExists>, 2, 1);
    Code_Function_Add("ds_map_find_value", DsRoutine<F_DsMapFindValue>, 2, 1);
    Code_Function_Add("ds_map_find_previous", DsRoutine<F_DsMapFindPrevious>, 2, 1);
    Code_Function_Add("ds_map_find_next", DsRoutine<F_DsMapFindNext>, 2, 1);
    Code_Function_Add("ds_map_find_first", DsRoutine<F_DsMapFindFirst>, 1, 1);
    Code_Function_Add("ds_map_find_last", DsRoutine<F_DsMapFindLast>, 1, 1);
    Code_Function_Add("ds_map_write", DsRoutine<F_DsMapWrite>, 1, 1);
    Code_Function_Add("ds_map_read", DsRoutine<F_DsMapRead>, 2, 1);
    // The four secure routines come from ds_map_secure.h and are only given their script names
    // here.
    Code_Function_Add("ds_map_secure_save", DsRoutine<F_DsMapSecureSave>, 2, 1);
    Code_Function_Add("ds_map_secure_load", DsRoutine<F_DsMapSecureLoad>, 1, 1);
    Code_Function_Add("ds_map_secure_load_buffer", DsRoutine<F_DsMapSecureLoadBuffer>, 1, 1);
    Code_Function_Add("ds_map_secure_save_buffer", DsRoutine<F_DsMapSecureSaveBuffer>, 2, 1);
}
