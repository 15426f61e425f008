// Whole headless runs of runner-bytecode making HTTP requests of a loopback server the test runs:
// the progress a game sees while a response's headers are in and its body is not, the accept
// types each kind of request names, and where a general request's answer goes, also when the
// buffer it was to go into was deleted and another took its index.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "net/http_server.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

enum HttpRunCode : int32_t { kHttpRunInit, kHttpRunCreate, kHttpRunStep, kHttpRunAsync };

// The HTTP event of every request, as the game prints it: "http:" and the text given.
Code HttpRunPrint(const Code& text) { return Do(Call("show_debug_message", {Add(Str("http:"), text)})); }
Code LoadKey(const char* key) {
    return Call("string", {Call("ds_map_find_value", {Get("self.@async_load"), Str(key)})});
}
Code ResponseHeader(const char* name) {
    return Call("ds_map_find_value", {Call("ds_map_find_value", {Get("self.@async_load"), Str("response_headers")}), Str(name)});
}
Code Spaced(std::vector<Code> parts) {
    Code text = parts[0];
    for (size_t i = 1; i < parts.size(); ++i) text = Add(Add(text, Str(" ")), parts[i]);
    return text;
}

class HttpRun : public ::testing::Test {
protected:
    // One server for the suite: it takes longer to start than a run.
    static inline std::unique_ptr<ScratchFolder> s_folder;
    static inline std::unique_ptr<TestHttpServer> s_server;
    static void SetUpTestSuite() {
        s_folder = std::make_unique<ScratchFolder>("http_run");
        s_server = std::make_unique<TestHttpServer>(s_folder->Path());
    }
    static void TearDownTestSuite() {
        s_server.reset();
        s_folder.reset();
    }
    const TestHttpServer& server = *s_server;

    // Runs the game: `create` starts the requests, `async` sees each HTTP event; the step ends the
    // game with exit code 3 after 3000 steps, so that a lost event fails instead of hanging.
    // Answers the printed lines without their "http:".
    std::vector<std::string> Run(const Code& create, const Code& async) {
        const std::string program = ".code init\n.glob\n" + Put("global.steps", Num(0)) + ".code create\n" + create +
                                    ".code step\n" + Inc("global.steps", 1) +
                                    If(Cmp(Get("global.steps"), "gt", Num(3000)), Do(Call("game_end", {Num(3)}))) +
                                    ".code async\n" + async;
        const bytecode::GameParts parts = OneRoomGameParts(
            [](datafile::Writer& w) {
                WriteOneObjectWorld(w, "obj_http",
                                    {{EVENT_CREATE, 0, kHttpRunCreate}, {EVENT_STEP, 0, kHttpRunStep},
                                     {EVENT_OTHER, 62, kHttpRunAsync}},
                                    NamedRoom("rm_http"));
            },
            200);
        BytecodeRunOptions options = SealedHeadlessRun();
        options.timeoutSeconds = 60;
        const BytecodeRun run = RunBytecodeGame(program, parts, options);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::vector<std::string> lines;
        for (const std::string& line : LinesStartingWith(run.output, "http:")) lines.push_back(line.substr(5));
        return lines;
    }
};

TEST_F(HttpRun, AResponseWhoseBodyIsLateReportsProgressFromItsHeaders) {
    ASSERT_NE(server.Port(), 0);
    const Code create = Do(Call("http_get", {Str(server.Url("/late"))}));
    const Code async =
        HttpRunPrint(Spaced({LoadKey("status"), LoadKey("contentLength"), LoadKey("sizeDownloaded")})) +
        If(Cmp(Call("ds_map_find_value", {Get("self.@async_load"), Str("status")}), "eq", Num(0)),
           HttpRunPrint(Spaced({Str("done"), LoadKey("http_status"),
                                Call("string", {Call("string_length", {LoadKey("result")})})})) +
               Do(Call("game_end", {Num(0)})));
    const std::vector<std::string> lines = Run(create, async);
    ASSERT_GE(lines.size(), 3u);
    // The half second between the headers and the body spans many steps at 200 a second (a few
    // at least on a busy machine): each reports the announced length and nothing received yet.
    const auto waiting = std::count(lines.begin(), lines.end(), "1 100 0");
    EXPECT_GE(waiting, 3) << ::testing::PrintToString(lines);
    for (size_t i = 0; i + 2 < lines.size(); ++i) EXPECT_EQ(lines[i].rfind("1 100 ", 0), 0u) << lines[i];
    EXPECT_EQ(lines[lines.size() - 2].rfind("0 ", 0), 0u) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), "done 200 100");
}

TEST_F(HttpRun, GetRequestsNameNoAcceptTypesAndTheOthersAnyType) {
    ASSERT_NE(server.Port(), 0);
    // Each request names its kind in its query; the server answers the Accept header it got in a
    // header of its own.
    const Code create =
        Put("global.finished", Num(0)) + Do(Call("http_get", {Str(server.Url("/accept?get"))})) +
        Do(Call("http_post_string", {Str(server.Url("/accept?post")), Str("x=1")})) +
        Do(Call("http_request", {Str(server.Url("/accept?request_get")), Str("GET"), Num(-1), Str("")})) +
        Do(Call("http_request", {Str(server.Url("/accept?request_put")), Str("PUT"), Num(-1), Str("x")}));
    const Code async =
        If(Cmp(Call("ds_map_find_value", {Get("self.@async_load"), Str("status")}), "eq", Num(0)),
           HttpRunPrint(Spaced({LoadKey("url"), ResponseHeader("X-Accept")})) + Inc("global.finished", 1) +
               If(Cmp(Get("global.finished"), "eq", Num(4)), Do(Call("game_end", {Num(0)}))));
    std::vector<std::string> lines = Run(create, async);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{server.Url("/accept?get") + " <none>", server.Url("/accept?post") + " */*",
                                               server.Url("/accept?request_get") + " <none>",
                                               server.Url("/accept?request_put") + " */*"}));
}

TEST_F(HttpRun, AGeneralRequestWithATextBodyEvenAnEmptyOneAnswersTheResponseAsText) {
    ASSERT_NE(server.Port(), 0);
    // A text body sends that text and answers the response in "result"; an empty text sends
    // nothing but still answers as text (the common GET with ""). Only a body that is no text
    // (here an index naming no buffer) has the answer stored into a buffer: "result" is then the
    // buffer's cursor and the byte counts are in the map.
    const Code create =
        Put("global.finished", Num(0)) +
        Do(Call("http_request", {Str(server.Url("/hello?empty_get")), Str("GET"), Num(-1), Str("")})) +
        Do(Call("http_request", {Str(server.Url("/echo?empty_post")), Str("POST"), Num(-1), Str("")})) +
        Do(Call("http_request", {Str(server.Url("/echo?text_put")), Str("PUT"), Num(-1), Str("ab")})) +
        Do(Call("http_request", {Str(server.Url("/hello?no_buffer")), Str("GET"), Num(-1), Num(999)}));
    const Code async =
        If(Cmp(Call("ds_map_find_value", {Get("self.@async_load"), Str("status")}), "eq", Num(0)),
           HttpRunPrint(Spaced({LoadKey("url"), LoadKey("result"), LoadKey("sizeDownloaded")})) + Inc("global.finished", 1) +
               If(Cmp(Get("global.finished"), "eq", Num(4)), Do(Call("game_end", {Num(0)}))));
    std::vector<std::string> lines = Run(create, async);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{server.Url("/echo?empty_post") + " POST|||| undefined",
                                               server.Url("/echo?text_put") + " PUT||2||ab undefined",
                                               server.Url("/hello?empty_get") + " hello undefined",
                                               server.Url("/hello?no_buffer") + " 0 5"}));
}

TEST_F(HttpRun, AnAnswerForADeletedBufferNeverReachesTheBufferMadeInItsPlace) {
    ASSERT_NE(server.Port(), 0);
    // Two requests with empty grow buffers as bodies: the first buffer stays, the second is
    // deleted at once and a new buffer takes its index before the answers come. The answer of the
    // first lands in its buffer; the second finds its buffer gone and stores nothing, and the
    // buffer now at that index stays empty.
    const auto grow = [] { return Call("buffer_create", {Num(16), Num(1), Num(1)}); };
    const Code create =
        Put("global.finished", Num(0)) + Put("global.kept", grow()) + Put("global.gone", grow()) +
        Do(Call("http_request", {Str(server.Url("/hello?kept")), Str("GET"), Num(-1), Get("global.kept")})) +
        Do(Call("http_request", {Str(server.Url("/hello?gone")), Str("GET"), Num(-1), Get("global.gone")})) +
        Do(Call("buffer_delete", {Get("global.gone")})) + Put("global.other", grow()) +
        HttpRunPrint(Spaced({Call("string", {Get("global.gone")}), Call("string", {Get("global.other")})}));
    const auto state = [](const char* buffer) {
        const Code b = Get(std::string("global.") + buffer);
        return Spaced({Str(buffer), Call("string", {Call("buffer_tell", {b})}),
                       Call("string", {Call("buffer_peek", {b, Num(0), Num(1)})})});
    };
    const Code async =
        If(Cmp(Call("ds_map_find_value", {Get("self.@async_load"), Str("status")}), "eq", Num(0)),
           HttpRunPrint(Spaced({LoadKey("url"), LoadKey("result"), LoadKey("sizeDownloaded")})) + Inc("global.finished", 1) +
               If(Cmp(Get("global.finished"), "eq", Num(2)),
                  HttpRunPrint(state("kept")) + HttpRunPrint(state("other")) + Do(Call("game_end", {Num(0)}))));
    std::vector<std::string> lines = Run(create, async);
    ASSERT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
    // The new buffer did take the deleted one's index.
    const size_t space = lines[0].find(' ');
    ASSERT_NE(space, std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].substr(0, space), lines[0].substr(space + 1));
    std::vector<std::string> answers(lines.begin() + 1, lines.begin() + 3);
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(answers, (std::vector<std::string>{server.Url("/hello?gone") + " 0 5", server.Url("/hello?kept") + " 5 5"}));
    EXPECT_EQ(lines[3], "kept 5 104");  // "hello" from the start, the cursor after it
    EXPECT_EQ(lines[4], "other 0 0");
}

}  // namespace
