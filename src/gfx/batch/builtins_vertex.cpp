// builtins_vertex.cpp - the vertex built-ins: buffer creation (also from byte buffers), begin/end,
// the element writers in their checked form (arguments, buffer, format and order checked) and
// their fast form (stores in declaration order without checks), submission, freeze and queries.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/builtins/builtin_table.h"
#include "gfx/state/draw_state.h"
#include "gfx/texture/texture_table.h"
#include "gfx/texture/tpage_entry.h"
#include "gfx/batch/vertex_buffer.h"
#include "gfx/batch/vertex_format.h"
#include "runtime/code/function_registry.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

// Gives scripts the vertex functions: they read the arguments, find the buffer and format, and
// pass the work to the vertex buffer module. Most writers exist twice. The checked form looks up a
// matching element in the format and stores at its offset, tracking progress in writtenBits; the
// fast form appends bytes at writePosition and counts elements in elementIndex. A buffer is
// created, begun, filled, ended, and then submitted or frozen. Registration installs the checked
// forms, and Function_Vertex_SelectForms swaps either set in under the same names.
bool VertexBuffer_MakeRoom(CVertexBuffer* vb, uint32_t bytes);

namespace {

// The signature that the function table expects. The two instance parameters are unnamed because
// no function here uses them.
#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

void Fatal(const char* text) { Error_Report(text, true); }

// ---- checked writers ----

struct Writer {
    const char* name;  // for the out-of-order warning
    int32_t usage;     // 0: the element is chosen by type alone
    int32_t type;
    // Counts the buffer index too: vertex_position expects 3, the buffer and two coordinates.
    int expectedArgs;
};

// The address a checked writer stores at; null after a report (the buffer unchanged).
uint8_t* CheckedElement(const Writer& w, RValue* result, int argc, RValue* args) {
    // The script sees 0 whatever happens, since the result is set before the first check.
    Value_SetReal(result, 0);
    if (argc != w.expectedArgs) {
        Fatal("VERTEX BUILDER: Illegal argument count");
        return nullptr;
    }
    CVertexBuffer* vb = VertexBuffer_Get(JXGI32(args, 0));
    if (!vb || vb->frozen) {
        Fatal("VERTEX BUILDER: Illegal vertex buffer specified.");
        return nullptr;
    }
    // A writingFormat of -1 marks a buffer that is not between vertex_begin and vertex_end.
    if (vb->writingFormat == -1) {
        Fatal("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        return nullptr;
    }
    const CVertexFormat* format = VertexFormat_Find(vb->writingFormat);
    // Room for the whole vertex is made at its first element, while no bit is set yet; the
    // vertex's later elements rely on that. A missing format skips this step and is reported just
    // below.
    if (vb->writtenBits == 0 && format && !VertexBuffer_MakeRoom(vb, static_cast<uint32_t>(format->stride))) return nullptr;
    if (!format) {
        Fatal("VERTEX BUILDER: vertex format invalid\n\n");
        return nullptr;
    }
    const VertexElement* chosen = nullptr;
    // Tells the two failures apart: no element of this kind in the format, or all such elements
    // already written in this vertex.
    bool matched = false;
    // Takes the first element of the right kind that this vertex still lacks. With two texture
    // coordinates in the format, the first vertex_texcoord fills the first of them and the second
    // call the other.
    for (const VertexElement& e : format->elements) {
        if (e.type != w.type || (w.usage != 0 && e.usage != w.usage)) continue;
        matched = true;
        if ((vb->writtenBits & e.bit) == 0) {
            chosen = &e;
            break;
        }
    }
    if (!matched) {
        Fatal("VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
        return nullptr;
    }
    if (!chosen) {
        Fatal("VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
        return nullptr;
    }
    vb->writtenBits |= chosen->bit;
    if (w.usage != 0) {
        // Goes through the lower bits, which stand for the elements declared earlier. If the bits
        // are 1, 2 and 4 and the element with 4 is written first, two warnings appear. The write
        // still goes ahead, because the offset comes from the format and not from the order of
        // calls.
        for (uint32_t b = 1; b != 0 && b < chosen->bit; b <<= 1) {
            if ((vb->writtenBits & b) == 0) {
                DebugConsole->Output("warning - %s - vertex buffer is being filled out of order, should be filled in "
                                     "same order as format declaration\n",
                                     w.name);
            }
        }
    }
    // Must be worked out before the position moves on. With a stride of 20, a position of 40 and
    // an offset of 12 the element goes to byte 52, even if it completes the vertex and the
    // position becomes 60.
    uint8_t* target = vb->data + vb->writePosition + chosen->offset;
    // The vertex is complete once each element's bit is set, in whatever order. Clearing the bits
    // starts the next vertex, and only here do the count and the position advance.
    if (vb->writtenBits == format->elementMask) {
        vb->writtenBits = 0;
        ++vb->vertexCount;
        vb->writePosition += static_cast<uint32_t>(format->stride);
    }
    return target;
}

// Copies through memcpy because an element may follow others at an address not aligned for a
// float. The parameter first skips the buffer index in args.
void StoreFloats(uint8_t* at, const RValue* args, int first, int count) {
    for (int i = 0; i < count; ++i) {
        const float f = JXGF(args, first + i);
        std::memcpy(at + 4 * i, &f, 4);
    }
}

void StoreWord(uint8_t* at, uint32_t word) { std::memcpy(at, &word, 4); }

// A null address means the write was refused, so no value argument is converted in that case.
void CheckedFloats(const Writer& w, RValue* result, int argc, RValue* args, int count) {
    if (uint8_t* at = CheckedElement(w, result, argc, args)) StoreFloats(at, args, 1, count);
}

// The usage and the type must both match: a format that declares a three-float position refuses
// vertex_position and needs vertex_position_3d.
BUILTIN(C_Position) { CheckedFloats({"vertex_position", VERTEX_USAGE_POSITION, VERTEX_TYPE_FLOAT2, 3}, result, argc, args, 2); }
BUILTIN(C_Position3d) { CheckedFloats({"vertex_position_3d", VERTEX_USAGE_POSITION, VERTEX_TYPE_FLOAT3, 4}, result, argc, args, 3); }
BUILTIN(C_Texcoord) { CheckedFloats({"vertex_texcoord", VERTEX_USAGE_TEXCOORD, VERTEX_TYPE_FLOAT2, 3}, result, argc, args, 2); }
BUILTIN(C_Normal) { CheckedFloats({"vertex_normal", VERTEX_USAGE_NORMAL, VERTEX_TYPE_FLOAT3, 4}, result, argc, args, 3); }
// Usage 0 makes the generic writers match by type alone, so vertex_float2 can also fill a
// two-float position or texture coordinate. They give no out-of-order warning.
BUILTIN(C_Float1) { CheckedFloats({"vertex_float1", 0, VERTEX_TYPE_FLOAT1, 2}, result, argc, args, 1); }
BUILTIN(C_Float2) { CheckedFloats({"vertex_float2", 0, VERTEX_TYPE_FLOAT2, 3}, result, argc, args, 2); }
BUILTIN(C_Float3) { CheckedFloats({"vertex_float3", 0, VERTEX_TYPE_FLOAT3, 4}, result, argc, args, 3); }
BUILTIN(C_Float4) { CheckedFloats({"vertex_float4", 0, VERTEX_TYPE_FLOAT4, 5}, result, argc, args, 4); }

BUILTIN(C_Colour) {
    if (uint8_t* at = CheckedElement({"vertex_colour", VERTEX_USAGE_COLOUR, VERTEX_TYPE_COLOUR, 3}, result, argc, args)) {
        // The braces around the tuple's values fix their evaluation from left to right, which an
        // ordinary argument list does not promise. The colour is thus converted before the alpha.
        StoreWord(at, std::apply(GR_ColourWithAlpha, std::tuple{JXGU32(args, 1), JXGF(args, 2)}));
    }
}
BUILTIN(C_Argb) {
    if (uint8_t* at = CheckedElement({"vertex_argb", VERTEX_USAGE_COLOUR, VERTEX_TYPE_COLOUR, 2}, result, argc, args)) {
        // The word is stored as given, with alpha already in it, whereas vertex_colour combines a
        // colour with a separate alpha.
        StoreWord(at, JXGU32(args, 1));
    }
}
BUILTIN(C_Ubyte4) {
    if (uint8_t* at = CheckedElement({"vertex_ubyte4", 0, VERTEX_TYPE_UBYTE4, 5}, result, argc, args)) {
        // Only the low 8 bits of each value are kept, so 300 is stored as 44.
        for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(JXGU32(args, 1 + i));
    }
}

// ---- fast writers ----

// The buffer being written and room for `bytes` more; null (the call ignored) for an index that
// names no buffer being written.
CVertexBuffer* FastBuffer(int32_t index, uint32_t bytes) {
    // Fast writers report nothing: a call for a missing, frozen or not begun buffer has no effect.
    CVertexBuffer* vb = VertexBuffer_Get(index);
    // A format deleted while a buffer was being written in it is not read through the old record.
    if (!vb || vb->frozen || !vb->writingRecord || VertexFormat_Find(vb->writingFormat) != vb->writingRecord) return nullptr;
    // A negative stride would turn into a huge unsigned size, so it counts as 0.
    const uint32_t stride = static_cast<uint32_t>(std::max(vb->writingRecord->stride, 0));
    // Room is made for the larger of one vertex and this write. A 16-byte vertex_float4 into a
    // format with a stride of 12 thus gets its 16 bytes.
    return VertexBuffer_MakeRoom(vb, std::max(stride, bytes)) ? vb : nullptr;
}

// Appends bytes without consulting the element's type or offset, so the caller must write elements
// in declaration order and with the declared sizes. For a 12-byte position and a 4-byte colour the
// position goes 0, 12, 16, and the second call completes the vertex.
void FastStore(int32_t index, const void* bytes, uint32_t size) {
    CVertexBuffer* vb = FastBuffer(index, size);
    if (!vb) return;
    std::memcpy(vb->data + vb->writePosition, bytes, size);
    vb->writePosition += size;
    // Elements are counted, not bytes: the vertex is complete after elementCount calls, whatever
    // sizes they had.
    if (++vb->elementIndex >= vb->elementCount) {
        ++vb->vertexCount;
        vb->elementIndex = 0;
    }
}

void FastFloats(RValue* args, int count) {
    // Holds four floats, so count must not exceed 4. The values are converted before the buffer is
    // looked up, so no buffer pointer is held while arguments are read.
    float values[4];
    for (int i = 0; i < count; ++i) values[i] = JXGF(args, 1 + i);
    FastStore(JXGI32(args, 0), values, static_cast<uint32_t>(4 * count));
}

BUILTIN(F_Float1) { (void)result; (void)argc; FastFloats(args, 1); }
BUILTIN(F_Float2) { (void)result; (void)argc; FastFloats(args, 2); }
BUILTIN(F_Float3) { (void)result; (void)argc; FastFloats(args, 3); }
BUILTIN(F_Float4) { (void)result; (void)argc; FastFloats(args, 4); }
BUILTIN(F_Colour) {
    (void)result;
    (void)argc;
    // Goes through the same public function that other code can call, again with the arguments
    // read from left to right.
    std::apply(VertexBuffer_DirectColour, std::tuple{JXGI32(args, 0), JXGU32(args, 1), JXGF(args, 2)});
}
BUILTIN(F_Argb) {
    (void)result;
    (void)argc;
    std::apply(VertexBuffer_DirectWord, std::tuple{JXGI32(args, 0), JXGU32(args, 1)});
}
BUILTIN(F_Ubyte4) {
    (void)result;
    (void)argc;
    const int32_t buffer = JXGI32(args, 0);
    const uint32_t values[4] = {JXGU32(args, 1), JXGU32(args, 2), JXGU32(args, 3), JXGU32(args, 4)};
    VertexBuffer_DirectBytes(buffer, values);
}

// ---- submission and the other built-ins ----

// The texture of vertex_submit: a live id (a number, or a pointer holding one), none for -1 (or
// a value naming nothing), or a page entry that a frame owner handed out.
CTexture* SubmitTexture(const RValue* args) {
    // A pointer is first tried as a page entry, whose texture id is then used. A pointer that is
    // not a known entry falls through and is read as an id.
    if (args[2].Kind() == KIND_PTR) {
        if (const CTPageEntry* entry = TPageEntry_FromPointer(args[2].ptr)) return GR_Texture_GetTexture(entry->texture);
    }
    const intptr_t value = JXGPtr(args, 2);
    // The range is tested before narrowing. Without that, 4294967301 would be cut to 5 and pick an
    // unrelated texture. The value -1 fails the lower bound and gives no texture.
    return value >= 0 && value <= INT32_MAX ? GR_Texture_GetTexture(static_cast<int32_t>(value)) : nullptr;
}

BUILTIN(F_Submit) {
    (void)argc;
    Value_SetReal(result, -1);
    CVertexBuffer* vb = VertexBuffer_Get(JXGI32(args, 0));
    const int32_t kind = JXGI32(args, 1);
    // Outside the fast form's contract (no buffer, a fan from a frozen one): ignored.
    if (!vb || kind < 1 || kind > 6) return;
    VertexBuffer_Submit(vb, kind, SubmitTexture(args));
}

// Does the reporting for vertex_submit and then hands over to the fast form, so the drawing path
// is written only once.
BUILTIN(C_Submit) {
    Value_SetReal(result, -1);
    if (argc != 3) {
        Fatal("vertex_submit: Illegal argument count");
        return;
    }
    CVertexBuffer* vb = VertexBuffer_Get(JXGI32(args, 0));
    if (!vb) {
        Fatal("vertex_submit: Illegal vertex buffer specified.");
        return;
    }
    // A contentsFormat of -1 means that no finished vertices are there to draw yet.
    if (vb->contentsFormat == -1) {
        Fatal("vertex_submit: Must finish with vertex_end() before submitting.");
        return;
    }
    const int32_t kind = JXGI32(args, 1);
    // A frozen buffer accepts primitive types 1 to 5, an unfrozen one 1 to 6.
    if (kind < 1 || kind > (vb->frozen ? 5 : 6)) {
        Fatal("vertex_submit: Primitive type error.");
        return;
    }
    F_Submit(result, nullptr, nullptr, argc, args);
}

BUILTIN(F_Freeze) {
    (void)argc;
    Value_SetReal(result, -1);
    CVertexBuffer* vb = VertexBuffer_Get(JXGI32(args, 0));
    // Makes the same tests as the checked form but does nothing when one fails: the buffer must
    // exist, not be frozen yet and not be in the middle of writing.
    if (vb && !vb->frozen && vb->writingFormat == -1) VertexBuffer_Freeze(vb);
}

BUILTIN(C_Freeze) {
    Value_SetReal(result, -1);
    if (argc != 1) {
        Fatal("vertex_freeze: Illegal argument count");
        return;
    }
    CVertexBuffer* vb = VertexBuffer_Get(JXGI32(args, 0));
    if (!vb || vb->frozen) {
        Fatal("vertex_freeze: Illegal vertex buffer specified.");
        return;
    }
    if (vb->writingFormat != -1) {
        Fatal("vertex_freeze: must end the vertex builder first");
        return;
    }
    VertexBuffer_Freeze(vb);
}

BUILTIN(F_CreateBuffer) {
    (void)args;
    if (argc != 0) {
        Fatal("vertex_create_buffer: Illegal argument count");
        Value_SetReal(result, -1);
        return;
    }
    // The argument is the starting room in bytes; the writers ask VertexBuffer_MakeRoom for more
    // as they go.
    Value_SetReal(result, VertexBuffer_Create(32768));
}

BUILTIN(F_CreateBufferExt) {
    (void)argc;
    // Requests below 256 bytes are raised to 256, so asking for 0 still makes a usable buffer.
    Value_SetReal(result, VertexBuffer_Create(std::max<uint32_t>(JXGU32(args, 0), 256)));
}

// The vertex format of a creation from a byte buffer; null after the report.
const CVertexFormat* SourceFormat(const RValue* args, const char* prefix) {
    // The prefix is the name of the calling built-in, so the two creation functions share these
    // checks and still report under their own names.
    char text[160];
    const CVertexFormat* format = VertexFormat_Find(JXGI32(args, 1));
    if (!format) {
        std::snprintf(text, sizeof text, "%s: specified vertex format doesn't exist", prefix);
        Fatal(text);
        return nullptr;
    }
    // A format without elements has no vertex size to count the bytes in.
    if (format->stride <= 0) {
        std::snprintf(text, sizeof text, "%s: specified vertex format has no elements", prefix);
        Fatal(text);
        return nullptr;
    }
    return format;
}

IBuffer* SourceBuffer(const RValue* args, const char* prefix) {
    IBuffer* buffer = Buffer_Get(JXGI32(args, 0));
    if (!buffer) {
        char text[160];
        std::snprintf(text, sizeof text, "%s: specified buffer doesn't exists", prefix);
        Fatal(text);
    }
    return buffer;
}

// Puts a filled buffer into the finished state: no writing format and a known contents format.
// C_Submit and C_Freeze accept it like that, without vertex_begin and vertex_end.
void StartFinished(CVertexBuffer* vb, const CVertexFormat* format, uint32_t writePosition, int32_t vertexCount) {
    vb->writtenBits = 0;
    vb->writingFormat = -1;
    vb->contentsFormat = format->id;
    vb->writePosition = writePosition;
    vb->vertexCount = vertexCount;
    vb->elementIndex = 0;
    vb->elementCount = static_cast<uint32_t>(format->ElementCount());
    vb->writingRecord = nullptr;
}

BUILTIN(F_CreateFromBuffer) {
    const char* prefix = "vertex_create_buffer_from_buffer";
    Value_SetReal(result, -1);
    if (argc != 2) {
        Fatal("vertex_create_buffer_from_buffer: Illegal argument count");
        return;
    }
    // Both sources are checked before anything is created, so a bad argument leaves no vertex
    // buffer behind.
    IBuffer* source = SourceBuffer(args, prefix);
    if (!source) return;
    const CVertexFormat* format = SourceFormat(args, prefix);
    if (!format) return;
    const int32_t used = std::max(source->m_used, 0);
    // Sized for the used bytes but for at least 256, so an empty source still gives a valid buffer
    // with no vertices.
    const int32_t index = VertexBuffer_Create(static_cast<uint32_t>(std::max(used, 256)));
    CVertexBuffer* vb = VertexBuffer_Get(index);
    if (!vb || vb->frozen) {
        Fatal("vertex_create_buffer_from_buffer: could not create vertex buffer");
        return;
    }
    if (used > 0 && source->m_data) std::memcpy(vb->data, source->m_data, static_cast<size_t>(used));
    // Integer division leaves a trailing partial vertex uncounted: 100 bytes with a stride of 24
    // give 4 vertices.
    StartFinished(vb, format, static_cast<uint32_t>(used), used / format->stride);
    Value_SetReal(result, index);
}

BUILTIN(F_CreateFromBufferExt) {
    const char* prefix = "vertex_create_buffer_from_buffer_ext";
    Value_SetReal(result, -1);
    if (argc != 4) {
        Fatal("vertex_create_buffer_from_buffer_ext: Illegal argument count");
        return;
    }
    IBuffer* source = SourceBuffer(args, prefix);
    if (!source) return;
    const CVertexFormat* format = SourceFormat(args, prefix);
    if (!format) return;
    // Both are read before the vertex buffer is made: a conversion that throws leaves none behind.
    const int32_t offsetAsked = JXGI32(args, 2);
    const int32_t count = JXGI32(args, 3);
    // Multiplied in 64 bits so that the limit below sees the true size: 200,000,000 vertices of 24
    // bytes are 4,800,000,000 bytes, which would overflow 32 bits.
    const int64_t size = int64_t{count} * format->stride;
    // A count that gives no size, or more than a buffer can hold, makes nothing.
    if (count < 0 || size > 0x7FFFFFFF) {
        Fatal("vertex_create_buffer_from_buffer_ext: could not create vertex buffer");
        return;
    }
    const int32_t index = VertexBuffer_Create(static_cast<uint32_t>(size));
    CVertexBuffer* vb = VertexBuffer_Get(index);
    if (!vb || vb->frozen) {
        Fatal("vertex_create_buffer_from_buffer_ext: could not create vertex buffer");
        return;
    }
    const int64_t whole = source->m_size;
    // With an empty source or a count of 0 there is nothing to copy. The test also keeps the
    // remainder and the clamp below from working with a length of 0.
    if (whole > 0 && source->m_data && size > 0) {
        int64_t offset = offsetAsked;
        if (source->m_type == eBuffer_Wrap) {
            // The remainder keeps the sign of the offset in C++, so a negative one is shifted back
            // into range: -10 in a buffer of 100 bytes starts at byte 90.
            offset %= whole;
            if (offset < 0) offset += whole;
            // Reads round the end as often as needed. From offset 90 of 100 bytes, 130 bytes come
            // in pieces of 10, 100 and 20; after the first piece each one starts at 0.
            for (int64_t done = 0; done < size;) {
                const int64_t piece = std::min(size - done, whole - offset);
                std::memcpy(vb->data + done, source->m_data + offset, static_cast<size_t>(piece));
                done += piece;
                offset = 0;
            }
        } else {
            // Other buffer types do not wrap: the offset is moved to the nearest valid byte, so
            // 150 in a buffer of 100 becomes 99, and the copy stops at the source's end.
            offset = std::clamp<int64_t>(offset, 0, whole - 1);
            std::memcpy(vb->data, source->m_data + offset, static_cast<size_t>(std::min(size, whole - offset)));
        }
    }
    StartFinished(vb, format, static_cast<uint32_t>(size), count);
    Value_SetReal(result, index);
}

BUILTIN(F_DeleteBuffer) {
    Value_SetReal(result, -1);
    if (argc != 1) {
        Fatal("vertex_delete_buffer: Illegal argument count");
        return;
    }
    if (!VertexBuffer_Delete(static_cast<int32_t>(JXGU32(args, 0)))) Fatal("vertex_delete_buffer: Invalid vertex buffer specified");
}

BUILTIN(F_Begin) {
    (void)result;
    (void)argc;
    // Reads the buffer index before the format index; the tuple's braces keep that order.
    std::apply(VertexBuffer_Begin, std::tuple{JXGI32(args, 0), JXGI32(args, 1)});
}

BUILTIN(F_End) {
    (void)result;
    (void)argc;
    VertexBuffer_End(JXGI32(args, 0));
}

BUILTIN(F_GetNumber) {
    Value_SetReal(result, 0);
    if (argc != 1) {
        Fatal("vertex_get_number: Illegal argument count");
        return;
    }
    const CVertexBuffer* vb = VertexBuffer_Get(JXGI32(args, 0));
    if (!vb) {
        Fatal("vertex_get_number: specified vertex buffer doesn't exists");
        return;
    }
    // Counts complete vertices only: one still being written is added when its last element
    // arrives.
    Value_SetReal(result, vb->vertexCount);
}

BUILTIN(F_GetBufferSize) {
    (void)argc;
    Value_SetReal(result, -1);
    const CVertexBuffer* vb = VertexBuffer_Get(JXGI32(args, 0));
    if (!vb) {
        Error_Runtime("Vertex Buffer index is out of range");
        return;
    }
    // Reports the allocated bytes, not the bytes written so far, so a new buffer already has a
    // size while vertex_get_number gives 0.
    Value_SetReal(result, vb->capacity);
}

// One script name with its two routines. Both take the same arguments, so a single count serves
// whichever is installed.
struct FormPair {
    const char* name;
    TRoutine checked;
    TRoutine fast;
    int argc;
};

// Several names share a fast routine because that form ignores usage: vertex_position,
// vertex_texcoord and vertex_float2 all append two floats. A new writer that should follow the
// switch belongs in this table.
const FormPair kSwitchable[] = {
    {"vertex_position", C_Position, F_Float2, 3},
    {"vertex_position_3d", C_Position3d, F_Float3, 4},
    {"vertex_colour", C_Colour, F_Colour, 3},
    {"vertex_color", C_Colour, F_Colour, 3},
    {"vertex_argb", C_Argb, F_Argb, 2},
    {"vertex_texcoord", C_Texcoord, F_Float2, 3},
    {"vertex_normal", C_Normal, F_Float3, 4},
    {"vertex_float1", C_Float1, F_Float1, 2},
    {"vertex_float2", C_Float2, F_Float2, 3},
    {"vertex_float3", C_Float3, F_Float3, 4},
    {"vertex_float4", C_Float4, F_Float4, 5},
    {"vertex_ubyte4", C_Ubyte4, F_Ubyte4, 5},
    {"vertex_submit", C_Submit, F_Submit, 3},
    {"vertex_freeze", C_Freeze, F_Freeze, 1},
};

// These have a single form and stay the same when the forms are switched.
constexpr BuiltinEntry kVertexBuiltins[] = {
    {"vertex_create_buffer", F_CreateBuffer, 0},
    {"vertex_create_buffer_ext", F_CreateBufferExt, 1},
    {"vertex_create_buffer_from_buffer", F_CreateFromBuffer, 2},
    {"vertex_create_buffer_from_buffer_ext", F_CreateFromBufferExt, 4},
    {"vertex_delete_buffer", F_DeleteBuffer, 1},
    {"vertex_begin", F_Begin, 2},
    {"vertex_end", F_End, 1},
};

constexpr BuiltinEntry kVertexQueries[] = {
    {"vertex_get_number", F_GetNumber, 1},
    {"vertex_get_buffer_size", F_GetBufferSize, 1},
};

}  // namespace

void Function_Vertex_Register() {
    Builtins_AddTable<kVertexBuiltins>();
    // The checked forms are in place from the start, until Function_Vertex_SelectForms asks for
    // the fast ones.
    for (const FormPair& f : kSwitchable) Code_Function_Add(f.name, f.checked, f.argc, 0);
    Builtins_AddTable<kVertexQueries>();
}

// Exchanges the routines behind the names that Function_Vertex_Register added. The two forms track
// a partly written vertex in different fields, so a switch belongs between vertices, not inside
// one.
void Function_Vertex_SelectForms(bool checked) {
    for (const FormPair& f : kSwitchable) Code_Function_Replace(f.name, checked ? f.checked : f.fast);
}

// Fast writes for callers that already hold plain values. The three functions share FastStore, and
// each stores one 4-byte element and is ignored when the index names no buffer being written.
void VertexBuffer_DirectColour(int32_t index, uint32_t colour, float alpha) {
    const uint32_t word = GR_ColourWithAlpha(colour, alpha);
    FastStore(index, &word, 4);
}

void VertexBuffer_DirectWord(int32_t index, uint32_t word) { FastStore(index, &word, 4); }

void VertexBuffer_DirectBytes(int32_t index, const uint32_t values[4]) {
    // Each value is cut to its low byte, as in the checked form, and the bytes are stored in
    // argument order.
    const uint8_t bytes[4] = {static_cast<uint8_t>(values[0]), static_cast<uint8_t>(values[1]),
                              static_cast<uint8_t>(values[2]), static_cast<uint8_t>(values[3])};
    FastStore(index, bytes, 4);
}

#undef BUILTIN
