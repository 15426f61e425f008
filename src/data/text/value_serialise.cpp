// value_serialise.cpp - writers and readers of the stream form and the buffer form of values.
#include "data/text/value_serialise.h"

#include <cstdint>
#include <cstring>

#include "data/buffer/buffer.h"
#include "data/file/stream.h"
#include "runtime/support/console.h"
#include "runtime/memory/memory_manager.h"

namespace {


// The array records on the path from the outermost value to the one being written: an element
// that holds one of them is a cycle, written as an empty array instead of recursing forever.
struct WritePath {
    const ArrayRecord* records[VALUE_SERIALISE_MAX_DEPTH];
    int depth = 0;

    bool Enter(const ArrayRecord* rec) {
        if (!rec || depth >= VALUE_SERIALISE_MAX_DEPTH) return false;
        for (int i = 0; i < depth; ++i)
            if (records[i] == rec) return false;
        records[depth++] = rec;
        return true;
    }
    void Leave() { --depth; }
};

bool AllocRowValues(ArrayRow* row, int32_t length) {
    if (length <= 0) return true;
    // Zero bytes are the number 0.0: a row cut short by bad data still holds valid values.
    row->values = static_cast<RValue*>(MM_ALLOC(sizeof(RValue) * static_cast<size_t>(length), true));
    if (!row->values) return false;
    row->length = length;
    return true;
}

// A count read from the data may not promise more items than `itemBytes`-sized items left.
bool CountFits(int32_t count, int64_t bytesLeft, int64_t itemBytes) {
    return count >= 0 && int64_t(count) * itemBytes <= bytesLeft;
}

// ---- stream form ----

void WriteStream(CStream* s, const RValue* v, WritePath* path) {
    uint32_t kind = v->Kind();
    s->WriteInt32(static_cast<int32_t>(kind));
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        s->WriteReal(v->val);
        break;
    case KIND_STRING:
        s->WriteString(v->str ? v->str->text : nullptr);
        break;
    case KIND_ARRAY: {
        const ArrayRecord* rec = v->arr;
        if (!path->Enter(rec)) {
            s->WriteInt32(0);
            break;
        }
        s->WriteInt32(rec->rowCount);
        for (int32_t r = 0; r < rec->rowCount; ++r) {
            const ArrayRow& row = rec->rows[r];
            s->WriteInt32(row.length);
            for (int32_t c = 0; c < row.length; ++c) WriteStream(s, &row.values[c], path);
        }
        path->Leave();
        break;
    }
    case KIND_PTR:
        s->WriteInt64(static_cast<int64_t>(reinterpret_cast<intptr_t>(v->ptr)));  // all 64 bits
        break;
    case KIND_UNDEFINED:
        break;
    case KIND_INT32:
        s->WriteInt32(v->v32);
        break;
    case KIND_INT64:
        s->WriteInt64(v->v64);
        break;
    default:
        DebugConsole->Output("Attempting to WriteValue for unsupported type %d\n", static_cast<int>(v->kind));
        break;
    }
}

int64_t StreamLeft(CStream* s) { return int64_t(s->GetSize()) - s->GetPosition(); }

bool ReadStream(RValue* slot, CStream* s, int mode, int depth);

bool ReadStreamArray(RValue* slot, CStream* s, int mode, int depth) {
    slot->arr = Array_NewRecord(slot);
    if (!slot->arr) return false;
    if (StreamLeft(s) < 4) return false;
    int32_t rows = s->ReadInt32();
    if (depth >= VALUE_SERIALISE_MAX_DEPTH || !CountFits(rows, StreamLeft(s), 4)) return false;
    if (!Array_SizeRows(slot->arr, rows)) return false;
    for (int32_t r = 0; r < rows; ++r) {
        if (StreamLeft(s) < 4) return false;
        int32_t length = s->ReadInt32();
        if (!CountFits(length, StreamLeft(s), 4)) return false;
        ArrayRow* row = &slot->arr->rows[r];
        if (!AllocRowValues(row, length)) return false;
        for (int32_t c = 0; c < length; ++c)
            if (!ReadStream(&row->values[c], s, mode, depth + 1)) return false;
    }
    return true;
}

bool ReadStreamString(RValue* slot, CStream* s) {
    char* text = nullptr;
    bool complete = StreamLeft(s) >= 4;
    int64_t length = 0;
    if (complete) {  // the text is whole only when all the bytes its length promises are there
        int64_t at = s->GetPosition();
        length = static_cast<uint32_t>(s->ReadInt32());
        s->SetPosition(at);
    }
    complete = complete && s->ReadString(&text) == length;
    Value_SetString(slot, text ? text : "");
    if (text) MM_FREE(text);
    return complete;
}

bool ReadStream(RValue* slot, CStream* s, int mode, int depth) {
    Value_Free(slot);
    if (StreamLeft(s) < 4) return false;
    uint32_t kind = static_cast<uint32_t>(s->ReadInt32());
    slot->kind = kind;
    if (mode == eValueStream_Legacy) {
        s->ReadReal();
        return ReadStreamString(slot, s);
    }
    switch (kind) {
    case KIND_NUMBER:
        if (StreamLeft(s) < 8) return false;  // a payload cut short is damage, not a zero
        slot->val = s->ReadReal();
        return true;
    case KIND_STRING:
        return ReadStreamString(slot, s);
    case KIND_ARRAY:
        return ReadStreamArray(slot, s, mode, depth);
    default:
        break;
    }
    if (mode == eValueStream_Older) return true;  // the kind stays, with a zero payload
    switch (kind) {
    case KIND_BOOL:
        if (StreamLeft(s) < 8) return false;  // a payload cut short is damage, not a zero
        slot->val = s->ReadReal();
        return true;
    case KIND_PTR:
        if (StreamLeft(s) < 8) return false;
        slot->ptr = reinterpret_cast<void*>(static_cast<intptr_t>(s->ReadInt64()));  // all 64 bits
        return true;
    case KIND_UNDEFINED:
        return true;
    case KIND_INT32:
        if (StreamLeft(s) < 4) return false;
        slot->v32 = s->ReadInt32();
        return true;
    case KIND_INT64:
        if (StreamLeft(s) < 8) return false;
        slot->v64 = s->ReadInt64();
        return true;
    default:
        DebugConsole->Output("Attempting to ReadValue for unsupported type %d\n", static_cast<int>(kind));
        slot->kind = KIND_UNDEFINED;
        return true;
    }
}

// ---- buffer form ----

void WriteBuffer(const RValue* v, IBuffer* b, WritePath* path) {
    IBuffer_WriteInt32(b, static_cast<int32_t>(v->kind));  // the whole word, flag bits included
    switch (v->kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        Value_Free(&b->m_scratch);
        b->m_scratch.val = v->val;
        b->m_scratch.kind = KIND_NUMBER;
        b->Write(eBuffer_F64, &b->m_scratch);
        break;
    case KIND_STRING:
        b->WriteString(v->str ? v->str->text : nullptr);
        break;
    case KIND_ARRAY: {
        const ArrayRecord* rec = v->arr;
        if (!path->Enter(rec)) {
            IBuffer_WriteInt32(b, 0);
            break;
        }
        IBuffer_WriteInt32(b, rec->rowCount);
        for (int32_t r = 0; r < rec->rowCount; ++r) {
            const ArrayRow& row = rec->rows[r];
            IBuffer_WriteInt32(b, row.length);
            for (int32_t c = 0; c < row.length; ++c) WriteBuffer(&row.values[c], b, path);
        }
        path->Leave();
        break;
    }
    case KIND_PTR:
        IBuffer_WriteInt64(b, static_cast<int64_t>(reinterpret_cast<intptr_t>(v->ptr)));  // all 64 bits
        break;
    case KIND_INT32:
        IBuffer_WriteInt32(b, v->v32);
        break;
    case KIND_INT64:
        IBuffer_WriteInt64(b, v->v64);
        break;
    default:
        break;
    }
}

// The scratch value after a typed read: an integer item, or the number -3 past the end.
int64_t ScratchInteger(const RValue* v) {
    switch (v->Kind()) {
    case KIND_INT32: return v->v32;
    case KIND_INT64: return v->v64;
    case KIND_NUMBER: return static_cast<int64_t>(v->val);
    default: return 0;
    }
}

int64_t BufferLeft(const IBuffer* b) { return int64_t(b->m_size) - b->m_cursor; }

bool ReadInt(IBuffer* b, int32_t type, int64_t* out) {
    int32_t rc = b->Read(type, &b->m_scratch);
    *out = ScratchInteger(&b->m_scratch);
    return rc == 0;
}

bool ReadBuffer(RValue* v, IBuffer* b, int depth);

bool ReadBufferArray(RValue* v, IBuffer* b, int depth) {
    v->arr = Array_NewRecord(v);
    if (!v->arr) return false;
    int64_t rows = 0;
    if (!ReadInt(b, eBuffer_S32, &rows)) return false;
    if (depth >= VALUE_SERIALISE_MAX_DEPTH || !CountFits(static_cast<int32_t>(rows), BufferLeft(b), 4)) return false;
    if (!Array_SizeRows(v->arr, static_cast<int32_t>(rows))) return false;
    for (int32_t r = 0; r < rows; ++r) {
        int64_t length = 0;
        if (!ReadInt(b, eBuffer_S32, &length)) return false;
        if (!CountFits(static_cast<int32_t>(length), BufferLeft(b), 4)) return false;
        ArrayRow* row = &v->arr->rows[r];
        if (!AllocRowValues(row, static_cast<int32_t>(length))) return false;
        for (int32_t c = 0; c < length; ++c)
            if (!ReadBuffer(&row->values[c], b, depth + 1)) return false;
    }
    return true;
}

bool ReadBuffer(RValue* v, IBuffer* b, int depth) {
    v->v64 = 0;
    int64_t word = 0;
    bool ok = ReadInt(b, eBuffer_S32, &word);
    if (!ok) {  // nothing left to read: an undefined value, never a made-up kind
        v->kind = KIND_UNDEFINED;
        return false;
    }
    v->kind = static_cast<uint32_t>(word);
    if (v->kind > KIND_BOOL) return true;  // no payload (also for words carrying flag bits)
    int64_t i = 0;
    switch (v->kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        ok = b->Read(eBuffer_F64, &b->m_scratch) == 0;
        if (ok) v->val = b->m_scratch.val;
        return ok;
    case KIND_STRING:
        if (b->Read(eBuffer_String, &b->m_scratch) != 0 || b->m_scratch.Kind() != KIND_STRING) {
            v->str = StringRecord::New("");
            return false;
        }
        v->str = b->m_scratch.str;  // the record moves from the scratch value to the result
        Value_InitUndefined(&b->m_scratch);
        return b->m_cursor <= b->m_size;  // past the end: the text had no terminator, it was cut
    case KIND_ARRAY:
        return ReadBufferArray(v, b, depth);
    case KIND_PTR:
        ok = ReadInt(b, eBuffer_U64, &i);
        if (ok) v->ptr = reinterpret_cast<void*>(static_cast<intptr_t>(i));  // all 64 bits
        return ok;
    case KIND_INT32:
        ok = ReadInt(b, eBuffer_S32, &i);
        if (ok) v->v32 = static_cast<int32_t>(i);
        return ok;
    case KIND_INT64:
        ok = ReadInt(b, eBuffer_U64, &i);
        if (ok) v->v64 = i;
        return ok;
    default:
        return true;  // objects and the rest come back with a null payload
    }
}

}  // namespace

void WriteValue(CStream* stream, const RValue* value) {
    WritePath path;
    WriteStream(stream, value, &path);
}

bool ReadValue(RValue* slot, CStream* stream, int mode) { return ReadStream(slot, stream, mode, 0); }

void Value_WriteToBuffer(const RValue* value, IBuffer* buffer) {
    WritePath path;
    WriteBuffer(value, buffer, &path);
}

bool Value_ReadFromBuffer(RValue* value, IBuffer* buffer) { return ReadBuffer(value, buffer, 0); }
