// builtins_gpu_args.cpp - array arguments and results of the GPU-state, matrix and light built-ins.
#include "gfx/state/builtins_gpu_args.h"

GpuArrayRow GpuArgs_FirstRow(const RValue* value) {
    GpuArrayRow row;
    if (value->Kind() != KIND_ARRAY || !value->arr || value->arr->rowCount < 1 || !value->arr->rows) return row;
    row.values = value->arr->rows[0].values;
    row.length = value->arr->rows[0].length;
    if (!row.values) row.length = 0;
    return row;
}

void GpuArgs_ReturnReals(RValue* result, const double* values, int32_t count) {
    Value_Free(result);
    result->flags = 0;
    result->v64 = 0;
    result->kind = KIND_ARRAY;
    result->arr = Array_NewRecord(result);
    for (int32_t i = 0; i < count; ++i) {
        RValue element;
        Value_InitUndefined(&element);
        Value_SetReal(&element, values[i]);
        Array_SetElement(result, &element, i);
    }
}
