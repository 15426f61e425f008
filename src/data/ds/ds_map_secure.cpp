// ds_map_secure.cpp - the secure map text: header binding to the machine identity and the body,
// base64 of the JSON body, and the file (in the save area) and buffer built-ins.
#include "data/ds/ds_map_secure.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "data/text/base64.h"
#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/ds_map_json.h"
#include "data/file/file_names.h"
#include "data/file/load_save_file.h"
#include "data/text/hash.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"

namespace {

// The two one-byte binding constants of the format.
constexpr uint8_t BIND_ODD = 0x5A;
// Applied when the chosen position in the identity is even, BIND_ODD when it is odd. Either value
// feeds both digests, so changing one makes texts already saved under such identities unreadable.
constexpr uint8_t BIND_EVEN = 0xA5;
constexpr const char* DEFAULT_MACHINE_ID_PATH = "/etc/machine-id";
constexpr const char* FALLBACK_MACHINE_ID = "runner-machine-without-identity";

// Read again for each header, so a new path takes effect with the next encode or decode.
std::string s_machineIdPath = DEFAULT_MACHINE_ID_PATH;

DsSecureBufferLookup s_bufferLookup = Buffer_Get;

void Sha1Words(const std::string& text, uint32_t words[SHA1_DIGEST_WORDS]) {
    Sha1Context c;
    SHA1_Reset(&c);
    SHA1_Input(&c, text.c_str(), int64_t(text.size()) + 1);  // with its terminating zero
    SHA1_Result(&c);
    std::memcpy(words, c.digest, sizeof c.digest);
}

// HMAC-SHA1 (RFC 2104) of `body` under `key`: the machine-bound text keys a digest of the body.
void HmacSha1Words(const std::string& key, const std::string& body, uint32_t words[SHA1_DIGEST_WORDS]) {
    // The zeros pad a key shorter than the 64-byte block; a longer key is replaced by its 20-byte
    // digest first.
    uint8_t block[64] = {};
    if (key.size() > sizeof block) {
        Sha1Context k;
        SHA1_Reset(&k);
        SHA1_Input(&k, key.data(), int64_t(key.size()));
        SHA1_Result(&k);
        // Digest words go out most significant byte first: 0x01020304 becomes 1, 2, 3, 4. Copying
        // the words as they lie in memory would reverse them on a little-endian host and change
        // the result.
        for (int i = 0; i < SHA1_DIGEST_WORDS; ++i)
            for (int b = 0; b < 4; ++b) block[4 * i + b] = uint8_t(k.digest[i] >> (24 - 8 * b));
    } else {
        std::memcpy(block, key.data(), key.size());
    }
    uint8_t pad[64];
    Sha1Context inner;
    SHA1_Reset(&inner);
    for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x36;
    SHA1_Input(&inner, pad, 64);
    SHA1_Input(&inner, body.data(), int64_t(body.size()));
    SHA1_Result(&inner);
    uint8_t innerBytes[20];
    for (int i = 0; i < SHA1_DIGEST_WORDS; ++i)
        for (int b = 0; b < 4; ++b) innerBytes[4 * i + b] = uint8_t(inner.digest[i] >> (24 - 8 * b));
    Sha1Context outer;
    SHA1_Reset(&outer);
    for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x5c;
    SHA1_Input(&outer, pad, 64);
    SHA1_Input(&outer, innerBytes, sizeof innerBytes);
    SHA1_Result(&outer);
    std::memcpy(words, outer.digest, sizeof outer.digest);
}

}  // namespace

void DsMapSecure_SetMachineIdPath(const char* path) { s_machineIdPath = path ? path : DEFAULT_MACHINE_ID_PATH; }

std::string DsMapSecure_MachineId() {
    std::ifstream in(s_machineIdPath, std::ios::binary);
    std::string id;
    if (in) std::getline(in, id);
    while (!id.empty() && (id.back() == '\r' || id.back() == ' ')) id.pop_back();
    // The result is never empty, which MakeHeader needs because it takes remainders by the length.
    // A file that cannot be opened, an empty first line and a line of spaces all end in the
    // fallback.
    return id.empty() ? FALLBACK_MACHINE_ID : id;
}

std::string DsMapSecure_MakeHeader(const std::string& body) {
    const std::string s = DsMapSecure_MachineId();
    const size_t length = s.size();
    // Bytes are taken unsigned, so identities with codes above 127 still give a position inside S.
    size_t k = static_cast<uint8_t>(s[2 % length]) % length;
    // For the identity "abc", s[2] is 99 and 99 % 3 gives k = 0. That is even, so m = 0x61 ^ 0xA5
    // = 196 and the bound text becomes "196abc".
    int m = static_cast<uint8_t>(s[k]) ^ (k % 2 ? BIND_ODD : BIND_EVEN);
    char t[8];
    // m is a single byte value, 0 to 255, so the text always has three digits; 46 is written as
    // "046".
    std::snprintf(t, sizeof t, "%03d", m);
    std::string bound = s.substr(0, k) + t + s.substr(k);
    uint32_t d1[SHA1_DIGEST_WORDS], d2[SHA1_DIGEST_WORDS];
    // The zero byte is part of the key: "196abc" keys the digest with seven bytes.
    HmacSha1Words(bound + '\0', body, d1);
    Sha1Words(t, d2);
    std::string header;
    char group[17];
    // The two digests alternate word by word, d1 then d2. Five rounds of 16 hex digits make the 80
    // characters of DS_SECURE_HEADER_LENGTH.
    for (int i = 0; i < SHA1_DIGEST_WORDS; ++i) {
        std::snprintf(group, sizeof group, "%08x%08x", static_cast<unsigned>(d1[i]), static_cast<unsigned>(d2[i]));
        header += group;
    }
    return header;
}

// `stored` needs no terminating zero but must have 80 readable characters; Decode tests the length
// before calling.
bool DsMapSecure_CheckHeader(const char* stored, const std::string& body) {
    std::string fresh = DsMapSecure_MakeHeader(body);
    return std::memcmp(stored, fresh.data(), DS_SECURE_HEADER_LENGTH) == 0;
}

// The header is made over the base64 text, not the JSON, so Decode can check it before it decodes
// anything.
std::string DsMapSecure_Encode(int32_t mapIndex) {
    std::string json;
    // Numbers are written exactly: a save must read back what was saved.
    if (!Json_MapToText(mapIndex, &json, true)) json = "{ }";
    std::string body = Base64_Encode(json.c_str(), int64_t(json.size()) + 1);  // with its zero byte
    return DsMapSecure_MakeHeader(body) + body;
}

int32_t DsMapSecure_Decode(const char* data, int64_t length) {
    if (!data || length < DS_SECURE_HEADER_LENGTH) return -1;
    // The body is the base64 text after the header, up to any zero byte.
    std::string body(data + DS_SECURE_HEADER_LENGTH, size_t(length - DS_SECURE_HEADER_LENGTH));
    // Bytes from the first zero on are dropped before the check, since the header was made over
    // the base64 text alone.
    body.resize(std::strlen(body.c_str()));
    if (!DsMapSecure_CheckHeader(data, body)) return -1;
    std::string json = Base64_Decode(body.c_str());
    return Json_DecodeIntoMap(json.c_str(), -1);  // the decoded text ends at its own zero byte
}

void DsMapSecure_SetBufferLookup(DsSecureBufferLookup lookup) { s_bufferLookup = lookup ? lookup : Buffer_Get; }

void F_DsMapSecureSave(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    Value_SetReal(result, 0);
    int32_t index = JXGI32(args, 0);
    const char* name = JXGS(args, 1);
    const std::string data = DsMapSecure_Encode(index);
    LoadSave_WriteSaveFile(name, data.data(), int64_t(data.size()));  // a failed write is not reported
}

void F_DsMapSecureLoad(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    // Set before any early return, so a file that does not open answers -1, the same as a refused
    // text.
    Value_SetReal(result, -1);
    CLoadSaveFile* file = LoadSave_FOpen(JXGS(args, 0), "rb");
    if (!file) return;
    // Decoding reads the bytes held by the file object, so it has to finish before the close.
    int32_t loaded = DsMapSecure_Decode(reinterpret_cast<const char*>(file->bytes.data()), LoadSave_FSize(file));
    LoadSave_FClose(file);
    Value_SetReal(result, loaded);
}

void F_DsMapSecureSaveBuffer(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    Value_SetReal(result, 0);
    int32_t index = JXGI32(args, 0);
    int32_t bufferIndex = JXGI32(args, 1);
    IBuffer* buffer = s_bufferLookup ? s_bufferLookup(bufferIndex) : nullptr;
    if (!buffer) {
        Error_Runtime("Illegal Buffer Index %d", bufferIndex);
        Value_SetReal(result, -1);
        return;
    }
    // The raw value is put into a defined state before a string is stored in it, and is freed once
    // written.
    RValue text;
    Value_InitUndefined(&text);
    Value_SetString(&text, DsMapSecure_Encode(index).c_str());
    Value_SetReal(result, buffer->Write(eBuffer_Text, &text));
    Value_Free(&text);
}

void F_DsMapSecureLoadBuffer(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    Value_SetReal(result, -1);
    // Unlike the save, an index without a buffer answers -1 with no error message.
    IBuffer* buffer = s_bufferLookup ? s_bufferLookup(JXGI32(args, 0)) : nullptr;
    if (!buffer) return;
    int32_t size = buffer->m_size;
    std::string data(DS_SECURE_HEADER_LENGTH, '\0');
    if (buffer->ReadBytes(data.data(), 1, DS_SECURE_HEADER_LENGTH) != DS_SECURE_HEADER_LENGTH) return;
    if (size > DS_SECURE_HEADER_LENGTH) {
        std::string rest(size_t(size - DS_SECURE_HEADER_LENGTH + 1), '\0');
        int32_t got = buffer->ReadBytes(rest.data(), 1, int32_t(rest.size()));
        // Only the bytes actually read are appended; a count of zero or less leaves the body
        // empty.
        data.append(rest.data(), size_t(got > 0 ? got : 0));
    }
    Value_SetReal(result, DsMapSecure_Decode(data.data(), int64_t(data.size())));
}
