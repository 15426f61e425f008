// socket.h - jxSocket: one IPv4 socket of the network built-ins, the server and the debugger. It
// connects (blocking or not), runs the engine handshake and the WebSocket upgrade as client,
// frames packets on non-raw connections, and turns every packet it receives into a buffer and a
// data event (or hands it to its server).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/socket/net_stream.h"

class IBuffer;
class jxServer;

// Socket kinds: 0 TCP, 1 UDP, 6 WebSocket; 3 behaves as a TCP kind, 4 and 5 as UDP kinds.
constexpr int32_t SOCKET_TCP = 0;
constexpr int32_t SOCKET_UDP = 1;
constexpr int32_t SOCKET_BLUETOOTH = 2;
constexpr int32_t SOCKET_WEBSOCKET = 6;
inline bool Socket_IsTcpKind(int32_t kind) { return kind == 0 || kind == 3 || kind == 6; }
inline bool Socket_IsUdpKind(int32_t kind) { return kind == 1 || kind == 4 || kind == 5; }

// States of a connection accepted by a server.
constexpr int32_t CONNECTION_GREETED = 1;
constexpr int32_t CONNECTION_CONNECTED = 2;
constexpr int32_t CONNECTION_DISCONNECTED = 3;
constexpr int32_t CONNECTION_AWAITING_UPGRADE = 4;

// Results of the handshake service.
constexpr int32_t HANDSHAKE_FAILED = 0;
constexpr int32_t HANDSHAKE_RUNNING = 1;
constexpr int32_t HANDSHAKE_DONE = 2;

class jxSocket : private NetStreamSink {
public:
    explicit jxSocket(int32_t kind);
    // Around an accepted handle; with the option, a 4096-byte read buffer.
    jxSocket(int handle, int32_t kind, bool withReadBuffer);
    ~jxSocket() override;
    jxSocket(const jxSocket&) = delete;
    jxSocket& operator=(const jxSocket&) = delete;

    // ----- set-up -----
    // Creates the handle of a server or UDP socket when there is none, sets its options, makes it
    // non-blocking and applies the time-outs: 0, or -1 / the failing option's error.
    int32_t SetUp();
    // The handle the built-ins make: UDP for kind 1, TCP otherwise. False when it cannot be made.
    bool CreateHandle();
    int32_t Bind(uint32_t ip, int32_t port);
    int32_t Listen(int32_t backlog);
    // The accepted handle (kNoSocket on failure), its peer in ip/otherPort.
    int Accept(uint32_t* ip, int32_t* port);
    int32_t SetTimeouts(int32_t readMs, int32_t writeMs);
    int32_t SetLinger(bool on);
    int32_t BytesAvailable() const;
    void ReadPeerName();
    void Close();
    void AllocateReadBuffer(int32_t size);

    // ----- connecting -----
    int32_t Connect(const char* host, int32_t port);
    int32_t ConnectWithHandshake(const char* host, int32_t port, bool handshakeWanted);
    // The per-frame service of a non-blocking connect and a running handshake.
    void CheckConnect();
    int32_t ProcessHandshake();

    // ----- sending -----
    int32_t SendPacket(const uint8_t* data, int32_t length);
    int32_t SendRaw(const uint8_t* data, int32_t length);
    int32_t SendTo(const char* host, int32_t port, const uint8_t* data, int32_t length, bool withHeader);
    int32_t SendBroadcast(int32_t port, const uint8_t* data, int32_t length);
    int32_t SendWebSocketFrame(const uint8_t* data, int32_t length, bool withHeader, int32_t opcode = 2);
    // A WebSocket frame on a WebSocket socket past its upgrade, raw bytes otherwise.
    int32_t SendMessage(const uint8_t* data, int32_t length);

    // ----- receiving -----
    // Reads what is available and delivers it (to the server when given). False when nothing was
    // available (a readable server connection reading false has gone).
    bool ReadTcp(jxServer* server);
    void ReadUdp();
    // Makes the buffer and the data event for one packet (its header, when present, stripped).
    void ReceivePacket(const uint8_t* data, int32_t length);
    // Reads until `size` bytes came or the time-out passed (0: one attempt); the bytes read.
    int32_t ReadBlocking(int32_t timeoutMs, int32_t size, std::vector<uint8_t>* out);

    // ----- fields -----
    int handle;
    int broadcastHandle;
    int32_t kind;
    int32_t connectionState = 0;
    bool debugger = false;
    bool connecting = false;
    bool handshakeAfterConnect = false;
    bool handshakeWanted = false;
    bool handshakeRunning = false;
    bool reliableUdp = false;
    bool upgraded = false;  // a WebSocket connection past its upgrade
    bool closeAnswered = false;  // the peer's close frame has had ours
    std::string upgradeRequest;  // the part of a client's upgrade request read so far
    bool accepted = false;  // made by a server's accept (never read by the update itself)
    int32_t handshakeState = 0;
    uint64_t handshakeStart = 0;
    uint64_t connectStart = 0;
    IBuffer* receiveBuffer = nullptr;  // owned; UDP servers and debugger connections
    std::vector<uint8_t> readBuffer;
    std::vector<uint8_t> sendBuffer;
    NetStream stream;
    int32_t id = -1;
    char ip[64] = {};
    int32_t port = 0;
    int32_t otherPort = 0;
    int32_t readTimeout = 120;
    int32_t writeTimeout = 120;
    jxServer* server = nullptr;

private:
    void OnPacket(const uint8_t* data, size_t length) override;
    void OnPing(const uint8_t* payload, size_t length) override;
    void OnClose(const uint8_t* payload, size_t length) override;
    // Reads what is available (at most `limit` bytes) into the read buffer; the bytes read.
    int32_t ReadAvailable(int32_t limit);
    bool CheckGreeting(int32_t timeoutMs, const uint8_t* data, int32_t length);
    bool CheckLoginReply(int32_t timeoutMs);
    int32_t SendWebSocketUpgrade();
    int32_t CheckWebSocketReply(int32_t timeoutMs, bool wantHandshake);

    std::string m_webSocketKey;       // the key of our last upgrade request
    jxServer* m_deliverTo = nullptr;  // the server of the read under way
    // While the handshake reads frames itself, the first message lands here instead of an event.
    std::vector<uint8_t>* m_capture = nullptr;
    bool m_captured = false;
};

// Process-wide network state.
struct NetworkConfig {
    int32_t connectTimeoutMs = 50000;
    bool nonBlockingConnect = false;
    double ackInterval = 1.0;
    double resendInterval = 3.0;
    bool trafficDump = false;
    int32_t lastSocketError = 0;
};
extern NetworkConfig g_NetworkConfig;

// Resolves a host: "localhost" is 127.0.0.1, a dotted address is taken as is, else the resolver
// (its error goes to lastSocketError). False when it fails.
bool Socket_Resolve(const char* host, uint32_t* ip);
// "%d.%d.%d.%d" of a host-order address.
void Socket_FormatIp(uint32_t ip, char* out, size_t size);
// Rows of 16 bytes: offset, hex and printable characters.
void Socket_DumpHex(const uint8_t* data, int32_t length);
// The text for a socket error code (nothing for codes without one).
void Socket_ReportError(int32_t code);
// The networking tables' start (no more than a flag on this platform).
void Socket_Startup();
