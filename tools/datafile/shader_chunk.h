// shader_chunk.h - the shader chunk (SHDR): entries with a name, a type, two blobs (or the build
// tools' error text in place of one) and attribute names; and the blob form the runner reads on
// this platform: reflection tables (constant buffers, variables, samplers, inputs) and the stage's
// GLSL text in place of bytecode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/writer.h"

namespace datafile {

struct ShaderBlobInfo {
    struct Buffer {
        std::string name;
        int32_t slot = 0;
        int32_t size = 0;
    };
    struct Variable {
        std::string name;
        int32_t buffer = 0, offset = 0, size = 0;
        int32_t classCode = 0, columns = 0, rows = 0, elements = 0;
    };
    struct Sampler {
        std::string name;
        int32_t slot = 0;
    };
    struct Input {
        std::string semantic;
        int32_t index = 0;
    };
    std::vector<Buffer> buffers;
    std::vector<Variable> variables;
    std::vector<Sampler> samplers;
    std::vector<Input> inputs;
    std::string code;
};

// The blob's bytes (offsets inside count from its first byte).
std::vector<uint8_t> BuildShaderBlob(const ShaderBlobInfo& blob);

struct ShaderInfo {
    bool absent = false;  // the slot's offset is 0
    std::string name;
    int32_t type = 0;
    std::optional<ShaderBlobInfo> vertex, pixel;
    // The build tools' error message in place of a blob (used when that blob is absent).
    std::optional<std::string> vertexError, pixelError;
    std::vector<std::string> attributes;
    std::optional<uint32_t> extensionVersion;  // sets bit 31 of the type word and adds the block
};

void WriteShdr(Writer& w, const std::vector<ShaderInfo>& shaders);

}  // namespace datafile
