// builtins_ds_priority.cpp - the ds_priority built-ins.
#include "data/ds/ds_builtins_util.h"
#include "data/ds/ds_priority.h"
#include "runtime/code/function_registry.h"

namespace {

// Finds the queue that args[i] names in g_DsPriorities. Callers test the pointer and do nothing
// more when it is null, so on a failed lookup the result keeps whatever it held.
CDS_Priority* PriorityArg(const RValue* args, int i = 0) { return DsArg_Container(g_DsPriorities, args, i); }

void F_DsPriorityCreate(RValue* result, CInstance*, CInstance*, int, RValue*) {
    // The table takes ownership of the new queue, and its index becomes the script's handle.
    Value_SetReal(result, g_DsPriorities.Store(new CDS_Priority()));
}

void F_DsPriorityDestroy(RValue*, CInstance*, CInstance*, int, RValue* args) {
    // The lookup runs first so that Take is reached only for an index that names a live queue.
    // Take then empties the slot and passes ownership to the delete.
    if (PriorityArg(args)) delete g_DsPriorities.Take(JXGI32(args, 0));
}

void F_DsPriorityClear(RValue*, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Priority* pq = PriorityArg(args)) pq->Clear();
}

void F_DsPriorityCopy(RValue*, CInstance*, CInstance*, int, RValue* args) {
    DsArg_CopyInto(g_DsPriorities, args);
}

void F_DsPrioritySize(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Priority* pq = PriorityArg(args)) Value_SetReal(result, pq->GetCount());
}

void F_DsPriorityEmpty(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Priority* pq = PriorityArg(args)) Value_SetReal(result, pq->Empty() ? 1 : 0);
}

void F_DsPriorityAdd(RValue*, CInstance*, CInstance*, int, RValue* args) {
    // The value comes first and its priority second, and ds_priority_change_priority uses the same
    // order. Swapping the two would compile without complaint, since both are RValue pointers.
    if (CDS_Priority* pq = PriorityArg(args)) pq->Add(&args[1], &args[2]);
}

void F_DsPriorityChangePriority(RValue*, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Priority* pq = PriorityArg(args)) pq->ChangePriority(&args[1], &args[2]);
}

void F_DsPriorityFindPriority(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    // Searches by value and answers with the priority stored for it, copied out of the queue's own
    // slot.
    if (CDS_Priority* pq = PriorityArg(args)) DsResult_CopySlot(result, pq->FindPriority(&args[1]));
}

void F_DsPriorityDeleteValue(RValue*, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Priority* pq = PriorityArg(args)) pq->DeleteValue(&args[1]);
}

void F_DsPriorityDeleteMin(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    // The queue writes the removed item straight into the result. The find forms instead get a
    // pointer to a slot that stays in the queue, and copy from it.
    if (CDS_Priority* pq = PriorityArg(args)) pq->DeleteMin(result);
}

void F_DsPriorityFindMin(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    // The item stays in the queue; only a copy goes to the script.
    if (CDS_Priority* pq = PriorityArg(args)) DsResult_CopySlot(result, pq->FindMin());
}

void F_DsPriorityDeleteMax(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    // The counterpart of ds_priority_delete_min, with the same direct write into the result.
    if (CDS_Priority* pq = PriorityArg(args)) pq->DeleteMax(result);
}

void F_DsPriorityFindMax(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Priority* pq = PriorityArg(args)) DsResult_CopySlot(result, pq->FindMax());
}

void F_DsPriorityWrite(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Priority* pq = PriorityArg(args)) DsResult_WriteText(result, pq);
}

// Unlike the other readers, the legacy flag is read as a boolean (a real above 0.5 is true).
void F_DsPriorityRead(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_Priority* pq = PriorityArg(args)) {
        const char* text = JXGS(args, 1);
        // The count is tested first, so args[2] is read only when it was passed; with two
        // arguments the flag is false. A third argument of 0.7 selects the legacy form, and 0.3
        // does not.
        pq->ReadFromString(text, argc == 3 && JXGB(args, 2));
    }
}

}  // namespace

// Binds each script name to its routine, with the number of arguments the routine reads: 0 for
// create, 1 for calls that need only the queue, and 3 where a value and a priority follow it.
void Builtins_RegisterDsPriority() {
    Code_Function_Add("ds_priority_create", DsRoutine<F_DsPriorityCreate>, 0, 1);
    Code_Function_Add("ds_priority_destroy", DsRoutine<F_DsPriorityDestroy>, 1, 1);
    Code_Function_Add("ds_priority_clear", DsRoutine<F_DsPriorityClear>, 1, 1);
    Code_Function_Add("ds_priority_copy", DsRoutine<F_DsPriorityCopy>, 2, 1);
    Code_Function_Add("ds_priority_size", DsRoutine<F_DsPrioritySize>, 1, 1);
    Code_Function_Add("ds_priority_empty", DsRoutine<F_DsPriorityEmpty>, 1, 1);
    Code_Function_Add("ds_priority_add", DsRoutine<F_DsPriorityAdd>, 3, 1);
    Code_Function_Add("ds_priority_change_priority", DsRoutine<F_DsPriorityChangePriority>, 3, 1);
    Code_Function_Add("ds_priority_find_priority", DsRoutine<F_DsPriorityFindPriority>, 2, 1);
    Code_Function_Add("ds_priority_delete_value", DsRoutine<F_DsPriorityDeleteValue>, 2, 1);
    Code_Function_Add("ds_priority_delete_min", DsRoutine<F_DsPriorityDeleteMin>, 1, 1);
    Code_Function_Add("ds_priority_find_min", DsRoutine<F_DsPriorityFindMin>, 1, 1);
    Code_Function_Add("ds_priority_delete_max", DsRoutine<F_DsPriorityDeleteMax>, 1, 1);
    Code_Function_Add("ds_priority_find_max", DsRoutine<F_DsPriorityFindMax>, 1, 1);
    Code_Function_Add("ds_priority_write", DsRoutine<F_DsPriorityWrite>, 1, 1);
    Code_Function_Add("ds_priority_read", DsRoutine<F_DsPriorityRead>, 2, 1);
}
