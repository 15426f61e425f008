// wire.h - the byte formats of the socket protocol: the 12-byte packet header of framed
// connections, the engine handshake's greeting, login block and reply, the debugger packet words,
// and WebSocket frames (building them and reading their headers). Pure functions over bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t kPacketMagic = 0xDEADC0DEu;
constexpr int32_t kPacketHeaderSize = 12;
constexpr uint32_t kDebuggerMagic = 0xBE11C0DEu;
constexpr uint32_t kDebuggerHeaderWord = 44;

// The largest packet (header included) or WebSocket message a connection accepts: a peer that
// announces more is refused instead of being waited for.
constexpr int64_t kMaxPacketBytes = 16 * 1024 * 1024;

constexpr char kGreeting[] = "ZP:Kilnar-Connect";  // sent with its zero: 18 bytes
constexpr int32_t kGreetingSize = sizeof kGreeting;
constexpr char kRefusal[] = "ZP:BYE";  // sent without its zero
constexpr int32_t kRefusalSize = sizeof kRefusal - 1;
// Proof words: the login block names a client of this system, the reply a server of it.
constexpr uint32_t kLoginProof1 = 0x4C4B4A58u, kLoginProof2 = 0x31544E43u;
constexpr uint32_t kReplyProof1 = 0x534B4A58u, kReplyProof2 = 0x32544E53u;
constexpr int32_t kLoginBlockSize = 16;
constexpr int32_t kLoginReplySize = 12;

constexpr char kWebSocketGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

inline uint32_t Wire_ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void Wire_WriteU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Writes the packet header for a payload of `length` bytes (12 bytes).
void Wire_WritePacketHeader(uint8_t* out, int32_t length);
// Whether the bytes start with a whole packet header (magic and 12).
bool Wire_IsPacketHeader(const uint8_t* data, size_t length);
// Whether the bytes start with the debugger words (magic and 44).
bool Wire_IsDebuggerHeader(const uint8_t* data, size_t length);

// The 16-byte login block and the 12-byte login reply, and their checks.
void Wire_WriteLoginBlock(uint8_t* out);
void Wire_WriteLoginReply(uint8_t* out);
bool Wire_IsLoginBlock(const uint8_t* data, size_t length);
bool Wire_IsLoginReply(const uint8_t* data, size_t length);
bool Wire_IsGreeting(const uint8_t* data, size_t length);

// ----- WebSocket frames -----
enum WsOpcode : int32_t { WS_CONTINUATION = 0, WS_TEXT = 1, WS_BINARY = 2, WS_CLOSE = 8, WS_PING = 9, WS_PONG = 10 };

struct WsFrameHeader {
    bool final = false;
    int32_t opcode = 0;
    bool masked = false;
    uint8_t mask[4] = {};
    uint64_t payloadLength = 0;
    size_t headerSize = 0;  // bytes before the payload
    uint32_t firstWord = 0; // the first two header bytes, for messages
};
enum WsHeaderResult { WS_HEADER_INCOMPLETE, WS_HEADER_OK };
// Reads a frame header from the start of the bytes.
WsHeaderResult Wire_ReadFrameHeader(const uint8_t* data, size_t length, WsFrameHeader* out);
// Bytes a frame header takes for a payload of `length` bytes, masked or not.
size_t Wire_FrameHeaderSize(uint64_t length, bool masked);
// Writes one final frame (opcode given) around `length` payload bytes; with a mask the payload is
// XORed with it. `out` holds Wire_FrameHeaderSize(length, mask) + length bytes; answers the size.
size_t Wire_WriteFrame(uint8_t* out, int32_t opcode, const uint8_t* payload, size_t length, const uint8_t* mask);
// XORs bytes with a 4-byte mask, index modulo 4.
void Wire_Unmask(uint8_t* data, size_t length, const uint8_t* mask);

// Sec-WebSocket-Accept for a key: Base64 of the SHA-1 digest of the key and the protocol's GUID.
std::string Wire_WebSocketAccept(const std::string& key);
