// rely_packet_fuzz.cpp - the reliable-UDP receiver over any datagrams: CRC check, types, duplicate
// detection in the peer ring and acknowledgement lists. The input is a run of datagrams, each
// prefixed with its length byte and a peer byte; the socket is not in the table, so answers fail
// to send as they would on a closed socket.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "data/buffer/buffer_table.h"
#include "fuzz/fuzz_harness.h"
#include "net/rely/rely.h"
#include "net/socket/wire.h"

namespace {

std::string Packet(uint32_t type, uint32_t sequence, const std::string& payload) {
    std::string p(12, '\0');
    Wire_WriteU32(reinterpret_cast<uint8_t*>(p.data()) + 4, type);
    Wire_WriteU32(reinterpret_cast<uint8_t*>(p.data()) + 8, sequence);
    p += payload;
    Wire_WriteU32(reinterpret_cast<uint8_t*>(p.data()),
                  RELY_Crc(reinterpret_cast<const uint8_t*>(p.data()) + 4, int32_t(p.size() - 4)));
    return p;
}

std::string Item(uint8_t peer, const std::string& datagram) {
    return std::string(1, char(datagram.size())) + std::string(1, char(peer)) + datagram;
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    const std::string ackList("\x01\0\0\0\x02\0\0\0", 8);
    out = {Item(0, Packet(1, 1, "hello")) + Item(0, Packet(1, 1, "hello")) + Item(1, Packet(2, 2, ackList)),
           Item(0, Packet(0, 0, "plain")) + Item(2, Packet(7, 3, "")),
           Item(3, "short"),
           Item(0, Packet(2, 9, std::string(40, '\x05')))};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        Buffer_Init();
        return true;
    }();
    (void)started;
    Fuzz_Guarded([&] {
        size_t pos = 0;
        while (pos + 2 <= size) {
            const size_t length = data[pos];
            const int32_t port = 1000 + data[pos + 1] % 8;
            pos += 2;
            if (pos + length > size) break;
            std::vector<uint8_t> datagram(data + pos, data + pos + length);
            pos += length;
            const int32_t offset = RELY_Receive(-1, datagram.data(), int32_t(datagram.size()), "127.0.0.1", port);
            if (offset > int32_t(datagram.size())) __builtin_trap();
        }
        RELY_Update();
    });
    RELY_Reset();
    return 0;
}
