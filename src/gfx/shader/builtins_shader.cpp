// builtins_shader.cpp - the shader built-ins and the texture-stage built-ins that go with them,
// and the direct forms compiled code calls.
#include "gfx/shader/builtins_shader.h"

#include <vector>

#include "data/builtins/builtin_table.h"
#include "gfx/device/device.h"
#include "gfx/shader/shader.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"
#include "gfx/texture/tpage_entry.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/view.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

// Gives the built-ins below one shared signature, the one their table entries need. The two
// instance parameters stay unnamed because no body here uses them; the macro is undefined again at
// the end of the file.
#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

// The shader of argument 0, or null after "Illegal shader handle".
CShader* ShaderArg(const RValue* args) {
    CShader* shader = Shader_Get(JXGI32(args, 0));
    if (!shader) Error_Report("Illegal shader handle", false);
    return shader;
}

// A uniform set right after shader_set reaches the shader that will draw.
void PrepareUniformWrite() {
    // Vertices batched so far belong to the old uniform values, so they have to go out before a
    // write changes the current shader's buffer copy.
    VertexBuilder_Flush();
    // Shader_SetPending can leave a shader selected but not applied, while the uniform writers
    // reach the current shader alone. Without this step the value would land in the shader
    // selected before.
    if (Shader_Dirty()) Shader_Apply();
}

// The first row of an array argument; null after the report of a wrong kind or an empty row.
const ArrayRow* ArrayArg(const RValue* args, int i) {
    if (args[i].Kind() != KIND_ARRAY) {
        Error_Report("Illegal argument type", false);
        return nullptr;
    }
    const ArrayRecord* rec = args[i].arr;
    // A record without rows gives null here, so the length test below reports a missing row and an
    // empty one in the same way.
    const ArrayRow* row = rec && rec->rowCount > 0 ? &rec->rows[0] : nullptr;
    if (!row || row->length <= 0) {
        Error_Report("Illegal array count", false);
        return nullptr;
    }
    return row;
}

// The first `n` entries of the first row of array argument `arg`, read as numbers by `read`. An
// entry's valueOf may resize the array: each entry is found afresh, and those it took away read 0.
template <class T, class Read>
std::vector<T> Entries(const RValue* args, int arg, int32_t n, Read read) {
    // The vector starts out filled with zeros, so leaving the loop early still returns n values,
    // the unread ones being 0.
    std::vector<T> values(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const ArrayRecord* rec = args[arg].Kind() == KIND_ARRAY ? args[arg].arr : nullptr;
        if (!rec || rec->rowCount < 1 || i >= rec->rows[0].length) break;
        values[static_cast<size_t>(i)] = read(rec->rows[0].values, i);
    }
    return values;
}

// The device texture a texture value names: a live id (a number, or a pointer holding one), none
// for -1 or an id not in use, or a page entry that a frame owner handed out. False when the value
// names a page entry whose page is gone.
bool TextureOf(const RValue* args, int i, CTexture** out) {
    *out = nullptr;
    if (args[i].Kind() == KIND_PTR) {
        if (const CTPageEntry* entry = TPageEntry_FromPointer(args[i].ptr)) {
            if (!GR_Texture_Exists(entry->texture)) return false;
            *out = GR_Texture_GetTexture(entry->texture);
            return true;
        }
    }
    const intptr_t value = JXGPtr(args, i);
    // The range is tested before the value is narrowed to 32 bits. Otherwise a large value such as
    // 4294967299 would be cut to 3 and name texture 3.
    if (value >= 0 && value <= INT32_MAX && GR_Texture_Exists(static_cast<int32_t>(value))) {
        *out = GR_Texture_GetTexture(static_cast<int32_t>(value));
    }
    return true;
}

BUILTIN(F_ShaderSet) {
    (void)result;
    (void)argc;
    // An index of -1 deselects the shader, as shader_reset does. Another index without a table
    // entry is reported inside Shader_Set and leaves the selection as it was.
    Shader_Set(JXGI32(args, 0));
}

BUILTIN(F_ShaderGetName) {
    (void)argc;
    const int32_t index = JXGI32(args, 0);
    CShader* shader = Shader_Get(index);
    if (!shader) {
        // After this report the function returns without having written to the result.
        Error_Runtime("Illegal shader index %d", index);
        return;
    }
    Value_AssignString(result, shader->name);
}

BUILTIN(F_ShaderReset) {
    (void)result;
    (void)argc;
    (void)args;
    Shader_Reset();
}

BUILTIN(F_ShaderCurrent) {
    (void)argc;
    (void)args;
    // Answers with the selected shader, which may still be waiting to be applied, and -1 when none
    // is selected.
    CShader* pending = Shader_Pending();
    Value_SetReal(result, pending ? pending->index : -1);
}

BUILTIN(F_ShaderGetUniform) {
    (void)argc;
    // The answer is set to -1 first, so an illegal shader handle still leaves a defined result
    // behind the report.
    Value_SetReal(result, -1);
    // The number returned is a position in this shader's own uniform list. The set functions look
    // it up in whichever shader is current, so it has to be used with the shader it was asked
    // from.
    if (CShader* shader = ShaderArg(args)) Value_SetReal(result, GR_D3D_Shader_GetUniformIndex(shader, JXGS(args, 1)));
}

BUILTIN(F_ShaderGetSamplerIndex) {
    (void)argc;
    Value_SetReal(result, -1);
    // Unlike a uniform index, this is the sampler's slot, the number that texture_set_stage takes
    // as its stage.
    if (CShader* shader = ShaderArg(args)) Value_SetReal(result, GR_D3D_Shader_GetSamplerIndex(shader, JXGS(args, 1)));
}

// Shared body of the float and integer forms. The first argument is the uniform index and up to
// four values follow it. They travel as doubles, and the writer chosen at the end converts them.
void SetUniformValues(int argc, RValue* args, bool integers) {
    PrepareUniformWrite();
    if (argc < 1) return;
    const int32_t uniform = JXGI32(args, 0);
    double values[4] = {};
    // Values past the fourth are ignored: argc 3 gives a count of 2, argc 7 gives 4. With the
    // index alone the count is 0 and the writer is still called, with no bytes.
    const int32_t count = argc - 1 > 4 ? 4 : argc - 1;
    for (int32_t i = 0; i < count; ++i) values[i] = JXGR(args, i + 1);
    if (integers) {
        GR_D3D_Shader_SetUniformI(uniform, count, values);
    } else {
        GR_D3D_Shader_SetUniformF(uniform, count, values);
    }
}

BUILTIN(F_ShaderSetUniformF) {
    (void)result;
    SetUniformValues(argc, args, false);
}

BUILTIN(F_ShaderSetUniformI) {
    (void)result;
    SetUniformValues(argc, args, true);
}

BUILTIN(F_ShaderSetUniformFArray) {
    (void)result;
    (void)argc;
    PrepareUniformWrite();
    const int32_t uniform = JXGI32(args, 0);
    const ArrayRow* row = ArrayArg(args, 1);
    if (!row) return;
    // The length is copied before the entries are read, because reading one may resize the array
    // and leave `row` pointing at freed storage. Nothing below may use `row` again.
    const int32_t n = row->length;
    const std::vector<float> values = Entries<float>(args, 1, n, JXGF);
    // The count is in floats, not vectors: an array of 8 entries sends 32 bytes, and WriteUniform
    // spreads them over the uniform's elements.
    GR_D3D_Shader_SetUniformFloats(uniform, n, values.data());
}

BUILTIN(F_ShaderSetUniformIArray) {
    (void)result;
    (void)argc;
    PrepareUniformWrite();
    const int32_t uniform = JXGI32(args, 0);
    const ArrayRow* row = ArrayArg(args, 1);
    if (!row) return;
    // As in the float form, the length is taken before the conversions, which can change the array
    // and make `row` stale.
    const int32_t n = row->length;
    const std::vector<int32_t> values = Entries<int32_t>(args, 1, n, [](const RValue* a, int i) { return JXGI32(a, i); });
    GR_D3D_Shader_SetUniformInts(uniform, n, values.data());
}

BUILTIN(F_ShaderSetUniformMatrix) {
    (void)result;
    (void)argc;
    PrepareUniformWrite();
    CMatrix world;
    // The matrix is not an argument: the world matrix in force at this call is copied into the
    // uniform, and later changes to it do not follow.
    GR_GetMatrix(MATRIX_WORLD, &world);
    GR_D3D_Shader_SetUniformMatrices(JXGI32(args, 0), 1, world.m);
}

BUILTIN(F_ShaderSetUniformMatrixArray) {
    (void)result;
    (void)argc;
    PrepareUniformWrite();
    const int32_t uniform = JXGI32(args, 0);
    if (args[1].Kind() != KIND_ARRAY) {
        Error_Report("Illegal argument type", false);
        return;
    }
    const ArrayRecord* rec = args[1].arr;
    const ArrayRow* row = rec && rec->rowCount > 0 ? &rec->rows[0] : nullptr;
    // Only whole matrices count: 35 entries become 32, which is two matrices, and the last 3 are
    // dropped. Fewer than 16 entries give 0 and are reported like an empty array.
    const int32_t n = row ? row->length / 16 * 16 : 0;
    if (n == 0) {
        Error_Report("Illegal array count", false);
        return;
    }
    const std::vector<float> values = Entries<float>(args, 1, n, JXGF);
    GR_D3D_Shader_SetUniformMatrices(uniform, n / 16, values.data());
}

BUILTIN(F_ShaderIsCompiled) {
    (void)argc;
    Value_SetReal(result, 0);
    // A shader that failed to build stays in the table with hasError set, so its handle is legal
    // and the answer is 0 without a report.
    if (CShader* shader = ShaderArg(args)) Value_SetReal(result, shader->hasError ? 0 : 1);
}

BUILTIN(F_ShadersAreSupported) {
    (void)argc;
    (void)args;
    Value_SetReal(result, GR_D3D_ShadersSupported() ? 1 : 0);
}

BUILTIN(F_TextureSetStage) {
    (void)result;
    (void)argc;
    const int32_t stage = JXGI32(args, 0);
    CTexture* texture = nullptr;
    const bool found = TextureOf(args, 1, &texture);
    // Batched vertices were meant for the texture now on the stage, so they are flushed before it
    // changes.
    VertexBuilder_Flush();
    // A value that names no live texture still counts as found, with a null texture, and that null
    // is passed on. A page entry whose page is gone leaves the stage untouched.
    if (found) GR_D3D_SetTexture(stage, texture);
}

// The texel size is the step of one texel in 0..1 texture coordinates: a width of 256 gives 1/256
// = 0.00390625. Without a texture, or with a size of 0, the answer is 1.
void TexelSize(RValue* result, RValue* args, bool width) {
    CTexture* texture = nullptr;
    TextureOf(args, 0, &texture);
    const int32_t size = texture ? (width ? texture->width : texture->height) : 0;
    Value_SetReal(result, size > 0 ? 1.0 / size : 1.0);
}

BUILTIN(F_TextureGetTexelWidth) {
    (void)argc;
    TexelSize(result, args, true);
}

BUILTIN(F_TextureGetTexelHeight) {
    (void)argc;
    TexelSize(result, args, false);
}

// The last field is the argument count, -1 for the two functions that accept a varying number and
// read argc. The others index args without looking at argc, so their count has to cover the
// highest argument they read.
constexpr BuiltinEntry kShaderBuiltins[] = {
    {"shader_set", F_ShaderSet, 1},
    {"shader_get_name", F_ShaderGetName, 1},
    {"shader_reset", F_ShaderReset, 1},
    {"shader_current", F_ShaderCurrent, 0},
    {"shader_get_uniform", F_ShaderGetUniform, 2},
    {"shader_get_sampler_index", F_ShaderGetSamplerIndex, 2},
    {"shader_set_uniform_i", F_ShaderSetUniformI, -1},
    {"shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2},
    {"shader_set_uniform_f", F_ShaderSetUniformF, -1},
    {"shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2},
    {"shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1},
    {"shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2},
    {"shader_is_compiled", F_ShaderIsCompiled, 1},
    {"shaders_are_supported", F_ShadersAreSupported, 0},
    {"texture_set_stage", F_TextureSetStage, 2},
    {"texture_get_texel_width", F_TextureGetTexelWidth, 1},
    {"texture_get_texel_height", F_TextureGetTexelHeight, 1},
};

}  // namespace

// The table is a template argument, so it has to remain a compile-time constant with static
// storage.
void Function_Shader_Register() { Builtins_AddTable<kShaderBuiltins>(); }

#undef BUILTIN
