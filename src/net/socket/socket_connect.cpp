// socket_connect.cpp - jxSocket's connect (blocking or not), the engine handshake as client, the
// WebSocket upgrade as client, and the per-frame service of both.
#include <cstring>
#include <string>

#include "data/text/base64.h"
#include "net/socket/socket.h"
#include "net/socket/socket_table.h"
#include "net/socket/wire.h"
#include "platform/posix/socket_posix.h"
#include "runtime/support/console.h"
#include "runtime/support/timing.h"

namespace {

// Bounds each blocking read of ConnectWithHandshake separately, in milliseconds: a WebSocket
// connect that waits for its upgrade reply, the greeting and the login reply in turn can spend
// about 15 seconds here, on top of the connect time-out.
constexpr int32_t kSynchronousWaitMs = 5000;

long long Now() { return static_cast<long long>(Timing_Time()); }

// The clock counts microseconds and the setting milliseconds, so 50000 becomes 50,000,000.
// Widening to 64 bits comes before the multiplication, which in 32 bits would overflow for
// settings above 2,147,483 ms.
bool TimedOut(uint64_t start) {
    return Timing_Time() - start > uint64_t(g_NetworkConfig.connectTimeoutMs) * 1000;
}

// The key we sent with the last upgrade request of each socket, for checking the server's answer.
std::string HeaderValue(const std::string& head, const char* name) {
    // The leading line break makes the name match only at the start of a line, and keeps the
    // status line from matching. In "HTTP/1.1 101 X\r\nUpgrade: websocket\r\n", looking up Upgrade
    // finds the needle at 14, starts at 24, skips the space to 25 and returns the 9 characters
    // before the break at 34.
    const std::string needle = std::string("\r\n") + name + ":";
    size_t at = head.find(needle);
    if (at == std::string::npos) return {};
    size_t start = at + needle.size();
    while (start < head.size() && head[start] == ' ') ++start;
    size_t end = head.find("\r\n", start);
    return head.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

// Returning 0 means connected in blocking mode, but only started in non-blocking mode, where
// CheckConnect later finds the outcome and raises the event. The address and port are stored
// before the attempt because the connect event reports them from the socket, on failure too.
int32_t jxSocket::Connect(const char* host, int32_t toPort) {
    uint32_t address = 0;
    if (!Socket_Resolve(host, &address)) return -1;
    Socket_FormatIp(address, ip, sizeof ip);
    port = toPort;
    if (handle == kNoSocket && !CreateHandle()) return -1;
    PlatformSocket_SetNoDelay(handle);
    // Done in both modes: a non-blocking connect returns at once, which lets the wait below apply
    // the configured time-out instead of the system's own.
    if (PlatformSocket_SetNonBlocking(handle, true) != 0)
        MainConsole->Output("ioctlsocket failed with error: %ld\n", long(PlatformSocket_LastError()));
    int32_t result = PlatformSocket_Connect(handle, address, toPort);
    if (result != 0) {
        int32_t error = PlatformSocket_LastError();
        SocketErrorKind errorKind = PlatformSocket_ErrorKind(error);
        // These two kinds only mean that the connect is still under way; any other error is final,
        // and its code is kept for lastSocketError.
        if (errorKind != SOCKERR_IN_PROGRESS && errorKind != SOCKERR_WOULD_BLOCK) {
            MainConsole->Output("Error (0x%8x): Could not set socket option\n", error);
            g_NetworkConfig.lastSocketError = error;
            Close();
            return result;
        }
    }
    if (g_NetworkConfig.nonBlockingConnect) {
        connecting = true;
        connectStart = Timing_Time();
        return 0;
    }
    int ready = PlatformSocket_Wait(handle, true, true, g_NetworkConfig.connectTimeoutMs);
    if (ready <= 0) {
        MainConsole->Output("Socket timeout connecting\n");
        Close();
        return -1;
    }
    // Ready with an error (refused, unreachable): a failed connect, reported as one so that the
    // caller can drop the socket instead of finding out on its first send.
    int32_t pending = PlatformSocket_PendingError(handle);
    if (pending != 0) {
        MainConsole->Output("Error (0x%8x): Could not set socket option\n", pending);
        g_NetworkConfig.lastSocketError = pending;
        Close();
        return -1;
    }
    // The blocking mode gives back a blocking handle; the non-blocking path above returned earlier
    // and keeps its handle non-blocking.
    PlatformSocket_SetNonBlocking(handle, false);
    return 0;
}

// Runs the whole exchange before returning, or, in non-blocking mode, only records what is wanted
// and leaves the steps to CheckConnect and ProcessHandshake. A result of 0 therefore proves a
// finished handshake only in blocking mode.
int32_t jxSocket::ConnectWithHandshake(const char* host, int32_t toPort, bool wanted) {
    int32_t result = Connect(host, toPort);
    if (result != 0) return result;
    handshakeWanted = wanted;
    if (g_NetworkConfig.nonBlockingConnect) {
        handshakeAfterConnect = true;
        return 0;
    }
    bool greeted = false;
    if (kind == SOCKET_WEBSOCKET) {
        SendWebSocketUpgrade();
        // The reply is 0 for failure, with the socket already closed, 1 for an upgrade alone, and
        // 2 when the greeting came along with it and has been answered. After a 2, waiting for the
        // greeting again would fail, as its bytes are consumed.
        int32_t reply = CheckWebSocketReply(kSynchronousWaitMs, wanted);
        if (reply == 0) {
            MainConsole->Output("Socket(%d): synchronous WebSocket handshake failed.\n", id);
            return -1;
        }
        MainConsole->Output("Socket(%d): synchronous WebSocket handshake completed.\n", id);
        greeted = reply == 2;
    }
    if (!wanted) return 0;
    if (!greeted) {
        if (!CheckGreeting(kSynchronousWaitMs, nullptr, 0)) {
            MainConsole->Output("Socket(%d): synchronous handshake step 1 failed.\n", id);
            Close();
            return -1;
        }
        MainConsole->Output("Socket(%d): synchronous handshake step 1 completed.\n", id);
    }
    if (CheckLoginReply(kSynchronousWaitMs)) {
        MainConsole->Output("Socket(%d): synchronous handshake step 2 completed.\n", id);
        return 0;
    }
    MainConsole->Output("Socket(%d): synchronous handshake step 2 failed.\n", id);
    Close();
    return -1;
}

// With null data the greeting is read from the socket; otherwise the given bytes are checked, as
// for a message captured behind the upgrade reply. A match is answered at once with the login
// block, so a true result means that the login reply is the next thing to expect.
bool jxSocket::CheckGreeting(int32_t timeoutMs, const uint8_t* data, int32_t length) {
    std::vector<uint8_t> read;
    if (!data) {
        ReadBlocking(timeoutMs, kGreetingSize, &read);
        data = read.data();
        length = int32_t(read.size());
    }
    // Exactly the greeting and its zero.
    if (length != kGreetingSize || !Wire_IsGreeting(data, size_t(length))) return false;
    uint8_t login[kLoginBlockSize];
    Wire_WriteLoginBlock(login);
    // SendMessage rather than SendRaw, since past an upgrade the block has to travel inside a
    // WebSocket frame.
    SendMessage(login, kLoginBlockSize);
    return true;
}

bool jxSocket::CheckLoginReply(int32_t timeoutMs) {
    std::vector<uint8_t> read;
    ReadBlocking(timeoutMs, kLoginReplySize, &read);
    return Wire_IsLoginReply(read.data(), read.size());
}

int32_t jxSocket::SendWebSocketUpgrade() {
    uint8_t nonce[16];
    uint64_t first = Timing_Time(), second = Timing_Time();
    // Spreads two clock readings over the 16 bytes, lowest byte first: a reading of 0x0102 puts
    // 0x02 in nonce[0] and 0x01 in nonce[1]. Base64 turns the 16 bytes into a 24-character key,
    // kept for checking the server's answer.
    for (int i = 0; i < 8; ++i) {
        nonce[i] = uint8_t(first >> (8 * i));
        nonce[8 + i] = uint8_t(second >> (8 * i));
    }
    m_webSocketKey = Base64_Encode(nonce, 16);
    std::string request = "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " +
                          m_webSocketKey + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    return SendRaw(reinterpret_cast<const uint8_t*>(request.data()), int32_t(request.size()));
}

// Checks the status and the accept value, then deals with frames that arrived in the same read as
// the HTTP head. Returns 0 after closing the socket, 1 when upgraded, or 2 when the greeting was
// among those frames and the login block has been sent.
int32_t jxSocket::CheckWebSocketReply(int32_t timeoutMs, bool wantHandshake) {
    // The state is 4 only for the duration of the read and is then put back, so the blocking path,
    // which does not step through ProcessHandshake, leaves it as it was.
    const int32_t savedState = handshakeState;
    handshakeState = 4;
    std::vector<uint8_t> reply;
    ReadBlocking(timeoutMs, 0x10000, &reply);
    handshakeState = savedState;
    static const char kStatus[] = "HTTP/1.1 101";
    const std::string text(reply.begin(), reply.end());
    size_t end = text.find("\r\n\r\n");
    std::string head = text.substr(0, end);
    // The server must prove it read our key (a peer that merely echoes 101 is no WebSocket server).
    bool accepted = HeaderValue(head + "\r\n", "Sec-WebSocket-Accept") == Wire_WebSocketAccept(m_webSocketKey);
    if (reply.size() < 12 || text.compare(0, sizeof kStatus - 1, kStatus) != 0 || !accepted) {
        Close();
        return 0;
    }
    // Set before any frame is handled: the login block that CheckGreeting may send below is framed
    // only on an upgraded socket.
    upgraded = true;
    if (end == std::string::npos) return 1;
    // The 4 skips the blank line's "\r\n\r\n". With the marker at 100 in a 130-byte reply, frames
    // start at 104 and 26 bytes remain; these have left the system's buffer, so they must be fed
    // to the stream here or be lost.
    const uint8_t* frames = reply.data() + end + 4;
    const size_t frameBytes = reply.size() - end - 4;
    if (frameBytes == 0) return 1;
    stream.id = id;
    stream.webSocket = true;
    if (!wantHandshake) {
        stream.Feed(frames, frameBytes, *this);
        return 1;
    }
    std::vector<uint8_t> first;
    // Diverts the first message from the data event to the local vector. The pointer is cleared
    // straight after feeding, as it would otherwise outlive the vector.
    m_capture = &first;
    m_captured = false;
    stream.Feed(frames, frameBytes, *this);
    m_capture = nullptr;
    if (!m_captured) return 1;
    return CheckGreeting(0, first.data(), int32_t(first.size())) ? 2 : 1;
}

// Called for each socket by Network_Update, and it does one step per call without waiting: first
// the connect, then the handshake. Reading of ordinary data is held off while either flag is set,
// so the handshake's bytes stay for ProcessHandshake.
void jxSocket::CheckConnect() {
    if (connecting) {
        int ready = PlatformSocket_Wait(handle, false, true, 0);
        if (ready > 0 && (ready & PLATFORM_SOCKET_WRITABLE)) {
            // The pending error is read once only: a socket that has a peer is the connected one.
            uint32_t peerIp = 0;
            int32_t peerPort = 0;
            if (PlatformSocket_PendingError(handle) == 0 && PlatformSocket_PeerName(handle, &peerIp, &peerPort) == 0) {
                connecting = false;
                connectStart = 0;
                // With a handshake to follow, the success event is held back until that is done;
                // its first step runs on the next call.
                if (handshakeAfterConnect) {
                    handshakeState = 0;
                    handshakeRunning = true;
                } else {
                    Network_PerformNonBlockingConnectEvent(id, true);
                }
                return;
            }
            // Writable with an error: a refused connect is given up at the time-out below.
        }
        if (connecting && TimedOut(connectStart)) {
            // Cleared before the event, whose script may act on this socket; clearing it
            // afterwards could undo what the script started. The same order is kept for
            // handshakeRunning below.
            connecting = false;
            Close();
            Network_PerformNonBlockingConnectEvent(id, false);
        }
        return;
    }
    if (handshakeRunning) {
        int32_t result = ProcessHandshake();
        if (result == HANDSHAKE_FAILED) {
            Close();
            handshakeRunning = false;
            Network_PerformNonBlockingConnectEvent(id, false);
        } else if (result == HANDSHAKE_DONE) {
            handshakeRunning = false;
            Network_PerformNonBlockingConnectEvent(id, true);
        }
    }
}

// A state machine moved on by CheckConnect. A plain socket goes 0, 1, 3; a WebSocket goes 0, 4, 1,
// 3, or straight from 4 to 3 when the greeting came with the upgrade reply. Without a wanted
// handshake it ends at 0 or 4 respectively.
int32_t jxSocket::ProcessHandshake() {
    switch (handshakeState) {
        case 0:
            handshakeStart = Timing_Time();
            if (kind == SOCKET_WEBSOCKET) {
                MainConsole->Output("Starting WebSocket handshake for socket(%d) at t=%lld\n", id, Now());
                SendWebSocketUpgrade();
                handshakeState = 4;
                return HANDSHAKE_RUNNING;
            }
            if (!handshakeWanted) return HANDSHAKE_DONE;
            MainConsole->Output("Starting ZPK handshake for socket(%d) at t=%lld\n", id, Now());
            handshakeState = 1;
            return HANDSHAKE_RUNNING;
        case 1:
        case 3: {
            const bool greeting = handshakeState == 1;
            const int32_t need = greeting ? kGreetingSize : kLoginReplySize;
            const int32_t have = BytesAvailable();
            const int step = greeting ? 1 : 2;
            MainConsole->Output("Socket(%d): Waiting for handshake step %d (have %d, need %d)\n", id, step, have, need);
            // Waits until the whole message is there, because the checks below read with a
            // time-out of 0, a single attempt. Bytes already received do not extend the time
            // limit.
            if (have < need) {
                if (!TimedOut(handshakeStart)) return HANDSHAKE_RUNNING;
                MainConsole->Output("Socket(%d): Handshake step %d timed out (start=%lld, now=%lld).\n", id, step,
                                    static_cast<long long>(handshakeStart), Now());
                Close();
                return HANDSHAKE_FAILED;
            }
            const bool ok = greeting ? CheckGreeting(0, nullptr, 0) : CheckLoginReply(0);
            if (!ok) {
                MainConsole->Output("Socket(%d): Handshake step %d failed (format mismatch).\n", id, step);
                Close();
                return HANDSHAKE_FAILED;
            }
            if (!greeting) {
                MainConsole->Output("Socket(%d): Handshake completed.\n", id);
                return HANDSHAKE_DONE;
            }
            MainConsole->Output("Socket(%d): Handshake step 1 completed.\n", id);
            // Restarting the clock gives each step the full time-out of its own, so the handshake
            // as a whole may last longer than connectTimeoutMs.
            handshakeStart = Timing_Time();
            handshakeState = 3;
            return HANDSHAKE_RUNNING;
        }
        case 4: {
            const int32_t have = BytesAvailable();
            MainConsole->Output("Socket(%d): Waiting for websocket handshake (have %d, need %d)\n", id, have, 13);
            // One byte more than the 12 of "HTTP/1.1 101", so the status can be compared in full.
            if (have < 13) {
                if (!TimedOut(handshakeStart)) return HANDSHAKE_RUNNING;
                MainConsole->Output("Socket(%d): WebSocket handshake expired (start=%lld, now=%lld).\n", id,
                                    static_cast<long long>(handshakeStart), Now());
                Close();
                return HANDSHAKE_FAILED;
            }
            int32_t reply = CheckWebSocketReply(0, handshakeWanted);
            // No Close here, as CheckWebSocketReply has done it.
            if (reply == 0) return HANDSHAKE_FAILED;
            MainConsole->Output("Socket(%d): WebSocket handshake completed.\n", id);
            if (!handshakeWanted) return HANDSHAKE_DONE;
            handshakeStart = Timing_Time();
            if (reply == 2) {
                MainConsole->Output("Socket(%d): Handshake step 1 completed (was after WS handshake).\n", id);
                // State 1 is skipped because the greeting has been consumed and answered; only the
                // login reply is still to come.
                handshakeState = 3;
            } else {
                handshakeState = 1;
            }
            return HANDSHAKE_RUNNING;
        }
        default:
            return HANDSHAKE_FAILED;
    }
}
