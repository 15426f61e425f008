// debug_ds.h - the debugger's edits of ds containers: one element replaced by a copy of a value
// (reference counted), the old one released. Each answers false, changing nothing, for a missing
// container or a position outside it.
#pragma once

#include <cstdint>

struct RValue;

bool Debug_SetDSListValue(int32_t list, int32_t position, const RValue* value);
// The position-th entry of the map in its bucket order.
bool Debug_SetDSMapValue(int32_t map, int32_t position, const RValue* value);
// Counted from the top.
bool Debug_SetDSStackValue(int32_t stack, int32_t position, const RValue* value);
// Counted from the head.
bool Debug_SetDSQueueValue(int32_t queue, int32_t position, const RValue* value);
bool Debug_SetDSPriorityValue(int32_t priority, int32_t position, const RValue* value);
bool Debug_SetDSGridValue(int32_t grid, int32_t x, int32_t y, const RValue* value);
