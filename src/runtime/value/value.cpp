// value.cpp - release, assignment and copying of RValues, and the string records they hold.
#include "runtime/value/value.h"

#include <cstring>
#include <new>

#include "runtime/support/error.h"
#include "runtime/gc/gc.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/seam_registry.h"
#include "runtime/value/string_layout.h"
#include "runtime/value/text_drops.h"
#include "runtime/value/value_internal.h"

// ---------------------------------------------------------------------------------------------
// String records

StringRecord* StringRecord::NewUninitialised(size_t length) {
    // The record and its text share one block: one allocation and one free per string.
    void* mem = MM_ALLOC(sizeof(StringRecord) + length + 1, false);
    if (!mem) return nullptr;
    auto* rec = new (mem) StringRecord{reinterpret_cast<char*>(static_cast<StringRecord*>(mem) + 1), {1},
                                       static_cast<int32_t>(length)};
    rec->text[length] = '\0';
    return rec;
}

StringRecord* StringRecord::New(const char* text, size_t length) {
    if (!text) {
        void* mem = MM_ALLOC(sizeof(StringRecord), true);
        return mem ? new (mem) StringRecord{nullptr, {1}, 0} : nullptr;
    }
    StringRecord* rec = NewUninitialised(length);
    if (rec) std::memcpy(rec->text, text, length);
    return rec;
}

StringRecord* StringRecord::New(const char* text) {
    return New(text, text ? std::strlen(text) : 0);
}

namespace {
// The bytes of a record's text before its first zero byte: its length, unless a zero byte lies
// within (a text made from a buffer may hold one). A short text is scanned here: a call of strlen
// costs more than the scan.
size_t BytesBeforeZero(const StringRecord* rec) {
    const char* text = rec ? rec->text : nullptr;
    if (!text) return 0;
    if (static_cast<uint32_t>(rec->length) > 16) return std::strlen(text);
    size_t n = 0;
    while (n < static_cast<size_t>(rec->length) && text[n]) ++n;
    return n;
}

// n bytes (one to two words of type W) as two word moves that overlap where n is less.
template <typename W>
void CopyTwoWords(char* to, const char* from, size_t n) {
    W head, tail;
    std::memcpy(&head, from, sizeof(W));
    std::memcpy(&tail, from + n - sizeof(W), sizeof(W));
    std::memcpy(to, &head, sizeof(W));
    std::memcpy(to + n - sizeof(W), &tail, sizeof(W));
}

// memcpy of n bytes; up to 16 without a call (joins of short texts are the common ones).
void CopyBytes(char* to, const char* from, size_t n) {
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        CopyTwoWords<uint64_t>(to, from, n);
    } else if (n >= 4) {
        CopyTwoWords<uint32_t>(to, from, n);
    } else if (n) {
        // Written out: a loop would be made a call of memcpy again.
        to[0] = from[0];
        if (n > 1) to[1] = from[1];
        if (n > 2) to[2] = from[2];
    }
}
}  // namespace

StringRecord* StringRecord_Join(const StringRecord* a, const StringRecord* b) {
    const char* left = a ? a->text : nullptr;
    const char* right = b ? b->text : nullptr;
    const size_t la = BytesBeforeZero(a), lb = BytesBeforeZero(b);
    StringRecord* rec = StringRecord::NewUninitialised(la + lb);
    if (!rec) return nullptr;
    char* const text = rec->InlineText();
    CopyBytes(text, left, la);
    CopyBytes(text + la, right, lb);
    StringLayout_Join(rec, a, b);
    return rec;
}

constinit thread_local StringDropList* t_handedTextDrops = nullptr;

void StringRecord::HandDrop(StringRecord* rec) { t_handedTextDrops->Add(rec); }

void StringRecord_HandDropsTo(StringDropList* list) { t_handedTextDrops = list; }

void StringDropList::DropAll() {
    for (StringRecord* rec : m_records) rec->DecRef();
    m_records.clear();
}

void StringRecord::Free() {
    // The memory manager is safe from any thread: no lock is needed here.
    if (text != InlineText()) MM_FREE(text);
    StringLayout_Free(layout.load(std::memory_order_acquire));
    text = nullptr;
    length = 0;
    this->~StringRecord();
    MM_FREE(this);
}

char* String_Duplicate(const char* text, int32_t* length) {
    if (!text) {
        if (length) *length = 0;
        return nullptr;
    }
    size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(MM_ALLOC(n + 1, false));
    if (copy) std::memcpy(copy, text, n + 1);
    if (length) *length = copy ? static_cast<int32_t>(n) : 0;
    return copy;
}

char* String_Copy(const char* text) { return String_Duplicate(text, nullptr); }

// ---------------------------------------------------------------------------------------------
// Release and copy rule

void Value_Release(RValue* v) {
    switch (v->Kind()) {
    case KIND_STRING:
        if (v->str) {
            v->str->DecRef();
            v->str = nullptr;
        }
        break;
    case KIND_ARRAY:
        if (v->arr) Array_ReleaseRecord(v);
        break;
    case KIND_PTR:
        if ((v->flags & VALUE_FLAG_OWNED) && v->owned) {
            delete v->owned;
            v->owned = nullptr;
        }
        break;
    default:
        break;
    }
}

void Value_CopyPayload(RValue* dst, const RValue* src, const RValue* ownerIfNone) {
    switch (src->Kind()) {
    case KIND_NUMBER:
    case KIND_INT64:
    case KIND_BOOL:
    case KIND_INT32:
    case KIND_PTR:
    case KIND_ITERATOR:
        // Pointers keep all 64 bits; int32 copies its whole payload word so nothing is left stale.
        dst->v64 = src->v64;
        break;
    case KIND_STRING:
        dst->str = src->str;
        if (dst->str) dst->str->IncRef();
        break;
    case KIND_ARRAY:
        dst->arr = src->arr;
        if (dst->arr) {
            dst->arr->IncRef();
            if (!dst->arr->owner) dst->arr->owner = const_cast<RValue*>(ownerIfNone);
            GC_ArrayHeldByContext(dst->arr);
        }
        break;
    case KIND_OBJECT:
        dst->obj = src->obj;
        if (dst->obj) GC_WriteBarrier(GC_GetContext(), dst->obj);
        break;
    default:
        // Kinds without a payload (undefined, null, unset, vectors, accessors) carry nothing.
        dst->v64 = 0;
        break;
    }
}

void Value_CopyConstruct(RValue* dst, const RValue* src) {
    dst->kind = src->kind;
    dst->flags = src->flags;
    Value_CopyPayload(dst, src, src);
}

RValue* Value_Assign(RValue* dst, const RValue* src) {
    if (dst == src) return dst;
    // Take the source's references before the destination's old content goes: the source may be
    // an element of the array the destination releases (a string element would be freed with it),
    // or the destination may be an element of the source array.
    RValue copy;
    Value_CopyConstruct(&copy, src);
    if (Value_NeedsRelease(dst)) Value_Release(dst);
    // A destination that owned the record gave up ownership while releasing: the source takes it.
    if (copy.Kind() == KIND_ARRAY && copy.arr && !copy.arr->owner) copy.arr->owner = const_cast<RValue*>(src);
    *dst = copy;
    return dst;
}

// ---------------------------------------------------------------------------------------------
// Setters

static void Value_Reset(RValue* v, uint32_t kind) {
    if (Value_NeedsRelease(v)) Value_Release(v);
    v->flags = 0;
    v->kind = kind;
    v->v64 = 0;
}

void Value_SetReal(RValue* v, double d) { Value_Reset(v, KIND_NUMBER); v->val = d; }
void Value_SetInt32(RValue* v, int32_t i) { Value_Reset(v, KIND_INT32); v->v32 = i; }
void Value_SetInt64(RValue* v, int64_t i) { Value_Reset(v, KIND_INT64); v->v64 = i; }
void Value_SetBool(RValue* v, bool b) { Value_Reset(v, KIND_BOOL); v->val = b ? 1.0 : 0.0; }

void Value_SetObject(RValue* v, JXObjectBase* obj) {
    Value_Reset(v, KIND_OBJECT);
    v->obj = obj;
    if (obj) GC_WriteBarrier(GC_GetContext(), obj);
}

void Value_SetPointer(RValue* v, void* p, bool owned) {
    Value_Reset(v, KIND_PTR);
    v->ptr = p;
    if (owned) v->flags = VALUE_FLAG_OWNED;
}

void Value_SetString(RValue* v, const char* text) {
    v->str = StringRecord::New(text);
    v->kind = KIND_STRING;
}

void Value_AssignString(RValue* v, const char* text) {
    // Copy first: `text` may be the very string this value holds.
    StringRecord* rec = StringRecord::New(text);
    if (Value_NeedsRelease(v)) Value_Release(v);
    v->flags = 0;
    v->str = rec;
    v->kind = KIND_STRING;
}

void Value_SetStringRecordCopy(RValue* v, const StringRecord* rec) {
    // No record yet (nothing has set it) reads as the empty text; a record without text copies as one.
    StringRecord* copy = rec ? StringRecord::New(rec->text, static_cast<size_t>(rec->length))
                             : StringRecord::New("");
    if (Value_NeedsRelease(v)) Value_Release(v);
    v->flags = 0;
    v->str = copy;
    v->kind = KIND_STRING;
}

const char* Value_StringTextOrNull(const RValue* v) {
    if (v->Kind() != KIND_STRING || !v->str) return nullptr;
    return v->str->text;
}

// ---------------------------------------------------------------------------------------------
// Interpreter stack entries

namespace {
Seam<StackStringTaker> g_stackStringTaker{"Value_SetStackStringTaker"};
}  // namespace

const uint8_t* Value_FromStackEntry(RValue* dst, int type, const uint8_t* entry) {
    auto setNumber = [dst](double d, uint32_t kind) {
        dst->val = d;
        dst->flags = 0;
        dst->kind = kind;
    };
    switch (type) {
    case 0: { double d; std::memcpy(&d, entry, 8); setNumber(d, KIND_NUMBER); return entry + 8; }
    case 1: { float f; std::memcpy(&f, entry, 4); setNumber(f, KIND_NUMBER); return entry + 4; }
    case 2: { int32_t i; std::memcpy(&i, entry, 4); setNumber(i, KIND_NUMBER); return entry + 4; }
    case 3: { int64_t i; std::memcpy(&i, entry, 8); setNumber(static_cast<double>(i), KIND_NUMBER); return entry + 8; }
    case 4: { int32_t i; std::memcpy(&i, entry, 4); setNumber(i, KIND_BOOL); return entry + 4; }
    case 5: std::memcpy(static_cast<void*>(dst), entry, sizeof(RValue)); return entry + 16;
    case 6: {
        uint32_t handle;
        std::memcpy(&handle, entry, 4);
        dst->str = g_stackStringTaker ? g_stackStringTaker(handle) : nullptr;
        dst->flags = 0;
        dst->kind = KIND_STRING;
        return entry + 4;
    }
    case 9: dst->v64 = 0; dst->flags = 0; dst->kind = KIND_UNDEFINED; return entry;
    default: dst->kind = KIND_UNSET; return entry;
    }
}

void Value_SetStackStringTaker(StackStringTaker taker) { g_stackStringTaker = taker; }
