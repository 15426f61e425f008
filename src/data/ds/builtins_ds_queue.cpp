// builtins_ds_queue.cpp - the ds_queue built-ins.
#include "data/ds/ds_builtins_util.h"
#include "data/ds/ds_queue.h"
#include "runtime/code/function_registry.h"

namespace {

// Finds the queue that args[i] names in g_DsQueues; the callers skip their work when it returns
// null.
CDS_Queue* QueueArg(const RValue* args, int i = 0) { return DsArg_Container(g_DsQueues, args, i); }

void F_DsQueueCreate(RValue* result, CInstance*, CInstance*, int, RValue*) {
    // Store takes over the new queue, which then lives until ds_queue_destroy takes it back out of
    // the table.
    Value_SetReal(result, g_DsQueues.Store(new CDS_Queue()));
}

void F_DsQueueDestroy(RValue*, CInstance*, CInstance*, int, RValue* args) {
    // The slot is checked before Take, so the delete runs only for an index that the lookup
    // accepted.
    if (QueueArg(args)) delete g_DsQueues.Take(JXGI32(args, 0));
}

void F_DsQueueClear(RValue*, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Queue* queue = QueueArg(args)) queue->Clear();
}

void F_DsQueueCopy(RValue*, CInstance*, CInstance*, int, RValue* args) {
    DsArg_CopyInto(g_DsQueues, args);
}

void F_DsQueueSize(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Queue* queue = QueueArg(args)) Value_SetReal(result, queue->GetSize());
}

void F_DsQueueEmpty(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Queue* queue = QueueArg(args)) Value_SetReal(result, queue->Empty() ? 1 : 0);
}

void F_DsQueueEnqueue(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    // Values join in argument order: argc 4 enqueues args[1] to args[3], and argc 1 enqueues
    // nothing and reports nothing, unlike ds_list_add.
    if (CDS_Queue* queue = QueueArg(args))
        for (int i = 1; i < argc; ++i) queue->Enqueue(&args[i]);
}

void F_DsQueueDequeue(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    // Dequeue returns a pointer to the item it has just removed, so that slot must stay readable
    // until this copy is done. No other queue call may come between the two.
    if (CDS_Queue* queue = QueueArg(args)) DsResult_CopySlot(result, queue->Dequeue());
}

void F_DsQueueHead(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    // Head and Tail only look: the item is copied out and the queue keeps it.
    if (CDS_Queue* queue = QueueArg(args)) DsResult_CopySlot(result, queue->Head());
}

void F_DsQueueTail(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Queue* queue = QueueArg(args)) DsResult_CopySlot(result, queue->Tail());
}

void F_DsQueueWrite(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    if (CDS_Queue* queue = QueueArg(args)) DsResult_WriteText(result, queue);
}

void F_DsQueueRead(RValue*, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_Queue* queue = QueueArg(args)) {
        const char* text = JXGS(args, 1);
        // The legacy flag goes through the shared helper here, not through the boolean reader that
        // ds_priority_read uses.
        queue->ReadFromString(text, DsArg_LegacyFlag(argc, args));
    }
}

}  // namespace

// Binds the queue names to their routines. ds_queue_enqueue is registered with -1 because it takes
// a varying number of values and counts them through argc.
void Builtins_RegisterDsQueue() {
    Code_Function_Add("ds_queue_create", DsRoutine<F_DsQueueCreate>, 0, 1);
    Code_Function_Add("ds_queue_destroy", DsRoutine<F_DsQueueDestroy>, 1, 1);
    Code_Function_Add("ds_queue_clear", DsRoutine<F_DsQueueClear>, 1, 1);
    Code_Function_Add("ds_queue_copy", DsRoutine<F_DsQueueCopy>, 2, 1);
    Code_Function_Add("ds_queue_size", DsRoutine<F_DsQueueSize>, 1, 1);
    Code_Function_Add("ds_queue_empty", DsRoutine<F_DsQueueEmpty>, 1, 1);
    Code_Function_Add("ds_queue_enqueue", DsRoutine<F_DsQueueEnqueue>, -1, 1);
    Code_Function_Add("ds_queue_dequeue", DsRoutine<F_DsQueueDequeue>, 1, 1);
    Code_Function_Add("ds_queue_head", DsRoutine<F_DsQueueHead>, 1, 1);
    Code_Function_Add("ds_queue_tail", DsRoutine<F_DsQueueTail>, 1, 1);
    Code_Function_Add("ds_queue_write", DsRoutine<F_DsQueueWrite>, 1, 1);
    Code_Function_Add("ds_queue_read", DsRoutine<F_DsQueueRead>, 2, 1);
}
