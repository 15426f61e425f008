// net_fixture.h - the network family started for tests over loopback: fresh buffer and ds tables,
// the built-ins registered, the main console captured, every networking event recorded (its map
// read at event time, the data buffer's bytes included), and a small POSIX peer for the far end
// of a connection written by hand. Every wait has a generous limit and ends as soon as what it
// waits for holds: a loaded machine may take seconds for what usually takes a millisecond.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_tables.h"
#include "net/builtins_network.h"
#include "net/rely/rely.h"
#include "net/socket/socket.h"
#include "net/socket/socket_table.h"
#include "support/builtin_call_fixture.h"
#include "../gfx/capture_console.h"

struct NetEvent {
    int type = 0, id = -1, socket = -1, size = -1, succeeded = -1, port = -1, otherPort = -1, buffer = -1;
    std::string ip, data;
};

// The far end of a connection, on plain POSIX sockets (a peer of another program would be).
class RawPeer {
public:
    // The longest any wait of a test lasts (it ends as soon as what it waits for has come).
    static constexpr int kWaitMs = 10000;
    RawPeer() = default;
    explicit RawPeer(int fd) : m_fd(fd) {}
    ~RawPeer() { Close(); }
    RawPeer(RawPeer&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
    RawPeer& operator=(RawPeer&& o) noexcept { Close(); m_fd = o.m_fd; o.m_fd = -1; return *this; }

    // A TCP listener on a free loopback port.
    static RawPeer Listen(int* port) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a = Address(0);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 16);
        *port = LocalPort(fd);
        return RawPeer(fd);
    }
    // A TCP socket bound to a free loopback port but not listening: a connect to the port is
    // refused for as long as this lives, and no other socket can take the port meanwhile.
    static RawPeer Closed(int* port) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = Address(0);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        *port = LocalPort(fd);
        return RawPeer(fd);
    }
    static RawPeer Udp(int* port) {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = Address(0);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        *port = LocalPort(fd);
        return RawPeer(fd);
    }
    static RawPeer Connect(int port) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = Address(port);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            return RawPeer();
        }
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return RawPeer(fd);
    }
    RawPeer Accept(int timeoutMs = kWaitMs) {
        if (!Readable(timeoutMs)) return RawPeer();
        return RawPeer(accept(m_fd, nullptr, nullptr));
    }
    bool Readable(int timeoutMs) const {
        pollfd p{m_fd, POLLIN, 0};
        return poll(&p, 1, timeoutMs) > 0;
    }
    void Send(const std::string& bytes) const { ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void SendTo(int port, const std::string& bytes) const {
        sockaddr_in a = Address(port);
        ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // What arrives within the time (at most `limit` bytes); "" when nothing does.
    std::string Receive(size_t limit = 65536, int timeoutMs = kWaitMs) const {
        if (!Readable(timeoutMs)) return "";
        std::string out(limit, '\0');
        ssize_t n = recv(m_fd, out.data(), limit, 0);
        out.resize(n > 0 ? size_t(n) : 0);
        return out;
    }
    // Receives until `count` bytes came or the time ran out.
    std::string ReceiveExactly(size_t count, int timeoutMs = kWaitMs) const {
        std::string out;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < count && std::chrono::steady_clock::now() < end) {
            std::string part = Receive(count - out.size(), 50);
            out += part;
        }
        return out;
    }
    // The peer closed: a read gives 0 bytes (or the connection was reset).
    bool ClosedByPeer(int timeoutMs = kWaitMs) const {
        if (!Readable(timeoutMs)) return false;
        char c;
        return recv(m_fd, &c, 1, MSG_PEEK) <= 0;
    }
    std::string ReceiveFrom(int* fromPort, int timeoutMs = kWaitMs) const {
        if (!Readable(timeoutMs)) return "";
        std::string out(70000, '\0');
        sockaddr_in a{};
        socklen_t size = sizeof a;
        ssize_t n = recvfrom(m_fd, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&a), &size);
        if (fromPort) *fromPort = ntohs(a.sin_port);
        out.resize(n > 0 ? size_t(n) : 0);
        return out;
    }
    int Port() const { return LocalPort(m_fd); }
    bool Valid() const { return m_fd >= 0; }
    void Close() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

private:
    static sockaddr_in Address(int port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    static int LocalPort(int fd) {
        sockaddr_in a{};
        socklen_t size = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
        return ntohs(a.sin_port);
    }
    int m_fd = -1;
};

class NetFixture : public BuiltinCallFixture {
protected:
    // Arguments written as plain numbers and texts.
    struct Arg {
        ValueDesc desc;
        Arg(double d) : desc(N(d)) {}
        Arg(int i) : desc(N(i)) {}
        Arg(const char* s) : desc(S(s)) {}
    };
    static std::vector<ValueDesc> Descs(std::initializer_list<Arg> args) {
        std::vector<ValueDesc> out;
        for (const Arg& a : args) out.push_back(a.desc);
        return out;
    }
    static double Number(const char* name, std::initializer_list<Arg> args) {
        return BuiltinCallFixture::Number(name, Descs(args));
    }
    static double Number(const char* name, const std::vector<ValueDesc>& args) {
        return BuiltinCallFixture::Number(name, args);
    }
    static void Call(const char* name, std::initializer_list<Arg> args) {
        RValue r = BuiltinCallFixture::Call(name, Descs(args));
        Value_Free(&r);
    }

    static inline std::vector<NetEvent> s_events;
    static inline std::function<void(const NetEvent&)> s_onEvent;

    void SetUp() override {
        BuiltinCallFixture::SetUp();
        Ds_Init();
        Buffer_Init();
        savedConsole_ = MainConsole;
        MainConsole = &console_;
        g_NetworkConfig = NetworkConfig{};
        Network_RegisterBuiltins();
        InitBufferFunctions();
        s_events.clear();
        s_onEvent = nullptr;
        Network_SetEventObserver(Record);
    }
    void TearDown() override {
        SocketTable_Shutdown();
        Network_SetEventObserver(nullptr);
        s_onEvent = nullptr;
        g_NetworkConfig = NetworkConfig{};
        MainConsole = savedConsole_;
        Buffer_Shutdown();
        Ds_Shutdown();
        BuiltinCallFixture::TearDown();
    }

    static double MapNumber(CDS_Map* map, const char* key) {
        RValue k;
        Value_InitUndefined(&k);
        Value_SetString(&k, key);
        CDS_Map::Entry* e = map->Find(&k);
        Value_Free(&k);
        return e && e->value.Kind() == KIND_NUMBER ? e->value.val : -999;
    }
    static std::string MapText(CDS_Map* map, const char* key) {
        RValue k;
        Value_InitUndefined(&k);
        Value_SetString(&k, key);
        CDS_Map::Entry* e = map->Find(&k);
        Value_Free(&k);
        const char* t = e ? Value_StringTextOrNull(&e->value) : nullptr;
        return t ? t : "";
    }
    static void Record(int32_t mapIndex) {
        EXPECT_EQ(g_AsyncLoadMap, mapIndex);
        NetEvent ev;
        if (CDS_Map* map = DsMap_Get(mapIndex)) {
            ev.type = int(MapNumber(map, "type"));
            ev.id = int(MapNumber(map, "id"));
            ev.socket = int(MapNumber(map, "socket"));
            ev.size = int(MapNumber(map, "size"));
            ev.succeeded = int(MapNumber(map, "succeeded"));
            ev.port = int(MapNumber(map, "port"));
            ev.otherPort = int(MapNumber(map, "other_port"));
            ev.buffer = int(MapNumber(map, "buffer"));
            ev.ip = MapText(map, "ip");
            if (IBuffer* b = Buffer_Get(ev.buffer); b && ev.type == 3)
                ev.data.assign(reinterpret_cast<const char*>(b->m_data), size_t(ev.size));
        }
        s_events.push_back(ev);
        if (s_onEvent) s_onEvent(ev);
    }

    // Runs the network update until the condition holds or the time runs out.
    static bool PumpUntil(const std::function<bool()>& done, int timeoutMs = RawPeer::kWaitMs) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            Network_Update();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    // Runs the network update for a while: only for checks that nothing (more) happens, never
    // to give something time to arrive.
    static void PumpFor(int ms) {
        PumpUntil([] { return false; }, ms);
    }
    // What the peer receives while the network update runs (our side may still have to accept
    // the connection or read the request before it answers): until `count` bytes came, the peer
    // was closed or the time ran out.
    static std::string PumpReceive(const RawPeer& peer, size_t count) {
        std::string out;
        bool closed = false;
        PumpUntil([&] {
            while (out.size() < count && peer.Readable(0)) {
                const std::string part = peer.Receive(count - out.size(), 0);
                if (part.empty()) {
                    closed = true;
                    break;
                }
                out += part;
            }
            return closed || out.size() >= count;
        });
        return out;
    }
    // True once the peer sees its connection closed, the network update running meanwhile.
    static bool PumpUntilClosed(const RawPeer& peer) {
        return PumpUntil([&] { return peer.ClosedByPeer(0); });
    }
    // The console once it holds `text` (or the time ran out), the network update running meanwhile.
    bool PumpUntilConsoleHas(const std::string& text) {
        return PumpUntil([&] { return Console().find(text) != std::string::npos; });
    }
    static std::vector<NetEvent> EventsOfType(int type) {
        std::vector<NetEvent> out;
        for (const NetEvent& e : s_events)
            if (e.type == type) out.push_back(e);
        return out;
    }

    // A buffer holding the bytes (fixed, alignment 1).
    static int32_t BufferWith(const std::string& bytes) {
        int32_t index = Buffer_Create(int32_t(bytes.size()), eBuffer_Fixed, 1);
        if (!bytes.empty()) std::memcpy(Buffer_Get(index)->m_data, bytes.data(), bytes.size());
        return index;
    }
    static std::string Framed(const std::string& payload) {
        std::string out(12, '\0');
        uint32_t words[3] = {0xDEADC0DEu, 12, uint32_t(payload.size())};
        std::memcpy(out.data(), words, 12);
        return out + payload;
    }
    static int FreePort() {
        int port = 0;
        RawPeer::Listen(&port);
        return port;
    }
    // Makes a socket or server of ours on a free port: `make` gets a port and answers the new
    // id or -1. A free port found here can be taken by another process before `make` binds it,
    // so another port is tried then.
    static int OnFreePort(const std::function<double(int port)>& make, int* port = nullptr) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const int candidate = FreePort();
            const int id = int(make(candidate));
            if (id >= 0) {
                if (port) *port = candidate;
                return id;
            }
        }
        return -1;
    }
    // A server (`builtin` is network_create_server or network_create_server_raw) on a free port.
    static int ServerOnFreePort(const char* builtin, double kind, double maxClients, int* port) {
        return OnFreePort([&](int p) { return Number(builtin, {kind, double(p), maxClients}); }, port);
    }
    // A UDP socket of ours bound to a free port.
    static int UdpOnFreePort(int* port) {
        return OnFreePort([](int p) { return Number("network_create_socket_ext", {1.0, double(p)}); }, port);
    }
    // The message of the non-fatal report a call makes ("" when it makes none).
    static std::string ReportOf(const std::function<void()>& call) {
        ClearErrors();
        call();
        std::string m = LastMessage();
        ClearErrors();
        return m;
    }
    std::string Console() const { return console_.text; }

    CaptureConsole console_;
    tagIConsole* savedConsole_ = nullptr;
};
