// builtins_gpu_args.h - what the GPU-state, matrix and light built-ins share: the built-in
// signature and the first row of an array argument.
#pragma once

#include <cstdint>

#include "runtime/value/value.h"

class CInstance;

#define GPU_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)
#define GPU_UNUSED_CALL_ARGS() \
    (void)self;                \
    (void)other

// The first row of an array value: its values and length; null (length 0) when the value is no
// array or the array has no rows.
struct GpuArrayRow {
    RValue* values = nullptr;
    int32_t length = 0;
};
GpuArrayRow GpuArgs_FirstRow(const RValue* value);
