// shader_chunk.cpp - writing the shader chunk and its blobs.
#include "datafile/shader_chunk.h"

namespace datafile {

namespace {

// Builds shader blobs in memory and writes the chunk that points to them. BuildShaderBlob lays out
// a zeroed header and its tables, appends names and code behind them, and uses Put to go back and
// fill in counts and offsets. WriteShdr writes the entries, gathering their blobs on the way, and
// puts the blob bytes after the last entry. Offsets inside a blob are plain byte positions, while
// those of the chunk go through labels.
void Put(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    // The four bytes must already exist in the vector. They are stored lowest first, so 52 becomes
    // 34 00 00 00 in hex.
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Appends a NUL-terminated name and answers its offset (0 for an empty name).
uint32_t Name(std::vector<uint8_t>& out, const std::string& name) {
    // Zero can mean "no name" because the header occupies the start of the blob, so no real name
    // begins there.
    if (name.empty()) return 0;
    const auto at = static_cast<uint32_t>(out.size());
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    return at;
}

// Appends a block of zeroed rows and answers where it starts, or 0 for no rows. With two buffers
// their table starts at 52 and the next one at 52 + 2 * 20 = 92.
uint32_t Table(std::vector<uint8_t>& out, size_t entries, size_t entryBytes) {
    if (entries == 0) return 0;
    const auto at = static_cast<uint32_t>(out.size());
    out.resize(out.size() + entries * entryBytes, 0);
    return at;
}

}  // namespace

std::vector<uint8_t> BuildShaderBlob(const ShaderBlobInfo& b) {
    // The header words at 0, 16 and 40 are not filled in below and stay zero.
    std::vector<uint8_t> out(52, 0);
    Put(out, 4, static_cast<uint32_t>(b.buffers.size()));
    Put(out, 8, static_cast<uint32_t>(b.variables.size()));
    Put(out, 12, static_cast<uint32_t>(b.samplers.size()));
    Put(out, 20, static_cast<uint32_t>(b.inputs.size()));
    // All tables are reserved before the first name is appended; a name in between would shift the
    // tables behind it.
    const uint32_t buffers = Table(out, b.buffers.size(), 20);
    const uint32_t variables = Table(out, b.variables.size(), 32);
    const uint32_t samplers = Table(out, b.samplers.size(), 12);
    const uint32_t inputs = Table(out, b.inputs.size(), 20);
    Put(out, 28, buffers);
    Put(out, 32, variables);
    Put(out, 36, samplers);
    Put(out, 44, inputs);
    for (size_t i = 0; i < b.buffers.size(); ++i) {
        const size_t e = buffers + 20 * i;
        // Name may grow and move the vector's storage. Put indexes the vector only after that, so
        // the write reaches the current bytes.
        Put(out, e, Name(out, b.buffers[i].name));
        Put(out, e + 4, static_cast<uint32_t>(b.buffers[i].slot));
        Put(out, e + 16, static_cast<uint32_t>(b.buffers[i].size));
    }
    for (size_t i = 0; i < b.variables.size(); ++i) {
        const size_t e = variables + 32 * i;
        const ShaderBlobInfo::Variable& v = b.variables[i];
        Put(out, e, Name(out, v.name));
        const int32_t fields[7] = {v.buffer, v.offset, v.size, v.classCode, v.columns, v.rows, v.elements};
        for (int f = 0; f < 7; ++f) Put(out, e + 4 + 4 * f, static_cast<uint32_t>(fields[f]));
    }
    for (size_t i = 0; i < b.samplers.size(); ++i) {
        const size_t e = samplers + 12 * i;
        Put(out, e, Name(out, b.samplers[i].name));
        Put(out, e + 4, static_cast<uint32_t>(b.samplers[i].slot));
    }
    for (size_t i = 0; i < b.inputs.size(); ++i) {
        const size_t e = inputs + 20 * i;
        Put(out, e, Name(out, b.inputs[i].semantic));
        Put(out, e + 4, static_cast<uint32_t>(b.inputs[i].index));
    }
    Put(out, 24, static_cast<uint32_t>(b.code.size()));
    // The code's offset is the size before the code is appended, so this must come first. The
    // length at 24 leaves out the closing NUL.
    Put(out, 48, static_cast<uint32_t>(out.size()));
    out.insert(out.end(), b.code.begin(), b.code.end());
    out.push_back(0);
    return out;
}

void WriteShdr(Writer& w, const std::vector<ShaderInfo>& shaders) {
    w.BeginChunk("SHDR");
    w.U32(static_cast<uint32_t>(shaders.size()));
    std::vector<Label> entries;
    for (const ShaderInfo& s : shaders) {
        // An absent shader still adds an empty label, which keeps entries[i] in step with
        // shaders[i] in the loop below.
        entries.push_back(s.absent ? Label{} : w.NewLabel());
        w.Offset(Ref{entries.back(), 0});
    }
    std::vector<std::pair<Label, std::vector<uint8_t>>> blobs;
    auto blobField = [&](const std::optional<ShaderBlobInfo>& blob, const std::optional<std::string>& error) {
        // A blob takes precedence over an error text. Its bytes wait in the list with their label,
        // so that they do not land in the middle of the entry being written.
        if (blob) {
            blobs.emplace_back(w.NewLabel(), BuildShaderBlob(*blob));
            w.Offset(Ref{blobs.back().first, 0});
        } else if (error) {
            w.String(*error);
        } else {
            w.U32(0);
        }
    };
    for (size_t i = 0; i < shaders.size(); ++i) {
        const ShaderInfo& s = shaders[i];
        if (s.absent) continue;
        w.Bind(entries[i]);
        w.String(s.name);
        // Bit 31 announces the block after the attributes: type 2 with a version is stored as
        // 0x80000002.
        w.U32(static_cast<uint32_t>(s.type) | (s.extensionVersion ? 0x80000000u : 0u));
        for (int t = 0; t < 6; ++t) w.U32(0);
        blobField(s.vertex, s.vertexError);
        blobField(s.pixel, s.pixelError);
        w.U32(static_cast<uint32_t>(s.attributes.size()));
        for (const std::string& a : s.attributes) w.String(a);
        if (s.extensionVersion) {
            w.U32(*s.extensionVersion);
            // The two tests add up: version 0 gets no padding, version 1 gets 32 zero bytes and
            // version 2 or higher gets 48.
            if (*s.extensionVersion >= 1) w.Zeros(32);
            if (*s.extensionVersion >= 2) w.Zeros(16);
        }
    }
    for (auto& [label, bytes] : blobs) {
        w.Bind(label);
        w.Bytes(bytes);
    }
    w.EndChunk();
}

}  // namespace datafile
