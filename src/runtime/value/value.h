// value/: the script value, its arrays, operators, conversions, parsing and texts, and the readers of built-in arguments.
// value.h - RValue, the universal 16-byte script value, and its reference-counted payloads
// (StringRecord, ArrayRecord). All ownership rules live in value.cpp and array.cpp.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class JXObjectBase;
class CInstance;
struct StringRecord;
struct ArrayRecord;
struct RValue;

// Kinds held in the low 24 bits of RValue::kind.
enum RValueKind : uint32_t {
    KIND_NUMBER = 0,
    KIND_STRING = 1,
    KIND_ARRAY = 2,
    KIND_PTR = 3,
    KIND_VEC3 = 4,
    KIND_UNDEFINED = 5,
    KIND_OBJECT = 6,
    KIND_INT32 = 7,
    KIND_VEC4 = 8,
    KIND_VEC44 = 9,
    KIND_INT64 = 10,
    KIND_ACCESSOR = 11,
    KIND_NULL = 12,
    KIND_BOOL = 13,
    KIND_ITERATOR = 14,
    KIND_UNSET = 0x00ffffff,
};

constexpr uint32_t KIND_MASK = 0x00ffffffu;
// Set by the data-structure containers on an entry that holds a nested map or list.
constexpr uint32_t KIND_FLAG_DS_MAP = 0x80000000u;
constexpr uint32_t KIND_FLAG_DS_LIST = 0x40000000u;

// Flags word.
constexpr uint32_t PROP_ENUMERABLE = 1;
constexpr uint32_t PROP_CONFIGURABLE = 2;
constexpr uint32_t PROP_WRITABLE = 4;
constexpr uint32_t VALUE_FLAG_OWNED = 8;  // a KIND_PTR payload owned by the value

// Packed two-dimensional index: row * 32000 + column.
constexpr int32_t ARRAY_INDEX_STRIDE = 32000;
// Index meaning "the whole value, no element".
constexpr int32_t ARRAY_INDEX_NONE = INT32_MIN;

// Base of every pointee a KIND_PTR value can own: released values delete it through this.
class CValueOwned {
public:
    virtual ~CValueOwned() = default;
};

struct RValue {
    union {
        double val;
        int32_t v32;
        int64_t v64;
        void* ptr;
        StringRecord* str;
        ArrayRecord* arr;
        JXObjectBase* obj;
        CValueOwned* owned;
    };
    uint32_t flags;
    uint32_t kind;

    uint32_t Kind() const { return kind & KIND_MASK; }
};
static_assert(sizeof(RValue) == 16, "RValue must stay 16 bytes");
static_assert(offsetof(RValue, flags) == 8 && offsetof(RValue, kind) == 12, "RValue layout");

// The list the running thread's text drops are handed to instead of dropped, or null (see
// StringRecord::DecRef).
class StringDropList;
extern constinit thread_local StringDropList* t_handedTextDrops;

struct StringRecord {
    char* text;                     // NUL-terminated; right after the record or its own block; may be null
    std::atomic<int32_t> refCount;  // changed by one thread at a time (IncRef), read whole by any
    int32_t length;                 // byte length without the terminator
    // Where the text's characters lie, once asked (string_layout.h): texts never change, so it
    // never goes stale. Zero until then.
    std::atomic<uint64_t> layout{0};

    // Both are called by a holder of a reference. A count is changed by one thread at a time: the
    // script's thread, or a thread that made the text and keeps it to itself. The collector's
    // thread, the one other thread that drops references to the script's texts while the script
    // runs, hands its drops to the script's thread (StringRecord_HandDropsTo). So the count is
    // read and written without a locked operation, which costs more than the rest of a text's
    // copy or release, and stalls every store the interpreter has in flight.
    void IncRef() { refCount.store(refCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
    // Drops one reference; the last one frees the text and the record.
    void DecRef() {
        if (t_handedTextDrops) [[unlikely]] return HandDrop(this);
        const int32_t count = refCount.load(std::memory_order_relaxed);
        if (count == 1) return Free();
        refCount.store(count - 1, std::memory_order_relaxed);
    }
    static void Release(StringRecord* rec) { if (rec) rec->DecRef(); }
    // A new record with count 1 holding its own copy of `text` (null gives a null text).
    static StringRecord* New(const char* text);
    static StringRecord* New(const char* text, size_t length);
    // A new record with count 1 and room for `length` bytes of text (terminated, otherwise
    // unwritten) in the same block.
    static StringRecord* NewUninitialised(size_t length);
    // Where the text of a one-block record lives.
    char* InlineText() { return reinterpret_cast<char*>(this + 1); }

private:
    // Frees the text and the record (its last reference is gone).
    void Free();
    // Puts the drop on the running thread's list (t_handedTextDrops).
    [[gnu::noinline]] static void HandDrop(StringRecord* rec);
};

struct ArrayRow {
    int32_t length;
    // Elements the block holds (0 when unknown, then `length`); grows geometrically, so appends
    // are amortised. Elements past `length` are invisible and zeroed before they become visible.
    int32_t capacity;
    RValue* values;
};

struct ArrayRecord {
    std::atomic<int32_t> refCount;
    // `firstRow` while the array has at most one row (most arrays): reading an element then
    // costs no separate block of rows; a second row moves the rows to a block of their own.
    ArrayRow* rows;
    RValue* owner;      // the value through which the record may be written in place
    uint32_t visitStamp;
    int32_t rowCount;
    // The oldest collector generation of an object known to hold the record (directly or through
    // enclosing arrays); it only rises. Lets the write barrier see holders other than the writer.
    int32_t heldGeneration;
    ArrayRow firstRow;

    void IncRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
};

// One per process; filled on a bad index by Array_GetElement / Array_SetElement, never cleared by them.
struct ArrayBoundsReport {
    uint8_t failed;
    int32_t row;
    int32_t column;
    int32_t rowCount;
    int32_t rowLength;  // -1 when the row does not exist
};
extern ArrayBoundsReport g_ArrayBoundsReport;

// True for kinds 1..4, which must go through Value_Release.
inline bool Value_NeedsRelease(const RValue* v) { return ((v->kind - 1) & KIND_MASK) < 4; }

void Value_Release(RValue* v);
// The usual reset: release what needs it, then flags 0, kind undefined, payload 0.
inline void Value_Free(RValue* v) {
    if (Value_NeedsRelease(v)) Value_Release(v);
    v->flags = 0;
    v->kind = KIND_UNDEFINED;
    v->v64 = 0;
}
inline void Value_InitUnset(RValue* v) { v->v64 = 0; v->flags = 0; v->kind = KIND_UNSET; }
inline void Value_InitUndefined(RValue* v) { v->v64 = 0; v->flags = 0; v->kind = KIND_UNDEFINED; }

RValue* Value_Assign(RValue* dst, const RValue* src);
void Value_CopyConstruct(RValue* dst, const RValue* src);
RValue* Value_ArrayElement(RValue* v, int32_t index);

// Setters that release the old content first.
void Value_SetReal(RValue* v, double d);
void Value_SetInt32(RValue* v, int32_t i);
void Value_SetInt64(RValue* v, int64_t i);
void Value_SetBool(RValue* v, bool b);
void Value_SetObject(RValue* v, JXObjectBase* obj);
void Value_SetPointer(RValue* v, void* p, bool owned = false);

// Makes a raw value a string (nothing released, flags untouched).
void Value_SetString(RValue* v, const char* text);
void Value_AssignString(RValue* v, const char* text);
void Value_SetStringRecordCopy(RValue* v, const StringRecord* rec);
const char* Value_StringTextOrNull(const RValue* v);
char* String_Copy(const char* text);
// The interpreter's copy: also gives the length (may be null).
char* String_Duplicate(const char* text, int32_t* length = nullptr);
// A new record (count 1) holding a's text followed by b's, each read up to its first zero byte (a
// null record or text reads as the empty one), with where its characters lie carried over from
// the parts. Null without memory.
StringRecord* StringRecord_Join(const StringRecord* a, const StringRecord* b);
// What a holder outside any value uses to drop its reference.
inline void StringRecord_Destroy(StringRecord* rec) { StringRecord::Release(rec); }

ArrayRecord* Array_NewRecord(RValue* owner);
// Gives a record without rows `rows` empty rows (held in the record itself when one is enough);
// false when no memory could be had.
bool Array_SizeRows(ArrayRecord* rec, int32_t rows);
ArrayRecord* Array_Duplicate(ArrayRecord* rec, RValue* owner);
RValue* Array_ElementForWrite(RValue* v, int32_t index);
RValue* Array_ArgElement(RValue* v, int32_t index);
bool Array_GetElement(RValue* dst, RValue* src, int32_t index);
void Value_AssignIndexed(RValue* target, const RValue* value, int32_t index);
void Array_SetElement(RValue* target, const RValue* value, int32_t index);
// Convenience for callers that build arrays: rows and row lengths.
inline int32_t Array_RowCount(const ArrayRecord* rec) { return rec ? rec->rowCount : 0; }

// Reads one typed interpreter stack entry into dst; returns the address after it. A string entry
// is the interpreter's 4-byte handle: the taker installed by the interpreter hands over the
// reference the entry held (without one the value holds no record). An unknown type consumes
// nothing and leaves dst KIND_UNSET.
const uint8_t* Value_FromStackEntry(RValue* dst, int type, const uint8_t* entry);
using StackStringTaker = StringRecord* (*)(uint32_t handle);
void Value_SetStackStringTaker(StackStringTaker taker);
