// net_frames_fuzz.cpp - the receive path of a connection over any bytes: WebSocket frames joined
// into messages and messages split into packets, fed in chunks of varying size. Every packet
// must lie within what was fed, and what is kept for the next read must stay bounded.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "net/socket/net_stream.h"
#include "net/socket/wire.h"

namespace {

uint32_t g_touched = 0;  // every delivered byte is read, so a bad pointer shows under ASan

struct CheckingSink : NetStreamSink {
    size_t fed = 0;
    void OnPacket(const uint8_t* data, size_t length) override {
        if (length > fed + size_t(kMaxPacketBytes)) __builtin_trap();
        // A packet that starts with a whole header is exactly its announced length.
        if (Wire_IsPacketHeader(data, length) && length != size_t(12 + int32_t(Wire_ReadU32(data + 8)))) __builtin_trap();
        for (size_t i = 0; i < length; ++i) g_touched += data[i];
    }
    void OnPing(const uint8_t* payload, size_t length) override {
        for (size_t i = 0; i < length; ++i) g_touched += payload[i];
    }
    void OnClose(const uint8_t* payload, size_t length) override {
        for (size_t i = 0; i < length; ++i) g_touched += payload[i];
    }
};

std::string Frame(int opcode, const std::string& payload, bool final) {
    std::vector<uint8_t> out(Wire_FrameHeaderSize(payload.size(), true) + payload.size());
    const uint8_t mask[4] = {1, 2, 3, 4};
    Wire_WriteFrame(out.data(), opcode, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), mask);
    if (!final) out[0] &= 0x7F;
    return {out.begin(), out.end()};
}

std::string Framed(const std::string& payload) {
    std::string h(12, '\0');
    Wire_WritePacketHeader(reinterpret_cast<uint8_t*>(h.data()), int32_t(payload.size()));
    return h + payload;
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    // First byte: bit 0 WebSocket, the rest the chunk size; then the bytes.
    out = {std::string("\x08") + Framed("hello") + Framed("world") + "raw tail",
           std::string("\x07") + Frame(2, "one", false) + Frame(9, "ping", true) + Frame(0, "two", true),
           std::string("\x21") + Frame(2, Framed("inside a frame"), true) + Frame(8, "\x03\xe8", true),
           std::string("\x01") + std::string("\x82\x7f\x00\x00\x00\x01\x00\x00\x00\x00", 10),
           std::string("\x10") + Framed(std::string(300, 'x')).substr(0, 200)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Fuzz_Guarded([&] {
        NetStream stream;
        stream.webSocket = data[0] & 1;
        const size_t chunk = (data[0] >> 1) + 1;
        CheckingSink sink;
        std::vector<uint8_t> bytes(data + 1, data + size);
        for (size_t pos = 0; pos < bytes.size(); pos += chunk) {
            const size_t n = pos + chunk <= bytes.size() ? chunk : bytes.size() - pos;
            sink.fed += n;
            if (!stream.Feed(bytes.data() + pos, n, sink)) break;
            if (stream.PendingBytes() > sink.fed) __builtin_trap();
        }
    });
    return 0;
}
