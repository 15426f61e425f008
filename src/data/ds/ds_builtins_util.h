// ds_builtins_util.h - what every ds built-in shares: the container named by argument 0 (or the
// family's missing-index message), text results and the optional legacy argument of the readers.
#pragma once

#include "data/builtins/fast_args.h"
#include "data/ds/ds_tables.h"
#include "data/ds/ds_value.h"
#include "runtime/code/function_registry.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

// The interpreter hands a built-in its result holding the number 0, while a ds built-in answers
// undefined wherever it sets nothing: after the missing-index message, in the built-ins that
// answer nothing, for a statistic over no cells. Every ds routine is registered through this
// wrapper, so that each starts from an undefined result, as a compiled call gives it.
template <TRoutine Routine>
void DsRoutine(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
    Value_Free(result);
    Routine(result, self, other, argc, args);
}

[[gnu::cold, gnu::noinline]] inline void DsArg_ReportMissing() { Error_Report(DS_MSG_NO_INDEX, false); }

// The container that argument `i` names, or null after "Data structure with index does not exist.".
// In line: every ds built-in starts here, the per-item ones included.
template <typename T>
[[gnu::always_inline]] inline T* DsArg_Container(const DsIndexTable<T>& table, const RValue* args, int i = 0) {
    T* container = table.Get(DataArg_Int32(args, i));
    if (!container) DsArg_ReportMissing();
    return container;
}

// Makes the result the string of a container's text form (a memory-manager text, freed here).
inline void DsResult_TakeText(RValue* result, char* text) {
    Value_Free(result);
    Value_SetString(result, text ? text : "");
    MM_FREE(text);
}

// The result becomes the container's text form.
template <typename T>
void DsResult_WriteText(RValue* result, const T* container) {
    char* text = nullptr;
    container->WriteToString(&text);
    DsResult_TakeText(result, text);
}

// The copy built-ins: both arguments must name containers of the table's kind.
template <typename T>
void DsArg_CopyInto(const DsIndexTable<T>& table, const RValue* args) {
    T* destination = DsArg_Container(table, args);
    T* source = destination ? DsArg_Container(table, args, 1) : nullptr;
    if (source) destination->Assign(source);
}

// The readers' optional third argument: legacy when exactly three arguments are given and the
// third reads above 0 as an integer.
inline bool DsArg_LegacyFlag(int argc, const RValue* args) { return argc == 3 && JXGI32(args, 2) > 0; }

// Copies a slot out to the result without its nesting marks, or leaves undefined for none.
inline void DsResult_CopySlot(RValue* result, const RValue* slot) {
    if (slot) DsSlot_CopyOut(result, slot);
    else Value_Free(result);
}
