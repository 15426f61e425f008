// fast_args.h - the integer argument of the per-item data built-ins (buffer and container
// indexes, positions, data types) read in line: a script passes plain numbers almost always, and
// the out-of-line reader keeps every other kind's conversion and error.
#pragma once

#include <cstdint>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "runtime/value/value_convert.h"

// Number_TruncInt64 in one instruction where the processor's truncation already answers the
// lowest value for NaN and numbers out of range, which is what Number_TruncInt64 gives there:
// the range tests and their branches go.
[[gnu::always_inline]] inline int64_t DataArg_TruncInt64(double d) {
#if defined(__x86_64__)
    return _mm_cvttsd_si64(_mm_set_sd(d));
#else
    return Number_TruncInt64(d);
#endif
}

// JXGI32 with the plain number answered here.
[[gnu::always_inline]] inline int32_t DataArg_Int32(const RValue* args, int i) {
    const RValue* v = &args[i];
    return v->Kind() == KIND_NUMBER ? static_cast<int32_t>(DataArg_TruncInt64(v->val)) : JXGI32_Any(args, i);
}
