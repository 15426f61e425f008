// socket_posix.cpp - the socket layer over POSIX sockets (see socket_posix.h).
#include "platform/posix/socket_posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Wraps the system's IPv4 socket calls so that callers pass plain handles, host-order addresses
// and ports. MakeAddress and ReadAddress do the byte-order conversion on the way in and out, and
// the option setters go through SetOption. Apart from the handles themselves nothing is kept
// between calls: a failed socket call answers -1 or kNoSocket and leaves its reason in errno, so
// PlatformSocket_LastError has to be read before another call overwrites it. A server goes through
// create, bind, listen and accept, a client through create and connect.
sockaddr_in MakeAddress(uint32_t ip, int32_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port has to lie in 0..65535: the cast keeps the low 16 bits, so 65616 would become port
    // 80.
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(ip);
    return a;
}

// Either output may be null when the caller does not want that part; PlatformSocket_Resolve passes
// no port.
void ReadAddress(const sockaddr_in& a, uint32_t* ip, int32_t* port) {
    if (ip) *ip = ntohl(a.sin_addr.s_addr);
    if (port) *port = ntohs(a.sin_port);
}

int SetOption(int handle, int level, int name, const void* value, socklen_t size) {
    return setsockopt(handle, level, name, value, size) == 0 ? 0 : -1;
}

// A handle whose type cannot be read counts as not a stream, so PlatformSocket_Bind goes on to
// bind, which then reports the error.
bool IsStreamSocket(int handle) {
    int type = 0;
    socklen_t size = sizeof type;
    return getsockopt(handle, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM;
}

int SetTimeout(int handle, int name, int32_t ms) {
    timeval tv{};
    // Zero or a negative time leaves the timeval at zero, which the socket options take as no
    // timeout at all. 1500 ms becomes 1 s and 500000 us.
    if (ms > 0) {
        tv.tv_sec = ms / 1000;
        tv.tv_usec = (ms % 1000) * 1000;
    }
    return SetOption(handle, SOL_SOCKET, name, &tv, sizeof tv);
}

}  // namespace

int32_t PlatformSocket_LastError() { return errno; }

SocketErrorKind PlatformSocket_ErrorKind(int32_t code) {
    switch (code) {
        case 0: return SOCKERR_NONE;
        case EINTR: return SOCKERR_INTERRUPTED;
        case EBADF: return SOCKERR_BAD_HANDLE;
        case EACCES: return SOCKERR_ACCESS;
        case EFAULT: return SOCKERR_FAULT;
        case EINVAL: return SOCKERR_INVALID;
        case EMFILE: return SOCKERR_TOO_MANY_FILES;
#if EAGAIN != EWOULDBLOCK
        case EAGAIN:
#endif
        case EWOULDBLOCK: return SOCKERR_WOULD_BLOCK;
        case EINPROGRESS: return SOCKERR_IN_PROGRESS;
        case EALREADY: return SOCKERR_ALREADY;
        case ENOTSOCK: return SOCKERR_NOT_SOCKET;
        case EDESTADDRREQ: return SOCKERR_NO_DESTINATION;
        case EMSGSIZE: return SOCKERR_MESSAGE_SIZE;
        case EPROTOTYPE: return SOCKERR_PROTOCOL_TYPE;
        case ENOPROTOOPT: return SOCKERR_NO_PROTOCOL_OPTION;
        case EPROTONOSUPPORT: return SOCKERR_PROTOCOL_UNSUPPORTED;
        case EOPNOTSUPP: return SOCKERR_OPERATION_UNSUPPORTED;
        case ETIMEDOUT: return SOCKERR_TIMED_OUT;
        case ECONNREFUSED: return SOCKERR_REFUSED;
        default: return SOCKERR_OTHER;
    }
}

int PlatformSocket_Create(bool datagram) {
    // Close-on-exec keeps programs started by this process from inheriting the socket and holding
    // its port or connection open.
    int s = socket(AF_INET, (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    return s < 0 ? kNoSocket : s;
}

void PlatformSocket_Close(int handle) {
    if (handle == kNoSocket) return;
    // The shutdown acts on the connection itself, even if another descriptor still refers to it;
    // close alone gives up just this descriptor.
    shutdown(handle, SHUT_RDWR);
    close(handle);
}

void PlatformSocket_Shutdown(int handle) {
    if (handle != kNoSocket) shutdown(handle, SHUT_RDWR);
}

int PlatformSocket_SetNoDelay(int handle) {
    int on = 1;
    return SetOption(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int PlatformSocket_SetLinger(int handle, bool on) {
    linger l{};
    l.l_onoff = on ? 1 : 0;
    // With the option on, a zero time makes close discard unsent data and reset the connection
    // instead of waiting for delivery.
    l.l_linger = 0;
    return SetOption(handle, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

int PlatformSocket_SetBroadcast(int handle) {
    int on = 1;
    return SetOption(handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
}

int PlatformSocket_SetReuseAddress(int handle) {
    int on = 1;
    return SetOption(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

int PlatformSocket_SetNonBlocking(int handle, bool on) {
    int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0) return -1;
    // Changes the one bit in the flags just read, so the handle's other status flags survive.
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(handle, F_SETFL, flags) == 0 ? 0 : -1;
}

int PlatformSocket_SetReadTimeout(int handle, int32_t ms) { return SetTimeout(handle, SO_RCVTIMEO, ms); }
int PlatformSocket_SetWriteTimeout(int handle, int32_t ms) { return SetTimeout(handle, SO_SNDTIMEO, ms); }

int PlatformSocket_PendingError(int handle) {
    int error = 0;
    socklen_t size = sizeof error;
    // Reading SO_ERROR also clears it, so the caller has to keep the answer.
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return -1;
    return error;
}

int PlatformSocket_Bind(int handle, uint32_t ip, int32_t port) {
    // Connections closed on a port keep it in TCP's wait state for up to a minute, and Linux then
    // lets only a socket that asked for address reuse before its bind take the port, and only
    // when the socket the connections belonged to (for accepted ones, their listener) asked as
    // well. With the option a port a live listener holds is still refused. Datagram sockets have
    // no wait state and keep their exclusive bind: with the option two of them could share a port.
    if (IsStreamSocket(handle) && PlatformSocket_SetReuseAddress(handle) != 0) return -1;
    sockaddr_in a = MakeAddress(ip, port);
    return bind(handle, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : -1;
}

int PlatformSocket_Listen(int handle, int32_t backlog) { return listen(handle, backlog) == 0 ? 0 : -1; }

int PlatformSocket_Accept(int handle, uint32_t* ip, int32_t* port) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    // On Linux the accepted socket does not take over the listener's non-blocking mode or
    // close-on-exec, so the latter is asked for again here.
    int s = accept4(handle, reinterpret_cast<sockaddr*>(&a), &size, SOCK_CLOEXEC);
    if (s < 0) return kNoSocket;
    ReadAddress(a, ip, port);
    return s;
}

int PlatformSocket_Connect(int handle, uint32_t ip, int32_t port) {
    sockaddr_in a = MakeAddress(ip, port);
    return connect(handle, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : -1;
}

int PlatformSocket_PeerName(int handle, uint32_t* ip, int32_t* port) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    if (getpeername(handle, reinterpret_cast<sockaddr*>(&a), &size) != 0) return -1;
    ReadAddress(a, ip, port);
    return 0;
}

int PlatformSocket_Send(int handle, const void* data, int32_t length) {
    // The count can be less than length, mostly on non-blocking sockets; the caller sends the
    // rest.
    ssize_t n = send(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    return n < 0 ? -1 : static_cast<int>(n);
}

int PlatformSocket_SendTo(int handle, const void* data, int32_t length, uint32_t ip, int32_t port) {
    sockaddr_in a = MakeAddress(ip, port);
    ssize_t n = sendto(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a),
                       sizeof a);
    return n < 0 ? -1 : static_cast<int>(n);
}

int PlatformSocket_Receive(int handle, void* data, int32_t length) {
    // On a stream, 0 for a non-zero length means that the peer has finished sending.
    ssize_t n = recv(handle, data, static_cast<size_t>(length), 0);
    return n < 0 ? -1 : static_cast<int>(n);
}

int PlatformSocket_ReceiveNow(int handle, void* data, int32_t length) {
    ssize_t n = recv(handle, data, static_cast<size_t>(length), MSG_DONTWAIT);
    return n < 0 ? -1 : static_cast<int>(n);
}

int PlatformSocket_ReceiveFrom(int handle, void* data, int32_t length, uint32_t* ip, int32_t* port) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    // A datagram longer than the buffer is cut to length and its remainder is lost.
    ssize_t n = recvfrom(handle, data, static_cast<size_t>(length), 0, reinterpret_cast<sockaddr*>(&a), &size);
    if (n < 0) return -1;
    ReadAddress(a, ip, port);
    return static_cast<int>(n);
}

int PlatformSocket_Available(int handle) {
    int n = 0;
    if (ioctl(handle, FIONREAD, &n) != 0) return -1;
    return n;
}

// A negative timeout is taken as 0, a mere look, where poll itself would wait without end.
int PlatformSocket_Wait(int handle, bool read, bool write, int32_t timeoutMs) {
    pollfd p{};
    p.fd = handle;
    p.events = static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0));
    int r;
    do {
        r = poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    int mask = 0;
    // poll reports hang-ups and errors unasked. They count for whichever directions the caller
    // asked about, so that its next read or write meets the error: a failed connect waited on for
    // writing answers PLATFORM_SOCKET_WRITABLE.
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) mask |= read ? PLATFORM_SOCKET_READABLE : 0;
    if (p.revents & (POLLOUT | POLLERR | POLLHUP)) mask |= write ? PLATFORM_SOCKET_WRITABLE : 0;
    return mask;
}

int PlatformSocket_PollReadable(const int* handles, int32_t count, uint8_t* readable) {
    std::vector<pollfd> fds(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        fds[i].fd = handles[i];
        fds[i].events = POLLIN;
    }
    int r = poll(fds.data(), fds.size(), 0);
    if (r < 0) return -1;
    int n = 0;
    for (int32_t i = 0; i < count; ++i) {
        readable[i] = (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) ? 1 : 0;
        n += readable[i];
    }
    return n;
}

bool PlatformSocket_ParseDotted(const char* text, uint32_t* ip) {
    in_addr a{};
    if (!text || inet_pton(AF_INET, text, &a) != 1) return false;
    *ip = ntohl(a.s_addr);
    return true;
}

int PlatformSocket_Resolve(const char* host, uint32_t* ip) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    int r = getaddrinfo(host, nullptr, &hints, &list);
    // These are the resolver's own EAI codes, not errno values, so PlatformSocket_ErrorKind does
    // not apply to them.
    if (r != 0) return r;
    // Stands if the list holds no IPv4 entry.
    int result = EAI_NONAME;
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family != AF_INET) continue;
        ReadAddress(*reinterpret_cast<sockaddr_in*>(a->ai_addr), ip, nullptr);
        result = 0;
        break;
    }
    // The address was copied out above, so the list can go.
    freeaddrinfo(list);
    return result;
}
