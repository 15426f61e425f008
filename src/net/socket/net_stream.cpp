// net_stream.cpp - frames into messages into packets (see net_stream.h).
#include "net/socket/net_stream.h"

#include <cstring>

#include "net/socket/wire.h"
#include "runtime/support/console.h"

namespace {

// Whether the bytes begin with (or, when fewer than four, could begin) one of the two magic words.
bool StartsWithMagic(const uint8_t* p, size_t length) {
    // Wire_WriteU32 lays the words out as they are sent, so even one received byte can be compared
    // with the start of each.
    uint8_t magic[2][4];
    Wire_WriteU32(magic[0], kPacketMagic);
    Wire_WriteU32(magic[1], kDebuggerMagic);
    const size_t n = length < 4 ? length : 4;
    for (const uint8_t* m : magic)
        if (n > 0 && std::memcmp(p, m, n) == 0) return true;
    return false;
}

}  // namespace

// Empties the three stores but leaves id and webSocket alone, so the stream goes on in the same
// mode.
void NetStream::Clear() {
    m_frames.clear();
    m_message.clear();
    m_packets.clear();
}

// Without WebSocket the bytes skip m_frames and go straight to packet splitting; otherwise they
// are queued first, since a frame may end in a later read.
bool NetStream::Feed(const uint8_t* data, size_t length, NetStreamSink& sink) {
    if (!webSocket) return NextPacket(data, length, sink);
    m_frames.insert(m_frames.end(), data, data + length);
    return ReadWebSocketFrames(sink);
}

// Walks pos over the whole frames in m_frames and erases the used part once at the end, so several
// frames in one read cost a single move of the rest.
bool NetStream::ReadWebSocketFrames(NetStreamSink& sink) {
    size_t pos = 0;
    bool ok = true;
    while (pos < m_frames.size()) {
        uint8_t* p = m_frames.data() + pos;
        const size_t rest = m_frames.size() - pos;
        WsFrameHeader h;
        // Leaving here keeps pos in front of the header, so its bytes wait for the next read.
        if (Wire_ReadFrameHeader(p, rest, &h) != WS_HEADER_OK) break;
        if (h.opcode > WS_PONG || (h.opcode >= 3 && h.opcode <= 7)) {
            MainConsole->Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", id,
                                h.opcode, h.firstWord, static_cast<int32_t>(h.payloadLength));
            // Nothing after an unknown frame can be framed again: the bytes are dropped.
            pos = m_frames.size();
            break;
        }
        // Checked before waiting for the payload, so m_frames never grows towards a refused size,
        // and the sum in the next test cannot overflow.
        if (h.payloadLength > uint64_t(kMaxPacketBytes)) {
            MainConsole->Output("Socket(%d): WebSocket frame of %llu bytes refused.\n", id,
                                static_cast<unsigned long long>(h.payloadLength));
            ok = false;
            break;
        }
        if (rest < h.headerSize + h.payloadLength) break;
        uint8_t* payload = p + h.headerSize;
        const size_t size = static_cast<size_t>(h.payloadLength);
        // Unmasking changes m_frames in place; it must wait for the whole frame, because a second
        // pass would mask the bytes again.
        if (h.masked) Wire_Unmask(payload, size, h.mask);
        pos += h.headerSize + size;
        if (h.opcode == WS_CLOSE) {
            if (size >= 2)
                MainConsole->Output("Socket(%d): Connection closed, error code %d.\n", id, payload[0] << 8 | payload[1]);
            else
                MainConsole->Output("Socket(%d): Connection closed, no error.\n", id);
            sink.OnClose(payload, size);
            pos = m_frames.size();
            break;
        }
        // Pings and pongs leave m_message alone, so they may come between the frames of a split
        // message.
        if (h.opcode == WS_PING) {
            sink.OnPing(payload, size);
            continue;
        }
        if (h.opcode == WS_PONG) continue;
        // A message in a single frame is passed on from m_frames without a copy through m_message.
        if (h.final && h.opcode != WS_CONTINUATION) {
            if (!NextPacket(payload, size, sink)) { ok = false; break; }
            continue;
        }
        // A new text or binary frame starts a message and discards an unfinished one.
        if (h.opcode != WS_CONTINUATION) m_message.clear();
        // Each frame may be within the limit while their sum is not, so the joined size is checked
        // too.
        if (m_message.size() + size > size_t(kMaxPacketBytes)) {
            MainConsole->Output("Socket(%d): WebSocket message over %lld bytes refused.\n", id,
                                static_cast<long long>(kMaxPacketBytes));
            ok = false;
            break;
        }
        m_message.insert(m_message.end(), payload, payload + size);
        if (h.final) {
            std::vector<uint8_t> message;
            message.swap(m_message);
            if (!NextPacket(message.data(), message.size(), sink)) { ok = false; break; }
        }
    }
    if (!ok) {
        Clear();
        return false;
    }
    m_frames.erase(m_frames.begin(), m_frames.begin() + static_cast<std::ptrdiff_t>(pos));
    return true;
}

// Puts bytes kept from earlier reads in front of the new ones; with none kept, it works on the
// caller's memory without copying. Only an invalid announced length returns false.
bool NetStream::NextPacket(const uint8_t* data, size_t length, NetStreamSink& sink) {
    std::vector<uint8_t> work;
    if (!m_packets.empty()) {
        work.swap(m_packets);
        work.insert(work.end(), data, data + length);
        data = work.data();
        length = work.size();
    }
    size_t pos = 0;
    while (pos < length) {
        const uint8_t* p = data + pos;
        const size_t rest = length - pos;
        if (StartsWithMagic(p, rest)) {
            if (rest < 12) break;  // the rest of the header comes with the next read (a lone
                                   // byte or three of a raw peer wait for more as well)
            int64_t total = -1;
            // The total stays -1 when neither header matches, which sends the bytes on as raw; 0
            // marks an invalid length. A packet header's length counts the payload alone, a
            // debugger header's the whole packet, so 12 is its least value.
            if (Wire_IsPacketHeader(p, rest)) {
                total = int64_t(kPacketHeaderSize) + int32_t(Wire_ReadU32(p + 8));
                if (total < kPacketHeaderSize) total = 0;  // a negative length: never valid
            } else if (Wire_IsDebuggerHeader(p, rest)) {
                total = int32_t(Wire_ReadU32(p + 8));
                if (total < 12) total = 0;
            }
            if (total == 0 || total > kMaxPacketBytes) {
                MainConsole->Output("Socket(%d): packet header announces an invalid length, closing.\n", id);
                Clear();
                return false;
            }
            if (total > 0) {
                if (rest < size_t(total)) break;
                sink.OnPacket(p, size_t(total));
                pos += size_t(total);
                continue;
            }
        }
        // A raw run has no length of its own, so it takes everything left, even if a packet header
        // follows inside it.
        sink.OnPacket(p, rest);
        pos = length;
    }
    if (pos < length) {
        // The incomplete rest stays; a packet that arrives over many reads is not copied again each time.
        if (!work.empty()) {
            work.erase(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(pos));
            m_packets.swap(work);
        } else {
            // The bytes belong to the caller here, so the rest must be copied to outlast this
            // call.
            m_packets.assign(data + pos, data + length);
        }
    }
    return true;
}
