// net_sockets.cpp - framed TCP over loopback: our client and server (framing, reassembly, the data
// event with its map and buffer) beside a plain POSIX socket loop that sends the same header and
// splits the same packets, in the same run; and the echo round trip with its 99th percentile.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "data/buffer/buffer_table.h"
#include "data/ds/ds_tables.h"
#include "net/server/server.h"
#include "net/socket/socket.h"
#include "net/socket/socket_table.h"
#include "net/socket/wire.h"
#include "ratio_reporter.h"
#include "runtime/support/console.h"

namespace {

// Each benchmark builds its own connected pair, sends from the benchmark's thread and pumps the
// receiving end from that same thread, with Network_Update on our side and Poll on the plain one.
// Arrivals on our side are counted in a global by the event observer, those on the plain side in
// each PlainReceiver. The throughput runs bound the packets in flight by a shared window, while
// the echo runs keep one round trip in flight at a time.
int64_t g_receivedPackets = 0;
jxSocket* g_echoFrom = nullptr;  // the connection that echoes what it receives

// Counts every event whatever its argument, so the send loops rely on one event per packet while
// this observer is set.
void CountEvent(int32_t) { ++g_receivedPackets; }

struct OurPair {
    int server = -1, client = -1, connection = -1;
    jxSocket* clientSocket = nullptr;
    jxSocket* connectionSocket = nullptr;

    OurPair() {
        // The library may call a benchmark function several times while it settles the iteration
        // count, so the process-wide setup sits behind a static and runs once, not once per pair.
        static bool started = [] {
            Ds_Init();
            Buffer_Init();
            MainConsole = new DummyConsole();
            return true;
        }();
        (void)started;
        server = SocketTable_Allocate();
        auto* s = new jxServer(false);
        SocketTable_Get(server)->server = s;
        s->SetId(server);
        int port = 0;
        // A non-zero result from Open moves on to the next port; the port that opened stays in the
        // variable for the client's connect below.
        for (port = 47000; port < 48000 && s->Open(0, port, 4, false) != 0; ++port) {}
        s->SetId(server);
        client = SocketTable_Allocate();
        clientSocket = new jxSocket(0);
        clientSocket->id = client;
        clientSocket->AllocateReadBuffer(0x10000);
        SocketTable_Get(client)->socket = clientSocket;
        clientSocket->ConnectWithHandshake("127.0.0.1", port, true);
        // Events raised while connecting go to an empty observer, so they reach no counter.
        Network_SetEventObserver([](int32_t) {});
        while (s->connectionCount == 0) Network_Update();
        // The accepted connection has its own table entry, found here by its serverConnection
        // flag.
        for (int32_t id = 0; id < kSocketTableSize; ++id)
            if (SocketTableEntry* e = SocketTable_Get(id); e && e->serverConnection) connection = id;
        connectionSocket = SocketTable_Get(connection)->socket;
    }
    ~OurPair() {
        Network_SetEventObserver(nullptr);
        SocketTable_Shutdown();
    }
};

// One thread can make both ends because the kernel completes connect against the listen backlog
// before accept is called. The address leaves the port at 0, so bind picks a free one and
// getsockname reads it back.
struct PlainPair {
    int a = -1, b = -1;
    PlainPair() {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t size = sizeof addr;
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &size);
        listen(listener, 1);
        a = socket(AF_INET, SOCK_STREAM, 0);
        connect(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        b = accept(listener, nullptr, nullptr);
        close(listener);
        int on = 1;
        // Without TCP_NODELAY, small packets could be held back until earlier data is
        // acknowledged, which would distort the timings.
        setsockopt(a, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(b, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~PlainPair() {
        close(a);
        close(b);
    }
};

// The plain loop's receiver: whatever is there, split into packets by the same header.
struct PlainReceiver {
    // Bytes of a packet not yet complete, kept from one recv to the next.
    std::vector<uint8_t> pending;
    std::vector<uint8_t> chunk = std::vector<uint8_t>(0x40000);
    int64_t packets = 0;
    void Poll(int fd) {
        for (;;) {
            ssize_t n = recv(fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
            if (n <= 0) return;
            pending.insert(pending.end(), chunk.begin(), chunk.begin() + n);
            size_t pos = 0;
            // The payload length is at offset 8 of the 12-byte header. With 100 bytes pending and
            // 64-byte payloads, one packet of 76 is counted and the remaining 24 wait, as they
            // hold a header but not a whole packet.
            while (pending.size() - pos >= 12) {
                const size_t total = 12 + Wire_ReadU32(pending.data() + pos + 8);
                if (pending.size() - pos < total) break;
                ++packets;
                pos += total;
            }
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pos));
        }
    }
};

// Packets allowed in flight, about 256 KB with headers: 3449 for 64-byte payloads. For 65536 bytes
// the division gives 3, so the minimum of 4 applies.
int64_t Window(int64_t size) { return std::max<int64_t>(4, 256 * 1024 / (size + 12)); }

void BM_Ours_Framed(benchmark::State& state) {
    const int64_t size = state.range(0);
    OurPair pair;
    std::vector<uint8_t> payload(static_cast<size_t>(size), 'x');
    Network_SetEventObserver(CountEvent);
    // Reset after the pair has connected, so that sent and received both start from 0.
    g_receivedPackets = 0;
    int64_t sent = 0;
    for (auto _ : state) {
        pair.clientSocket->SendPacket(payload.data(), int32_t(size));
        ++sent;
        // Draining to half the window makes receiving happen in batches: at 64 bytes, the 3450th
        // outstanding packet starts a drain down to 1724.
        if (sent - g_receivedPackets > Window(size))
            while (sent - g_receivedPackets > Window(size) / 2) Network_Update();
    }
    while (g_receivedPackets < sent) Network_Update();
    state.SetItemsProcessed(state.iterations());
    // Payload only; the 12 header bytes are left out on both sides.
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_Ours_Framed)->Arg(64)->Arg(65536)->UseRealTime();

void BM_Plain_Framed(benchmark::State& state) {
    const int64_t size = state.range(0);
    PlainPair pair;
    std::vector<uint8_t> packet(static_cast<size_t>(size) + 12, 'x');
    Wire_WritePacketHeader(packet.data(), int32_t(size));
    PlainReceiver receiver;
    int64_t sent = 0;
    for (auto _ : state) {
        send(pair.a, packet.data(), packet.size(), MSG_NOSIGNAL);
        ++sent;
        if (sent - receiver.packets > Window(size))
            while (sent - receiver.packets > Window(size) / 2) receiver.Poll(pair.b);
    }
    while (receiver.packets < sent) receiver.Poll(pair.b);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_Plain_Framed)->Arg(64)->Arg(65536)->UseRealTime();

// Sorts the caller's samples in place. With 200 samples, p50 is index 100 and p99 index 198.
void ReportPercentiles(benchmark::State& state, std::vector<double>& samples) {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    state.counters["p50_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

void BM_Ours_EchoLatency(benchmark::State& state) {
    OurPair pair;
    std::vector<uint8_t> payload(64, 'e');
    g_echoFrom = pair.connectionSocket;
    // Both ends share this observer, so the parity of the count tells them apart: even means the
    // request reached the server, odd means the reply reached the client. This holds only with one
    // round trip in flight.
    Network_SetEventObserver([](int32_t) {
        // The connection's data event echoes; the client's counts.
        if (g_echoFrom && g_receivedPackets % 2 == 0) {
            static const uint8_t echo[64] = {};
            // Counted before the reply is sent, so the count is already odd when the reply
            // arrives.
            ++g_receivedPackets;
            g_echoFrom->SendPacket(echo, 64);
        } else {
            ++g_receivedPackets;
        }
    });
    g_receivedPackets = 0;
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A round trip raises two events, one at each end.
        const int64_t want = g_receivedPackets + 2;
        pair.clientSocket->SendPacket(payload.data(), 64);
        while (g_receivedPackets < want) Network_Update();
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    g_echoFrom = nullptr;
    ReportPercentiles(state, samples);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Ours_EchoLatency)->UseRealTime();

void BM_Plain_EchoLatency(benchmark::State& state) {
    PlainPair pair;
    std::vector<uint8_t> packet(76, 'e');
    Wire_WritePacketHeader(packet.data(), 64);
    // One receiver per direction, as each keeps its own partial bytes and count.
    PlainReceiver atB, atA;
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int64_t wantB = atB.packets + 1, wantA = atA.packets + 1;
        send(pair.a, packet.data(), packet.size(), MSG_NOSIGNAL);
        while (atB.packets < wantB) atB.Poll(pair.b);
        send(pair.b, packet.data(), packet.size(), MSG_NOSIGNAL);
        while (atA.packets < wantA) atA.Poll(pair.a);
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    ReportPercentiles(state, samples);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Plain_EchoLatency)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{{"BM_Ours_", "BM_Plain_"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
