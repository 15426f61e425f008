// debug_ds.cpp - the debugger's ds element edits (see debug_ds.h).
#include "net/debugger/debug_ds.h"

#include "data/ds/ds_grid.h"
#include "data/ds/ds_list.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_priority.h"
#include "data/ds/ds_queue.h"
#include "data/ds/ds_stack.h"
#include "data/ds/ds_tables.h"
#include "data/ds/ds_value.h"
#include "runtime/value/value.h"

namespace {

// The element becomes a counted copy of the value; what it held is released.
bool Replace(RValue* element, const RValue* value) {
    // Lets callers pass on a lookup's result untested: a null element means nothing was stored and
    // is reported as false.
    if (!element) return false;
    DsSlot_Store(element, value);
    return true;
}

}  // namespace

bool Debug_SetDSListValue(int32_t index, int32_t position, const RValue* value) {
    CDS_List* list = g_DsLists.Get(index);
    return list && Replace(list->GetItem(position), value);
}

bool Debug_SetDSMapValue(int32_t index, int32_t position, const RValue* value) {
    // The lock is held from the lookup to the store, so the entry found cannot be removed in
    // between by other code that takes it. There is no early return, as each path has to reach the
    // unlock.
    DsMutex_Lock();
    CDS_Map* map = g_DsMaps.Get(index);
    bool done = false;
    if (map && position >= 0 && position < map->GetCount()) {
        int32_t n = 0;
        map->ForEach([&](CDS_Map::Entry* e) {
            // A map has no positions of its own, so this one counts entries in the order ForEach
            // visits them.
            if (n++ == position) done = Replace(&e->value, value);
        });
    }
    DsMutex_Unlock();
    return done;
}

bool Debug_SetDSStackValue(int32_t index, int32_t position, const RValue* value) {
    CDS_Stack* stack = g_DsStacks.Get(index);
    if (!stack || position < 0 || position >= stack->GetCount()) return false;
    // Position 0 is the top of the stack, stored last: with 5 items it is index 4, and position 4
    // is index 0.
    return Replace(&stack->Items()[stack->GetCount() - position - 1], value);
}

bool Debug_SetDSQueueValue(int32_t index, int32_t position, const RValue* value) {
    CDS_Queue* queue = g_DsQueues.Get(index);
    if (!queue || position < 0 || position >= queue->GetSize()) return false;
    // Positions count from the head, the next item to leave the queue.
    return Replace(queue->ItemFromHead(position), value);
}

bool Debug_SetDSPriorityValue(int32_t index, int32_t position, const RValue* value) {
    CDS_Priority* priority = g_DsPriorities.Get(index);
    if (!priority || position < 0 || position >= priority->GetCount()) return false;
    // Only the value changes; its priority stays as it was.
    return Replace(&priority->Values()[position], value);
}

bool Debug_SetDSGridValue(int32_t index, int32_t x, int32_t y, const RValue* value) {
    CDS_Grid* grid = g_DsGrids.Get(index);
    if (!grid || !grid->Inside(x, y)) return false;
    grid->SetCell(x, y, value);
    return true;
}
