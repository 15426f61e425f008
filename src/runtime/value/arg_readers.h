// arg_readers.h - the argument readers of built-in functions: each reads argument i of the
// built-in's argument array and reports a wrong kind naming the built-in, the argument number and
// the kind. After a report (capture mode) the reader answers its default.
#pragma once

#include <cstdint>

#include "runtime/value/value.h"
#include "runtime/value/value_convert.h"

// The readers of every kind; the in-line readers below answer a plain number themselves.
bool JXGB_Any(const RValue* args, int i);
int32_t JXGI32_Any(const RValue* args, int i);
double JXGR_Any(const RValue* args, int i);

// Scripts pass plain numbers almost always: those are read in line, every other kind (with its
// conversion and its error) goes to the full reader.
inline bool JXGB(const RValue* args, int i) {
    return args[i].Kind() == KIND_NUMBER ? args[i].val > 0.5 : JXGB_Any(args, i);
}
inline int32_t JXGI32(const RValue* args, int i) {
    return args[i].Kind() == KIND_NUMBER ? static_cast<int32_t>(Number_TruncInt64(args[i].val)) : JXGI32_Any(args, i);
}
inline double JXGR(const RValue* args, int i) { return args[i].Kind() == KIND_NUMBER ? args[i].val : JXGR_Any(args, i); }

float JXGF(const RValue* args, int i);
int64_t JXGI64(const RValue* args, int i);
// Pointer-sized integer; -1 for a wrong kind.
intptr_t JXGPtr(const RValue* args, int i);
// The argument's text: a string's own text, else its display text in the scratch text arena
// (valid until the next arena reset); the empty text for a wrong kind.
const char* JXGS(const RValue* args, int i);
uint32_t JXGU32(const RValue* args, int i);
