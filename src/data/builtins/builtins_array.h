// builtins_array.h - the array built-ins (create, copy, compare, measure, read and write with
// the pre/post forms of compiled assignments) and the routines compiled scripts call directly.
#pragma once

#include <cstdint>
#include <vector>

struct RValue;

// Registers the 14 array built-ins in their designed order.
void InitArrayFunctions();

// A copy of the element at a packed index into the raw `result`; undefined for a non-array.
void Array_Get(RValue* result, RValue* array, int32_t index);
void Array_Set(RValue* array, int32_t index, const RValue* value);
// `result` (freed first) becomes a new array of the `count` numbers: what a built-in that answers
// a list of numbers (coordinates, matrices, texture corners) returns.
void Array_ReturnReals(RValue* result, const double* values, int32_t count);
inline void Array_ReturnReals(RValue* result, const std::vector<double>& values) {
    Array_ReturnReals(result, values.data(), static_cast<int32_t>(values.size()));
}
// The raw `destination` becomes unset, or a counted reference to the source's array.
void Value_CopyArrayOnly(RValue* destination, RValue* source);

// A growable array of pointers (instance queries gather into one).
struct PtrArray {
    void** items = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
};
void PtrArray_Push(PtrArray* array, void* item);
