// The legacy actions' relative switch in whole headless runs of runner-bytecode: the switch that
// action_set_relative sets is the one argument_relative reads, and every event starts with it off
// and hands it back as it found it, so a switch left on in one event reaches no other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

constexpr int32_t kUserEvent0 = 10;  // the "other" event's sub-number of user event 0

Code ShowRelative(const std::string& label) {
    return Do(Call("show_debug_message", {Add(Str(label + " "), Call("string", {Get("self.@argument_relative")}))}));
}
Code ShowPosition(const std::string& label) {
    return Do(Call("show_debug_message",
                   {Add(Add(Add(Str(label + " "), Call("string", {Get("self.@x")})), Str(",")), Call("string", {Get("self.@y")}))}));
}
Code SetRelative(int on) { return Do(Call("action_set_relative", {Num(on)})); }
Code MoveTo(int x, int y) { return Do(Call("action_move_to", {Num(x), Num(y)})); }

TEST(ActionRelativeRun, TheSwitchIsWhatArgumentRelativeReadsAndNoEventInheritsIt) {
    // Create: the switch read back on and off, then left on across a user event and the event's end.
    const Code create = Put("self.@x", Num(100)) + Put("self.@y", Num(100)) + SetRelative(1) + ShowRelative("create on:") +
                        SetRelative(0) + ShowRelative("create off:") + SetRelative(1) +
                        Do(Call("event_user", {Num(0)})) + ShowRelative("create after user:") +
                        MoveTo(1, 2) + ShowPosition("create move:");
    // User event 0, run from Create with the switch on: an absolute move.
    const Code user = ShowRelative("user:") + MoveTo(5, 5) + ShowPosition("user move:") +
                      Put("self.@x", Num(100)) + Put("self.@y", Num(100));
    // Step, after a Create that left the switch on: an absolute move too.
    const Code step = ShowRelative("step:") + MoveTo(5, 5) + ShowPosition("step move:") + Do(Call("game_end", {Num(0)}));

    const bytecode::GameParts parts = OneRoomGameParts([](datafile::Writer& w) {
        WriteOneObjectWorld(w, "obj_relative",
                            {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}, {EVENT_OTHER, kUserEvent0, 2}},
                            NamedRoom("rm_relative"));
    });
    BytecodeRunOptions options = SealedHeadlessRun();
    options.timeoutSeconds = 60;
    const BytecodeRun run =
        RunBytecodeGame(".code create\n" + create + ".code step\n" + step + ".code user0\n" + user, parts, options);
    ASSERT_EQ(run.exitCode, 0) << run.output;

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"create on: ", "1"},      {"create off: ", "0"},          {"user: ", "0"},   {"user move: ", "5,5"},
        {"create after user: ", "1"}, {"create move: ", "101,102"}, {"step: ", "0"},  {"step move: ", "5,5"},
    };
    for (const auto& [prefix, value] : expected)
        EXPECT_EQ(LinesStartingWith(run.output, prefix), std::vector<std::string>{prefix + value}) << run.output;
}

}  // namespace
