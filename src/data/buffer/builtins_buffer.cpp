// builtins_buffer.cpp - the buffer_* built-ins: scripts reach buffers by index through the buffer
// table; bad indexes are runtime errors, compression and vertex-buffer faults are reports.
#include <cstdio>
#include <cstring>

#include "data/buffer/buffer.h"
#include "data/builtins/builtin_table.h"
#include "data/buffer/buffer_async.h"
#include "data/buffer/buffer_graphics.h"
#include "data/buffer/buffer_internal.h"
#include "data/buffer/buffer_table.h"
#include "runtime/code/function_registry.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int, RValue* args)

[[gnu::noinline, gnu::cold]] void BadIndex(const char* format, int32_t index) { Error_Runtime(format, index); }

// The buffer named by argument i; a bad index raises the error (with the index) and gives null.
// In line: every buffer built-in starts here, the per-item ones included.
inline IBuffer* CheckedBuffer(RValue* args, int i, const char* format = "Illegal Buffer Index %d") {
    int32_t index = Buffer_ArgInt32(args, i);
    IBuffer* b = Buffer_Get(index);
    if (!b) BadIndex(format, index);
    return b;
}

void Report(const char* message) { Error_Report(message, false); }

// Stores a buffer made by a built-in in the lowest empty slot; its index becomes the result.
void StoreNew(RValue* result, IBuffer* b) {
    int32_t index = Buffer_ReserveIndex();
    Buffer_Store(index, b);
    Value_SetReal(result, index);
}

BUILTIN(F_BUFFER_Create) {
    Value_SetReal(result, -1);
    int32_t size = JXGI32(args, 0);
    int32_t type = JXGI32(args, 1);
    int32_t alignment = JXGI32(args, 2);
    if (size < 0) {
        Error_Runtime("buffer_create: Illegal size %d", size);
        return;
    }
    if (alignment < 1 || alignment > 1024) {
        Error_Runtime("buffer_create: Illegal alignment size %d", alignment);
        return;
    }
    Value_SetReal(result, Buffer_Create(size, type, alignment));
}

BUILTIN(F_BUFFER_Delete) {
    Value_SetReal(result, 0);
    int32_t index = JXGI32(args, 0);
    IBuffer* b = Buffer_Get(index);
    if (!b) return;
    if (b->m_useCount >= 1) {
        Error_Runtime("Cannot delete buffer, it's in use by %d others", b->m_useCount);
        return;
    }
    Buffer_Free(index);
}

// The typed fast path: a fixed-size item wholly inside a fixed or grow buffer of alignment 1 at a
// cursor inside it. Exactly what the full write and read do there, without the virtual call and
// the cases around it (alignment, growth, wrapping, texts, the fast buffer's own forms).
inline bool FastPathApplies(const IBuffer* b, int32_t size) {
    return size > 0 && b->m_alignment == 1 && (b->m_type == eBuffer_Fixed || b->m_type == eBuffer_Grow) &&
           b->m_cursor >= 0 && int64_t(b->m_cursor) + size <= b->m_size;
}

// The full typed write and read: every case, the errors included. Out of line, so that the
// built-ins' fast path below stays a leaf without saved registers.
[[gnu::noinline]] void WriteFull(RValue* result, RValue* args) {
    Buffer_SetNumber(result, -1);
    IBuffer* b = CheckedBuffer(args, 0);
    if (!b) return;
    int32_t type = Buffer_ArgInt32(args, 1);
    int32_t size = Buffer_SizeOf(type);
    if (FastPathApplies(b, size)) {
        BufferItem e;
        Buffer_EncodeInline(type, &args[2], &e);
        Buffer_CopyItemBytes(b->m_data + b->m_cursor, e.bytes, size);
        b->m_cursor += size;
        if (b->m_cursor > b->m_used) b->m_used = b->m_cursor;
        Buffer_SetNumber(result, 0);
        return;
    }
    Buffer_SetNumber(result, b->Write(type, &args[2]));
}

[[gnu::noinline]] void ReadFull(RValue* result, RValue* args) {
    Buffer_SetNumber(result, 0);
    IBuffer* b = CheckedBuffer(args, 0);
    if (!b) return;
    int32_t type = Buffer_ArgInt32(args, 1);
    int32_t size = Buffer_SizeOf(type);
    if (FastPathApplies(b, size)) {
        const uint8_t* at = b->m_data + b->m_cursor;
        b->m_cursor += size;
        Buffer_DecodeInline(type, at, result);
        return;
    }
    if (b->Read(type, result) == 0) return;
    bool outside = result->Kind() == KIND_NUMBER && result->val == -3;
    Value_SetReal(result, 0);
    if (outside) Error_Runtime("Attempting to read from outside the buffer, returning 0");
}

// A script's per-item calls: numbers for the index, the type and the item, a result that holds
// nothing to release, and a buffer where the typed fast path applies. Everything else goes to the
// full forms above, which answer the same for these cases.
inline bool IsNumber(const RValue* v) { return v->Kind() == KIND_NUMBER; }

// Stores a number item of the types whose encoding needs no call, as Buffer_EncodeInline
// encodes it; false (nothing stored) for the other types.
[[gnu::always_inline]] inline bool StoreNumber(int32_t type, const RValue* number, uint8_t* to) {
    switch (type) {
    case eBuffer_U8:
    case eBuffer_S8: *to = static_cast<uint8_t>(Buffer_ArgInt32(number, 0)); return true;
    case eBuffer_U16: Buffer_StoreLE(to, static_cast<uint16_t>(Buffer_ArgUInt32(number, 0))); return true;
    case eBuffer_S16: Buffer_StoreLE(to, static_cast<uint16_t>(Buffer_ArgInt32(number, 0))); return true;
    case eBuffer_U32: Buffer_StoreLE(to, Buffer_ArgUInt32(number, 0)); return true;
    case eBuffer_S32: Buffer_StoreLE(to, Buffer_ArgInt32(number, 0)); return true;
    case eBuffer_F32: Buffer_StoreLE(to, Buffer_ArgFloat(number, 0)); return true;
    case eBuffer_F64: Buffer_StoreLE(to, Buffer_ArgReal(number, 0)); return true;
    default: return false;
    }
}

// The buffer a number entry's first argument names when the typed fast path can apply to it (a
// fixed or grow buffer of alignment 1), or null.
[[gnu::always_inline]] inline IBuffer* PlainBufferOf(double index) {
    IBuffer* b = Buffer_Get(static_cast<int32_t>(DataArg_TruncInt64(index)));
    return b && b->m_alignment == 1 && (b->m_type == eBuffer_Fixed || b->m_type == eBuffer_Grow) ? b : nullptr;
}

// Whether an item of `size` bytes (0: a type without a fixed size) lies wholly inside the
// buffer at `cursor` (a negative cursor, taken unsigned, lies past any size).
[[gnu::always_inline]] inline bool FitsAt(const IBuffer* b, int32_t cursor, int32_t size) {
    return size > 0 && int64_t(uint32_t(cursor)) + size <= int64_t(b->m_size);
}

// A number argument as Buffer_ArgInt32 reads it (the kind is known).
[[gnu::always_inline]] inline int32_t NumberToInt32(double d) { return static_cast<int32_t>(DataArg_TruncInt64(d)); }

// The cursor moved past an item written at `cursor`, the used size with it, and the write's result.
[[gnu::always_inline]] inline bool WroteItem(RValue* result, IBuffer* b, int32_t cursor, int32_t size) {
    b->m_cursor = cursor + size;
    if (b->m_cursor > b->m_used) b->m_used = b->m_cursor;
    NumberEntry_SetReal(result, 0);
    return true;
}

// The number entries of buffer_write and buffer_read: every argument a number, a buffer where
// the typed fast path applies; false (nothing changed) for every other call, which the full
// forms take, errors included. Each reads its arguments before it writes the result (which may
// lie over the last one). Bytes and 32-bit floats, the commonest items, are leaves that save no
// registers; the other types go out of line.
[[gnu::noinline]] bool WriteOtherNumber(RValue* result, IBuffer* b, int32_t type, const RValue* item) {
    const int32_t cursor = b->m_cursor;
    const int32_t size = Buffer_SizeOf(type);
    if (!FitsAt(b, cursor, size) || !StoreNumber(type, item, b->m_data + cursor)) return false;
    return WroteItem(result, b, cursor, size);
}

bool N_BUFFER_Write(RValue* result, const RValue* args, int argc) {
    if (argc != 3) return false;
    IBuffer* b = PlainBufferOf(args[0].val);
    if (!b) return false;
    const int32_t type = NumberToInt32(args[1].val);
    const int32_t cursor = b->m_cursor;
    if (type == eBuffer_U8) {
        if (!FitsAt(b, cursor, 1)) return false;
        b->m_data[cursor] = static_cast<uint8_t>(NumberToInt32(args[2].val));
        return WroteItem(result, b, cursor, 1);
    }
    if (type == eBuffer_F32) {
        if (!FitsAt(b, cursor, 4)) return false;
        Buffer_StoreLE(b->m_data + cursor, static_cast<float>(args[2].val));
        return WroteItem(result, b, cursor, 4);
    }
    return WriteOtherNumber(result, b, type, &args[2]);
}

[[gnu::noinline]] bool ReadOtherNumber(RValue* result, IBuffer* b, int32_t type) {
    const int32_t cursor = b->m_cursor;
    const int32_t size = Buffer_SizeOf(type);
    if (!FitsAt(b, cursor, size)) return false;
    b->m_cursor = cursor + size;
    RValue item;
    Value_InitUndefined(&item);
    Buffer_DecodeInline(type, b->m_data + cursor, &item);
    NumberEntry_SetResult(result, static_cast<uint64_t>(item.v64), item.flags, item.kind);
    return true;
}

bool N_BUFFER_Read(RValue* result, const RValue* args, int argc) {
    if (argc != 2) return false;
    IBuffer* b = PlainBufferOf(args[0].val);
    if (!b) return false;
    const int32_t type = NumberToInt32(args[1].val);
    const int32_t cursor = b->m_cursor;
    if (type == eBuffer_U8) {
        if (!FitsAt(b, cursor, 1)) return false;
        b->m_cursor = cursor + 1;
        NumberEntry_SetResult(result, b->m_data[cursor], 0, KIND_INT32);
        return true;
    }
    if (type == eBuffer_F32) {
        if (!FitsAt(b, cursor, 4)) return false;
        b->m_cursor = cursor + 4;
        float f;
        std::memcpy(&f, b->m_data + cursor, sizeof f);
        NumberEntry_SetReal(result, f);
        return true;
    }
    return ReadOtherNumber(result, b, type);
}

BUILTIN(F_BUFFER_Write) {
    if (IsNumber(&args[0]) && IsNumber(&args[1]) && IsNumber(&args[2]) && !Value_NeedsRelease(result) &&
        N_BUFFER_Write(result, args, 3))
        return;
    WriteFull(result, args);
}

BUILTIN(F_BUFFER_Read) {
    if (IsNumber(&args[0]) && IsNumber(&args[1]) && !Value_NeedsRelease(result) && N_BUFFER_Read(result, args, 2)) return;
    ReadFull(result, args);
}

BUILTIN(F_BUFFER_Poke) {
    Value_SetReal(result, 0);
    if (IBuffer* b = CheckedBuffer(args, 0)) {
        const int32_t arg1 = JXGI32(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        b->Poke(arg1, arg2, &args[3]);
    }
}

BUILTIN(F_BUFFER_Peek) {
    Value_Free(result);
    Value_InitUndefined(result);
    if (IBuffer* b = CheckedBuffer(args, 0)) {
        const int32_t arg1 = JXGI32(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        b->Peek(arg1, arg2, result);
    }
}

BUILTIN(F_BUFFER_Seek) {
    Value_SetReal(result, -1);
    if (IBuffer* b = CheckedBuffer(args, 0)) {
        const int32_t arg1 = JXGI32(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        Value_SetReal(result, b->Seek(arg1, arg2));
    }
}

BUILTIN(F_BUFFER_Tell) {
    Value_SetReal(result, -1);
    if (IBuffer* b = CheckedBuffer(args, 0)) Value_SetReal(result, b->m_cursor);
}

BUILTIN(F_BUFFER_Get_Size) {
    Value_SetReal(result, -1);
    if (IBuffer* b = CheckedBuffer(args, 0)) Value_SetReal(result, b->m_size);
}

BUILTIN(F_BUFFER_Get_Type) {
    IBuffer* b = Buffer_Get(JXGI32(args, 0));
    Value_SetReal(result, b ? b->m_type : -1);
}

BUILTIN(F_BUFFER_Get_Alignment) {
    IBuffer* b = Buffer_Get(JXGI32(args, 0));
    Value_SetReal(result, b ? b->m_alignment : -1);
}

BUILTIN(F_BUFFER_Exists) {
    switch (args[0].Kind()) {
    case KIND_NUMBER: case KIND_STRING: case KIND_INT32: case KIND_INT64: case KIND_BOOL:
        Value_SetBool(result, Buffer_Get(JXGI32(args, 0)) != nullptr);
        break;
    default: Value_SetBool(result, false); break;
    }
}

BUILTIN(F_BUFFER_Get_Address) {
    Value_SetPointer(result, nullptr);
    if (IBuffer* b = CheckedBuffer(args, 0)) Value_SetPointer(result, b->m_data);
}

BUILTIN(F_BUFFER_Sizeof) { Value_SetReal(result, Buffer_SizeOf(JXGI32(args, 0))); }

BUILTIN(F_BUFFER_Resize) {
    Value_SetReal(result, 0);
    if (IBuffer* b = CheckedBuffer(args, 0)) b->Resize(JXGI32(args, 1));
}

BUILTIN(F_BUFFER_Fill) {
    Value_SetReal(result, 0);
    if (IBuffer* b = CheckedBuffer(args, 0)) {
        const int32_t offset = JXGI32(args, 1), type = JXGI32(args, 2);
        // The value takes its type's form before the size is read.
        BufferItem item;
        const bool known = Buffer_EncodeItem(type, &args[3], &item);
        const int32_t size = JXGI32(args, 4);
        if (known) b->FillBytes(offset, size, item.bytes, item.length, -1, true);
    }
}

BUILTIN(F_BUFFER_Copy) {
    Value_SetReal(result, 0);
    IBuffer* source = CheckedBuffer(args, 0, "Illegal Source Buffer Index %d");
    if (!source) return;
    const int32_t arg1 = JXGI32(args, 1);
    const int32_t arg2 = JXGI32(args, 2);
    IBuffer* destination = CheckedBuffer(args, 3, "Illegal Destination Buffer Index %d");
    if (!destination) return;
    const int32_t arg4 = JXGI32(args, 4);
    if (source == destination) {
        Error_Runtime("Source and Destination buffers can't be the same");
        return;
    }
    source->Copy(arg1, arg2, destination, arg4);
}

BUILTIN(F_BUFFER_Save) {
    Value_SetReal(result, 0);
    if (IBuffer* b = CheckedBuffer(args, 0)) b->Save(JXGS(args, 1), 0, -1);
}

BUILTIN(F_BUFFER_Save_Ext) {
    Value_SetReal(result, 0);
    if (IBuffer* b = CheckedBuffer(args, 0)) {
        const char* arg1 = JXGS(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        const int32_t arg3 = JXGI32(args, 3);
        b->Save(arg1, arg2, arg3);
    }
}

BUILTIN(F_BUFFER_Load) {
    Value_SetReal(result, -1);
    const char* name = JXGS(args, 0);
    IBuffer* b = new Buffer_Standard();
    if (!b->Load(name, 0, -1, 0)) {
        delete b;
        MainConsole->Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name);
        return;
    }
    StoreNew(result, b);
}

BUILTIN(F_BUFFER_Load_Ext) {
    Value_SetReal(result, 0);
    if (IBuffer* b = CheckedBuffer(args, 0)) {
        const char* arg1 = JXGS(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        b->Load(arg1, 0, -1, arg2);
    }
}

BUILTIN(F_BUFFER_Load_Partial) {
    Value_SetReal(result, 0);
    if (IBuffer* b = CheckedBuffer(args, 0)) {
        const char* arg1 = JXGS(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        const int32_t arg3 = JXGI32(args, 3);
        const int32_t arg4 = JXGI32(args, 4);
        b->Load(arg1, arg2, arg3, arg4);
    }
}

BUILTIN(F_BUFFER_MD5) {
    Value_SetReal(result, 0);
    if (IBuffer* b = CheckedBuffer(args, 0)) {
        const int32_t arg1 = JXGI32(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        b->MD5(result, arg1, arg2);
    }
}

BUILTIN(F_BUFFER_SHA1) {
    Value_SetReal(result, 0);
    if (IBuffer* b = CheckedBuffer(args, 0)) {
        const int32_t arg1 = JXGI32(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        b->SHA1(result, arg1, arg2);
    }
}

BUILTIN(F_BUFFER_Base64_Encode) {
    Value_SetReal(result, 0);
    if (IBuffer* b = CheckedBuffer(args, 0)) {
        const int32_t arg1 = JXGI32(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        b->Base64Encode(result, arg1, arg2);
    }
}

BUILTIN(F_BUFFER_Base64_Decode) {
    Value_SetReal(result, -1);
    // The text first: its toString may run again from the start or throw, past a made buffer.
    const char* text = JXGS(args, 0);
    IBuffer* b = new Buffer_Standard();
    if (!b->Base64Decode(text, 0, -1)) {
        delete b;
        return;
    }
    StoreNew(result, b);
}

BUILTIN(F_BUFFER_Base64_Decode_Ext) {
    Value_SetReal(result, 0);
    if (IBuffer* b = CheckedBuffer(args, 0)) {
        const char* arg1 = JXGS(args, 1);
        const int32_t arg2 = JXGI32(args, 2);
        b->Base64Decode(arg1, arg2, -1);
    }
}

// A new fixed buffer owning a block that compression made.
void WrapBlock(RValue* result, uint8_t* block, int32_t size) {
    if (block && size > 0) Value_SetReal(result, Buffer_CreateWrapped(block, size, true));
    else if (block) MM_FREE(block);
}

// The compression built-ins report a bad index instead of raising an error.
IBuffer* ReportedBuffer(RValue* args) {
    IBuffer* b = Buffer_Get(JXGI32(args, 0));
    if (!b) Report("Error in buffer_compress(): Illegal Buffer Index");
    return b;
}

BUILTIN(F_BUFFER_Compress) {
    Value_SetReal(result, -1);
    IBuffer* b = ReportedBuffer(args);
    if (!b) return;
    int32_t size = 0;
    const int32_t arg1 = JXGI32(args, 1);
    const int32_t arg2 = JXGI32(args, 2);
    uint8_t* block = b->Compress(arg1, arg2, &size);
    WrapBlock(result, block, size);
}

BUILTIN(F_BUFFER_Decompress) {
    Value_SetReal(result, -1);
    IBuffer* b = ReportedBuffer(args);
    if (!b) return;
    int32_t size = 0;
    uint8_t* block = b->Decompress(&size);
    WrapBlock(result, block, size);
}

// The buffer and the surface of the surface built-ins; null after the runtime error.
IBuffer* SurfaceCall(RValue* args, int32_t* surface) {
    IBuffer* b = CheckedBuffer(args, 0);
    if (!b) return nullptr;
    *surface = JXGI32(args, 1);
    int32_t w = 0, h = 0;
    const BufferSurfaceService* s = BufferGraphics_Surfaces();
    if (s && s->size(*surface, &w, &h)) return b;
    Error_Runtime("surface does not exist %d", *surface);
    return nullptr;
}

BUILTIN(F_BUFFER_Get_Surface) {
    Value_SetReal(result, 0);
    int32_t surface = -1;
    if (IBuffer* b = SurfaceCall(args, &surface)) {
        const int32_t arg2 = JXGI32(args, 2);
        const int32_t arg3 = JXGI32(args, 3);
        const int32_t arg4 = JXGI32(args, 4);
        b->GetSurface(surface, arg2, arg3, arg4);
    }
}

BUILTIN(F_BUFFER_Set_Surface) {
    Value_SetReal(result, 0);
    int32_t surface = -1;
    if (IBuffer* b = SurfaceCall(args, &surface)) {
        const int32_t arg3 = JXGI32(args, 3);
        const int32_t arg4 = JXGI32(args, 4);
        b->SetSurface(surface, arg3, arg4);
    }
}

// The vertex buffer's checks shared by the three built-ins, each message after `prefix`;
// false (after the report) when one fails.
bool CheckVertexSource(int32_t vertexBuffer, const char* prefix, const char* missing, const char* verb,
                       BufferVertexSource* out) {
    char text[256];
    const BufferVertexService* v = BufferGraphics_Vertices();
    if (!v || !v->find(vertexBuffer, out)) {
        std::snprintf(text, sizeof text, "%s: %s", prefix, missing);
        Report(text);
        return false;
    }
    if (out->frozen) {
        std::snprintf(text, sizeof text, "%s: Can't %s frozen vertex buffer.", prefix, verb);
        Report(text);
        return false;
    }
    if (out->vertexCount <= 0 || !out->hasFormat || !out->bytes) {
        std::snprintf(text, sizeof text, "%s: Can't %s empty vertex buffer.", prefix, verb);
        Report(text);
        return false;
    }
    return true;
}

// The vertex range checks of the _ext and copy built-ins: the count cut to the vertices left.
bool CheckVertexRange(const char* prefix, const BufferVertexSource& src, int32_t first, int32_t* count) {
    char text[256];
    if (*count <= 0) {
        std::snprintf(text, sizeof text, "%s: Specified number of verts invalid.", prefix);
        Report(text);
        return false;
    }
    if (first < 0 || first >= src.vertexCount) {
        std::snprintf(text, sizeof text, "%s: Specified start vertex out of range.", prefix);
        Report(text);
        return false;
    }
    if (*count > src.vertexCount - first) *count = src.vertexCount - first;
    if (src.vertexSize <= 0) {
        std::snprintf(text, sizeof text, "%s: vertex format is invalid.", prefix);
        Report(text);
        return false;
    }
    return true;
}

bool CheckAlignment(const char* prefix, int32_t alignment) {
    if (alignment >= 1 && alignment <= 1024) return true;
    char text[256];
    std::snprintf(text, sizeof text, "%s: Illegal alignment size", prefix);
    Report(text);
    return false;
}

// A new buffer holding `count` vertices from `first` on; its index or -1.
int32_t BufferFromVertices(const BufferVertexSource& src, int32_t first, int32_t count, int32_t type,
                           int32_t alignment) {
    int64_t bytes = int64_t(src.vertexSize) * count;
    if (bytes > INT32_MAX - 1024) return -1;
    int32_t index = Buffer_Create(static_cast<int32_t>(bytes), type, alignment);
    IBuffer* b = Buffer_Get(index);
    if (!b) {
        Report("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return -1;
    }
    Buffer_CopyMemory(b, src.bytes + int64_t(first) * src.vertexSize, static_cast<int32_t>(bytes), 0, -1, 0, false,
                      false, false);
    return index;
}

BUILTIN(F_BUFFER_Create_From_Vertex_Buffer) {
    Value_SetReal(result, -1);
    static const char kPrefix[] = "buffer_create_from_vertex_buffer";
    BufferVertexSource src;
    const int32_t vertexBuffer = JXGI32(args, 0);
    const int32_t type = JXGI32(args, 1);
    const int32_t alignment = JXGI32(args, 2);
    if (!CheckVertexSource(vertexBuffer, kPrefix, "Specified vertex buffer doesn't exist.", "create buffer from", &src))
        return;
    if (!CheckAlignment(kPrefix, alignment) || src.vertexSize <= 0) return;
    Value_SetReal(result, BufferFromVertices(src, 0, src.vertexCount, type, alignment));
}

BUILTIN(F_BUFFER_Create_From_Vertex_Buffer_Ext) {
    Value_SetReal(result, -1);
    static const char kPrefix[] = "buffer_create_from_vertex_buffer_ext";
    BufferVertexSource src;
    const int32_t vertexBuffer = JXGI32(args, 0);
    const int32_t type = JXGI32(args, 1);
    const int32_t alignment = JXGI32(args, 2);
    const int32_t first = JXGI32(args, 3);
    int32_t count = JXGI32(args, 4);
    if (!CheckVertexSource(vertexBuffer, kPrefix, "Specified vertex buffer doesn't exist.", "create buffer from", &src))
        return;
    if (!CheckAlignment(kPrefix, alignment)) return;
    if (!CheckVertexRange(kPrefix, src, first, &count)) return;
    Value_SetReal(result, BufferFromVertices(src, first, count, type, alignment));
}

BUILTIN(F_BUFFER_Copy_From_Vertex_Buffer) {
    Value_SetReal(result, 0);
    static const char kPrefix[] = "buffer_copy_from_vertex_buffer";
    BufferVertexSource src;
    if (!CheckVertexSource(JXGI32(args, 0), kPrefix, "Illegal Vertex Buffer Index", "copy from", &src)) return;
    int32_t first = JXGI32(args, 1);
    int32_t count = JXGI32(args, 2);
    if (!CheckVertexRange(kPrefix, src, first, &count)) return;
    IBuffer* destination = Buffer_Get(JXGI32(args, 3));
    if (!destination) {
        Report("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index");
        return;
    }
    int64_t bytes = int64_t(src.vertexSize) * count;
    if (bytes > INT32_MAX) return;
    Buffer_CopyMemory(destination, src.bytes + int64_t(first) * src.vertexSize, static_cast<int32_t>(bytes), 0, -1,
                      JXGI32(args, 4), true, destination->m_type == eBuffer_Wrap, false);
}

#undef BUILTIN

// Registration order is the registry's index order.
constexpr BuiltinEntry kBufferBuiltins[] = {
    {"buffer_create", F_BUFFER_Create, 3},
    {"buffer_delete", F_BUFFER_Delete, 1},
    {"buffer_write", F_BUFFER_Write, 3},
    {"buffer_read", F_BUFFER_Read, 2},
    {"buffer_poke", F_BUFFER_Poke, 4},
    {"buffer_peek", F_BUFFER_Peek, 3},
    {"buffer_seek", F_BUFFER_Seek, 3},
    {"buffer_tell", F_BUFFER_Tell, 1},
    {"buffer_get_size", F_BUFFER_Get_Size, 1},
    {"buffer_get_type", F_BUFFER_Get_Type, 1},
    {"buffer_get_alignment", F_BUFFER_Get_Alignment, 1},
    {"buffer_exists", F_BUFFER_Exists, 1},
    {"buffer_get_address", F_BUFFER_Get_Address, 1},
    {"buffer_sizeof", F_BUFFER_Sizeof, 1},
    {"buffer_resize", F_BUFFER_Resize, 2},
    {"buffer_fill", F_BUFFER_Fill, 5},
    {"buffer_copy", F_BUFFER_Copy, 5},
    {"buffer_save", F_BUFFER_Save, 2},
    {"buffer_save_ext", F_BUFFER_Save_Ext, 4},
    {"buffer_load", F_BUFFER_Load, 1},
    {"buffer_load_ext", F_BUFFER_Load_Ext, 3},
    {"buffer_load_partial", F_BUFFER_Load_Partial, 5},
    {"buffer_save_async", F_BUFFER_Save_Async, 4},
    {"buffer_load_async", F_BUFFER_Load_Async, 4},
    {"buffer_async_group_begin", F_BUFFER_Async_Group_Begin, 1},
    {"buffer_async_group_end", F_BUFFER_Async_Group_End, 0},
    {"buffer_async_group_option", F_BUFFER_Async_Group_Option, 2},
    {"buffer_md5", F_BUFFER_MD5, 3},
    {"buffer_sha1", F_BUFFER_SHA1, 3},
    {"buffer_base64_encode", F_BUFFER_Base64_Encode, 3},
    {"buffer_base64_decode", F_BUFFER_Base64_Decode, 1},
    {"buffer_base64_decode_ext", F_BUFFER_Base64_Decode_Ext, 3},
    {"buffer_compress", F_BUFFER_Compress, 3},
    {"buffer_decompress", F_BUFFER_Decompress, 1},
    {"buffer_get_surface", F_BUFFER_Get_Surface, 5},
    {"buffer_set_surface", F_BUFFER_Set_Surface, 5},
    {"buffer_create_from_vertex_buffer", F_BUFFER_Create_From_Vertex_Buffer, 3},
    {"buffer_create_from_vertex_buffer_ext", F_BUFFER_Create_From_Vertex_Buffer_Ext, 5},
    {"buffer_copy_from_vertex_buffer", F_BUFFER_Copy_From_Vertex_Buffer, 5},
};

}  // namespace

void InitBufferFunctions() {
    Builtins_AddTable<kBufferBuiltins>();
    Code_Function_SetNumberEntry("buffer_write", N_BUFFER_Write);
    Code_Function_SetNumberEntry("buffer_read", N_BUFFER_Read);
}
