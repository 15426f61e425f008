// The request list and its pump: posted events, progress and completion, the restart of the
// walk, response-header maps, and the other owners (dialogs, background saves) sharing the id
// counter and delivering through the pump.
#include "net/http_fixture.h"

namespace {

// The list and its pump alone: no server is needed.
class AsyncPump : public HttpFixture {
protected:
    // Empty versions hide the fixture's suite setup, so no server process starts and s_server
    // stays null. SetUp then skips its port check. Url() would dereference that null pointer, so
    // the tests here spell out their addresses.
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
};

// Builds a map of one numeric pair; the null text pointer marks the value as a number. The caller
// hands the index on to an event, whose delivery destroys the map, so tests don't free it
// themselves.
int32_t MapWith(const char* key, double value) {
    const DsMapPair pair{key, value, nullptr};
    return DsMap_CreateFromPairs(1, &pair);
}

// An event script that posts one more event the first time it runs.
void PostAnotherOnce(int32_t subNumber) {
    // Capturing comes first, so the list holds exactly one event on the first run and two on the
    // second. Without that condition each delivery would post another event and the pump would
    // have no end.
    CaptureEvent(subNumber);
    if (g_capturedEvents.size() == 1) Async_PostEvent(MapWith("posted", 1), 75);
}

int32_t g_completions = 0;
// A completion answers through two channels: the return value is the sub-number of the event to
// raise, and *map is the map that event carries.
int32_t CountCompletion(HTTP_REQ_CONTEXT*, void*, int32_t* map) {
    ++g_completions;
    *map = MapWith("done", 1);
    return 62;
}
// Fills in a map like CountCompletion but returns 59, a number for which the pump raises no event,
// so the map has to be freed without a delivery.
int32_t SilentCompletion(HTTP_REQ_CONTEXT*, void*, int32_t* map) {
    *map = MapWith("silent", 1);
    return 59;
}

TEST_F(AsyncPump, PostedEventsArriveInPostingOrderEachWithItsOwnMap) {
    const int32_t first = MapWith("n", 1), second = MapWith("n", 2);
    Async_PostEvent(first, 62);
    Async_PostEventWithBuffer(second, Buffer_Create(16, eBuffer_Grow, 1), 73);
    // Posting only queues: async_load stays at -1 until the pump delivers.
    EXPECT_EQ(g_AsyncLoadMap, -1);
    Async_ProcessRequests();
    ASSERT_EQ(g_capturedEvents.size(), 2u);
    EXPECT_EQ(g_capturedEvents[0].subNumber, 62);
    // The event sees the very map that was posted, under the same index, not a copy.
    EXPECT_EQ(g_capturedEvents[0].mapIndex, first);
    EXPECT_EQ(g_capturedEvents[0].Number("n"), 1);
    EXPECT_EQ(g_capturedEvents[1].subNumber, 73);
    EXPECT_EQ(g_capturedEvents[1].Number("n"), 2);
    // The maps and the posted buffer go with their events; async_load is -1 again.
    EXPECT_EQ(g_AsyncLoadMap, -1);
    EXPECT_EQ(DsMap_Get(first), nullptr);
    EXPECT_EQ(DsMap_Get(second), nullptr);
    EXPECT_EQ(Buffer_Count(), 0);
    EXPECT_EQ(Async_ListHead(), nullptr);
}

TEST_F(AsyncPump, AnEventPostedByAnEventScriptIsDeliveredInTheSamePump) {
    Async_SetEventRaiser(PostAnotherOnce);
    Async_PostEvent(MapWith("first", 1), 62);
    Async_ProcessRequests();
    ASSERT_EQ(g_capturedEvents.size(), 2u);
    EXPECT_EQ(g_capturedEvents[1].subNumber, 75);
    EXPECT_EQ(g_capturedEvents[1].Number("posted"), 1);
}

TEST_F(AsyncPump, AReceivingRecordReportsProgressOnlyWhenSomebodyListens) {
    g_completions = 0;
    // Constructing a record puts it on the request list, and the pump deletes it from there once
    // it is finished. The two differ in the completion function: the null one has nobody to report
    // to.
    auto* listened = new HTTP_REQ_CONTEXT("http://a/", 16, CountCompletion, nullptr, nullptr, false);
    auto* unheard = new HTTP_REQ_CONTEXT("http://b/", 16, nullptr, nullptr, nullptr, false);
    for (HTTP_REQ_CONTEXT* r : {listened, unheard}) {
        // The fields a transfer would fill are set by hand, so the pump finds 10 of 40 bytes
        // received with no worker running.
        r->state = ASYNC_STATE_RECEIVING;
        r->received = 10;
        r->contentLength = 40;
    }
    // Two pumps give two reports, both from the listened record and both saying 10 bytes: progress
    // is reported per pump, even when nothing new has arrived.
    Async_ProcessRequests();
    Async_ProcessRequests();
    ASSERT_EQ(g_capturedEvents.size(), 2u);
    for (const CapturedEvent& e : g_capturedEvents) {
        EXPECT_EQ(e.subNumber, 62);
        EXPECT_EQ(e.Number("id"), listened->id);
        EXPECT_EQ(e.Number("status"), 1);
        EXPECT_EQ(e.Text("url"), "http://a/");
        EXPECT_EQ(e.Number("contentLength"), 40);
        EXPECT_EQ(e.Number("sizeDownloaded"), 10);
    }
    // The index is read now because the next pump deletes the record, after which listened must
    // not be touched.
    const int32_t headers = listened->headersMap.index;
    listened->state = ASYNC_STATE_FINISHED;
    unheard->state = ASYNC_STATE_FINISHED;
    Async_ProcessRequests();
    EXPECT_EQ(g_completions, 1);
    EXPECT_EQ(g_capturedEvents.back().Number("done"), 1);
    EXPECT_EQ(Async_ListHead(), nullptr);
    EXPECT_EQ(DsMap_Get(headers), nullptr);
}

TEST_F(AsyncPump, ACompletionBelowTheEventRangeRaisesNothingAndIsStillCleanedUp) {
    auto* r = new HTTP_REQ_CONTEXT(nullptr, 0, SilentCompletion, nullptr, nullptr, false);
    r->state = ASYNC_STATE_FINISHED;
    // Taken while the record and its headers map already exist but the completion's map does not.
    // With n maps here, the completion makes it n + 1 and the cleanup removes two, leaving n - 1.
    const int32_t before = DsMap_CountLive();
    Async_ProcessRequests();
    EXPECT_TRUE(g_capturedEvents.empty());
    EXPECT_EQ(Async_ListHead(), nullptr);
    // The record's headers map and the completion's map are both gone.
    EXPECT_EQ(DsMap_CountLive(), before - 1);
}

TEST_F(AsyncPump, ResponseHeadersKeepTheFirstValueAndSkipTheStatusLine) {
    auto* r = new HTTP_REQ_CONTEXT("http://a/", 0, nullptr, nullptr, nullptr, false);
    // The blank line does not end the parsing, so the second Set-Cookie is seen and dropped in
    // favour of a=1. A bare \n ends a line as well as \r\n does, the split is at the first colon
    // ("v: w" stays whole), and a line without a colon is skipped.
    HTTP_ParseResponseHeaders(r, "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n\r\nSet-Cookie: b=2\nX-Mixed-Case: v: w\r\n"
                                 "no separator here\r\n");
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
    CopyMap(r->headersMap.index, &numbers, &texts);
    const std::map<std::string, std::string> want{{"Set-Cookie", "a=1"}, {"X-Mixed-Case", "v: w"}};
    EXPECT_EQ(texts, want);
    // The record never reaches the finished state, so the test takes it off the list itself
    // instead of leaving it to the pump.
    HttpRequestList_Remove(r);
    EXPECT_EQ(Async_ListHead(), nullptr);
}

TEST_F(AsyncPump, DialogsAndBackgroundSavesShareTheIdCounterAndDeliverThroughThePump) {
    // Takes one id as the base: if it is 0, the dialog gets 1 and the save gets 2.
    const int32_t first = Async_TakeRequestId();
    const int32_t dialog = DialogAsync_Message("Caption", "text");
    std::vector<AsyncSaveLoadNode> nodes(1);
    nodes[0].name = "saved.bin";
    nodes[0].data = {1, 2, 3};
    nodes[0].size = 3;
    const int32_t save = AsyncSaveLoad_Start(1, std::move(nodes), "group", 0);
    EXPECT_EQ(dialog, first + 1);
    EXPECT_EQ(save, first + 2);
    // A single pump has to deliver both results, the dialog's before the save's.
    Async_ProcessRequests();
    ASSERT_EQ(g_capturedEvents.size(), 2u);
    EXPECT_EQ(g_capturedEvents[0].subNumber, ASYNC_EVENT_DIALOG);
    EXPECT_EQ(g_capturedEvents[0].Number("id"), dialog);
    EXPECT_EQ(g_capturedEvents[1].subNumber, ASYNC_EVENT_SAVE_LOAD);
    EXPECT_EQ(g_capturedEvents[1].Number("id"), save);
    EXPECT_EQ(g_capturedEvents[1].Number("status"), 1);
    EXPECT_TRUE(std::filesystem::exists(m_root / "save/group/saved.bin"));
    // Delivering the results took no ids of their own.
    EXPECT_EQ(Async_PeekNextId(), save + 1);
}

TEST_F(AsyncPump, ShutdownCleansUpRecordsThatNeverFinished) {
    Async_PostEvent(MapWith("never", 1), 62);
    auto* r = new HTTP_REQ_CONTEXT("http://a/", 64, CountCompletion, nullptr, nullptr, true);
    (void)r;
    // Counted after both records exist, so the drop of three covers the posted map, whose event
    // was never raised, as well as the headers map of r.
    const int32_t before = DsMap_CountLive();
    Async_Shutdown();
    EXPECT_EQ(Async_ListHead(), nullptr);
    EXPECT_EQ(DsMap_CountLive(), before - 3);
    EXPECT_TRUE(g_capturedEvents.empty());
}

}  // namespace
