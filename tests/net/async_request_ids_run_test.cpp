// A whole headless run of runner-bytecode: the asynchronous requests that finish without a
// transfer (background saves and loads, dialogs) take one id each from the shared counter, and
// each "Save-Load" or "Dialog" event carries the id its request answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

enum AsyncIdsCode : int32_t { kIdsInit, kIdsStep, kIdsAsync };

// Prints "<tag>:" and the value as a text.
Code ShowTagged(const std::string& tag, const Code& value) {
    return Do(Call("show_debug_message", {Add(Str(tag + ":"), Call("string", {value}))}));
}

// The numbers after "<tag>:" on the run's lines, in their order.
std::vector<int> TaggedNumbers(const std::string& output, const std::string& tag) {
    std::vector<int> numbers;
    for (const std::string& line : LinesStartingWith(output, tag + ":")) numbers.push_back(std::stoi(line.substr(tag.size() + 1)));
    return numbers;
}

TEST(AsyncRequestIdsRun, EachSaveLoadAndDialogTakesOneIdAndItsEventCarriesIt) {
    const Code save = Call("buffer_save_async", {Get("global.buf"), Str("ids.bin"), Num(0), Num(4)});
    // A save in the second frame (the events the start posts, the audio system's, have taken
    // their ids in the first); two frames later, after its event, a second save, two dialogs and
    // a load. The step ends the game after 20 steps: every event is in by then.
    const std::string program =
        ".code init\n.glob\n" + Put("global.steps", Num(0)) +
        Put("global.buf", Call("buffer_create", {Num(4), Num(1), Num(1)})) + ".code step\n" + Inc("global.steps", 1) +
        If(Cmp(Get("global.steps"), "eq", Num(2)), ShowTagged("call", save)) +
        If(Cmp(Get("global.steps"), "eq", Num(4)),
           ShowTagged("call", save) + ShowTagged("call", Call("show_message_async", {Str("hello")})) +
               ShowTagged("call", Call("get_string_async", {Str("Name"), Str("Anna")})) +
               ShowTagged("call", Call("buffer_load_async", {Get("global.buf"), Str("ids.bin"), Num(0), Num(4)}))) +
        If(Cmp(Get("global.steps"), "eq", Num(20)), Do(Call("game_end", {Num(0)}))) + ".code async\n" +
        ShowTagged("event", Call("ds_map_find_value", {Get("self.@async_load"), Str("id")}));
    const bytecode::GameParts parts = OneRoomGameParts(
        [](datafile::Writer& w) {
            WriteOneObjectWorld(w, "obj_requests",
                                {{EVENT_STEP, 0, kIdsStep},
                                 {EVENT_OTHER, 63, kIdsAsync},
                                 {EVENT_OTHER, 72, kIdsAsync}},
                                NamedRoom("rm_requests"));
        },
        1000);
    BytecodeRunOptions options = SealedHeadlessRun();
    options.timeoutSeconds = 60;
    const BytecodeRun run = RunBytecodeGame(program, parts, options);
    ASSERT_EQ(run.exitCode, 0) << run.output;

    const std::vector<int> calls = TaggedNumbers(run.output, "call");
    ASSERT_EQ(calls.size(), 5u) << run.output;
    std::vector<int> expected;
    for (int i = 0; i < 5; ++i) expected.push_back(calls[0] + i);
    EXPECT_EQ(calls, expected) << run.output;
    // One event for each request, with its id (dialogs and saves deliver in an order of their own).
    std::vector<int> events = TaggedNumbers(run.output, "event");
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, expected) << run.output;
}

}  // namespace
