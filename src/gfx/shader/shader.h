// shader.h - user shaders: the shader table read from the data file's SHDR chunk, the shader that
// drawing uses (pending and current), the device objects of each blob pair (a GL program with one
// uniform buffer per constant buffer, each with a CPU copy that uniform writes fill), and the
// engine's own uniforms (matrices and lights) fed to the current shader.
//
// On this platform a shader blob carries its reflection tables as the build tools made them and,
// in place of compiled bytecode, the text of a GLSL 330 core stage (without a #version line: the
// device's prelude, with GfxClip, goes in front). Constant buffers are std140 uniform blocks named
// as in the blob; samplers are sampler uniforms set to their register slot; input i of the vertex
// blob's input table is read from attribute location i.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/gl/gl_device.h"

class DataImage;
struct DataChunk;

// The reflection of one blob, copied out of the data file.
struct ShaderReflection {
    struct Buffer {
        std::string name;
        int32_t slot = 0;
        int32_t size = 0;
    };
    struct Variable {
        std::string name;
        int32_t buffer = 0;
        int32_t offset = 0;
        int32_t size = 0;
        int32_t classCode = 0;
        int32_t columns = 0;
        int32_t rows = 0;
        int32_t elements = 0;
    };
    struct Sampler {
        std::string name;
        int32_t slot = 0;
    };
    struct Input {
        std::string semantic;
        int32_t index = 0;
    };
    uint32_t word0 = 0;
    std::vector<Buffer> buffers;
    std::vector<Variable> variables;
    std::vector<Sampler> samplers;
    std::vector<Input> inputs;
    std::string code;  // the stage's GLSL text
};

// Parses a blob of `size` readable bytes; false when a count, offset or name does not fit.
bool ShaderBlob_Parse(const uint8_t* blob, size_t size, ShaderReflection* out);

// Usage code of a semantic name ("POSITION" 1 ... "FOG" 12, any other 4), case-insensitive.
int32_t Shader_UsageOfSemantic(const char* name);

constexpr int32_t SHADER_UNIFORM_CLASS_MATRIX = 5;

struct ShaderConstantBuffer {
    std::string name;
    int32_t slot = 0;
    int32_t size = 0;     // bytes as the reflection gives them
    int32_t stage = 0;    // 0 vertex, 1 pixel
    std::vector<uint8_t> copy;  // at least `size` bytes (the block's own size when GL wants more)
    uint32_t deviceBuffer = 0;
    int32_t binding = -1;
    bool dirty = true;
};

struct ShaderUniform {
    std::string name;
    int32_t buffer = 0;
    int32_t offset = 0;
    int32_t size = 0;
    int32_t classCode = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t elements = 0;
};

struct ShaderSampler {
    std::string name;
    int32_t slot = 0;
    int32_t stage = 0;
};

struct ShaderInput {
    int32_t usage = 0;
    int32_t semanticIndex = 0;
};

// Device objects of one blob pair.
struct CD3DShader {
    uint32_t program = 0;  // 0 while the device has none (not started, released, or refused)
    ShaderReflection vertex, pixel;
    uint8_t flag = 0;
    std::vector<ShaderConstantBuffer> buffers;  // vertex-stage buffers first
    std::vector<ShaderSampler> samplers;
    std::vector<ShaderUniform> uniforms;
    std::vector<ShaderInput> inputs;
    struct LayoutEntry {
        uint32_t key = 0;
        GfxGLLayout layout;
        bool made = false;
    };
    std::vector<std::unique_ptr<LayoutEntry>> layouts;
    int32_t lastLayout = -1;

    // Uploads the dirty buffers and binds every buffer to its binding point.
    void BindConstantBuffers();
    // The vertex array for a layout key (16, 24, 36 or a user format id); null when none fits.
    GfxGLLayout* GetInputLayout(uint32_t key);
};

class CShader {
public:
    int32_t index = 0;
    const char* name = nullptr;
    int32_t type = 0;
    const char* texts[6] = {};
    // The blobs: their first byte and the bytes readable from there (null: none); when only one is
    // there its field holds the build tools' error message, read as a text.
    const uint8_t* vertexBlob = nullptr;
    const uint8_t* pixelBlob = nullptr;
    size_t vertexSize = 0, pixelSize = 0;
    const char* vertexText = nullptr;
    const char* pixelText = nullptr;
    uint32_t otherBlobs[10] = {};
    std::string errorText;
    bool hasError = false;
    uint8_t errorStage = 0;  // 0 vertex, 1 pixel
    std::vector<const char*> attributes;
    int32_t deviceObject = -1;
    int32_t baseTextureSampler = -1;
    int32_t builtinUniforms[6] = {-1, -1, -1, -1, -1, -1};
};

enum ShaderBuiltinUniform : int32_t {
    SHADER_U_MATRICES = 0,
    SHADER_U_LIGHTS_DIRECTION = 1,
    SHADER_U_LIGHTS_POSRANGE = 2,
    SHADER_U_LIGHTS_COLOUR = 3,
    SHADER_U_AMBIENT = 4,
    SHADER_U_LIGHTING_ENABLED = 5,
};

// Sets the chunk reader and the device links (device start builds, device release drops the GL
// objects).
void Shader_InstallModule();
// Empties the shader table and the device object list (shutdown, tests).
void Shader_FreeAll();

bool Shader_Load(DataImage& image, const DataChunk& chunk);
CShader* Shader_Get(int32_t index);
bool Shader_Exists(int32_t index);
int32_t Shader_Count();
int32_t Shader_Find(const char* name);
void Shader_Set(int32_t index);
void Shader_Reset();
void Shader_SetPending(CShader* shader);
CShader* Shader_Pending();
CShader* Shader_Current();
bool Shader_Dirty();
void Shader_Apply();
void Shader_ReportError(CShader* shader);
// The texture stage of the batch texture (the current shader's base texture sampler, else 0).
int32_t Shader_BaseTextureStage();
// The world, view or projection matrix changed: the current shader gets the five matrices.
void Shader_MatricesChanged();

bool GR_D3D_Shader_Compile(CShader* shader);
int32_t GR_D3D_Shader_Create(const uint8_t* vertexBlob, size_t vertexSize, const uint8_t* pixelBlob, size_t pixelSize,
                             uint8_t flag);
CD3DShader* GR_D3D_Shader_GetObject(int32_t index);
int32_t GR_D3D_Shader_GetSamplerIndex(CShader* shader, const char* name);
int32_t GR_D3D_Shader_GetUniformIndex(CShader* shader, const char* name);
bool GR_D3D_Shader_SetUniformF(int32_t uniform, int32_t count, const double values[4]);
bool GR_D3D_Shader_SetUniformI(int32_t uniform, int32_t count, const double values[4]);
bool GR_D3D_Shader_SetUniformFloats(int32_t uniform, int32_t count, const float* values);
bool GR_D3D_Shader_SetUniformInts(int32_t uniform, int32_t count, const int32_t* values);
bool GR_D3D_Shader_SetUniformMatrices(int32_t uniform, int32_t count, const float* values);
void GR_D3D_Shader_ReleaseAll();
void GR_D3D_Shader_RecreateAll();

// The batcher's draw: when a current shader has a program, binds its buffers and answers its
// program and the vertex array for `layout` (which may be null: no layout fits). False: draw with
// the default programs.
bool Shader_PrepareDraw(uint32_t layout, uint32_t* program, GfxGLLayout** input);
