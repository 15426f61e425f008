// builtins_array.cpp - the array built-ins over the runtime's shared array records: checks in
// their order with their messages, packed two-dimensional indexes, copies that run backwards.
#include "data/builtins/builtins_array.h"

#include <algorithm>

#include "data/builtins/builtin_table.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "runtime/value/value_ops.h"

namespace {

// Most elements array_create makes (16 bytes each: 1 GiB).
constexpr int32_t ARRAY_CREATE_MAX = 1 << 26;

// Gives scripts their array routines, and compiled code a direct get and set, over counted array
// records made of rows. A position in two dimensions travels as one integer, row times
// ARRAY_INDEX_STRIDE plus column, so both kinds of access share Get and Store. Element access
// reports a bad index through the global g_ArrayBoundsReport, which is cleared before an access
// and looked at right after it. The built-ins that get, set or copy first make the result
// undefined, so an early return after a failed check leaves a valid value.
#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

// Argument i must be an array with a record; `expected` < 0 skips the count check. The count
// message also stands for an array without a record.
bool CheckArray(int argc, RValue* args, int expected, const char* countMessage, const char* kindMessage, int i = 0) {
    if (expected >= 0 && argc != expected) {
        Error_Runtime("%s", countMessage);
        return false;
    }
    // The kind is settled before arr is looked at, and a missing record is the last thing tested.
    if (args[i].kind != KIND_ARRAY) {
        Error_Runtime("%s", kindMessage);
        return false;
    }
    if (!args[i].arr) {
        Error_Runtime("%s", countMessage);
        return false;
    }
    return true;
}

// Raises the index message (failing row and column, then the extent) when the last element
// access went outside the array; true when it did.
bool IndexFailed(const char* format) {
    if (!g_ArrayBoundsReport.failed) return false;
    const ArrayBoundsReport& r = g_ArrayBoundsReport;
    Error_Runtime(format, r.row, r.column, r.rowCount, r.rowLength);
    return true;
}

// Call it right before an element access; otherwise a failure left by an earlier access would be
// raised as this one's.
void ClearIndexReport() { g_ArrayBoundsReport.failed = 0; }

int32_t Packed(RValue* args, int row, int column) {
    // The row is widened to 64 bits before the multiplication. Row 2, column 5 becomes 2 *
    // ARRAY_INDEX_STRIDE + 5.
    const int64_t rowIndex = JXGI32(args, row);
    return static_cast<int32_t>(rowIndex * ARRAY_INDEX_STRIDE + JXGI32(args, column));
}

// Measures row 0 only. A value that is not an array, or an array without rows, answers 0 and
// raises no error.
BUILTIN(F_ArrayLength1D) {
    (void)argc;
    const RValue& a = args[0];
    bool rows = a.kind == KIND_ARRAY && a.arr && a.arr->rowCount > 0;
    Value_SetReal(result, rows ? a.arr->rows[0].length : 0);
}

BUILTIN(F_ArrayLength2D) {
    (void)argc;
    const RValue& a = args[0];
    int32_t row = JXGI32(args, 1);
    // The order matters: the record is known to exist before its row count is read, and the row is
    // in range before rows is indexed.
    bool ok = a.kind == KIND_ARRAY && a.arr && row >= 0 && row < a.arr->rowCount;
    Value_SetReal(result, ok ? a.arr->rows[row].length : 0);
}

BUILTIN(F_ArrayHeight2D) {
    const RValue& a = args[0];
    Value_SetReal(result, argc == 1 && a.kind == KIND_ARRAY && a.arr ? a.arr->rowCount : 0);
}

// The one-dimensional get and the forms of set, sharing their order of work.
void Get(RValue* result, RValue* args, int32_t index, const char* indexMessage) {
    ClearIndexReport();
    Array_GetElement(result, &args[0], index);
    IndexFailed(indexMessage);
}

// The form decides what is left in the result. Storing 8 over 5 leaves 5 for 'o', 8 for 'r', and
// for any other form the undefined value the caller put there.
void Store(RValue* result, RValue* args, int32_t index, const RValue* value, char form, const char* indexMessage) {
    if (form == 'o') {  // post: the old value first
        ClearIndexReport();
        Array_GetElement(result, &args[0], index);
        // A failed read of the old value ends here, so nothing is stored and the error is raised
        // once.
        if (IndexFailed(indexMessage)) return;
    }
    ClearIndexReport();
    Array_SetElement(&args[0], value, index);
    if (IndexFailed(indexMessage)) return;
    // Read back from the array after the store, so the answer is the element as the array now
    // holds it.
    if (form == 'r') Get(result, args, index, indexMessage);  // pre: the value stored
}

BUILTIN(F_ArrayGet) {
    Value_Free(result);
    Value_InitUndefined(result);
    // The -1 turns the count check off; the count message can then appear only for an array
    // without a record.
    if (!CheckArray(argc, args, -1, "array_get :: takes 2 arguments", "array_get :: argument 0 is not an array")) return;
    const int32_t index = JXGI32(args, 1);
    Get(result, args, index, "array_get :: Index [%d,%d] out of range [%d,%d]");
}

// The form is a template argument, so the plain, pre and post built-ins are three routines made
// from one body.
template <char Form>
BUILTIN(F_ArraySet) {
    Value_Free(result);
    Value_InitUndefined(result);
    if (!CheckArray(argc, args, 3, "array_set :: takes 3 arguments", "array_set :: argument 0 is not an array")) return;
    const char* message = Form == 'r'   ? "array_set_pre :: variable Index [%d,%d] out of range [%d,%d]"
                          : Form == 'o' ? "array_set_post :: variable Index [%d,%d] out of range [%d,%d]"
                                        : "array_set :: variable Index [%d,%d] out of range [%d,%d]";
    const int32_t index = JXGI32(args, 1);
    Store(result, args, index, &args[2], Form, message);
}

BUILTIN(F_ArrayGet2D) {
    Value_Free(result);
    Value_InitUndefined(result);
    if (!CheckArray(argc, args, 3, "array_get_2D :: takes 3 arguments", "array_get_2D :: argument 0 is not an array"))
        return;
    const int32_t index = Packed(args, 1, 2);
    Get(result, args, index, "array_get_2d :: variable Index [%d,%d] out of range [%d,%d]");
}

template <char Form>
BUILTIN(F_ArraySet2D) {
    Value_Free(result);
    Value_InitUndefined(result);
    if (!CheckArray(argc, args, 4, "array_set_2d :: takes 4 arguments", "array_set_2d :: argument 0 is not an array"))
        return;
    const char* message = Form == 'r'   ? "array_set_2d_pre :: variable Index [%d,%d] out of range [%d,%d]"
                          : Form == 'o' ? "array_set_2d_post :: variable Index [%d,%d] out of range [%d,%d]"
                                        : "array_set_2d :: variable Index [%d,%d] out of range [%d,%d]";
    const int32_t index = Packed(args, 1, 2);
    // The value is argument 3 here, as row and column take up arguments 1 and 2.
    Store(result, args, index, &args[3], Form, message);
}

BUILTIN(F_ArrayEquals) {
    // False is set first, so a failed check and each early return below already have their answer.
    Value_SetBool(result, false);
    if (!CheckArray(argc, args, 2, "array_equals :: takes 2 arguments", "array_equals :: argument 0 is not an array") ||
        !CheckArray(argc, args, 2, "array_equals :: takes 2 arguments", "array_equals :: argument 1 is not an array", 1))
        return;
    const ArrayRecord* a = args[0].arr;
    const ArrayRecord* b = args[1].arr;
    // The shape must match as well as the elements: an extra empty row makes two arrays unequal,
    // while two arrays with no rows are equal.
    if (a->rowCount != b->rowCount) return;
    for (int32_t r = 0; r < a->rowCount; ++r) {
        if (a->rows[r].length != b->rows[r].length) return;
        for (int32_t c = 0; c < a->rows[r].length; ++c)
            if (Value_Compare(&a->rows[r].values[c], &b->rows[r].values[c], MathEpsilon, false) != 0) return;
    }
    Value_SetBool(result, true);
}

BUILTIN(F_ArrayCreate) {
    Value_Free(result);
    // The result becomes an empty array before the size is looked at, so a size of zero or less,
    // or one past the limit, still returns an array.
    result->arr = Array_NewRecord(result);
    result->flags = 0;
    result->kind = KIND_ARRAY;
    int32_t n = JXGI32(args, 0);
    if (n <= 0) return;
    if (n > ARRAY_CREATE_MAX) {
        Error_Runtime("array_create :: size %d is past the limit of %d elements", n, ARRAY_CREATE_MAX);
        return;
    }
    if (argc < 2) {
        RValue zero;
        Value_InitUndefined(&zero);
        Value_SetReal(&zero, 0);
        // The last element of each packed row, so that every row up to element n - 1 is filled
        // with zeros (a single row when n fits one).
        for (int32_t last = n - 1, row = 0; row <= last / ARRAY_INDEX_STRIDE; ++row) {
            // With n - 1 equal to ARRAY_INDEX_STRIDE + 4, row 0 is set at its last column and row
            // 1 at column 4.
            int32_t end = row == last / ARRAY_INDEX_STRIDE ? last : row * ARRAY_INDEX_STRIDE + ARRAY_INDEX_STRIDE - 1;
            Array_SetElement(result, &zero, end);
        }
        return;
    }
    // From the top down, so the first store already reaches the highest index.
    for (int32_t i = n - 1; i >= 0; --i) Array_SetElement(result, &args[1], i);
}

BUILTIN(F_ArrayCopy) {
    Value_Free(result);
    Value_InitUndefined(result);
    if (!CheckArray(argc, args, 5, "array_copy :: takes 5 arguments", "array_copy :: argument 0 is not an array"))
        return;
    if (args[2].kind != KIND_ARRAY) {
        Error_Runtime("array_copy :: argument 2 is not an array");
        return;
    }
    // Held in 64 bits, so that from + length - 1 and to + k cannot overflow on the way to their
    // range checks.
    int64_t to = JXGI32(args, 1), from = JXGI32(args, 3), length = JXGI32(args, 4);
    // Nothing to copy is no error, and a source array without a record counts as that.
    if (length <= 0 || !args[2].arr) return;
    // Backwards, so a copy to a higher index within one array reads each source before it is
    // overwritten. Only source elements that exist are visited (a missing one is skipped anyway),
    // row by row from the last, so a long length over a short source costs nothing extra. Each
    // row's length is read when the walk reaches it: source and destination may be one array.
    int64_t low = from < 0 ? 0 : from;
    int64_t high = std::min<int64_t>(from + length - 1, INT32_MAX);
    // A range wholly below zero ends here: from -5 with length 3 gives high -3 and low 0.
    if (high < low) return;
    // Limited to rows that exist; a source without rows gives -1, and the loop does not run.
    int64_t lastRow = std::min<int64_t>(high / ARRAY_INDEX_STRIDE, int64_t(args[2].arr->rowCount) - 1);
    for (int64_t row = lastRow; row >= low / ARRAY_INDEX_STRIDE; --row) {
        int64_t rowStart = row * ARRAY_INDEX_STRIDE;
        // Columns from the stride upwards would have the packed indexes of the next row, so they
        // are left out.
        int64_t rowLength = std::min<int64_t>(args[2].arr->rows[row].length, ARRAY_INDEX_STRIDE);
        // In the row that holds the end of the range, high sets the top column; in the rows before
        // it, the row's own length does.
        int64_t top = std::min(high - rowStart, rowLength - 1);
        for (int64_t column = top; column >= 0 && rowStart + column >= low; --column) {
            // The offset counts from the requested start, even a negative one: with from -2,
            // source element 0 has k = 2 and lands at to + 2.
            int64_t k = rowStart + column - from;
            // Skips rather than stops, because the walk goes downwards and a later, smaller index
            // may still fit.
            if (to + k > INT32_MAX) continue;
            const RValue* source = Array_ArgElement(&args[2], static_cast<int32_t>(rowStart + column));
            if (source) Array_SetElement(&args[0], source, static_cast<int32_t>(to + k));
        }
    }
}

#undef BUILTIN

}  // namespace

// The result is raw memory, so it is initialised without being freed. A value that is not an array
// quietly gives undefined, whereas Array_Set raises an error for one.
void Array_Get(RValue* result, RValue* array, int32_t index) {
    Value_InitUndefined(result);
    if (array->kind != KIND_ARRAY || !array->arr) return;
    ClearIndexReport();
    Array_GetElement(result, array, index);
    IndexFailed("array_get :: Index [%d,%d] out of range [%d,%d]");
}

void Array_Set(RValue* array, int32_t index, const RValue* value) {
    if (array->kind != KIND_ARRAY) {
        Error_Runtime("array_set :: argument 0 is not an array");
        return;
    }
    if (!array->arr) {
        Error_Runtime("array_set :: takes 3 arguments");
        return;
    }
    ClearIndexReport();
    Array_SetElement(array, value, index);
    IndexFailed("array_set :: variable Index [%d,%d] out of range [%d,%d]");
}

// The result must hold a valid value on entry, as it is freed first. A count of zero leaves an
// empty array.
void Array_ReturnReals(RValue* result, const double* values, int32_t count) {
    Value_Free(result);
    result->flags = 0;
    result->v64 = 0;
    result->kind = KIND_ARRAY;
    result->arr = Array_NewRecord(result);
    // The last element first: the row is sized once.
    for (int32_t i = count - 1; i >= 0; --i) {
        RValue element;
        Value_InitUndefined(&element);
        Value_SetReal(&element, values[i]);
        Array_SetElement(result, &element, i);
    }
}

// Copies the reference, not the elements: both values then point at one record, and its count goes
// up by one.
void Value_CopyArrayOnly(RValue* destination, RValue* source) {
    Value_InitUnset(destination);
    if (source->Kind() != KIND_ARRAY) return;
    destination->arr = source->arr;
    destination->kind = KIND_ARRAY;
    if (source->arr) {
        source->arr->IncRef();
        // A record that has no owner yet gets the source as its owner, not the new copy.
        if (!source->arr->owner) source->arr->owner = source;
    }
}

void PtrArray_Push(PtrArray* array, void* item) {
    if (array->count >= array->capacity) {
        // Starts at 16 places and doubles from there: 16, 32, 64.
        int32_t capacity = array->capacity > 0 ? array->capacity * 2 : 16;
        void** items = static_cast<void**>(MM_REALLOC(array->items, sizeof(void*) * static_cast<size_t>(capacity)));
        // When the block cannot grow, the item is not added, and items, capacity and count stay as
        // they were.
        if (!items) return;
        array->items = items;
        array->capacity = capacity;
    }
    array->items[array->count++] = item;
}

void InitArrayFunctions() {
    // Static, because the table is passed by reference as a template argument and needs static
    // storage for that. The position of an entry sets its index in the registry, so inserting or
    // moving one shifts the entries after it. array_create takes any number of arguments since its
    // fill value may be left out.
    static constexpr BuiltinEntry kEntries[] = {
        {"array_length_1d", F_ArrayLength1D, 1},
        {"array_length_2d", F_ArrayLength2D, 2},
        {"array_height_2d", F_ArrayHeight2D, 1},
        {"array_get", F_ArrayGet, 2},
        {"array_set", F_ArraySet<'s'>, 3},
        {"array_set_pre", F_ArraySet<'r'>, 3},
        {"array_set_post", F_ArraySet<'o'>, 3},
        {"array_get_2D", F_ArrayGet2D, 3},
        {"array_set_2D", F_ArraySet2D<'s'>, 4},
        {"array_set_2D_pre", F_ArraySet2D<'r'>, 4},
        {"array_set_2D_post", F_ArraySet2D<'o'>, 4},
        {"array_equals", F_ArrayEquals, 2},
        {"array_create", F_ArrayCreate, -1},
        {"array_copy", F_ArrayCopy, 5},
    };
    Builtins_AddTable<kEntries>();
}
