// shader_chunk_fuzz.cpp - the SHDR chunk reader over any bytes: entries, extension blocks and
// blob reflections (no device: the records are built without GL objects); each loaded shader is
// selected and every uniform written with short, exact and overlong data, and the tables are
// freed after each input.
#include <string>
#include <vector>

#include "datafile/shader_chunk.h"
#include "datafile/writer.h"
#include "fuzz/fuzz_harness.h"
#include "gfx/shader/shader.h"
#include "runtime/code/data_image.h"

using namespace datafile;

namespace {

// The seed holds one filled record, one marked absent and one that has only a name and an error
// text, so mutations start from each of these forms. In the first record's vertex part, 320 bytes
// for zp_Matrices and 12 for arr3 end at 332, inside the buffer's 336.
std::string Shaders() {
    ShaderBlobInfo vertex;
    vertex.buffers = {{"VSConstants", 0, 336}};
    vertex.variables = {{"zp_Matrices", 0, 0, 320, 5, 4, 4, 5}, {"arr3", 0, 320, 12, 1, 3, 1, 1}};
    vertex.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 1}};
    vertex.code = "void main() {}\n";
    ShaderBlobInfo pixel;
    pixel.buffers = {{"PSConstants", 1, 32}};
    pixel.variables = {{"tint", 0, 0, 16, 1, 4, 1, 0}, {"mat", 0, 0, 32, 5, 4, 4, 0}};
    pixel.samplers = {{"sampler__zp_BaseTexture", 0}};
    pixel.code = "void main() {}\n";
    ShaderInfo a;
    a.name = "sh_a";
    a.type = 1;
    a.vertex = vertex;
    a.pixel = pixel;
    a.attributes = {"in_Position"};
    a.extensionVersion = 2;
    ShaderInfo broken;
    broken.name = "sh_broken";
    broken.vertexError = "error text";
    ShaderInfo absent;
    absent.absent = true;
    Writer w;
    WriteShdr(w, {a, absent, broken});
    const std::vector<uint8_t> bytes = w.Finish();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) { out = {Shaders()}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Guarded([&] {
        DataImage image(std::vector<uint8_t>(data, data + size));
        std::vector<DataChunk> chunks;
        std::string error;
        // A return here leaves only the lambda, so the tables are still freed below.
        if (!image.ParseFrame(&chunks, &error)) return;
        // 96 floats cover the largest count passed below, and also the five 4x4 matrices, which
        // take 5 * 16 = 80. A larger count in either call needs a larger vector, or the harness
        // itself would read past its end.
        std::vector<float> values(96, 1.0f);
        for (const DataChunk& c : chunks) {
            if (c.tag != DataTag("SHDR")) continue;
            if (!Shader_Load(image, c)) break;
            for (int32_t i = 0; i < Shader_Count(); ++i) {
                Shader_Set(i);
                CD3DShader* object = GR_D3D_Shader_GetObject(Shader_Get(i)->deviceObject);
                // A shader without a device object counts as having no uniforms, so the loop below
                // is skipped for it.
                const int32_t uniforms = object ? static_cast<int32_t>(object->uniforms.size()) : 0;
                // The cap of 64 keeps one input with a huge uniform list from taking up the whole
                // run.
                for (int32_t u = 0; u < uniforms && u < 64; ++u) {
                    for (int32_t count : {0, 1, 3, 4, 12, 16, 96}) GR_D3D_Shader_SetUniformFloats(u, count, values.data());
                    GR_D3D_Shader_SetUniformMatrices(u, 5, values.data());
                }
            }
            Shader_Reset();
        }
    });
    Shader_FreeAll();
    return 0;
}
