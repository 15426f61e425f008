// builtins_ds_list.cpp - the ds_list built-ins.
#include <cstddef>

#include "data/ds/ds_builtins_util.h"
#include "data/ds/ds_list.h"
#include "runtime/code/function_registry.h"
#include "runtime/support/console.h"

namespace {

// In line: the per-item add and read live on it.
[[gnu::always_inline]] inline CDS_List* ListArg(const RValue* args) { return DsArg_Container(g_DsLists, args); }

// The list's index, returned as a real, is the handle that the other built-ins take back as
// args[0].
void F_DsListCreate(RValue* result, CInstance*, CInstance*, int, RValue*) { Value_SetReal(result, DsList_Create()); }

void F_DsListDestroy(RValue*, CInstance*, CInstance*, int, RValue* args) {
    int32_t index = JXGI32(args, 0);
    // Only an index outside the table is reported. The count is an exclusive bound: with a count
    // of 3, indices 0 to 2 pass, while -1 and 3 are errors.
    if (index < 0 || index >= g_DsLists.count) {
        Error_Report(DS_MSG_NO_INDEX, false);
        return;
    }
    // Take hands the list over to this call, so the delete ends its life. Deleting a null pointer
    // does nothing, so no check is needed before it.
    delete g_DsLists.Take(index);  // an empty slot inside the table is silent
}

void F_DsListClear(RValue*, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_List* list = ListArg(args)) list->Clear();
}

void F_DsListCopy(RValue*, CInstance*, CInstance*, int, RValue* args) {
    DsArg_CopyInto(g_DsLists, args);
}

void F_DsListSize(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    CDS_List* list = ListArg(args);
    // A failed lookup still writes 0 here, whereas ds_list_empty leaves the result untouched in
    // that case.
    Value_SetReal(result, list ? list->GetCount() : 0);
}

void F_DsListEmpty(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_List* list = ListArg(args)) Value_SetReal(result, list->Empty() ? 1 : 0);
}

// The slow path of F_DsListAdd, kept out of line so that its loop and error handling add nothing
// to the fast path. It makes its own argument count check because ds_list_add is registered with a
// count of -1.
[[gnu::noinline]] void AddFull(int argc, RValue* args) {
    // args is not looked at until argc shows that there is an index and at least one value. A call
    // with the index alone is therefore reported and adds nothing.
    CDS_List* list = argc >= 2 ? ListArg(args) : nullptr;
    if (argc < 2) Error_Report(DS_MSG_NO_INDEX, false);
    if (!list) return;
    // Values are appended in argument order: with argc 4, args[1], args[2] and args[3] are added
    // one after the other.
    for (int i = 1; i < argc; ++i) list->Add(&args[i]);
}

// The list a plain number names, or null (then the full form answers, errors included).
[[gnu::always_inline]] inline CDS_List* ListOfNumber(const RValue* index) {
    return index->Kind() == KIND_NUMBER ? g_DsLists.Get(static_cast<int32_t>(DataArg_TruncInt64(index->val)))
                                        : nullptr;
}

// A script's per-item add, one plain value into a list with room: a leaf without saved
// registers. Everything else goes to the full form.
void F_DsListAdd(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    // Exactly one value qualifies for the fast path. A call with several values, or with none,
    // goes to AddFull, which loops over the values or reports the error.
    if (argc == 2) {
        CDS_List* list = ListOfNumber(&args[0]);
        // A false return has to mean that nothing was stored, because AddFull then adds the same
        // value from the start. Storing and then returning false would add it twice.
        if (list && list->AddPlainInPlace(&args[1])) return;
    }
    AddFull(argc, args);
}

// The number entry of ds_list_add: a number into a list with room; anything else declines.
bool N_DsListAdd(RValue* result, const RValue* args, int argc) {
    if (argc != 2) return false;
    // The payload is read as a double with no look at its kind, so this entry depends on being
    // called with number arguments only. F_DsListAdd gets the same lookup through ListOfNumber,
    // which does test the kind.
    CDS_List* list = g_DsLists.Get(static_cast<int32_t>(DataArg_TruncInt64(args[0].val)));
    // Both ways of declining return before the result is written, so the caller can still run the
    // full routine with its arguments and result unchanged.
    if (!list || !list->AddNumberInPlace(&args[1])) return false;
    NumberEntry_SetResult(result, 0, 0, KIND_UNDEFINED);  // ds_list_add answers nothing
    return true;
}

void F_DsListInsert(RValue*, CInstance*, CInstance*, int, RValue* args) {
    // The position comes before the value in the arguments, and ds_list_replace and ds_list_set
    // share this order.
    if (CDS_List* list = ListArg(args)) list->Insert(JXGI32(args, 1), &args[2]);
}

void F_DsListReplace(RValue*, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_List* list = ListArg(args)) list->Replace(JXGI32(args, 1), &args[2]);
}

void F_DsListDelete(RValue*, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_List* list = ListArg(args)) list->Delete(JXGI32(args, 1));
}

void F_DsListFindIndex(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_List* list = ListArg(args)) Value_SetReal(result, list->FindIndex(&args[1]));
}

[[gnu::noinline]] void FindValueFull(RValue* result, RValue* args) {
    // GetItem gives null when it has no item for the position, and that null is passed straight
    // on, so DsResult_CopySlot has to accept it.
    if (CDS_List* list = ListArg(args)) DsResult_CopySlot(result, list->GetItem(DataArg_Int32(args, 1)));
}

// A plain item at a number position, copied out whole without its nesting marks (one 16-byte
// load, mask and store); false for anything else.
[[gnu::always_inline]] inline bool CopyPlainItem(RValue* result, CDS_List* list, const RValue* position) {
    const RValue* item = list->GetItem(static_cast<int32_t>(DataArg_TruncInt64(position->val)));
    // The copy below moves raw bits and does no reference counting, so a value that is not plain
    // has to be turned away here.
    if (!item || !DsValue_IsPlain(item)) return false;
#if defined(__SSE2__)
    // The mask below relies on this layout. If kind moved to another word, the mask would clear
    // bits of the payload and leave the marks in place.
    static_assert(sizeof(RValue) == 16 && offsetof(RValue, kind) == 12, "the kind is the last word");
    // _mm_set_epi32 takes its highest lane first, so ~DS_MARKS lands on bytes 12 to 15, where kind
    // sits. The three -1 lanes are all ones and let the other 12 bytes through unchanged.
    const __m128i marks = _mm_set_epi32(static_cast<int>(~DS_MARKS), -1, -1, -1);
    // The unaligned load and store forms are used, so neither value has to sit on a 16-byte
    // boundary.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(result),
                     _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(item)), marks));
#else
    NumberEntry_SetResult(result, static_cast<uint64_t>(item->v64), item->flags, item->kind & ~DS_MARKS);
#endif
    return true;
}

// A script's per-item read of a plain item at a number position into a result that holds
// nothing to release: a leaf. Everything else goes to the full form.
void F_DsListFindValue(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    CDS_List* list = ListOfNumber(&args[0]);
    // The order of the tests matters: CopyPlainItem is the one that writes the result, so it comes
    // last, after the check that overwriting loses nothing. Any failed test leaves the result as
    // it was for FindValueFull.
    if (list && args[1].Kind() == KIND_NUMBER && !Value_NeedsRelease(result) && CopyPlainItem(result, list, &args[1]))
        return;
    FindValueFull(result, args);
}

// The number entry of ds_list_find_value: a plain item; anything else declines.
bool N_DsListFindValue(RValue* result, const RValue* args, int argc) {
    if (argc != 2) return false;
    CDS_List* list = g_DsLists.Get(static_cast<int32_t>(DataArg_TruncInt64(args[0].val)));
    // Unlike F_DsListFindValue, this does not test Value_NeedsRelease, so the caller must pass a
    // result that holds nothing to release.
    return list && CopyPlainItem(result, list, &args[1]);
}

// Shared by the two mark built-ins, which differ only in the flag they pass. The result starts at
// -1 and keeps that value when the list or the item is not found.
void MarkItem(RValue* result, RValue* args, uint32_t mark) {
    Value_SetReal(result, -1);
    CDS_List* list = ListArg(args);
    if (!list) return;
    if (RValue* item = list->GetItem(JXGI32(args, 1))) {
        // The mark is ORed into the stored item itself, so its base kind and payload stay as they
        // are and the number in it still serves as the nested container's index.
        item->kind |= mark;
        DsSlot_CopyOut(result, item);
    }
}

void F_DsListMarkAsList(RValue* result, CInstance*, CInstance*, int, RValue* args) { MarkItem(result, args, KIND_FLAG_DS_LIST); }

void F_DsListMarkAsMap(RValue* result, CInstance*, CInstance*, int, RValue* args) { MarkItem(result, args, KIND_FLAG_DS_MAP); }

void F_DsListSort(RValue*, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_List* list = ListArg(args)) list->Sort(JXGB(args, 1));
}

void F_DsListShuffle(RValue*, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_List* list = ListArg(args)) list->Shuffle();
}

void F_DsListWrite(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_List* list = ListArg(args)) DsResult_WriteText(result, list);
}

void F_DsListRead(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_List* list = ListArg(args);
    if (!list) return;
    const char* text = JXGS(args, 1);
    bool legacy = DsArg_LegacyFlag(argc, args);
    // A null text leaves the list as it was, because the reader is not called at all.
    if (text) list->ReadFromString(text, legacy);
}

void F_DsListSet(RValue*, CInstance*, CInstance*, int, RValue* args) {
    CDS_List* list = ListArg(args);
    if (!list) return;
    int32_t pos = JXGI32(args, 1);
    // A negative position is written to the console with the list's index and then ignored; it
    // does not go through Error_Report. Zero and above go on to Set, which deals with positions
    // past the end.
    if (pos < 0) {
        MainConsole->Output(DS_MSG_LIST_NEGATIVE, JXGI32(args, 0), pos);
        return;
    }
    list->Set(pos, &args[2], nullptr);
}

void F_DsListSetPost(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    // The result is handed to Set for it to fill, while ds_list_set passes null there because it
    // answers nothing.
    if (CDS_List* list = ListArg(args)) list->Set(JXGI32(args, 1), &args[2], result);
}

void F_DsListSetPre(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    CDS_List* list = ListArg(args);
    if (!list) return;
    // The list is updated first, and the answer is then taken from the argument, so the script
    // gets the value it passed in.
    list->Set(JXGI32(args, 1), &args[2], nullptr);
    DsSlot_Store(result, &args[2]);
}

}  // namespace

// Binds each script name to its routine through the DsRoutine wrapper. The number after the
// routine matches the arguments it takes, and -1 marks ds_list_add, which works from argc instead.
void Builtins_RegisterDsList() {
    Code_Function_Add("ds_list_create", DsRoutine<F_DsListCreate>, 0, 1);
    Code_Function_Add("ds_list_destroy", DsRoutine<F_DsListDestroy>, 1, 1);
    Code_Function_Add("ds_list_clear", DsRoutine<F_DsListClear>, 1, 1);
    Code_Function_Add("ds_list_copy", DsRoutine<F_DsListCopy>, 2, 1);
    Code_Function_Add("ds_list_size", DsRoutine<F_DsListSize>, 1, 1);
    Code_Function_Add("ds_list_empty", DsRoutine<F_DsListEmpty>, 1, 1);
    Code_Function_Add("ds_list_add", DsRoutine<F_DsListAdd>, -1, 1);
    Code_Function_Add("ds_list_insert", DsRoutine<F_DsListInsert>, 3, 1);
    Code_Function_Add("ds_list_replace", DsRoutine<F_DsListReplace>, 3, 1);
    Code_Function_Add("ds_list_delete", DsRoutine<F_DsListDelete>, 2, 1);
    Code_Function_Add("ds_list_find_index", DsRoutine<F_DsListFindIndex>, 2, 1);
    Code_Function_Add("ds_list_find_value", DsRoutine<F_DsListFindValue>, 2, 1);
    Code_Function_Add("ds_list_mark_as_list", DsRoutine<F_DsListMarkAsList>, 2, 1);
    Code_Function_Add("ds_list_mark_as_map", DsRoutine<F_DsListMarkAsMap>, 2, 1);
    Code_Function_Add("ds_list_sort", DsRoutine<F_DsListSort>, 2, 1);
    Code_Function_Add("ds_list_shuffle", DsRoutine<F_DsListShuffle>, 1, 1);
    Code_Function_Add("ds_list_write", DsRoutine<F_DsListWrite>, 1, 1);
    Code_Function_Add("ds_list_read", DsRoutine<F_DsListRead>, 2, 1);
    Code_Function_Add("ds_list_set", DsRoutine<F_DsListSet>, 3, 1);
    Code_Function_Add("ds_list_set_post", DsRoutine<F_DsListSetPost>, 3, 1);
    Code_Function_Add("ds_list_set_pre", DsRoutine<F_DsListSetPre>, 3, 1);
    // The number entries are attached by the same name strings as the full routines above, so
    // renaming a built-in means changing both lines.
    Code_Function_SetNumberEntry("ds_list_add", N_DsListAdd);
    Code_Function_SetNumberEntry("ds_list_find_value", N_DsListFindValue);
}
