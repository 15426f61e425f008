// arg_readers.h - the argument readers of built-in functions: each reads argument i of the
// built-in's argument array and reports a wrong kind naming the built-in, the argument number and
// the kind. After a report (capture mode) the reader answers its default.
#pragma once

#include <cstdint>

#include "runtime/value/value.h"

bool JXGB(const RValue* args, int i);
float JXGF(const RValue* args, int i);
int32_t JXGI32(const RValue* args, int i);
int64_t JXGI64(const RValue* args, int i);
// Pointer-sized integer; -1 for a wrong kind.
intptr_t JXGPtr(const RValue* args, int i);
double JXGR(const RValue* args, int i);
// The argument's text: a string's own text, else its display text in the scratch text arena
// (valid until the next arena reset); the empty text for a wrong kind.
const char* JXGS(const RValue* args, int i);
uint32_t JXGU32(const RValue* args, int i);
