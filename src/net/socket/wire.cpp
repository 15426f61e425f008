// wire.cpp - the byte formats of the socket protocol (see wire.h).
#include "net/socket/wire.h"

#include <cstring>

#include "data/text/base64.h"
#include "data/text/hash.h"

// Builds and recognises the byte sequences exchanged on a socket: fixed handshake and packet
// headers, and WebSocket frames. Fixed words go through the little-endian helpers of the header,
// while WebSocket lengths are written and read most significant byte first. The functions share no
// state. The writers take no capacity, so the caller must supply a large enough buffer. The checks
// look only at the start of the data, so bytes that follow do not matter.
void Wire_WritePacketHeader(uint8_t* out, int32_t length) {
    Wire_WriteU32(out, kPacketMagic);
    Wire_WriteU32(out + 4, kPacketHeaderSize);
    Wire_WriteU32(out + 8, static_cast<uint32_t>(length));
}

// The size test comes first so that the reads stay inside the data. True says nothing about the
// payload length at offset 8.
bool Wire_IsPacketHeader(const uint8_t* data, size_t length) {
    return length >= size_t(kPacketHeaderSize) && Wire_ReadU32(data) == kPacketMagic &&
           Wire_ReadU32(data + 4) == uint32_t(kPacketHeaderSize);
}

// Twelve bytes must be present although only the first two words are compared.
bool Wire_IsDebuggerHeader(const uint8_t* data, size_t length) {
    return length >= 12 && Wire_ReadU32(data) == kDebuggerMagic && Wire_ReadU32(data + 4) == kDebuggerHeaderWord;
}

void Wire_WriteLoginBlock(uint8_t* out) {
    Wire_WriteU32(out, kLoginProof1);
    Wire_WriteU32(out + 4, kLoginProof2);
    Wire_WriteU32(out + 8, kLoginBlockSize);
    // Wire_IsLoginBlock does not compare this last word, but it counts towards the 16 bytes.
    Wire_WriteU32(out + 12, 0);
}

void Wire_WriteLoginReply(uint8_t* out) {
    Wire_WriteU32(out, kReplyProof1);
    Wire_WriteU32(out + 4, kReplyProof2);
    Wire_WriteU32(out + 8, kLoginReplySize);
}

bool Wire_IsLoginBlock(const uint8_t* data, size_t length) {
    return length >= size_t(kLoginBlockSize) && Wire_ReadU32(data) == kLoginProof1 &&
           Wire_ReadU32(data + 4) == kLoginProof2 && Wire_ReadU32(data + 8) == uint32_t(kLoginBlockSize);
}

bool Wire_IsLoginReply(const uint8_t* data, size_t length) {
    return length >= size_t(kLoginReplySize) && Wire_ReadU32(data) == kReplyProof1 &&
           Wire_ReadU32(data + 4) == kReplyProof2 && Wire_ReadU32(data + 8) == uint32_t(kLoginReplySize);
}

// The size includes the terminating zero, so the 17 letters followed by another byte do not match.
bool Wire_IsGreeting(const uint8_t* data, size_t length) {
    return length >= size_t(kGreetingSize) && std::memcmp(data, kGreeting, kGreetingSize) == 0;
}

// An incomplete result leaves *out untouched, so the call can be repeated from the same start once
// more bytes are there. WS_HEADER_OK covers the header only, not the arrival of the payload.
WsHeaderResult Wire_ReadFrameHeader(const uint8_t* data, size_t length, WsFrameHeader* out) {
    if (length < 2) return WS_HEADER_INCOMPLETE;
    WsFrameHeader h;
    h.final = (data[0] & 0x80) != 0;
    h.opcode = data[0] & 0x0F;
    h.masked = (data[1] & 0x80) != 0;
    h.firstWord = uint32_t(data[0]) << 8 | data[1];
    size_t pos = 2;
    uint64_t len = data[1] & 0x7F;
    if (len == 126) {
        if (length < pos + 2) return WS_HEADER_INCOMPLETE;
        // Length bytes 01 00 give 256.
        len = uint64_t(data[pos]) << 8 | data[pos + 1];
        pos += 2;
    } else if (len == 127) {
        if (length < pos + 8) return WS_HEADER_INCOMPLETE;
        len = 0;
        for (int i = 0; i < 8; ++i) len = len << 8 | data[pos + i];
        pos += 8;
    }
    if (h.masked) {
        if (length < pos + 4) return WS_HEADER_INCOMPLETE;
        std::memcpy(h.mask, data + pos, 4);
        pos += 4;
    }
    h.payloadLength = len;
    h.headerSize = pos;
    *out = h;
    return WS_HEADER_OK;
}

// The limits must match those in Wire_WriteFrame, whose buffer is sized by this: 300 masked bytes
// need 4 + 4 = 8.
size_t Wire_FrameHeaderSize(uint64_t length, bool masked) {
    size_t size = length <= 125 ? 2 : length <= 0xFFFF ? 4 : 10;
    return size + (masked ? 4 : 0);
}

size_t Wire_WriteFrame(uint8_t* out, int32_t opcode, const uint8_t* payload, size_t length, const uint8_t* mask) {
    size_t pos = 0;
    out[pos++] = uint8_t(0x80 | (opcode & 0x0F));
    const uint8_t maskBit = mask ? 0x80 : 0;
    if (length <= 125) {
        out[pos++] = uint8_t(maskBit | length);
    } else if (length <= 0xFFFF) {
        out[pos++] = uint8_t(maskBit | 126);
        out[pos++] = uint8_t(length >> 8);
        out[pos++] = uint8_t(length);
    } else {
        out[pos++] = uint8_t(maskBit | 127);
        // Widening first keeps the shift by 56 defined where size_t has 32 bits.
        for (int i = 7; i >= 0; --i) out[pos++] = uint8_t(uint64_t(length) >> (i * 8));
    }
    if (mask) {
        std::memcpy(out + pos, mask, 4);
        pos += 4;
    }
    // An empty frame may come with a null payload.
    if (length) std::memcpy(out + pos, payload, length);
    // Only the copy in out is masked; the caller's payload stays as it was.
    if (mask) Wire_Unmask(out + pos, length, mask);
    return pos + length;
}

// A second pass with the same mask restores the data. The mask starts anew at data[0], so a
// payload handled in pieces must be split at multiples of 4.
void Wire_Unmask(uint8_t* data, size_t length, const uint8_t* mask) {
    for (size_t i = 0; i < length; ++i) data[i] ^= mask[i & 3];
}

std::string Wire_WebSocketAccept(const std::string& key) {
    std::string text = key + kWebSocketGuid;
    Sha1Context sha;
    SHA1_Reset(&sha);
    SHA1_Input(&sha, text.data(), static_cast<int64_t>(text.size()));
    SHA1_Result(&sha);
    uint8_t digest[20];
    for (int i = 0; i < SHA1_DIGEST_WORDS; ++i) {  // the hash words, most significant byte first
        digest[i * 4] = uint8_t(sha.digest[i] >> 24);
        digest[i * 4 + 1] = uint8_t(sha.digest[i] >> 16);
        digest[i * 4 + 2] = uint8_t(sha.digest[i] >> 8);
        digest[i * 4 + 3] = uint8_t(sha.digest[i]);
    }
    return Base64_Encode(digest, 20);
}
