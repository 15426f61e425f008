// The HTTP client against real servers on loopback: bodies of every shape, headers, redirects,
// errors, progress, the eight-worker limit and the order of waiting requests, HTTPS with a
// certificate made here, and a server that lies about its length.
#include "net/http_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

using HttpClient = HttpFixture;

// What a direct request's completion saw of its record.
struct Seen {
    bool done = false;
    int32_t status = -2;
    int32_t received = -1;
    int64_t contentLength = -2;
    size_t bufferSize = 0;
    std::string body;
    std::string error;
};

int32_t Record(HTTP_REQ_CONTEXT* record, void* user, int32_t*) {
    Seen* seen = static_cast<Seen*>(user);
    seen->done = true;
    seen->status = record->httpStatus;
    seen->received = record->received;
    seen->contentLength = record->contentLength;
    seen->bufferSize = record->buffer.size();
    seen->body.assign(reinterpret_cast<const char*>(record->buffer.data()), size_t(record->received.load()));
    seen->error = static_cast<HTTP_REQ_CONTEXT_WIN32*>(record)->errorText;
    return 0;
}

TEST(HttpAddress, PortFourFourThreeIsSpokenToOverTls) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://example.test:443/p?q=1", "https://example.test:443/p?q=1"},
        {"http://example.test:8080/path?query", "http://example.test:8080/path?query"},
        {"https://example.test/", "https://example.test/"},
        {"http://example.test/", "http://example.test/"},
    };
    for (const auto& [given, sent] : cases) EXPECT_EQ(HTTP_CrackUrl(given), sent) << given;
}

TEST_F(HttpClient, ResponsesOfEveryShapeReachTheCompletion) {
    struct Case {
        const char* path;
        double httpStatus;
        const char* body;
    };
    const Case cases[] = {
        {"/hello", 200, "hello"},
        {"/chunked", 200, "one,two,three"},
        {"/redirect", 200, "hello"},          // followed to its target
        {"/missing", 404, "not here"},        // an error status keeps its body
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const int32_t id = int32_t(Get(Url(c.path)));
        const CapturedEvent* e = Completion(id);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->subNumber, 62);
        EXPECT_EQ(e->Number("http_status"), c.httpStatus);
        EXPECT_EQ(e->Text("result"), c.body);
        EXPECT_EQ(e->Number("status"), 0);
        EXPECT_EQ(e->Text("url"), Url(c.path));
    }
}

TEST_F(HttpClient, ResponseHeadersKeepTheirCaseAndTheFirstOfTwoValues) {
    const CapturedEvent* e = Completion(int32_t(Get(Url("/hello"))));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->headers.at("X-Twice"), "first");
    EXPECT_EQ(e->headers.at("X-Case"), "Value");
    EXPECT_EQ(e->headers.at("Content-Length"), "5");
}

TEST_F(HttpClient, ASlowBodyReportsRisingProgressBeforeItCompletes) {
    const int32_t id = int32_t(Get(Url("/slow?f=slow")));
    // The server sends the rest only once a report of the first part has come.
    ASSERT_TRUE(PumpUntil([&] {
        for (const CapturedEvent& p : g_capturedEvents)
            if (p.Number("id") == id && p.Number("status") == 1 && p.Number("sizeDownloaded") > 0) return true;
        return false;
    }));
    s_server->Release("slow");
    const CapturedEvent* e = Completion(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Text("result"), std::string(4000, 'a'));
    double last = 0;
    int32_t partial = 0;
    for (const CapturedEvent& p : g_capturedEvents) {
        if (p.Number("id") != id || p.Number("status") != 1) continue;
        EXPECT_EQ(p.Number("contentLength"), 4000);
        EXPECT_GE(p.Number("sizeDownloaded"), last);
        last = p.Number("sizeDownloaded");
        if (last < 4000) ++partial;
    }
    // The last piece can land while the transfer is still closing, so a report of
    // the whole body before the completion is fine; what matters is that reports
    // came while the body was still arriving.
    EXPECT_GE(partial, 1);
    EXPECT_LE(last, 4000);
}

TEST_F(HttpClient, AHostThatDoesNotResolveCompletesWithAnErrorAndNoStatus) {
    const CapturedEvent* e = Completion(int32_t(Get("http://no-such-host.invalid/")));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Number("status"), -1);
    EXPECT_EQ(e->Number("http_status"), 0);
    Seen seen;
    HTTP_Get("http://no-such-host.invalid/", Record, nullptr, &seen);
    ASSERT_TRUE(PumpUntil([&] { return seen.done; }));
    EXPECT_EQ(seen.error.rfind("InternetConnect: ", 0), 0u) << seen.error;
}

TEST_F(HttpClient, TheNinthRequestWaitsAndWaitingRequestsStartInTheOrderMade) {
    std::vector<int32_t> running;
    for (int i = 0; i < HTTP_MAX_WORKERS; ++i) running.push_back(int32_t(Get(Url("/hold?f=gate" + std::to_string(i)))));
    // The waiting ones hold too once started, so that each keeps the slot it gets.
    std::vector<int32_t> waiting;
    for (int i = 0; i < 3; ++i) waiting.push_back(int32_t(Get(Url("/hold?f=late" + std::to_string(i)))));
    ASSERT_TRUE(PumpUntil([] { return HTTP_RunningWorkers() == HTTP_MAX_WORKERS; }));
    auto state = [](int32_t id) {
        HTTP_REQ_CONTEXT* r = Async_FindRequest(id);
        return r ? r->state.load() : -1;
    };
    for (int32_t id : waiting) EXPECT_EQ(state(id), ASYNC_STATE_WAIT_GET);
    // Each freed slot starts the oldest waiting request, and only that one.
    for (size_t i = 0; i < waiting.size(); ++i) {
        s_server->Release("gate" + std::to_string(i));
        ASSERT_TRUE(PumpUntil([&] { return state(waiting[i]) != ASYNC_STATE_WAIT_GET; }));
        for (size_t later = i + 1; later < waiting.size(); ++later) EXPECT_EQ(state(waiting[later]), ASYNC_STATE_WAIT_GET);
    }
    for (int i = 3; i < HTTP_MAX_WORKERS; ++i) s_server->Release("gate" + std::to_string(i));
    for (int i = 0; i < 3; ++i) s_server->Release("late" + std::to_string(i));
    for (int32_t id : waiting) {
        const CapturedEvent* e = Completion(id);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Text("result"), "held");
    }
    for (int32_t id : running) ASSERT_NE(Completion(id), nullptr);
    // A worker counts itself idle just after it hands its finished request over.
    EXPECT_TRUE(PumpUntil([] { return HTTP_RunningWorkers() == 0; })) << HTTP_RunningWorkers();
}

// Servers that never answer and servers that stop in the middle of a body: each transfer ends
// as a failure once it moves nothing for the stall time, so the eight held slots come free and
// a ninth request to a good server completes.
TEST_F(HttpClient, StuckTransfersEndAsFailuresAndFreeTheirSlots) {
    HTTP_SetTimeLimits(1000, 1);
    std::vector<int32_t> stuck;
    for (int i = 0; i < HTTP_MAX_WORKERS; ++i)
        stuck.push_back(int32_t(Get(Url((i % 2 ? "/stall?f=never" : "/hold?f=never") + std::to_string(i)))));
    const int32_t good = int32_t(Get(Url("/hello")));
    for (int32_t id : stuck) {
        const CapturedEvent* e = Completion(id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ(e->Number("status"), -1) << id;
        EXPECT_EQ(e->Text("result"), "") << id;
    }
    const CapturedEvent* e = Completion(good);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Number("status"), 0);
    EXPECT_EQ(e->Text("result"), "hello");
}

// A listener whose queue is full takes no more connections: the attempt ends at the connect
// time-out as a failed request.
TEST_F(HttpClient, AConnectionNeverTakenEndsAtTheConnectTimeOut) {
    HTTP_SetTimeLimits(500, 60);
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    socklen_t length = sizeof at;
    getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length);
    // Connections that fill the accept queue (never accepted); later handshakes are not answered.
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at);
        fillers.push_back(s);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Seen seen;
    HTTP_Get(("http://127.0.0.1:" + std::to_string(ntohs(at.sin_port)) + "/").c_str(), Record, nullptr, &seen);
    const bool done = PumpUntil([&] { return seen.done; });
    for (int s : fillers) close(s);
    close(listener);
    ASSERT_TRUE(done);
    EXPECT_EQ(seen.received, 0);
    EXPECT_EQ(seen.status, 0);
    EXPECT_NE(seen.error, "");
}

TEST_F(HttpClient, ALyingContentLengthReservesNoMoreThanArrives) {
    Seen seen;
    HTTP_Get(Url("/lie").c_str(), Record, nullptr, &seen);
    ASSERT_TRUE(PumpUntil([&] { return seen.done; }));
    EXPECT_EQ(seen.contentLength, int64_t(1) << 31);
    EXPECT_EQ(seen.body, "abc");
    EXPECT_LE(seen.bufferSize, size_t(HTTP_MAX_RESERVE));
    // The connection closed short of the length: the transfer failed while reading.
    EXPECT_EQ(seen.error.rfind("InternetReadFile: ", 0), 0u) << seen.error;
}

TEST_F(HttpClient, ABodyWithoutALengthGrowsTheBufferPastItsFirstSize) {
    Seen seen;
    HTTP_Get(Url("/nolength?n=300000").c_str(), Record, nullptr, &seen);
    ASSERT_TRUE(PumpUntil([&] { return seen.done; }));
    EXPECT_EQ(seen.received, 300000);
    EXPECT_EQ(seen.contentLength, -1);
    EXPECT_EQ(seen.body, std::string(300000, 'x'));
    EXPECT_TRUE(seen.error.empty()) << seen.error;
}

TEST_F(HttpClient, PostAndGeneralRequestsSendTheirMethodHeadersAndBody) {
    struct Case {
        const char* what;
        std::function<double()> call;
        const char* echo;
    };
    const Case cases[] = {
        {"post", [] { return Number("http_post_string", {S(Url("/echo").c_str()), S("a=1&b=two")}); },
         "POST|application/x-www-form-urlencoded|9||a=1&b=two"},
        {"put with a header map", [] {
             const int32_t headers = DsMap_Create();
             DsMap_AddText(headers, "X-Test", "yes");
             DsMap_AddText(headers, "Content-Type", "text/plain");
             return Number("http_request", {S(Url("/echo").c_str()), S("PUT"), N(headers), S("body text")});
         },
         "PUT|text/plain|9|yes|body text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CapturedEvent* e = Completion(int32_t(c.call()));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Text("result"), c.echo);
    }
}

TEST_F(HttpClient, HttpsIsVerifiedAgainstTheConfiguredAuthorities) {
    char pattern[] = "/tmp/https_server_XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    ASSERT_TRUE(MakeSelfSignedCertificate(folder)) << "openssl could not make a certificate";
    {
        TestHttpServer server(folder, (folder / "cert.pem").string(), (folder / "key.pem").string());
        ASSERT_GT(server.Port(), 0);
        // Unknown to the system's authorities: refused, never accepted unchecked.
        const CapturedEvent* refused = Completion(int32_t(Get(server.Url("/hello", "https"))));
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->Number("status"), -1);
        EXPECT_EQ(refused->Number("http_status"), 0);
        HTTP_SetCAFile((folder / "cert.pem").c_str());
        const CapturedEvent* trusted = Completion(int32_t(Get(server.Url("/hello", "https"))));
        ASSERT_NE(trusted, nullptr);
        EXPECT_EQ(trusted->Number("http_status"), 200);
        EXPECT_EQ(trusted->Text("result"), "hello");
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
