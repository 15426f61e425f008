// The HTTP built-ins: refused addresses, request ids, bodies from texts and buffers with their
// Content-Length, answers stored into buffers, and downloads kept inside the save area.
#include <fstream>

#include "net/http_fixture.h"

namespace {

using HttpBuiltins = HttpFixture;

TEST_F(HttpBuiltins, AddressesThatAreNotWebAddressesAreRefused) {
    const ValueDesc refused[] = {S("ftp://127.0.0.1/"), S("HTTP://127.0.0.1/"), S("Https://x/"), S("http:/x"),
                                 S(""), N(5), U()};
    for (const ValueDesc& url : refused) {
        SCOPED_TRACE(url.s ? url.s : "not a text");
        EXPECT_EQ(Number("http_get", {url}), -1);
        EXPECT_EQ(Number("http_post_string", {url, S("body")}), -1);
        EXPECT_EQ(Number("http_get_file", {url, S("file.txt")}), -1);
        EXPECT_EQ(Number("http_request", {url, S("GET"), N(-1), S("")}), -1);
    }
    // Refusal comes before a record is made or an id is taken: seven addresses through four
    // functions are 28 calls, and the counter still stands at 0.
    EXPECT_EQ(Async_ListHead(), nullptr);
    EXPECT_EQ(Async_PeekNextId(), 0);
}

TEST_F(HttpBuiltins, AcceptedRequestsAnswerConsecutiveIds) {
    const double first = Number("http_get", {S(Url("/hello").c_str())});
    const double second = Number("http_post_string", {S(Url("/echo").c_str()), S("x")});
    EXPECT_EQ(second, first + 1);
    // The answers may arrive in either order. Completion searches the captured events from the
    // start on each call, so an answer that came in during the first wait is still found.
    EXPECT_NE(Completion(int32_t(first)), nullptr);
    EXPECT_NE(Completion(int32_t(second)), nullptr);
}

TEST_F(HttpBuiltins, AContentLengthHeaderLimitsTheBufferBodyItGoesWith) {
    const int32_t buffer = Buffer_Create(16, eBuffer_Grow, 1);
    // Ten bytes in a buffer created with sixteen: the body is what was written, not the room
    // reserved.
    Buffer_WriteBlock(buffer, reinterpret_cast<const uint8_t*>("0123456789"), 10);
    struct Case {
        const char* announced;
        // The echo lists method, Content-Type, Content-Length, X-Test and body, parted by bars.
        // The empty fields are headers this request did not send.
        const char* echo;
    };
    // The smaller of the two lengths wins: min(4, 10) sends "0123", min(400, 10) sends all ten.
    // Both cases use the same buffer, so the first request must leave its contents whole.
    const Case cases[] = {
        {"4", "POST||4||0123"},
        // More than there is: the line and the bytes sent stay the buffer's ten.
        {"400", "POST||10||0123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.announced);
        const int32_t headers = DsMap_Create();
        DsMap_AddText(headers, "Content-Length", c.announced);
        const int32_t id = int32_t(Number("http_request", {S(Url("/echo").c_str()), S("POST"), N(headers), N(buffer)}));
        const CapturedEvent* e = Completion(id);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Text("result"), c.echo);
        DsMap_Destroy(headers);
    }
}

TEST_F(HttpBuiltins, WithoutABodyTheAnswerIsStoredIntoTheBuffer) {
    // One byte is too small for "hello", so storing the answer has to grow the buffer.
    const int32_t buffer = Buffer_Create(1, eBuffer_Grow, 1);
    const int32_t id = int32_t(Number("http_request", {S(Url("/hello").c_str()), S("GET"), N(-1), N(buffer)}));
    const CapturedEvent* e = Completion(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Number("status"), 0);
    EXPECT_EQ(e->Number("http_status"), 200);
    EXPECT_EQ(e->Number("result"), 5);
    EXPECT_EQ(e->Number("sizeDownloaded"), 5);
    EXPECT_EQ(e->Number("contentLength"), 5);
    IBuffer* b = Buffer_Get(buffer);
    ASSERT_NE(b, nullptr);
    // The cursor ends behind the five stored bytes.
    EXPECT_EQ(b->m_cursor, 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->m_data), 5), "hello");
}

TEST_F(HttpBuiltins, ABufferFreedWhileTheRequestRunsIsLeftAlone) {
    const int32_t buffer = Buffer_Create(1, eBuffer_Grow, 1);
    const int32_t id = int32_t(Number("http_request", {S(Url("/hello").c_str()), S("GET"), N(-1), N(buffer)}));
    // Freed before the first pump. Completions run inside the pump, so by then the index names no
    // buffer; the event must still arrive, and the buffer must not come back.
    Buffer_Free(buffer);
    const CapturedEvent* e = Completion(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Number("sizeDownloaded"), 5);
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
}

TEST_F(HttpBuiltins, DownloadsLandInTheSaveAreaAndNowhereElse) {
    const std::filesystem::path save = m_root / "save";
    // The test creates neither sub nor sub/dir; the download has to make them below the save area.
    const int32_t inside = int32_t(Number("http_get_file", {S(Url("/hello").c_str()), S("sub/dir/got.txt")}));
    // The pointer leads into g_capturedEvents, which may move when further events are appended, so
    // this event is read before the loop below pumps again.
    const CapturedEvent* e = Completion(inside);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Number("status"), 0);
    EXPECT_EQ(e->Text("result"), (save / "sub/dir/got.txt").string());
    std::ifstream in(save / "sub/dir/got.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hello");

    const std::string outside = (m_root / "outside.txt").string();
    // Two ways out of the save area to one file: an absolute path, and a climb from the working
    // folder game/in, where two steps up is m_root. One existence check at the end therefore
    // covers both.
    for (const std::string& name : {outside, std::string("../../outside.txt")}) {
        SCOPED_TRACE(name);
        const CapturedEvent* refused =
            Completion(int32_t(Number("http_get_file", {S(Url("/hello").c_str()), S(name.c_str())})));
        ASSERT_NE(refused, nullptr);
        // Unlike a refused address, a refused file name still gets an id and a completion event,
        // with status -1 and an empty result.
        EXPECT_EQ(refused->Text("result"), "");
        EXPECT_EQ(refused->Number("status"), -1);
    }
    EXPECT_FALSE(std::filesystem::exists(m_root / "outside.txt"));
}

TEST_F(HttpBuiltins, AFailedDownloadWritesNoFile) {
    // The .invalid domain is reserved and does not resolve, so the request fails before there is a
    // body to store.
    const CapturedEvent* e =
        Completion(int32_t(Number("http_get_file", {S("http://no-such-host.invalid/"), S("never.txt")})));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Number("status"), -1);
    EXPECT_FALSE(std::filesystem::exists(m_root / "save/never.txt"));
}

}  // namespace
