// shader_device.cpp - the device side of user shaders: blob reflections, the records built from
// them (constant buffers with CPU copies, uniforms, samplers, inputs), the GL program and uniform
// buffers made from them whenever the device stands, and the vertex arrays per layout key.
#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>

#include "gfx/device/device.h"
#include "gfx/gl/gl_device.h"
#include "gfx/shader/shader.h"
#include "gfx/texture/texture.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/batch/vertex_format.h"
#include "runtime/support/console.h"

namespace {

// A constant buffer larger than this (the most a device's constant buffer holds) is refused: its
// size comes from the file and sizes the CPU copy.
constexpr int32_t kMaxConstantBufferBytes = 65536;

// The index into this table is the handle that GR_D3D_Shader_Create returns. Records are only
// appended until GR_D3D_Shader_FreeObjects clears them all, so a handle keeps its meaning until
// then, and the unique_ptr keeps a record's address fixed while the vector grows.
std::vector<std::unique_ptr<CD3DShader>> g_objects;

// Copied byte by byte because an offset from the file need not be aligned for a 32-bit read. The
// caller must have checked that four bytes are there.
uint32_t U32At(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A NUL-terminated name at `offset` of the blob (0: no name); false when it runs past the end.
bool NameAt(const uint8_t* blob, size_t size, uint32_t offset, std::string* out) {
    out->clear();
    if (offset == 0) return true;
    if (offset >= size) return false;
    // The search is bounded by the bytes left in the blob, so an unterminated name is refused
    // instead of read past the end.
    const void* end = std::memchr(blob + offset, 0, size - offset);
    if (!end) return false;
    out->assign(reinterpret_cast<const char*>(blob + offset), static_cast<const uint8_t*>(end) - (blob + offset));
    return true;
}

// The table of `count` entries of `entryBytes` at `offset` lies inside the blob.
bool TableFits(size_t size, uint32_t offset, uint32_t count, size_t entryBytes) {
    // The offset of an empty table is not looked at, so it may hold anything.
    if (count == 0) return true;
    if (offset == 0 || offset > size) return false;
    // The product is taken in 64 bits: 0x10000000 entries of 32 bytes would wrap to 0 in 32 bits
    // and pass as fitting.
    return static_cast<uint64_t>(count) * entryBytes <= size - offset;
}

// A word with its top bit set turns negative, which the later "< 0" tests on sizes, offsets and
// buffer numbers rely on.
int32_t I32(uint32_t v) { return static_cast<int32_t>(v); }

}  // namespace

// Checks the extent of all tables first, then copies the entries out, so the loops need no bounds
// test of their own except for names. On false, `out` may be partly filled and must not be used.
bool ShaderBlob_Parse(const uint8_t* blob, size_t size, ShaderReflection* out) {
    *out = ShaderReflection{};
    // The header is thirteen 32-bit words; the last one read is at 48, so 52 bytes must be there
    // before any U32At.
    if (!blob || size < 52) return false;
    const uint32_t buffers = U32At(blob + 4), variables = U32At(blob + 8), samplers = U32At(blob + 12);
    const uint32_t inputs = U32At(blob + 20), codeSize = U32At(blob + 24);
    const uint32_t bufferTable = U32At(blob + 28), variableTable = U32At(blob + 32), samplerTable = U32At(blob + 36);
    const uint32_t inputTable = U32At(blob + 44), code = U32At(blob + 48);
    if (!TableFits(size, bufferTable, buffers, 20) || !TableFits(size, variableTable, variables, 32) ||
        !TableFits(size, samplerTable, samplers, 12) || !TableFits(size, inputTable, inputs, 20) ||
        !TableFits(size, code, codeSize, 1)) {
        return false;
    }
    out->word0 = U32At(blob);
    for (uint32_t i = 0; i < buffers; ++i) {
        const uint8_t* e = blob + bufferTable + 20 * static_cast<size_t>(i);
        ShaderReflection::Buffer b;
        if (!NameAt(blob, size, U32At(e), &b.name)) return false;
        b.slot = I32(U32At(e + 4));
        b.size = I32(U32At(e + 16));
        // Also stops a negative size before BuildRecords casts it to size_t for the CPU copy.
        if (b.size < 0 || b.size > kMaxConstantBufferBytes) return false;
        out->buffers.push_back(std::move(b));
    }
    for (uint32_t i = 0; i < variables; ++i) {
        const uint8_t* e = blob + variableTable + 32 * static_cast<size_t>(i);
        ShaderReflection::Variable v;
        if (!NameAt(blob, size, U32At(e), &v.name)) return false;
        v.buffer = I32(U32At(e + 4));
        v.offset = I32(U32At(e + 8));
        v.size = I32(U32At(e + 12));
        v.classCode = I32(U32At(e + 16));
        v.columns = I32(U32At(e + 20));
        v.rows = I32(U32At(e + 24));
        v.elements = I32(U32At(e + 28));
        out->variables.push_back(std::move(v));
    }
    for (uint32_t i = 0; i < samplers; ++i) {
        const uint8_t* e = blob + samplerTable + 12 * static_cast<size_t>(i);
        ShaderReflection::Sampler s;
        if (!NameAt(blob, size, U32At(e), &s.name)) return false;
        s.slot = I32(U32At(e + 4));
        out->samplers.push_back(std::move(s));
    }
    for (uint32_t i = 0; i < inputs; ++i) {
        const uint8_t* e = blob + inputTable + 20 * static_cast<size_t>(i);
        ShaderReflection::Input in;
        if (!NameAt(blob, size, U32At(e), &in.semantic)) return false;
        in.index = I32(U32At(e + 4));
        out->inputs.push_back(std::move(in));
    }
    // The length comes from the header, not from a terminator; padding zeros at the end are then
    // stripped.
    if (codeSize) out->code.assign(reinterpret_cast<const char*>(blob + code), codeSize);
    while (!out->code.empty() && out->code.back() == '\0') out->code.pop_back();
    return true;
}

// The code is the name's place in the table plus one, so "normal" gives 3. Layout matching
// compares these codes with the VERTEX_USAGE_ values and the usages of vertex formats, so the
// order must not change.
int32_t Shader_UsageOfSemantic(const char* name) {
    static const char* const names[] = {"POSITION", "COLOR",    "NORMAL",  "TEXCOORD",   "BLENDWEIGHT", "BLENDINDICES",
                                        "PSIZE",    "TANGENT",  "BINORMAL", "TESSFACTOR", "POSITIONT",   "FOG"};
    for (int32_t i = 0; i < 12; ++i) {
        if (name && strcasecmp(name, names[i]) == 0) return i + 1;
    }
    // A null name ends here as well, with the same code as TEXCOORD.
    return 4;
}

namespace {

// Appends to the record's lists, so it expects a freshly parsed record. The buffers of both stages
// go in before any variable, because a variable is checked against its buffer's size.
void BuildRecords(CD3DShader* s) {
    for (int32_t stage = 0; stage < 2; ++stage) {
        const ShaderReflection& r = stage == 0 ? s->vertex : s->pixel;
        for (const ShaderReflection::Buffer& b : r.buffers) {
            ShaderConstantBuffer c;
            c.name = b.name;
            c.slot = b.slot;
            c.size = b.size;
            c.stage = stage;
            c.copy.assign(static_cast<size_t>(b.size), 0);
            s->buffers.push_back(std::move(c));
        }
    }
    // Pixel variables count buffers from 0 within their own stage. With two vertex buffers, pixel
    // buffer 0 is entry 2 of the joined list.
    const int32_t vertexBuffers = static_cast<int32_t>(s->vertex.buffers.size());
    for (int32_t stage = 0; stage < 2; ++stage) {
        const ShaderReflection& r = stage == 0 ? s->vertex : s->pixel;
        for (const ShaderReflection::Sampler& sampler : r.samplers) s->samplers.push_back({sampler.name, sampler.slot, stage});
        for (const ShaderReflection::Variable& v : r.variables) {
            // Summed in 64 bits so that a huge buffer number from the file cannot overflow before
            // the range test.
            const int64_t buffer = static_cast<int64_t>(v.buffer) + (stage == 1 ? vertexBuffers : 0);
            if (v.buffer < 0 || buffer >= static_cast<int64_t>(s->buffers.size())) continue;
            // A variable is cut to its buffer: a write never reaches past the CPU copy.
            const int32_t bufferSize = s->buffers[static_cast<size_t>(buffer)].size;
            if (v.offset < 0 || v.offset > bufferSize || v.size < 0) continue;
            // In a 64-byte buffer, a variable at offset 48 with size 64 is kept with size 16; one
            // at offset 64 is kept with size 0.
            ShaderUniform u{v.name,    static_cast<int32_t>(buffer), v.offset, std::min(v.size, bufferSize - v.offset),
                            v.classCode, v.columns, v.rows, v.elements};
            s->uniforms.push_back(std::move(u));
        }
    }
    // Kept in the blob's order, since GetInputLayout uses the position in this list as the
    // attribute location.
    for (const ShaderReflection::Input& in : s->vertex.inputs) {
        s->inputs.push_back({Shader_UsageOfSemantic(in.semantic.c_str()), in.index});
    }
}

// Drops refused keys along with made ones, so each key is tried afresh afterwards. Layout pointers
// handed out earlier are dead after this.
void ReleaseLayouts(CD3DShader* s) {
    for (auto& entry : s->layouts) GfxGL_ReleaseLayout(&entry->layout);
    s->layouts.clear();
    s->lastLayout = -1;
}

// Keeps the reflection and the CPU copies, and marks each buffer dirty, so uniform values written
// earlier are uploaded again once the GL objects are rebuilt. It also runs on records that were
// only partly made, where some ids are still 0.
void ReleaseDeviceObjects(CD3DShader* s) {
    GfxGL_DeleteProgram(s->program);
    s->program = 0;
    for (ShaderConstantBuffer& b : s->buffers) {
        GfxGL_DeleteOwnedUniformBuffer(b.deviceBuffer);
        b.deviceBuffer = 0;
        b.binding = -1;
        b.dirty = true;
    }
    ReleaseLayouts(s);
}

}  // namespace

// The GL program and uniform buffers of a record: 0, -1 (vertex stage refused) or -2 (pixel stage
// refused or the stages do not link).
int32_t GR_D3D_Shader_MakeDeviceObjects(CD3DShader* s) {
    // Record i takes the binding point GFXGL_FIRST_OWNED_BINDING + i, so the joined list of both
    // stages must fit in the points left above that one. Records with a repeated name count too.
    if (static_cast<int32_t>(s->buffers.size()) > GfxGL_MaxUniformBindings() - GFXGL_FIRST_OWNED_BINDING) return -1;
    int32_t failed = 1;
    // `failed` starts at 1, so a failure that names no stage is reported as -2.
    s->program = GfxGL_CreateProgramStaged(s->vertex.code.c_str(), s->pixel.code.c_str(), "user shader", &failed);
    if (!s->program) return failed == 0 ? -1 : -2;
    for (size_t i = 0; i < s->buffers.size(); ++i) {
        ShaderConstantBuffer& b = s->buffers[i];
        // A block named in both stages is one block in GL: the first record of the name feeds it.
        b.binding = GFXGL_FIRST_OWNED_BINDING + static_cast<int32_t>(i);
        // For the names A, B, A the third record ends with binding -1: it gets no device buffer,
        // and BindConstantBuffers passes over it.
        for (size_t j = 0; j < i; ++j) {
            if (s->buffers[j].name == b.name) b.binding = -1;
        }
        const int32_t blockSize = GfxGL_UniformBlockSize(s->program, b.name.c_str());
        // BindConstantBuffers uploads the whole copy, so the copy must cover the block as GL lays
        // it out. Growing keeps the values already written and adds zeros; `size` stays as the
        // reflection gave it.
        if (blockSize > static_cast<int32_t>(b.copy.size())) b.copy.resize(static_cast<size_t>(blockSize), 0);
        if (b.binding < 0) continue;
        GfxGL_BindUniformBlock(s->program, b.name.c_str(), b.binding);
        // At least 16 bytes, so a record of size 0 still gets a buffer with storage.
        b.deviceBuffer = GfxGL_CreateOwnedUniformBuffer(static_cast<int32_t>(std::max<size_t>(b.copy.size(), 16)));
        b.dirty = true;
    }
    // A slot past the device's texture stages names no stage: its sampler keeps stage 0.
    for (const ShaderSampler& sampler : s->samplers) {
        if (sampler.slot >= 0 && sampler.slot < GR_TEXTURE_STAGES) {
            GfxGL_BindSamplerUniform(s->program, sampler.name.c_str(), sampler.slot);
        }
    }
    GfxGL_CheckErrors("GR_D3D_Shader_Create", __FILE__, __LINE__);
    return 0;
}

// Answers the new handle, or -1 for a vertex and -2 for a pixel blob that does not parse, the same
// codes that building the GL objects uses. A refused pair is not added and takes no handle.
int32_t GR_D3D_Shader_Create(const uint8_t* vertexBlob, size_t vertexSize, const uint8_t* pixelBlob, size_t pixelSize,
                             uint8_t flag) {
    auto s = std::make_unique<CD3DShader>();
    s->flag = flag;
    if (!ShaderBlob_Parse(vertexBlob, vertexSize, &s->vertex)) return -1;
    if (!ShaderBlob_Parse(pixelBlob, pixelSize, &s->pixel)) return -2;
    BuildRecords(s.get());
    // Before the device starts the records wait: the device start makes their GL objects.
    if (GR_D3D_IsReady()) {
        const int32_t code = GR_D3D_Shader_MakeDeviceObjects(s.get());
        if (code != 0) {
            // The record has no destructor that frees GL objects, so whatever was made before the
            // failure must go before the record does.
            ReleaseDeviceObjects(s.get());
            return code;
        }
    }
    g_objects.push_back(std::move(s));
    return static_cast<int32_t>(g_objects.size()) - 1;
}

CD3DShader* GR_D3D_Shader_GetObject(int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(g_objects.size()) ? g_objects[static_cast<size_t>(index)].get()
                                                                         : nullptr;
}

// The GL objects go first, while the records still hold their ids. Old handles answer null
// afterwards, until new records take the same numbers.
void GR_D3D_Shader_FreeObjects() {
    for (auto& s : g_objects) ReleaseDeviceObjects(s.get());
    g_objects.clear();
}

// The records stay in the table, so handles remain valid and GR_D3D_Shader_RecreateObjects can
// rebuild from them.
void GR_D3D_Shader_ReleaseAll() {
    for (auto& s : g_objects) ReleaseDeviceObjects(s.get());
}

// Answers, per object, 0 or the failure code of its re-creation (objects that had a program
// before are left alone).
std::vector<int32_t> GR_D3D_Shader_RecreateObjects() {
    std::vector<int32_t> codes(g_objects.size(), 0);
    for (size_t i = 0; i < g_objects.size(); ++i) {
        CD3DShader* s = g_objects[i].get();
        // Its code stays 0, and calling this twice does not build a program over a live one.
        if (s->program) continue;
        codes[i] = GR_D3D_Shader_MakeDeviceObjects(s);
        // Leaves the program at 0, so the object is tried again at the next call.
        if (codes[i] != 0) ReleaseDeviceObjects(s);
    }
    return codes;
}

void CD3DShader::BindConstantBuffers() {
    for (ShaderConstantBuffer& b : buffers) {
        // Passes over records whose name an earlier one already feeds, and all records while the
        // device objects are released.
        if (!b.deviceBuffer) continue;
        if (b.dirty) {
            // Several uniform writes between two draws cost one upload of the whole copy.
            GfxGL_UpdateOwnedUniformBuffer(b.deviceBuffer, b.copy.data(), static_cast<int32_t>(b.copy.size()));
            b.dirty = false;
        }
        // Done even when nothing changed, because every shader numbers its buffers from the same
        // first binding point and another one may have taken it.
        GfxGL_BindOwnedUniformBuffer(b.binding, b.deviceBuffer);
    }
}

namespace {

// The attribute of a built-in layout that feeds a shader input of `usage`; false when it has none.
bool BuiltinAttribute(uint32_t key, int32_t usage, int32_t location, GfxGLAttribute* out) {
    struct Place {
        uint32_t key;
        int32_t usage, components;
        bool bytes;
        int32_t offset;
    };
    // The key is also the vertex size: for 24, two floats (8 bytes), a colour (4) and three floats
    // (12). The semantic index plays no part here, so TEXCOORD0 and TEXCOORD1 get the same
    // attribute.
    static const Place places[] = {
        {16, VERTEX_USAGE_POSITION, 3, false, 0},  {16, VERTEX_USAGE_COLOUR, 4, true, 12},
        {24, VERTEX_USAGE_TEXCOORD, 2, false, 0},  {24, VERTEX_USAGE_COLOUR, 4, true, 8},
        {24, VERTEX_USAGE_POSITION, 3, false, 12}, {36, VERTEX_USAGE_POSITION, 3, false, 0},
        {36, VERTEX_USAGE_NORMAL, 3, false, 12},   {36, VERTEX_USAGE_COLOUR, 4, true, 24},
        {36, VERTEX_USAGE_TEXCOORD, 2, false, 28},
    };
    for (const Place& p : places) {
        if (p.key == key && p.usage == usage) {
            *out = {location, p.components, p.bytes, p.offset};
            return true;
        }
    }
    return false;
}

// Usage and semantic index must both match, and the first match decides. The format's `inputs` and
// `elements` are parallel lists: entry i of one describes entry i of the other.
bool FormatAttribute(const CVertexFormat* format, const ShaderInput& input, int32_t location, GfxGLAttribute* out) {
    for (size_t i = 0; i < format->inputs.size(); ++i) {
        const VertexInputDesc& d = format->inputs[i];
        if (d.usage != input.usage || d.semanticIndex != input.semanticIndex) continue;
        const int32_t type = format->elements[i].type;
        // The type code is passed on as the component count, so the float codes must stay equal to
        // their number of floats.
        if (type >= VERTEX_TYPE_FLOAT1 && type <= VERTEX_TYPE_FLOAT4) {
            *out = {location, type, false, d.offset};
        } else if (type == VERTEX_TYPE_COLOUR || type == VERTEX_TYPE_UBYTE4) {
            *out = {location, 4, true, d.offset, type == VERTEX_TYPE_UBYTE4};
        } else {
            return false;
        }
        return true;
    }
    return false;
}

}  // namespace

// Looks at the last answer first, then at all known keys, and builds an entry on a miss. Entries
// are held by pointer, so an answer stays valid as more keys are added, until ReleaseLayouts.
GfxGLLayout* CD3DShader::GetInputLayout(uint32_t key) {
    // An entry that was refused stays in the list with `made` false and answers null, without
    // another attempt.
    auto answer = [](LayoutEntry* e) { return e->made ? &e->layout : nullptr; };
    if (lastLayout >= 0 && lastLayout < static_cast<int32_t>(layouts.size()) &&
        layouts[static_cast<size_t>(lastLayout)]->key == key) {
        return answer(layouts[static_cast<size_t>(lastLayout)].get());
    }
    for (size_t i = 0; i < layouts.size(); ++i) {
        if (layouts[i]->key == key) {
            lastLayout = static_cast<int32_t>(i);
            return answer(layouts[i].get());
        }
    }
    auto entry = std::make_unique<LayoutEntry>();
    entry->key = key;
    const CVertexFormat* format = nullptr;
    int32_t stride = 0;
    if (key == 16 || key == 24 || key == 36) {
        stride = static_cast<int32_t>(key);
    } else if (key & VERTEX_FORMAT_USER_BIT) {
        format = VertexFormat_Find(static_cast<int32_t>(key));
        // An unknown format leaves the stride at 0, and the key is then stored as refused. A
        // format must therefore exist before its key is first asked for.
        stride = format ? format->stride : 0;
    }
    GfxGLAttribute attributes[8];
    int32_t described = 0, missing = 0;
    if (stride > 0) {
        for (size_t i = 0; i < inputs.size(); ++i) {
            GfxGLAttribute a;
            const int32_t location = static_cast<int32_t>(i);
            const bool found = format ? FormatAttribute(format, inputs[i], location, &a)
                                      : BuiltinAttribute(key, inputs[i].usage, location, &a);
            // There is room for eight attributes; a ninth input counts as missing, so the layout
            // is refused rather than cut short.
            if (found && described < 8) {
                attributes[described++] = a;
            } else {
                ++missing;
            }
        }
    }
    // An input the vertices do not carry cannot be fed: the layout is refused, once per key.
    if (described > 0) {
        if (missing == 0 && GfxGL_CreateLayout(&entry->layout, stride, attributes, described)) {
            entry->made = true;
        } else {
            MainConsole->Output("Could not generate input layout (is there a mismatch between your shader and vertex format?)\n");
        }
    }
    // Stored whether or not it was made; this is what keeps the message to one per key.
    layouts.push_back(std::move(entry));
    lastLayout = static_cast<int32_t>(layouts.size()) - 1;
    return answer(layouts.back().get());
}
