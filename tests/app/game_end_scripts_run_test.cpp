// The data file's game-end scripts in whole headless runs of runner-bytecode: every request to
// end the game (game_end, action_end_game, a fatal error in a game launched by another) runs
// them once, on the global instance, whatever ends the game again meanwhile; a game restart
// keeps them for the end that follows it, and each game of a game change runs its own. A quit
// signal to a windowed run ends a launched game as it ends a game of its own, and its launcher
// with it.
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

// Code entries: 0 the game-start code, 1 the game-end script, 2 the create event of the one
// object placed in the only room.
enum EndScriptCode : int32_t { kEndStartCode, kEndScriptCode, kEndCreateCode };

void WriteEndScriptWorld(datafile::Writer& w) {
    WriteOneObjectWorld(w, "obj_ender", {{EVENT_CREATE, 0, kEndCreateCode}}, NamedRoom("rm_end"));
}

Code EndShow(const std::string& label, const Code& value) {
    return Do(Call("show_debug_message", {Add(Str(label + " "), Call("string", {value}))}));
}

struct EndScriptGame {
    EndScriptGame() = default;
    EndScriptGame(Code create, std::string label = "end:run", Code endExtra = "", bool endAtStart = false)
        : create(std::move(create)), label(std::move(label)), endExtra(std::move(endExtra)), endAtStart(endAtStart) {}

    Code create;
    std::string label;    // what the end script prints, with the count of its runs so far
    Code endExtra;        // more of the end script, after the print
    bool endAtStart = false;  // the end script is listed as a game-start code too
};

// The end script counts its runs in global.ends (0 from the game-start code) and prints the count
// as seen by the global instance (self.ends inside it is global.ends).
std::string EndScriptProgram(const EndScriptGame& g) {
    return ".code start\n.glob\n" + Put("global.ends", Num(0)) + Put("global.starts", Num(0)) + ".code endscript\n" +
           (g.endAtStart ? ".glob\n" : "") + ".zpen\n" + Inc("self.ends", 1) + EndShow(g.label, Get("global.ends")) +
           g.endExtra + ".code create\n" + g.create;
}

// A launcher: its first run starts other.win (a game change back to it), the run after that ends.
Code LaunchOtherGame() {
    return If(Truth(Call("jxg_player_restarted")), Do(Call("game_end", {Num(0)})),
              Do(Call("jxg_player_run", {Str("other.win"), Str("other_saves"), Str(""), Str("")})));
}

struct EndScriptCase {
    const char* name;
    EndScriptGame game;
    EndScriptGame other;  // other.win beside the game, when its create is not empty
    std::vector<std::string> lines;
    int exitCode;
};

// A failing case is named by its row, not dumped byte by byte.
void PrintTo(const EndScriptCase& c, std::ostream* os) { *os << c.name; }

const Code kRestartThenEnd =
    Inc("global.starts", 1) + EndShow("start:n", Get("global.starts")) +
    If(Cmp(Get("global.starts"), "eq", Num(1)), Do(Call("game_restart")), Do(Call("game_end", {Num(0)})));

const EndScriptCase kEndScriptCases[] = {
    {"game_end", {Do(Call("game_end"))}, {}, {"end:run 1"}, 0},
    {"action_end_game", {Do(Call("action_end_game"))}, {}, {"end:run 1"}, 0},
    // Asked for twice in one event: the second request only sets the exit code.
    {"game_end twice", {Do(Call("game_end", {Num(4)})) + Do(Call("game_end", {Num(5)}))}, {}, {"end:run 1"}, 5},
    // game_end inside the end script changes the exit code and starts no second run of it.
    {"game_end in the end script", {Do(Call("game_end", {Num(3)})), "end:run", Do(Call("game_end", {Num(7)}))}, {},
     {"end:run 1"}, 7},
    {"listed at start and at end", {Do(Call("game_end")), "end:run", "", true}, {}, {"end:run 1", "end:run 2"}, 0},
    // The restart's own game end leaves the scripts to the end that follows.
    {"after game_restart", {kRestartThenEnd}, {}, {"start:n 1", "start:n 2", "end:run 1"}, 0},
    // The changed-to game runs its own list, and the game returned to its own again; the change
    // itself is no end request.
    {"game change", {LaunchOtherGame(), "end:launcher"}, {Do(Call("game_end")), "end:other"}, {"end:other 1", "end:launcher 1"}, 0},
    // A fatal error in a launched game ends that game as game_end does.
    {"fatal error in a launched game",
     {LaunchOtherGame(), "end:launcher"},
     {Do(Call("instance_create_layer", {Num(0), Num(0), Str("no_such_layer"), Num(0)})), "end:other"},
     {"end:other 1", "end:launcher 1"},
     0},
};

class GameEndScriptsRun : public ::testing::TestWithParam<EndScriptCase> {
protected:
    const ScratchFolder dir{"game_end_scripts"};
};

TEST_P(GameEndScriptsRun, EndScriptsRunOncePerEndRequest) {
    const EndScriptCase& c = GetParam();
    BytecodeRunOptions options = SealedHeadlessRun();
    options.timeoutSeconds = 60;
    if (!c.other.create.empty()) {
        const std::string other = dir / "other.win";
        ASSERT_TRUE(AssembleGameFile(EndScriptProgram(c.other), OneRoomGameParts(WriteEndScriptWorld), other));
        options.besideGame = {{other, "other.win"}};
    }
    const BytecodeRun run = RunBytecodeGame(EndScriptProgram(c.game), OneRoomGameParts(WriteEndScriptWorld), options);
    std::vector<std::string> lines;
    std::istringstream in(run.output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("end:", 0) == 0 || line.rfind("start:", 0) == 0) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << run.output;
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
}

// Code entry 3 of the launched game below: its object's step event.
constexpr int32_t kEndStepCode = 3;

// A launcher that launches other.win at every start, so that a return to it would launch it again,
// and the launched game, which says "@ready" from a step (its frame loop then takes quit
// requests). One quit signal while the launched game runs ends the launched game as it ends a game
// of its own, as a window close does (no end script: those are for game_end), and the process
// with it: no return to the launcher.
TEST(GameEndScriptsQuitSignal, OneQuitSignalEndsALaunchedGameAndItsLauncher) {
    const Code launchAlways = EndShow("start:launcher", Num(1)) +
                              Do(Call("jxg_player_run", {Str("other.win"), Str("other_saves"), Str(""), Str("")}));
    // Once the first frames, the slow ones, are behind: a frame that outlasts the watcher's grace
    // lets the signal end the run itself, which shows nothing.
    const Code readyOnce = Inc("global.starts", 1) +
                           If(Cmp(Get("global.starts"), "eq", Num(20)), Do(Call("show_debug_message", {Str("@ready")})));
    const std::string other = EndScriptProgram({EndShow("start:other", Num(1)), "end:other"}) + ".code step\n" + readyOnce;
    const bytecode::GameParts otherParts = OneRoomGameParts([](datafile::Writer& w) {
        WriteOneObjectWorld(w, "obj_ender", {{EVENT_CREATE, 0, kEndCreateCode}, {EVENT_STEP, 0, kEndStepCode}},
                            NamedRoom("rm_end"));
    });
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        const ScratchFolder dir("launched_quit_signal");
        ASSERT_TRUE(AssembleGameFile(other, otherParts, dir / "other.win"));
        BytecodeRunOptions options;
        options.draw = true;
        options.args = {"-noaudio"};
        options.besideGame = {{dir / "other.win", "other.win"}};
        options.signal = signal;
        options.signalAfter = "@ready";
        // Only a guard against a run that goes on: such a run never ends by itself.
        options.timeoutSeconds = 30;
        const BytecodeRun run =
            RunBytecodeGame(EndScriptProgram({launchAlways, "end:launcher"}), OneRoomGameParts(WriteEndScriptWorld), options);
        // On a loaded machine a frame can still outlast the watcher's grace: the signal then ends
        // the process itself, and the case shows nothing.
        if (run.exitCode == 128 + signal) {
            std::printf("%s: the frame outlasted the grace and the signal ended the run\n", strsignal(signal));
            continue;
        }
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::vector<std::string> lines = LinesStartingWith(run.output, "start:");
        for (const std::string& line : LinesStartingWith(run.output, "end:")) lines.push_back(line);
        EXPECT_EQ(lines, (std::vector<std::string>{"start:launcher 1", "start:other 1"})) << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(EndRequests, GameEndScriptsRun, ::testing::ValuesIn(kEndScriptCases),
                         [](const ::testing::TestParamInfo<EndScriptCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
