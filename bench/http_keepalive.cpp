// http_keepalive.cpp - 1,000 small GETs over keep-alive loopback connections through our client
// (eight workers, the request list and its pump), beside libcurl's multi interface doing the same
// with eight transfers at a time against the same in-process server.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "data/ds/ds_tables.h"
#include "net/async/async_requests.h"
#include "net/http/http_client.h"
#include "ratio_reporter.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/scratch_text.h"

namespace {

constexpr int kRequests = 1000;
// Only the libcurl side reads this. The client's worker count isn't set here, so changing one
// without the other makes the comparison uneven.
constexpr int kParallel = 8;

// A keep-alive server: one thread per connection, a fixed small answer to every request.
class LoopbackServer {
public:
    // The zeroed address leaves the port at 0, so bind takes any free one and getsockname then
    // reads back which. The accept thread starts last, once the socket is listening.
    LoopbackServer() {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_listen, 64);
        socklen_t n = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &n);
        m_port = ntohs(a.sin_port);
        // The detached thread keeps using this object, so the server must live as long as the
        // process; Server() never deletes it.
        std::thread([this] { Accept(); }).detach();
    }
    int Port() const { return m_port; }

private:
    void Accept() {
        for (;;) {
            const int c = accept(m_listen, nullptr, nullptr);
            if (c < 0) return;
            std::thread([c] { Serve(c); }).detach();
        }
    }
    // Answers once per blank line that ends a request head, without parsing the request, so it
    // suits only requests without a body.
    static void Serve(int c) {
        int one = 1;
        // Small answers go out at once instead of being held back to be merged with later data.
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        static const char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Type: text/plain\r\n\r\nok";
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t got = read(c, buffer, sizeof buffer);
            if (got <= 0) break;
            pending.append(buffer, size_t(got));
            size_t end;
            // One read may hold several requests or part of one. With one and a half requests
            // pending, the first is erased and answered, and the half stays until later reads
            // complete it.
            while ((end = pending.find("\r\n\r\n")) != std::string::npos) {
                pending.erase(0, end + 4);
                // The terminating NUL is left out: Content-Length covers just "ok", and an extra
                // byte would run into the next answer on the connection.
                if (write(c, kAnswer, sizeof kAnswer - 1) < 0) break;
            }
        }
        close(c);
    }
    int m_listen = -1;
    int m_port = 0;
};

LoopbackServer& Server() {
    static LoopbackServer* server = new LoopbackServer;
    return *server;
}

// The first call starts the server; both benchmarks call this before their timed loops.
std::string Url() { return "http://127.0.0.1:" + std::to_string(Server().Port()) + "/small"; }

// A plain int without a lock, so CountDone has to run on the thread that polls it. Completions
// count whatever their status.
int g_done = 0;
int32_t CountDone(HTTP_REQ_CONTEXT*, void*, int32_t*) {
    ++g_done;
    return 0;
}

void BM_Ours_KeepAliveGets(benchmark::State& state) {
    const std::string url = Url();
    for (auto _ : state) {
        g_done = 0;
        for (int i = 0; i < kRequests; ++i) HTTP_Get(url.c_str(), CountDone, nullptr, nullptr);
        while (g_done < kRequests) {
            Async_ProcessRequests();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}
// Wall time is what counts, since the waiting thread sleeps between pumps and its CPU time would
// miss that.
BENCHMARK(BM_Ours_KeepAliveGets)->Unit(benchmark::kMillisecond)->UseRealTime();

// Returning less than the full size would make libcurl abort the transfer.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_CurlMulti_KeepAliveGets(benchmark::State& state) {
    const std::string url = Url();
    // Made once outside the loop because the multi handle owns the connection pool; connections
    // outlive the easy handles and carry over between iterations.
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, long(kParallel));
    for (auto _ : state) {
        int added = 0, finished = 0, running = 0;
        auto add = [&] {
            CURL* e = curl_easy_init();
            curl_easy_setopt(e, CURLOPT_URL, url.c_str());
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, Discard);
            curl_multi_add_handle(multi, e);
            ++added;
        };
        while (added < kParallel) add();
        // Each finished transfer starts the next, so after 992 have finished all 1,000 are added
        // and the last eight drain without replacement.
        while (finished < kRequests) {
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
                if (m->msg != CURLMSG_DONE) continue;
                curl_multi_remove_handle(multi, m->easy_handle);
                curl_easy_cleanup(m->easy_handle);
                ++finished;
                if (added < kRequests) add();
            }
            // Skipped after the last transfer, when waiting could add up to 100 ms to the measured
            // time.
            if (finished < kRequests) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
    }
    curl_multi_cleanup(multi);
    state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_CurlMulti_KeepAliveGets)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    Console_Init();
    Error_Init();
    ScratchText_Init();
    Ds_Init();
    HTTP_Init();
    Async_Init();
    // Raised events are dropped, as completions are counted through CountDone.
    Async_SetEventRaiser([](int32_t) {});
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{{"BM_Ours_", "BM_CurlMulti_"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Shutdown runs in the reverse order of the start-up calls.
    Async_Shutdown();
    Ds_Shutdown();
    ScratchText_Shutdown();
    Error_Shutdown();
    return 0;
}
