// script_array_methods.h - the methods of Array.prototype: iteration, search and sort over the
// element store, and the generic text, stack, queue and slicing methods.
#pragma once

#include <cstdint>

#include "runtime/object/object.h"

class CInstance;

#define JS_ARRAY_METHOD(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
JS_ARRAY_METHOD(JS_Array_toString);
JS_ARRAY_METHOD(JS_Array_toLocaleString);
JS_ARRAY_METHOD(JS_Array_concat);
JS_ARRAY_METHOD(JS_Array_join);
JS_ARRAY_METHOD(JS_Array_pop);
JS_ARRAY_METHOD(JS_Array_push);
JS_ARRAY_METHOD(JS_Array_reverse);
JS_ARRAY_METHOD(JS_Array_shift);
JS_ARRAY_METHOD(JS_Array_slice);
JS_ARRAY_METHOD(JS_Array_sort);
JS_ARRAY_METHOD(JS_Array_splice);
JS_ARRAY_METHOD(JS_Array_unshift);
JS_ARRAY_METHOD(JS_Array_indexOf);
JS_ARRAY_METHOD(JS_Array_lastIndexOf);
JS_ARRAY_METHOD(JS_Array_every);
JS_ARRAY_METHOD(JS_Array_some);
JS_ARRAY_METHOD(JS_Array_forEach);
JS_ARRAY_METHOD(JS_Array_map);
JS_ARRAY_METHOD(JS_Array_filter);
JS_ARRAY_METHOD(JS_Array_reduce);
JS_ARRAY_METHOD(JS_Array_reduceRight);
#undef JS_ARRAY_METHOD

// A sort comparison: -1, 0 or 1, or -4 (an exception is pending) or -5 (an element had no text).
using JSArrayCompare = int32_t (*)(RValue* context, const RValue* a, const RValue* b);
// Texts compared byte by byte; undefined sorts last.
int32_t JS_Array_DefaultCompare(RValue* context, const RValue* a, const RValue* b);
// Calls the comparison function context[0] with (a, b) and answers the sign of its result.
int32_t JS_Array_UserCompare(RValue* context, const RValue* a, const RValue* b);
// Sorts slots lo..hi in place; 0, or the failing comparison's -4 or -5 (the slots are then in
// some order of the same values).
int32_t JS_Array_QuickSort(RValue* slots, int64_t lo, int64_t hi, RValue* context, JSArrayCompare compare);

// Installs the methods, in their documented order, on Array.prototype.
void JS_ArrayMethods_Install(JXObjectBase* arrayPrototype);
