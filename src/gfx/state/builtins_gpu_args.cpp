// builtins_gpu_args.cpp - array arguments of the GPU-state, matrix and light built-ins.
#include "gfx/state/builtins_gpu_args.h"

GpuArrayRow GpuArgs_FirstRow(const RValue* value) {
    GpuArrayRow row;
    if (value->Kind() != KIND_ARRAY || !value->arr || value->arr->rowCount < 1 || !value->arr->rows) return row;
    row.values = value->arr->rows[0].values;
    row.length = value->arr->rows[0].length;
    if (!row.values) row.length = 0;
    return row;
}
