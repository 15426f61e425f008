// socket_posix.h - the small socket layer the network code runs on: IPv4 TCP and UDP handles,
// their options, connect, accept, send and receive, readiness waits and name resolution. The
// network code sees plain integers (handles, host-order addresses, errno-style codes) and never
// includes the system's socket headers.
#pragma once

#include <cstdint>

constexpr int kNoSocket = -1;

// Error kinds the network code reports by name; anything else is SOCKERR_OTHER.
enum SocketErrorKind : int32_t {
    SOCKERR_NONE = 0,
    SOCKERR_INTERRUPTED,
    SOCKERR_BAD_HANDLE,
    SOCKERR_ACCESS,
    SOCKERR_FAULT,
    SOCKERR_INVALID,
    SOCKERR_TOO_MANY_FILES,
    SOCKERR_WOULD_BLOCK,
    SOCKERR_IN_PROGRESS,
    SOCKERR_ALREADY,
    SOCKERR_NOT_SOCKET,
    SOCKERR_NO_DESTINATION,
    SOCKERR_MESSAGE_SIZE,
    SOCKERR_PROTOCOL_TYPE,
    SOCKERR_NO_PROTOCOL_OPTION,
    SOCKERR_PROTOCOL_UNSUPPORTED,
    SOCKERR_OPERATION_UNSUPPORTED,
    SOCKERR_TIMED_OUT,
    SOCKERR_REFUSED,
    SOCKERR_OTHER,
};

// The code of the last failed call on this thread (errno) and its kind.
int32_t PlatformSocket_LastError();
SocketErrorKind PlatformSocket_ErrorKind(int32_t code);

// A new IPv4 socket (datagram or stream); kNoSocket on failure.
int PlatformSocket_Create(bool datagram);
// Shuts both directions down and closes; a kNoSocket handle is left alone.
void PlatformSocket_Close(int handle);
// Shuts both directions down and keeps the handle: the peer and our own reads see the end.
void PlatformSocket_Shutdown(int handle);

// Options: 0 on success, -1 on failure (PlatformSocket_LastError tells why).
int PlatformSocket_SetNoDelay(int handle);
int PlatformSocket_SetLinger(int handle, bool on);
int PlatformSocket_SetBroadcast(int handle);
int PlatformSocket_SetReuseAddress(int handle);
int PlatformSocket_SetNonBlocking(int handle, bool on);
int PlatformSocket_SetReadTimeout(int handle, int32_t ms);
int PlatformSocket_SetWriteTimeout(int handle, int32_t ms);
// SO_ERROR: the error of a finished non-blocking connect (0 for none), -1 when it cannot be read.
int PlatformSocket_PendingError(int handle);

// Addresses are host-order IPv4 (127.0.0.1 is 0x7F000001); ip 0 binds to any local address.
// A stream socket binds with address reuse on, so that it takes a port that only closed
// connections still hold (a port a live socket listens on stays refused).
int PlatformSocket_Bind(int handle, uint32_t ip, int32_t port);
int PlatformSocket_Listen(int handle, int32_t backlog);
// The accepted handle (kNoSocket on failure) and its peer.
int PlatformSocket_Accept(int handle, uint32_t* ip, int32_t* port);
// 0 connected, -1 failed or still in progress (SOCKERR_IN_PROGRESS / SOCKERR_WOULD_BLOCK).
int PlatformSocket_Connect(int handle, uint32_t ip, int32_t port);
int PlatformSocket_PeerName(int handle, uint32_t* ip, int32_t* port);

// Bytes moved, or -1. Sends never raise a broken-pipe signal.
int PlatformSocket_Send(int handle, const void* data, int32_t length);
int PlatformSocket_SendTo(int handle, const void* data, int32_t length, uint32_t ip, int32_t port);
int PlatformSocket_Receive(int handle, void* data, int32_t length);
// The same without waiting, on blocking sockets too: -1 with SOCKERR_WOULD_BLOCK when nothing is there.
int PlatformSocket_ReceiveNow(int handle, void* data, int32_t length);
int PlatformSocket_ReceiveFrom(int handle, void* data, int32_t length, uint32_t* ip, int32_t* port);
// Bytes waiting to be read (for a datagram socket: the size of the next datagram); -1 on failure.
int PlatformSocket_Available(int handle);

// Waits at most timeoutMs (0: just looks) for the handle to become readable and/or writable.
// Answers a mask of PLATFORM_SOCKET_READABLE / PLATFORM_SOCKET_WRITABLE, or -1 on failure.
constexpr int PLATFORM_SOCKET_READABLE = 1;
constexpr int PLATFORM_SOCKET_WRITABLE = 2;
int PlatformSocket_Wait(int handle, bool read, bool write, int32_t timeoutMs);
// Looks (no wait) which of `count` handles are readable (a closed or failed handle counts as
// readable, as a read then tells); writes 1 or 0 per handle. The number readable, or -1.
int PlatformSocket_PollReadable(const int* handles, int32_t count, uint8_t* readable);

// A dotted IPv4 text to an address; false when the text is not one.
bool PlatformSocket_ParseDotted(const char* text, uint32_t* ip);
// The first IPv4 address of a host name; 0 on success, else the resolver's error code.
int PlatformSocket_Resolve(const char* host, uint32_t* ip);
