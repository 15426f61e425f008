// socket.cpp - jxSocket: set-up, addresses, sending and receiving (the connect and handshake
// service is in socket_connect.cpp).
#include "net/socket/socket.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "net/rely/rely.h"
#include "net/server/server.h"
#include "net/socket/socket_table.h"
#include "net/socket/wire.h"
#include "platform/posix/socket_posix.h"
#include "runtime/support/console.h"
#include "runtime/support/timing.h"

NetworkConfig g_NetworkConfig;

namespace {

bool g_started = false;
// The starting size only: ReadAvailable doubles the buffer as needed, to 8192, 16384 and so on.
constexpr int32_t kAcceptedReadBuffer = 4096;

}  // namespace

void Socket_Startup() { g_started = true; }

// ----- addresses and diagnostics -----

void Socket_FormatIp(uint32_t ip, char* out, size_t size) {
    // The first octet sits in the high byte, so 0x7F000001 prints as 127.0.0.1.
    std::snprintf(out, size, "%d.%d.%d.%d", int(ip >> 24 & 0xFF), int(ip >> 16 & 0xFF), int(ip >> 8 & 0xFF),
                  int(ip & 0xFF));
}

// Tries the literal name, then dotted notation, then the platform's resolver. Only a resolver
// failure sets lastSocketError; a null host fails without changing it.
bool Socket_Resolve(const char* host, uint32_t* ip) {
    if (!host) return false;
    if (std::strcmp(host, "localhost") == 0) {
        *ip = 0x7F000001u;
        return true;
    }
    if (PlatformSocket_ParseDotted(host, ip)) return true;
    int error = PlatformSocket_Resolve(host, ip);
    if (error == 0) return true;
    g_NetworkConfig.lastSocketError = error;
    return false;
}

// Prints 16 bytes a row, first in hex and then as characters, with a dot for anything but letters
// and digits. A full row takes 12 + 48 + 1 + 32 = 93 characters for offsets of eight digits, which
// fits the line buffer.
void Socket_DumpHex(const uint8_t* data, int32_t length) {
    for (int32_t row = 0; row < length; row += 16) {
        char line[128];
        int n = std::snprintf(line, sizeof line, "%08x :: ", row);
        const int32_t end = row + 16 < length ? row + 16 : length;
        for (int32_t i = row; i < end; ++i) n += std::snprintf(line + n, sizeof line - n, " %02x", data[i]);
        n += std::snprintf(line + n, sizeof line - n, "\t");
        for (int32_t i = row; i < end; ++i)
            n += std::snprintf(line + n, sizeof line - n, " %c", std::isalnum(data[i]) ? char(data[i]) : '.');
        MainConsole->Output("%s\n", line);
    }
}

void Socket_ReportError(int32_t code) {
    // Indexed by SocketErrorKind, so the order of the entries must follow that enumeration; a null
    // entry prints nothing.
    static const char* const kTexts[] = {
        nullptr,
        "Error (WSAEINTR): interrupted system call\n",
        "Error (WSAEBADF): bad file number\n",
        "Error (WSAEACCES): permission denied\n",
        "Error (WSAEFAULT): bad address\n",
        "Error (WSAEINVAL): invalid argument\n",
        "Error (WSAEMFILE): too many open files\n",
        "Error (WSAEWOULDBLOCK): operation would block\n",
        "Error (WSAEINPROGRESS): operation now in progress\n",
        "Error (WSAEALREADY): operation already in progress\n",
        "Error (WSAENOTSOCK): socket operation on non-socket\n",
        "Error (WSAEDESTADDRREQ): destination address required\n",
        "Error (WSAEDESTADDRREQ): message too long\n",
        "Error (WSAEPROTOTYPE): protocol wrong type for socket\n",
        "Error (WSAEPROTOTYPE): bad protocol option / protocol not available\n",
        "Error (WSAEPROTONOSUPPORT): protocol not suppported\n",
        "Error (WSAEOPNOTSUPP): operation not supported on socket\n",
        "Error (WSAETIMEDOUT): Connection timed out.\n",
        "Error (WSAECONNREFUSED): Connection refused.\n",
        nullptr,
    };
    SocketErrorKind kind = PlatformSocket_ErrorKind(code);
    if (kind < int(sizeof kTexts / sizeof kTexts[0]) && kTexts[kind]) MainConsole->Output("%s", kTexts[kind]);
}

// ----- construction and set-up -----

jxSocket::jxSocket(int32_t socketKind) : handle(kNoSocket), broadcastHandle(kNoSocket), kind(socketKind) {}

// The socket takes over the accepted handle and closes it in its destructor, so the caller must
// not close it as well.
jxSocket::jxSocket(int acceptedHandle, int32_t socketKind, bool withReadBuffer)
    : handle(acceptedHandle), broadcastHandle(kNoSocket), kind(socketKind) {
    if (withReadBuffer) AllocateReadBuffer(kAcceptedReadBuffer);
}

jxSocket::~jxSocket() {
    delete receiveBuffer;
    PlatformSocket_Close(handle);
    PlatformSocket_Close(broadcastHandle);
}

// Replaces the whole content with zeros, so bytes still unread in the buffer are lost.
void jxSocket::AllocateReadBuffer(int32_t size) { readBuffer.assign(static_cast<size_t>(size), 0); }

// Uses an accepted or already created handle as it is and creates one only when there is none.
// Returns -1 without a handle and the platform's error code when a stream option fails; the
// results of the last two steps do not change the 0.
int32_t jxSocket::SetUp() {
    if (handle == kNoSocket) {
        if (kind == SOCKET_TCP || kind == SOCKET_WEBSOCKET || kind == SOCKET_UDP) {
            handle = PlatformSocket_Create(kind == SOCKET_UDP);
            if (handle == kNoSocket) MainConsole->Output("Error: Can't create socket\n");
        }
        if (handle == kNoSocket) return -1;
    }
    // No-delay and linger belong to stream connections, so UDP sockets skip them.
    if (kind != SOCKET_UDP) {
        if (PlatformSocket_SetNoDelay(handle) != 0 || PlatformSocket_SetLinger(handle, debugger) != 0) {
            int32_t error = PlatformSocket_LastError();
            MainConsole->Output("Error (0x%08x): Could not set socket option\n", error);
            return error;
        }
    }
    if (PlatformSocket_SetNonBlocking(handle, true) != 0) MainConsole->Output("Error: Can't put socket into ASYNC mode\n");
    // Time-outs set before the handle existed were only stored; this applies them.
    SetTimeouts(readTimeout, writeTimeout);
    return 0;
}

// Makes the bare handle without any of the options SetUp sets, and keeps one that is already
// there.
bool jxSocket::CreateHandle() {
    if (handle == kNoSocket) handle = PlatformSocket_Create(kind == SOCKET_UDP);
    return handle != kNoSocket;
}

// Address reuse is turned on only after a plain bind has failed. The error code goes to the
// console; the caller gets just 0 or -1.
int32_t jxSocket::Bind(uint32_t address, int32_t bindPort) {
    if (PlatformSocket_Bind(handle, address, bindPort) == 0) return 0;
    MainConsole->Output("Error (0x%8x): Can't bind port\n", PlatformSocket_LastError());
    MainConsole->Output("Setting SO_REUSEADDR and retrying...");
    PlatformSocket_SetReuseAddress(handle);
    if (PlatformSocket_Bind(handle, address, bindPort) == 0) return 0;
    MainConsole->Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", PlatformSocket_LastError());
    return -1;
}

int32_t jxSocket::Listen(int32_t backlog) {
    if (PlatformSocket_Listen(handle, backlog) == 0) return 0;
    MainConsole->Output("Error: Can't listen to socket\n");
    return -1;
}

// Returns a bare handle that the caller must hand to a jxSocket or close; kNoSocket when nothing
// was accepted.
int jxSocket::Accept(uint32_t* peerIp, int32_t* peerPort) {
    int s = PlatformSocket_Accept(handle, peerIp, peerPort);
    if (s == kNoSocket) Socket_ReportError(PlatformSocket_LastError());
    return s;
}

// Stores both values even without a handle, for SetUp to apply later. If the read time-out cannot
// be set, the write time-out is not tried, though both fields already hold the new values.
int32_t jxSocket::SetTimeouts(int32_t readMs, int32_t writeMs) {
    readTimeout = readMs;
    writeTimeout = writeMs;
    if (handle == kNoSocket) return 0;
    if (PlatformSocket_SetReadTimeout(handle, readMs) != 0) return -1;
    if (PlatformSocket_SetWriteTimeout(handle, writeMs) != 0) return -1;
    return 0;
}

int32_t jxSocket::SetLinger(bool on) {
    if (PlatformSocket_SetLinger(handle, on) == 0) return 0;
    MainConsole->Output("Error (0x%08x): Could not set socket option\n", PlatformSocket_LastError());
    return -1;
}

int32_t jxSocket::BytesAvailable() const { return handle == kNoSocket ? 0 : PlatformSocket_Available(handle); }

// On failure ip and otherPort keep their earlier values.
void jxSocket::ReadPeerName() {
    uint32_t address = 0;
    int32_t peerPort = 0;
    if (PlatformSocket_PeerName(handle, &address, &peerPort) != 0) return;
    Socket_FormatIp(address, ip, sizeof ip);
    otherPort = peerPort;
}

// Forgetting the handle matters: the system may give the same number to another socket, which the
// destructor would then close. The broadcast handle stays open until destruction.
void jxSocket::Close() {
    PlatformSocket_Close(handle);
    handle = kNoSocket;
}

// ----- sending -----

int32_t jxSocket::SendRaw(const uint8_t* data, int32_t length) {
    if (handle == kNoSocket) return -1;
    // A non-blocking socket may take part of a send: the rest follows as room appears (up to the
    // write time-out), so that a framed stream is never cut in the middle of a packet.
    int32_t sent = 0;
    // For 1000 bytes of which 600 are taken, the next turn offers the remaining 400. If the socket
    // then has no room until the wait runs out, the result is 600, so callers must compare it with
    // the length.
    while (sent < length) {
        int n = PlatformSocket_Send(handle, data + sent, length - sent);
        if (n > 0) {
            sent += n;
            continue;
        }
        // The time-out starts anew with each wait, so a peer that keeps taking a little can hold
        // the call longer than writeTimeout in total. A time-out of 0 or less waits up to 120 ms.
        if (n < 0 && PlatformSocket_ErrorKind(PlatformSocket_LastError()) == SOCKERR_WOULD_BLOCK &&
            PlatformSocket_Wait(handle, false, true, writeTimeout > 0 ? writeTimeout : 120) > 0)
            continue;
        return sent > 0 ? sent : n;
    }
    // With length 0 the loop never runs, so one empty send is made here and its result returned.
    return length == 0 ? PlatformSocket_Send(handle, data, 0) : sent;
}

// Header and payload are joined in sendBuffer so they leave as one run of bytes; the returned
// count includes the header.
int32_t jxSocket::SendPacket(const uint8_t* data, int32_t length) {
    if (g_NetworkConfig.trafficDump) {
        MainConsole->Output("WRI : ");
        Socket_DumpHex(data, length);
    }
    sendBuffer.resize(size_t(length) + kPacketHeaderSize);
    Wire_WritePacketHeader(sendBuffer.data(), length);
    if (length) std::memcpy(sendBuffer.data() + kPacketHeaderSize, data, size_t(length));
    return SendRaw(sendBuffer.data(), length + kPacketHeaderSize);
}

// Returns the bytes sent, header included, or lastSocketError when the host does not resolve, -2
// without a handle or when the send fails, and -3 when only part went out.
int32_t jxSocket::SendTo(const char* host, int32_t toPort, const uint8_t* data, int32_t length, bool withHeader) {
    const uint8_t* bytes = data;
    int32_t total = length;
    if (withHeader) {
        sendBuffer.resize(size_t(length) + kPacketHeaderSize);
        Wire_WritePacketHeader(sendBuffer.data(), length);
        if (length) std::memcpy(sendBuffer.data() + kPacketHeaderSize, data, size_t(length));
        bytes = sendBuffer.data();
        total += kPacketHeaderSize;
    }
    uint32_t address = 0;
    if (!Socket_Resolve(host, &address)) return g_NetworkConfig.lastSocketError;
    if (handle == kNoSocket) return -2;
    int sent = PlatformSocket_SendTo(handle, bytes, total, address, toPort);
    if (sent < 0) return -2;
    if (sent < total) return -3;
    return sent;
}

// Broadcasts use a UDP socket of their own, made on first use and kept until destruction, so they
// work whatever the kind of the main handle. Success is 0, not a byte count.
int32_t jxSocket::SendBroadcast(int32_t toPort, const uint8_t* data, int32_t length) {
    if (broadcastHandle == kNoSocket) {
        broadcastHandle = PlatformSocket_Create(true);
        if (broadcastHandle == kNoSocket) return -2;
        PlatformSocket_SetBroadcast(broadcastHandle);
    }
    int sent = PlatformSocket_SendTo(broadcastHandle, data, length, 0xFFFFFFFFu, toPort);
    if (sent < 0) return -2;
    if (sent < length) return -3;
    return 0;
}

// With withHeader the packet header goes inside the frame's payload, so the receiver unwraps the
// frame first and then finds an ordinary packet.
int32_t jxSocket::SendWebSocketFrame(const uint8_t* data, int32_t length, bool withHeader, int32_t opcode) {
    if (g_NetworkConfig.trafficDump) {
        MainConsole->Output("WRI : ");
        Socket_DumpHex(data, length);
    }
    std::vector<uint8_t> payload;
    const uint8_t* bytes = data;
    size_t total = size_t(length);
    if (withHeader) {
        payload.resize(total + kPacketHeaderSize);
        Wire_WritePacketHeader(payload.data(), length);
        if (length) std::memcpy(payload.data() + kPacketHeaderSize, data, total);
        bytes = payload.data();
        total = payload.size();
    }
    // Frames from a client are masked with the low word of the microsecond clock; a server's are not.
    const bool masked = server == nullptr;
    uint8_t mask[4];
    Wire_WriteU32(mask, static_cast<uint32_t>(Timing_Time()));
    // The frame header's size depends on the payload size and on masking, so it is worked out
    // before the buffer is sized.
    sendBuffer.resize(Wire_FrameHeaderSize(total, masked) + total);
    size_t size = Wire_WriteFrame(sendBuffer.data(), opcode, bytes, total, masked ? mask : nullptr);
    return SendRaw(sendBuffer.data(), static_cast<int32_t>(size));
}

// Adds no packet header: a WebSocket connection gets one frame with the bare bytes, other kinds
// the bytes alone.
int32_t jxSocket::SendMessage(const uint8_t* data, int32_t length) {
    if (kind == SOCKET_WEBSOCKET) return SendWebSocketFrame(data, length, false);
    return SendRaw(data, length);
}

// ----- receiving -----

int32_t jxSocket::ReadAvailable(int32_t limit) {
    // Reads without waiting until the socket has nothing more (a short read says so) or the limit
    // is reached; the read buffer doubles when a read fills it.
    if (readBuffer.empty()) AllocateReadBuffer(kAcceptedReadBuffer);
    // With a limit of 5000 and a 4096-byte buffer, the first read asks for 4096; the buffer then
    // doubles to 8192 and the second read asks for only 904. A limit of 0 or less means none.
    int32_t total = 0;
    for (;;) {
        if (size_t(total) == readBuffer.size()) readBuffer.resize(readBuffer.size() * 2);
        int32_t want = int32_t(readBuffer.size()) - total;
        if (limit > 0 && want > limit - total) want = limit - total;
        int got = PlatformSocket_ReceiveNow(handle, readBuffer.data() + total, want);
        // An error, a closed peer and an empty socket all end the loop alike; the caller just gets
        // the bytes read so far.
        if (got <= 0) break;
        total += got;
        if (got < want || (limit > 0 && total >= limit)) break;
    }
    return total;
}

void jxSocket::OnPacket(const uint8_t* data, size_t length) {
    // Destroyed or dropped by an event of this same read: the rest of the read is dropped too.
    if (connectionState == CONNECTION_DISCONNECTED) return;
    // ReadBlocking takes the first packet only; further ones from the same feed go the normal way
    // below, so they are not lost.
    if (m_capture && !m_captured) {
        m_capture->assign(data, data + length);
        m_captured = true;
        return;
    }
    if (m_deliverTo)
        m_deliverTo->OnClientData(this, data, static_cast<int32_t>(length));
    else
        ReceivePacket(data, static_cast<int32_t>(length));
}

// A pong must carry the ping's payload, by which the peer matches the two.
void jxSocket::OnPing(const uint8_t* payload, size_t length) {
    SendWebSocketFrame(payload, static_cast<int32_t>(length), false, WS_PONG);
}

// Answers at most once, however many close frames come. A payload under two bytes holds no status
// code, so the answer is then empty.
void jxSocket::OnClose(const uint8_t* payload, size_t length) {
    if (closeAnswered) return;
    closeAnswered = true;
    // The answer echoes the status code; the reason text is the peer's own and stays with it.
    SendWebSocketFrame(payload, length >= 2 ? 2 : 0, false, WS_CLOSE);
}

// False means that no bytes were read, whether from lack of data, an error or a closed peer. A
// broken stream still returns true, because bytes did arrive.
bool jxSocket::ReadTcp(jxServer* owner) {
    if (handle == kNoSocket) return false;
    int32_t got = ReadAvailable(0);
    if (got <= 0) return false;
    // The stream parses frames only once a WebSocket connection is past its upgrade.
    stream.id = id;
    stream.webSocket = kind == SOCKET_WEBSOCKET && upgraded;
    // The bytes are taken out of the read buffer while they are delivered: an event script may
    // make the network code read again.
    std::vector<uint8_t> bytes;
    bytes.swap(readBuffer);
    m_deliverTo = owner;
    // The vector has the full buffer's size, so the count got must go along to keep stale bytes
    // out of the stream.
    bool ok = stream.Feed(bytes.data(), size_t(got), *this);
    m_deliverTo = nullptr;
    // Gives the grown buffer back for the next read, unless a read during delivery has already
    // made a new one.
    if (readBuffer.empty()) readBuffer.swap(bytes);
    // A peer that broke the format is cut off: both directions end, so the next read sees the end.
    if (!ok) PlatformSocket_Shutdown(handle);
    return true;
}

// Takes datagrams until none is waiting and delivers each by itself, without the stream's
// reassembly. The sender's address and port are stored before delivery, so they belong to the
// datagram being delivered.
void jxSocket::ReadUdp() {
    if (handle == kNoSocket) return;
    for (;;) {
        int32_t pending = BytesAvailable();
        if (pending < 0) break;
        // A zero-length datagram reports 0 waiting: one look tells whether a datagram is there.
        if (pending == 0 && !(PlatformSocket_Wait(handle, true, false, 0) & PLATFORM_SOCKET_READABLE)) break;
        // Grows by at least 0x8000 bytes: a 4096-byte buffer becomes 36864 for a datagram of 9000
        // bytes, but 50000 for one of 50000.
        if (size_t(pending) > readBuffer.size()) readBuffer.resize(readBuffer.size() + 0x8000 > size_t(pending)
                                                                       ? readBuffer.size() + 0x8000
                                                                       : size_t(pending));
        uint32_t sender = 0;
        int32_t senderPort = 0;
        int got = PlatformSocket_ReceiveFrom(handle, readBuffer.data(), int32_t(readBuffer.size()), &sender, &senderPort);
        if (got < 0) break;
        Socket_FormatIp(sender, ip, sizeof ip);
        port = otherPort = senderPort;
        // Delivery works on a copy, so readBuffer can be resized or refilled meanwhile.
        std::vector<uint8_t> datagram(readBuffer.begin(), readBuffer.begin() + got);
        if (reliableUdp) {
            int32_t offset = RELY_Receive(id, datagram.data(), got, ip, senderPort);
            // The offset is where the payload starts in the datagram; a negative one means there
            // is nothing to deliver.
            if (offset >= 0) ReceivePacket(datagram.data() + offset, got - offset);
        } else {
            ReceivePacket(datagram.data(), got);
        }
    }
}

// Strips a packet header if there is one, copies the payload into a new buffer and raises the data
// event with its index. The buffer lives only for the event, so a script must copy what it wants
// to keep.
void jxSocket::ReceivePacket(const uint8_t* data, int32_t length) {
    if (g_NetworkConfig.trafficDump) {
        MainConsole->Output("RCV : ");
        Socket_DumpHex(data, length);
    }
    const uint8_t* payload = data;
    int32_t size = length;
    if (Wire_IsPacketHeader(data, size_t(length))) {
        // The header's length is never trusted past the bytes that came.
        int32_t announced = int32_t(Wire_ReadU32(data + 8));
        payload = data + kPacketHeaderSize;
        size = length - kPacketHeaderSize;
        // With 100 bytes after the header, an announced 80 gives 80, while 200 or a negative
        // length leaves 100.
        if (announced >= 0 && announced < size) size = announced;
    }
    int32_t index = Buffer_Create(size, eBuffer_Fixed, 1);
    IBuffer* b = Buffer_Get(index);
    // Without a buffer the packet is dropped and no event is raised.
    if (!b) return;
    if (size > 0) std::memcpy(b->m_data, payload, size_t(size));
    b->m_used = size;
    // The event's script may delete the payload and make a buffer of its own, which can take the
    // index and the address both: only the payload itself goes after the event.
    const BufferHandle made = Buffer_Handle(index);
    Network_PerformDataEvent(id, index, size);
    Buffer_FreeIfStands(made);
}

// Waits for data and returns its size, or 0 when none came in time. For an upgraded WebSocket
// connection size is ignored and one whole message or packet is returned, since cutting the raw
// bytes could split a frame.
int32_t jxSocket::ReadBlocking(int32_t timeoutMs, int32_t size, std::vector<uint8_t>* out) {
    const uint64_t start = Timing_Time();
    out->clear();
    for (;;) {
        int32_t got = 0;
        if (kind == SOCKET_WEBSOCKET && upgraded) {
            // Frames are parsed here; the first message they give is what the caller waits for.
            got = ReadAvailable(0);
            if (got > 0) {
                m_capture = out;
                m_captured = false;
                stream.id = id;
                stream.webSocket = true;
                std::vector<uint8_t> bytes(readBuffer.begin(), readBuffer.begin() + got);
                stream.Feed(bytes.data(), bytes.size(), *this);
                m_capture = nullptr;
                // If the read ended inside a frame, nothing was captured; the stream keeps the
                // part and the loop reads on.
                if (m_captured) return int32_t(out->size());
            }
        } else {
            // Bytes beyond size stay in the system's socket for the next read.
            got = ReadAvailable(size);
            if (got > 0) {
                out->assign(readBuffer.begin(), readBuffer.begin() + got);
                return got;
            }
        }
        // A time-out of 0 or less makes this a single try without waiting.
        if (timeoutMs <= 0) return 0;
        // Timing_Time counts microseconds, so 250 ms is compared as 250000.
        if (Timing_Time() - start >= uint64_t(timeoutMs) * 1000) {
            MainConsole->Output("Socket(%d): Synchronous read timed out.\n", id);
            return 0;
        }
        // Keeps the program's own servers running during the wait, so a peer served by this same
        // program can still answer.
        SocketTable_PollServers();
        // The short wait of 5 ms returns early when data comes and otherwise lets the loop get
        // back to the servers and the deadline.
        PlatformSocket_Wait(handle, true, false, 5);
    }
}
