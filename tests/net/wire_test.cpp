// wire_test.cpp - the byte formats and the receive path's splitting: WebSocket frame headers,
// the accept value, the reliable-UDP CRC, and how received bytes become packets (frames joined,
// packets split and reassembled, hostile lengths refused).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/rely/rely.h"
#include "net/socket/net_stream.h"
#include "net/socket/wire.h"
#include "../gfx/capture_console.h"

namespace {

// Checks the byte formats and NetStream in memory, with no sockets. Framed puts the 12-byte packet
// header before a payload and Frame wraps a payload in a WebSocket frame; the tests pass such
// bytes to the header reader or to NetStream::Feed. Feed hands finished packets, pings and closes
// to a Collector, whose lists are then compared with what went in. Tests that swap MainConsole for
// a local console put the old one back at their end.
std::string Framed(const std::string& payload) {
    std::vector<uint8_t> header(12);
    Wire_WritePacketHeader(header.data(), int32_t(payload.size()));
    return std::string(header.begin(), header.end()) + payload;
}

// The masked flag must reach both the size call and the write call, since a mask adds 4 bytes to
// the header. A null mask makes Wire_WriteFrame leave the payload unmasked.
std::string Frame(int opcode, const std::string& payload, bool final = true, bool masked = true) {
    std::vector<uint8_t> out(Wire_FrameHeaderSize(payload.size(), masked) + payload.size());
    const uint8_t mask[4] = {0x11, 0x22, 0x33, 0x44};
    Wire_WriteFrame(out.data(), opcode, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(),
                    masked ? mask : nullptr);
    if (!final) out[0] &= 0x7F;
    return {out.begin(), out.end()};
}

// Copies each delivery into a string with its explicit length, so zero bytes survive and the
// results do not depend on the buffer that was fed.
struct Collector : NetStreamSink {
    std::vector<std::string> packets, pings, closes;
    void OnPacket(const uint8_t* d, size_t n) override { packets.emplace_back(reinterpret_cast<const char*>(d), n); }
    void OnPing(const uint8_t* d, size_t n) override { pings.emplace_back(reinterpret_cast<const char*>(d), n); }
    void OnClose(const uint8_t* d, size_t n) override { closes.emplace_back(reinterpret_cast<const char*>(d), n); }
};

TEST(WireFormat, FrameHeadersRoundTripEveryLengthForm) {
    // The lengths lie on both sides of each change of form. A header takes 2 bytes, plus 2 from
    // length 126 or 8 from 0x10000, plus 4 for a mask: 0xFFFF masked gives 2 + 2 + 4 = 8.
    struct Case {
        size_t length;
        bool masked;
        size_t headerSize;
    } cases[] = {{0, false, 2}, {125, true, 6}, {126, false, 4}, {0xFFFF, true, 8}, {0x10000, false, 10}};
    for (const Case& c : cases) {
        std::string payload(c.length, 'x');
        std::string frame = Frame(WS_BINARY, payload, true, c.masked);
        WsFrameHeader h;
        ASSERT_EQ(Wire_ReadFrameHeader(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), &h), WS_HEADER_OK);
        EXPECT_EQ(h.headerSize, c.headerSize) << c.length;
        EXPECT_EQ(h.payloadLength, c.length);
        EXPECT_EQ(h.masked, c.masked);
        EXPECT_TRUE(h.final);
        EXPECT_EQ(h.opcode, WS_BINARY);
        // One byte short of the header is incomplete, never a wrong reading.
        EXPECT_EQ(Wire_ReadFrameHeader(reinterpret_cast<const uint8_t*>(frame.data()), c.headerSize - 1, &h),
                  WS_HEADER_INCOMPLETE);
    }
}

TEST(WireFormat, AcceptValueAndCrcMatchKnownValues) {
    // The worked example of the WebSocket protocol's definition.
    EXPECT_EQ(Wire_WebSocketAccept("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    // The standard check value of CRC-32 is 0xCBF43926 after the final inversion we leave out.
    const std::string check = "123456789";
    // Without the final inversion the expected value is 0x340BC6D9.
    EXPECT_EQ(RELY_Crc(reinterpret_cast<const uint8_t*>(check.data()), 9), ~0xCBF43926u);
}

TEST(NetStream, SplitsAndJoinsPacketsAcrossReads) {
    const std::string a = Framed("hello"), b = Framed(std::string(300, 'b'));
    const std::string raw(100, 'r');
    // Packets are delivered with their header, so the expected entries are a and b themselves, not
    // their payloads. Cuts at 5 and 7 both fall inside the 12-byte header, so its length field
    // cannot be used until the next read. An empty payload still gives a packet of 12 bytes.
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::vector<std::string> packets;
    } cases[] = {
        {"two packets in one read", {a + b}, {a, b}},
        {"a packet split over two reads", {b.substr(0, 7), b.substr(7)}, {b}},
        {"a header split after its magic", {a.substr(0, 5), a.substr(5) + b}, {a, b}},
        {"raw bytes pass whole", {raw}, {raw}},
        {"an empty payload", {Framed("")}, {Framed("")}},
    };
    for (const Case& c : cases) {
        // A new stream for each case keeps bytes left over from one from joining the next.
        NetStream stream;
        Collector sink;
        for (const std::string& r : c.reads) EXPECT_TRUE(stream.Feed(reinterpret_cast<const uint8_t*>(r.data()), r.size(), sink));
        EXPECT_EQ(sink.packets, c.packets) << c.name;
        // Once the last packet is out, nothing may stay buffered, or it would be taken as the
        // start of the next read.
        EXPECT_EQ(stream.PendingBytes(), 0u) << c.name;
    }
}

TEST(NetStream, JoinsWebSocketMessagesAndAnswersPingsBetweenFrames) {
    CaptureConsole console;
    tagIConsole* saved = MainConsole;
    MainConsole = &console;
    NetStream stream;
    // Must be set before the first Feed; otherwise the stream would not look for frames in these
    // bytes.
    stream.webSocket = true;
    Collector sink;
    // The ping falls inside an unfinished message and must not end or alter it. The later packet
    // comes in an unmasked frame, so both kinds are read on one stream.
    const std::string bytes = Frame(WS_BINARY, "one-", false) + Frame(WS_PING, "are you there") +
                              Frame(WS_CONTINUATION, "two-", false) + Frame(WS_CONTINUATION, "three") +
                              Frame(WS_BINARY, Framed("packet"), true, false) + Frame(WS_PONG, "") +
                              Frame(WS_CLOSE, std::string("\x03\xe8", 2));
    // Byte by byte: every frame is kept until it is whole.
    for (char c : bytes) ASSERT_TRUE(stream.Feed(reinterpret_cast<const uint8_t*>(&c), 1, sink));
    // The joined message and the packet are the only two entries: ping, pong and close add none,
    // and the packet keeps its own header inside the frame.
    EXPECT_EQ(sink.packets, (std::vector<std::string>{"one-two-three", Framed("packet")}));
    EXPECT_EQ(sink.pings, std::vector<std::string>{"are you there"});
    EXPECT_EQ(sink.closes, std::vector<std::string>{std::string("\x03\xe8", 2)});
    // The close payload is the code in big-endian order: 0x03E8 = 3 * 256 + 232 = 1000.
    EXPECT_NE(console.text.find("Connection closed, error code 1000."), std::string::npos);
    MainConsole = saved;
}

TEST(NetStream, RefusesLengthsNoPeerCouldSendAndKeepsNothing) {
    CaptureConsole console;
    tagIConsole* saved = MainConsole;
    MainConsole = &console;
    // 0x7F is an unmasked length byte of 127, which says that 8 length bytes follow. They hold
    // 2^32. The explicit sizes are needed because the literals contain zero bytes.
    std::string huge = std::string("\x82\x7f", 2) + std::string("\x00\x00\x00\x01\x00\x00\x00\x00", 8);  // 4 GB
    std::vector<uint8_t> negative(12);
    Wire_WritePacketHeader(negative.data(), -1);
    std::vector<uint8_t> tooLong(12);
    // This length is positive, so a check for negative values alone would let it through.
    Wire_WritePacketHeader(tooLong.data(), 0x7FFFFFF0);
    // In the last case neither frame is longer than kMaxPacketBytes by itself; only the joined
    // message is, by one byte. The limit therefore has to count what is already collected.
    struct Case {
        const char* name;
        bool webSocket;
        std::string bytes;
    } cases[] = {
        {"a frame claiming 4 GB", true, huge + "abc"},
        {"a packet header with a negative length", false, std::string(negative.begin(), negative.end())},
        {"a packet header past the limit", false, std::string(tooLong.begin(), tooLong.end()) + "abc"},
        {"a message joined past the limit", true,
         Frame(WS_BINARY, std::string(kMaxPacketBytes, 'a'), false, false) + Frame(WS_CONTINUATION, "b", true, false)},
    };
    for (const Case& c : cases) {
        NetStream stream;
        stream.webSocket = c.webSocket;
        Collector sink;
        // Feed must fail on the claimed length alone, since the bytes for it never come. Waiting
        // for them would return true and leave bytes pending.
        EXPECT_FALSE(stream.Feed(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), sink)) << c.name;
        EXPECT_TRUE(sink.packets.empty()) << c.name;
        EXPECT_EQ(stream.PendingBytes(), 0u) << c.name;
    }
    MainConsole = saved;
}

}  // namespace
