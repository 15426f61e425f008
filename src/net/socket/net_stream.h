// net_stream.h - what a connection makes of the bytes it receives: WebSocket frames joined into
// messages (pings answered, close frames answered), and messages split into packets by the packet
// header (or the debugger words); bytes that start otherwise pass as one raw packet. Incomplete
// frames and packets wait for the next read; a peer that announces more than kMaxPacketBytes is
// refused instead of being waited for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class NetStreamSink {
public:
    virtual ~NetStreamSink() = default;
    // One packet (with its header when it has one) or one raw run of bytes.
    virtual void OnPacket(const uint8_t* data, size_t length) = 0;
    // A ping's payload (already unmasked): the owner answers with a pong.
    virtual void OnPing(const uint8_t* payload, size_t length) = 0;
    // A close frame's payload (its status code first, when it has one): the owner answers with
    // a close frame of its own, so the peer need not wait out its time-out.
    virtual void OnClose(const uint8_t* payload, size_t length) = 0;
};

class NetStream {
public:
    // The id printed in the stream's messages.
    int32_t id = -1;
    // Frames are parsed once the connection speaks WebSocket.
    bool webSocket = false;

    // Feeds received bytes. False when the peer broke the format past recovery (the connection
    // must be closed); the stream is then empty.
    bool Feed(const uint8_t* data, size_t length, NetStreamSink& sink);
    // Splits one message into packets (the packet reassembly alone).
    bool NextPacket(const uint8_t* data, size_t length, NetStreamSink& sink);
    void Clear();
    // Bytes kept for the next read, for tests and the memory bound.
    size_t PendingBytes() const { return m_frames.size() + m_message.size() + m_packets.size(); }

private:
    bool ReadWebSocketFrames(NetStreamSink& sink);
    std::vector<uint8_t> m_frames;   // an incomplete WebSocket frame
    std::vector<uint8_t> m_message;  // the payload of a message that arrives in several frames
    std::vector<uint8_t> m_packets;  // an incomplete packet
};
