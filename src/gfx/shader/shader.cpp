// shader.cpp - the shader table, the SHDR chunk, shader selection and the uniform writers.
#include "gfx/shader/shader.h"

#include <algorithm>
#include <cstring>

#include "datafile/game_data.h"
#include "gfx/device/device.h"
#include "gfx/device/device_links.h"
#include "gfx/state/state_objects.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/view.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/data_image.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/error_hooks.h"

// Defined with the device objects.
int32_t GR_D3D_Shader_MakeDeviceObjects(CD3DShader* s);
void GR_D3D_Shader_FreeObjects();
// The result has one code per device object, indexed by a shader's deviceObject: 0 for success,
// otherwise a code that SetErrorForCode understands.
std::vector<int32_t> GR_D3D_Shader_RecreateObjects();

namespace {

// The table owns the shaders, and a shader's index is its position in it. `pending` is the shader
// the program selected, `current` the one that uniform writes and draws use, and `dirty` says that
// Shader_Apply still has to bring them together. Both pointers point into the table, so they must
// be cleared whenever it is.
struct ShaderState {
    std::vector<std::unique_ptr<CShader>> table;
    CShader* pending = nullptr;
    CShader* current = nullptr;
    bool dirty = false;
    int32_t baseTextureStage = 0;
};

ShaderState g_shaders;

// The order must follow the SHADER_U_* constants, because LookUpBuiltins stores the index found
// for entry i in builtinUniforms[i].
const char* const kBuiltinUniformNames[6] = {"zp_Matrices",     "zp_Lights_Direction", "zp_Lights_PosRange",
                                              "zp_Lights_Colour", "zp_AmbientColour",    "zp_LightingEnabled"};

// Stage 0 is the vertex stage and 1 the fragment stage; Shader_ReportError passes the difference
// on to the error context.
void SetError(CShader* shader, const std::string& text, uint8_t stage) {
    shader->errorText = text;
    shader->hasError = true;
    shader->errorStage = stage;
}

// A name the shader does not use gives -1, which the writers later take as nothing to write. The
// shader needs its device object by now, since the lookups go through it.
void LookUpBuiltins(CShader* shader) {
    shader->baseTextureSampler = GR_D3D_Shader_GetSamplerIndex(shader, "zp_BaseTexture");
    for (int32_t i = 0; i < 6; ++i) shader->builtinUniforms[i] = GR_D3D_Shader_GetUniformIndex(shader, kBuiltinUniformNames[i]);
}

// Code -1 blames the vertex stage and -2 the pixel stage. Other codes set no error, which is why
// Shader_Load has a general text to fall back on.
void SetErrorForCode(CShader* shader, int32_t code) {
    if (code == -1) SetError(shader, "Vertex shader not compatible with this device", 0);
    if (code == -2) SetError(shader, "Pixel shader not compatible with this device", 1);
}

// The file's bytes from a blob offset to the end (null for an offset outside the file).
const uint8_t* BlobAt(const DataImage& image, uint32_t offset, size_t* size) {
    *size = 0;
    // Offset 0 stands for a stage that is absent, so it gives null rather than the start of the
    // file.
    if (offset == 0 || offset >= image.Size()) return nullptr;
    *size = image.Size() - offset;
    return image.Data() + offset;
}

CD3DShader* DeviceObjectOf(const CShader* shader) {
    return shader ? GR_D3D_Shader_GetObject(shader->deviceObject) : nullptr;
}

// Reads one entry; false when it does not lie inside the file.
bool ReadEntry(const DataImage& image, uint32_t at, CShader* s) {
    // An entry holds the name at byte 0, the type at 4, six text offsets from 8, the vertex and
    // pixel offsets at 32 and 36, the attribute count at 40 and the attribute name offsets from
    // 44. The positions are added in 64 bits, so an offset near the 32-bit limit cannot wrap round
    // to the start of the file.
    uint32_t nameOffset, typeWord, count;
    if (!image.ReadU32(at, &nameOffset) || !image.ReadU32(at + 4ull, &typeWord) || !image.StringAt(nameOffset, &s->name) ||
        !s->name) {
        return false;
    }
    // The top bit is a flag for the extension read at the end, not part of the type: 0x80000001 is
    // type 1 with an extension.
    s->type = static_cast<int32_t>(typeWord & 0x7FFFFFFFu);
    for (int32_t i = 0; i < 6; ++i) {
        uint32_t text;
        if (!image.ReadU32(at + 8ull + 4ull * i, &text)) return false;
        // A text offset that cannot be read costs only that text; it does not reject the entry.
        if (!image.StringAt(text, &s->texts[i])) s->texts[i] = nullptr;
    }
    uint32_t vertex, pixel;
    if (!image.ReadU32(at + 32ull, &vertex) || !image.ReadU32(at + 36ull, &pixel) ||
        !image.ReadU32(at + 40ull, &count) || !image.InRange(at + 44ull, 4ull * count)) {
        return false;
    }
    // An offset of 0 passes this test, and BlobAt then turns it into a missing stage.
    if (vertex >= image.Size() || pixel >= image.Size()) return false;
    // The blobs point into the image instead of being copied, so the image's bytes must stay in
    // place for as long as the shader may be compiled from them.
    s->vertexBlob = BlobAt(image, vertex, &s->vertexSize);
    s->pixelBlob = BlobAt(image, pixel, &s->pixelSize);
    // The same offset is also read as a string, because an entry with just one stage carries its
    // error message there; see GR_D3D_Shader_Compile.
    if (!image.StringAt(vertex, &s->vertexText)) s->vertexText = nullptr;
    if (!image.StringAt(pixel, &s->pixelText)) s->pixelText = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset;
        const char* attribute = nullptr;
        if (!image.ReadU32(at + 44ull + 4ull * i, &offset) || !image.StringAt(offset, &attribute)) return false;
        s->attributes.push_back(attribute);
    }
    if (typeWord & 0x80000000u) {
        // The extension follows the attribute offsets, so its place depends on their count: with 3
        // attributes it starts at byte 56 of the entry.
        const size_t ext = at + 44ull + 4ull * count;
        uint32_t version;
        if (!image.ReadU32(ext, &version)) return false;
        // Version 0 adds nothing, version 1 eight words and later versions ten. The first nine
        // follow the version word without a gap; the tenth skips one word.
        const int32_t words = version >= 2 ? 10 : version >= 1 ? 8 : 0;
        for (int32_t i = 0; i < words; ++i) {
            // The last two (version 2) are single offsets at 80 + 4n and 88 + 4n.
            const size_t pos = i < 8 ? ext + 4 + 4ull * i : ext + 36 + 8ull * (i - 8);
            if (!image.ReadU32(pos, &s->otherBlobs[i])) return false;
        }
    }
    return true;
}

void WriteFloats(int32_t uniform, const float* values, int32_t count) {
    if (uniform >= 0) GR_D3D_Shader_SetUniformFloats(uniform, count, values);
}

// Fills the built-in uniforms from the device state. The writers work on g_shaders.current, so `s`
// must already be the current shader. Uniforms that the shader does not declare have index -1 and
// are passed over.
void FeedBuiltinUniforms(CShader* s) {
    GR_D3D_Shader_SetUniformMatrices(s->builtinUniforms[SHADER_U_MATRICES], MATRIX_SLOTS, GR_GetMatrices()->m);
    // This can be -1 when the shader has no base texture sampler; Shader_BaseTextureStage then
    // reports stage 0.
    g_shaders.baseTextureStage = s->baseTextureSampler;
    // Light i takes the four floats from 4 * i, so light 2 starts at 8. The arrays start at zero,
    // which leaves a directional light without position and range and a point light without
    // direction.
    float direction[SO_LIGHTS * 4] = {}, posRange[SO_LIGHTS * 4] = {}, colour[SO_LIGHTS * 4] = {};
    for (int32_t i = 0; i < SO_LIGHTS; ++i) {
        const GfxLight& light = StateManagerM::GetLight(i);
        float* d = direction + 4 * i;
        float* p = posRange + 4 * i;
        if (light.kind == 0) std::memcpy(d, light.vector, sizeof(light.vector));
        if (light.kind == 1) {
            std::memcpy(p, light.vector, sizeof(light.vector));
            p[3] = light.range;
        }
        // A disabled light keeps its place and its geometry but gets a black colour, so shaders
        // can loop over all lights without a flag for each.
        for (int32_t c = 0; c < 4; ++c) colour[4 * i + c] = light.colour[c] * (light.enabled ? 1.0f : 0.0f);
    }
    float ambient[4];
    StateManagerM::GetAmbient(ambient);
    WriteFloats(s->builtinUniforms[SHADER_U_AMBIENT], ambient, 4);
    WriteFloats(s->builtinUniforms[SHADER_U_LIGHTS_DIRECTION], direction, SO_LIGHTS * 4);
    WriteFloats(s->builtinUniforms[SHADER_U_LIGHTS_COLOUR], colour, SO_LIGHTS * 4);
    WriteFloats(s->builtinUniforms[SHADER_U_LIGHTS_POSRANGE], posRange, SO_LIGHTS * 4);
    const double lighting[4] = {StateManagerM::LightingEnabled() ? 1.0 : 0.0, 0, 0, 0};
    if (s->builtinUniforms[SHADER_U_LIGHTING_ENABLED] >= 0) {
        GR_D3D_Shader_SetUniformI(s->builtinUniforms[SHADER_U_LIGHTING_ENABLED], 1, lighting);
    }
}

// The uniform a write reaches on the current shader, with its buffer; null (nothing written) for
// a negative index, no current shader, no device object or an index past its uniforms.
ShaderUniform* UniformOfCurrent(int32_t uniform, CD3DShader** object) {
    CD3DShader* s = DeviceObjectOf(g_shaders.current);
    if (uniform < 0 || !s || uniform >= static_cast<int32_t>(s->uniforms.size())) return nullptr;
    *object = s;
    return &s->uniforms[static_cast<size_t>(uniform)];
}

// Changes the buffer's copy in memory, not the GPU's; Shader_PrepareDraw binds the buffers before
// a draw. The uniform's shape picks one of three ways: spread short vectors over registers,
// transpose matrices, or copy the bytes as they are. Returns false when nothing was written.
bool WriteUniform(int32_t uniform, const void* source, int32_t bytes) {
    CD3DShader* s = nullptr;
    ShaderUniform* u = UniformOfCurrent(uniform, &s);
    if (!u || bytes < 0) return false;
    ShaderConstantBuffer& buffer = s->buffers[static_cast<size_t>(u->buffer)];
    uint8_t* data = buffer.copy.data() + u->offset;
    const auto* from = static_cast<const uint8_t*>(source);
    // The source is tightly packed but the buffer gives each element 16 bytes. For an array of
    // two-component vectors, 24 bytes are 3 elements of 8, written at offsets 0, 16 and 32.
    if (u->columns != 4 && u->elements != 0 && u->rows == 1) {
        // An array of short vectors: one element per 16-byte register.
        const int64_t elementBytes = int64_t{u->columns} * 4;
        const int64_t n = elementBytes > 0 ? bytes / elementBytes : 0;
        if (n < 1) {
            DebugConsole->Output("Trying to set too little data for shader uniform %s...\n", u->name.c_str());
            return false;
        }
        // The last element needs only its own bytes, not a full register: 3 two-component elements
        // need 2 * 16 + 8 = 40. Too much data is refused as a whole, not shortened.
        if (n * 16 - 16 + elementBytes > u->size) {
            DebugConsole->Output("Trying to set too much data for shader uniform %s...\n", u->name.c_str());
            return false;
        }
        for (int64_t i = 0; i < n; ++i) {
            std::memcpy(data + 16 * i, from + elementBytes * i, static_cast<size_t>(elementBytes));
        }
        // What is left after the whole elements follows them, within the uniform.
        const int64_t left = std::min<int64_t>(bytes - n * elementBytes, std::max<int64_t>(0, u->size - 16 * n));
        // With two-component elements, 28 bytes leave 4 after the third one. They go to offset 48
        // if the uniform reaches that far; in a uniform of 40 bytes they are dropped.
        if (left > 0) std::memcpy(data + 16 * n, from + n * elementBytes, static_cast<size_t>(left));
    } else if (g_shaders.current->type == 1 && u->columns == 4 && u->rows == 4 && u->classCode == SHADER_UNIFORM_CLASS_MATRIX) {
        // Whole matrices only, as many as both sides hold: 200 bytes sent to a uniform of 128 give
        // min(3, 2) = 2.
        const int32_t count = std::min(bytes / 64, u->size / 64);
        for (int32_t m = 0; m < count; ++m) {
            float in[16], out[16];
            std::memcpy(in, from + 64 * m, 64);
            // Rows and columns change places for type 1 shaders: in[1] goes to out[4] and in[4] to
            // out[1]. A separate output array is needed, as an exchange in place would overwrite
            // values not yet read.
            for (int32_t k = 0; k < 4; ++k)
                for (int32_t c = 0; c < 4; ++c) out[4 * k + c] = in[4 * c + k];
            std::memcpy(data + 64 * m, out, 64);
        }
    } else {
        // A uniform of no bytes (in a buffer of none) takes nothing.
        const int32_t n = std::min(bytes, u->size);
        // Surplus bytes are cut off without a message here, unlike in the short vector case, and
        // missing ones leave the rest of the uniform at its old value.
        if (n > 0) std::memcpy(data, from, static_cast<size_t>(n));
    }
    buffer.dirty = true;
    return true;
}

void RecreateAll() { GR_D3D_Shader_RecreateAll(); }
void ReleaseAll() { GR_D3D_Shader_ReleaseAll(); }

bool ShdrReader(DataImage& image, const DataChunk& chunk) { return Shader_Load(image, chunk); }

}  // namespace

// Hooks this layer into the data file loader and the device: the SHDR chunk goes to Shader_Load,
// and the device links get the functions that rebuild and release the device objects.
void Shader_InstallModule() {
    GameData_SetChunkReader(1, DataTag("SHDR"), ShdrReader);
    g_GfxLinks.shaderLayerStart = RecreateAll;
    g_GfxLinks.shaderLayerRelease = ReleaseAll;
}

void Shader_FreeAll() {
    // Replacing the whole state destroys the shaders and clears the pointers to them in one step.
    // Shaders refer to device objects by index, so the objects can be freed afterwards.
    g_shaders = ShaderState{};
    GR_D3D_Shader_FreeObjects();
}

bool Shader_Load(DataImage& image, const DataChunk& chunk) {
    g_shaders.table.clear();
    // The table that owned these shaders has just been emptied, so both pointers would dangle.
    g_shaders.pending = g_shaders.current = nullptr;
    g_shaders.dirty = false;
    uint32_t count;
    // The length is tested first so that the subtraction cannot wrap, and dividing instead of
    // multiplying keeps a huge count from overflowing. A chunk of 12 bytes has room for at most 2
    // offsets.
    if (chunk.length < 4 || !image.ReadU32(chunk.offset, &count) || count > (chunk.length - 4u) / 4u) {
        Load_Damaged(chunk, "the shader list does not fit in the chunk");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at;
        image.ReadU32(chunk.offset + 4 + 4ull * i, &at);
        // An empty slot gets no table entry, so later shaders move up: with the offsets a, 0, b,
        // the shader at b has index 1.
        if (at == 0) continue;
        auto shader = std::make_unique<CShader>();
        if (!ReadEntry(image, at, shader.get())) {
            // One bad entry discards the shaders loaded before it too, so a failed load leaves an
            // empty table.
            g_shaders.table.clear();
            Load_Damaged(chunk, "a shader entry lies outside the file");
            return false;
        }
        shader->index = static_cast<int32_t>(g_shaders.table.size());
        g_shaders.table.push_back(std::move(shader));
        CShader* s = g_shaders.table.back().get();
        // A shader that does not build does not stop the load. It keeps its index and its error,
        // which is reported when it is applied. The general text covers failures that left no
        // error of their own, such as an entry with neither stage.
        if (!GR_D3D_Shader_Compile(s) && !s->hasError) {
            MainConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n", s->name);
            SetError(s, "Invalid shader", 0);
        }
    }
    return true;
}

// Needs both stages to make a device object. A negative answer from the device is an error code,
// not an index. Returns false in every other case, and the caller must then check whether an error
// was set.
bool GR_D3D_Shader_Compile(CShader* shader) {
    if (shader->vertexBlob && shader->pixelBlob) {
        const int32_t object =
            GR_D3D_Shader_Create(shader->vertexBlob, shader->vertexSize, shader->pixelBlob, shader->pixelSize, 0);
        if (object < 0) {
            SetErrorForCode(shader, object);
            shader->deviceObject = -1;
            return false;
        }
        shader->deviceObject = object;
        // Comes after deviceObject is set, because the lookups find the uniforms through it.
        LookUpBuiltins(shader);
        return true;
    }
    if (shader->vertexBlob) {
        // With one stage alone, the string at its offset is taken as the error message and kept
        // for the report.
        SetError(shader, shader->vertexText ? shader->vertexText : "", 0);
        return false;
    }
    if (shader->pixelBlob) {
        SetError(shader, shader->pixelText ? shader->pixelText : "", 1);
        return false;
    }
    shader->deviceObject = -1;
    return false;
}

CShader* Shader_Get(int32_t index) {
    // The count test covers every index at or past the end, so after a failed load each index
    // gives null.
    return index >= 0 && index < Shader_Count() ? g_shaders.table[static_cast<size_t>(index)].get() : nullptr;
}

bool Shader_Exists(int32_t index) { return Shader_Get(index) != nullptr; }

int32_t Shader_Count() { return static_cast<int32_t>(g_shaders.table.size()); }

int32_t Shader_Find(const char* name) {
    if (!name) return -1;
    // The first match wins and case matters; shaders without a name are passed over.
    for (const auto& s : g_shaders.table) {
        if (s->name && std::strcmp(s->name, name) == 0) return s->index;
    }
    return -1;
}

CShader* Shader_Pending() { return g_shaders.pending; }
CShader* Shader_Current() { return g_shaders.current; }
bool Shader_Dirty() { return g_shaders.dirty; }
int32_t Shader_BaseTextureStage() { return std::max(0, g_shaders.baseTextureStage); }

// Selects without applying. Going back to the current shader clears the flag: with A current,
// selecting B and then A again leaves nothing to apply.
void Shader_SetPending(CShader* shader) {
    if (shader == g_shaders.pending) return;
    g_shaders.pending = shader;
    g_shaders.dirty = g_shaders.current != shader;
}

void Shader_Set(int32_t index) {
    if (index == -1) {
        // Deselecting twice does nothing the second time. If no shader was ever applied, the flag
        // ends up false and no Shader_Apply is needed.
        if (g_shaders.pending) {
            g_shaders.pending = nullptr;
            g_shaders.dirty = g_shaders.current != nullptr;
        }
    } else if (CShader* shader = Shader_Get(index)) {
        Shader_SetPending(shader);
    } else {
        Error_Report("Illegal shader handle", false);
        return;
    }
    if (g_shaders.dirty) Shader_Apply();
}

void Shader_Reset() {
    // Flushes even when no shader is selected, a case in which Shader_Set would not reach the
    // flush in Shader_Apply.
    VertexBuilder_Flush();
    Shader_Set(-1);
}

void Shader_Apply() {
    // Must come before `current` changes, since the batched vertices are to be drawn with the
    // shader they were issued under.
    VertexBuilder_Flush();
    g_shaders.current = g_shaders.pending;
    g_shaders.dirty = false;
    // A shader with an error still becomes current, and the report is repeated each time it is
    // applied.
    Shader_ReportError(g_shaders.current);
    if (!g_shaders.current) {
        g_shaders.baseTextureStage = 0;
        return;
    }
    // Built-in uniforms are filled on every apply, because lights and matrices may have changed
    // while another shader was current.
    FeedBuiltinUniforms(g_shaders.current);
}

void Shader_ReportError(CShader* shader) {
    if (!shader || !shader->hasError) return;
    // The error context is global, so it is saved and put back; otherwise later errors would be
    // reported as shader errors under this shader's name.
    const ErrorReportContext saved = g_ErrorContext;
    g_ErrorContext.eventType = ERROR_EVENT_SHADER;
    g_ErrorContext.shaderIsFragment = shader->errorStage == 1;
    g_ErrorContext.shaderName = shader->name;
    Error_Report(shader->errorText.c_str(), false);
    g_ErrorContext = saved;
}

// Keeps the matrices of the applied shader up to date. A shader that is only pending needs no
// call, as Shader_Apply feeds it the matrices of that moment.
void Shader_MatricesChanged() {
    CShader* s = g_shaders.current;
    if (s && s->builtinUniforms[SHADER_U_MATRICES] >= 0) {
        GR_D3D_Shader_SetUniformMatrices(s->builtinUniforms[SHADER_U_MATRICES], MATRIX_SLOTS, GR_GetMatrices()->m);
    }
}

int32_t GR_D3D_Shader_GetSamplerIndex(CShader* shader, const char* name) {
    CD3DShader* s = DeviceObjectOf(shader);
    if (!s || !name) return -1;
    // The device object may list a sampler under a prefixed name, so asking for "tex" also finds
    // "sampler__tex".
    const std::string alternative = std::string("sampler__") + name;
    for (const ShaderSampler& sampler : s->samplers) {
        // The slot is returned, not the position in the list; the two need not be equal.
        if (sampler.name == name || sampler.name == alternative) return sampler.slot;
    }
    return -1;
}

int32_t GR_D3D_Shader_GetUniformIndex(CShader* shader, const char* name) {
    CD3DShader* s = DeviceObjectOf(shader);
    if (!s || !name) return -1;
    // Either spelling matches, so "u_time" also finds "_u_time". The first hit in list order wins,
    // and its position is the index that UniformOfCurrent checks and uses.
    const std::string alternative = std::string("_") + name;
    for (size_t i = 0; i < s->uniforms.size(); ++i) {
        if (s->uniforms[i].name == name || s->uniforms[i].name == alternative) return static_cast<int32_t>(i);
    }
    return -1;
}

bool GR_D3D_Shader_SetUniformF(int32_t uniform, int32_t count, const double values[4]) {
    float floats[4] = {};
    // The count is limited to the four floats held here, so a larger one cannot read past
    // `values`.
    count = std::clamp(count, 0, 4);
    for (int32_t i = 0; i < count; ++i) floats[i] = static_cast<float>(values[i]);
    return WriteUniform(uniform, floats, count * 4);
}

bool GR_D3D_Shader_SetUniformI(int32_t uniform, int32_t count, const double values[4]) {
    int32_t ints[4] = {};
    count = std::clamp(count, 0, 4);
    for (int32_t i = 0; i < count; ++i) {
        // The limits are tested before the cast because converting a NaN or an out-of-range double
        // to int32_t is undefined in C++. So 2.9 gives 2, -2.9 gives -2 and 1e10 gives 2147483647.
        const double v = values[i];
        // Truncated toward zero; values past the 32-bit range stop at its ends (NaN gives 0).
        ints[i] = v != v ? 0 : v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(v);
    }
    return WriteUniform(uniform, ints, count * 4);
}

bool GR_D3D_Shader_SetUniformFloats(int32_t uniform, int32_t count, const float* values) {
    // The limit is 33554431. It is tighter than 4 bytes a value require, and the same as for
    // matrices, so the byte count stays within 32 bits.
    return count >= 0 && count <= (INT32_MAX / 64) && WriteUniform(uniform, values, count * 4);
}

bool GR_D3D_Shader_SetUniformInts(int32_t uniform, int32_t count, const int32_t* values) {
    return count >= 0 && count <= (INT32_MAX / 64) && WriteUniform(uniform, values, count * 4);
}

bool GR_D3D_Shader_SetUniformMatrices(int32_t uniform, int32_t count, const float* values) {
    // A matrix is 16 floats or 64 bytes, and the limit keeps count * 64 from overflowing: 33554431
    // * 64 = 2147483584.
    return count >= 0 && count <= (INT32_MAX / 64) && WriteUniform(uniform, values, count * 64);
}

void GR_D3D_Shader_RecreateAll() {
    const std::vector<int32_t> codes = GR_D3D_Shader_RecreateObjects();
    // A shader whose objects the device refused keeps the reason, and draws with the defaults.
    for (const auto& s : g_shaders.table) {
        // Shaders that never got a device object have no code to look up, and an index past the
        // list is skipped as well.
        if (s->deviceObject < 0 || s->deviceObject >= static_cast<int32_t>(codes.size())) continue;
        const int32_t code = codes[static_cast<size_t>(s->deviceObject)];
        // An error already recorded is kept, so the first reason is the one that gets reported.
        if (code != 0 && !s->hasError) SetErrorForCode(s.get(), code);
    }
}

// Called before a draw. False means that no user shader can draw, because none is current or it
// has no program; `program` and `input` are then left unset and must not be read.
bool Shader_PrepareDraw(uint32_t layout, uint32_t* program, GfxGLLayout** input) {
    CD3DShader* s = DeviceObjectOf(g_shaders.current);
    if (!s || !s->program) return false;
    // Uniform writes change only the memory copies, so the buffers are bound here, before the
    // caller draws with the program.
    s->BindConstantBuffers();
    *program = s->program;
    *input = s->GetInputLayout(layout);
    return true;
}
