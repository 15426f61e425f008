// The two runner programs as a user starts them: -help and --help print the options and end with
// exit code 0 before anything loads; runner-bytecode given the compiled runner's data file (no
// bytecode in it) says so plainly, once, naming the file and its bytecode twin, and the compiled
// runner given a game assembled to bytecode names runner-bytecode; options it passes
// over are named; a display variable that names no display server ends the run with a reason;
// without the dialog helper the start-up picker names it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scenario.h"
#include "support/one_object_world.h"

namespace {

using namespace scenario;

struct ProgramRun {
    int exitCode = -1;
    std::string output;  // standard output and standard error
};

fs::path BesideTests(const std::string& program) { return fs::read_symlink("/proc/self/exe").parent_path() / program; }

// `environment`: what the program's environment changes, in env(1)'s words ("-u NAME", "NAME=value").
ProgramRun RunProgram(const fs::path& program, const std::vector<std::string>& args, const std::string& environment = "") {
    // A program that wrongly starts the game instead is stopped.
    std::string command = "timeout 120 env " + environment + " '" + program.string() + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " 2>&1 </dev/null";
    ProgramRun run;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(RunnerPrograms, HelpListsTheOptionsAndEndsWithExitCodeZero) {
    for (const char* program : {"runner", "runner-bytecode"})
        for (const char* option : {"-help", "--help"}) {
            SCOPED_TRACE(std::string(program) + " " + option);
            const ProgramRun run = RunProgram(BesideTests(program), {option});
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_EQ(run.output.rfind(std::string("usage: ") + program, 0), 0u) << run.output;
            for (const char* line : {"  -game file ", "  -debugoutput file ", "  -output file ", "  -playback file ",
                                     "  -headless ", "  -debug ", "Close the\nwindow to quit"})
                EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
        }
}

TEST(RunnerPrograms, RunnerBytecodeSaysOnceThatTheCompiledRunnersFileHoldsNoBytecode) {
    Files files;
    const std::string game = files.Save(gamedata::CompiledFile(), "data.win");
    const ProgramRun run = RunProgram(BesideTests("runner-bytecode"), {"-game", game, "-headless"});
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_EQ(Occurrences(run.output, game + " holds no bytecode"), 1u) << run.output;
    EXPECT_NE(run.output.find("data-bytecode.win"), std::string::npos) << "the file to give it instead\n" << run.output;
    EXPECT_EQ(run.output.find("damaged"), std::string::npos) << run.output;
}

// A game of one object whose create event prints "@played" and ends the game.
std::vector<uint8_t> SmallBytecodeGame() {
    const bytecode::GameParts parts = OneRoomGameParts(
        [](datafile::Writer& w) { WriteOneObjectWorld(w, "obj_probe", {{0, 0, 0}}, NamedRoom("rm_probe")); });
    const char* program = R"(
.code probe_create
    push.s "@played"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    call.i game_end 0
    popz.v
)";
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(bytecode::Assemble(program, &bytes, &error, parts)) << error;
    return bytes;
}

// Its code entry would run as the compiled game's routine of the same place: the compiled runner
// refuses the file and names the runner that plays it, which does.
TEST(RunnerPrograms, TheCompiledRunnerSendsAGameOfBytecodeToRunnerBytecode) {
    Files files;
    const std::string game = files.Save(SmallBytecodeGame(), "small.win");
    const ProgramRun compiled = RunProgram(BesideTests("runner"), {"-game", game, "-headless", "-noaudio"});
    EXPECT_NE(compiled.exitCode, 0) << compiled.output;
    EXPECT_EQ(Occurrences(compiled.output, game + " holds bytecode of its own"), 1u) << compiled.output;
    EXPECT_NE(compiled.output.find("plays on runner-bytecode"), std::string::npos) << compiled.output;
    EXPECT_EQ(compiled.output.find("@played"), std::string::npos) << compiled.output;
    const ProgramRun played = RunProgram(BesideTests("runner-bytecode"), {"-game", game, "-headless", "-noaudio"});
    EXPECT_EQ(played.exitCode, 0) << played.output;
    EXPECT_EQ(Occurrences(played.output, "@played"), 1u) << played.output;
}

// Each run ends at the load (runner-bytecode is given the compiled runner's file): the lines come
// before it.
TEST(RunnerPrograms, OptionsPassedOverAreNamedOnTheConsole) {
    Files files;
    const std::string game = files.Save(gamedata::CompiledFile(), "game.win");
    // A copy of the program with a data.win beside it, as the build lays them out.
    const fs::path packaged = files.dir / "packaged";
    fs::create_directories(packaged);
    fs::copy_file(BesideTests("runner-bytecode"), packaged / "runner-bytecode");
    files.Save(gamedata::CompiledFile(), "packaged/data.win");
    const struct Case {
        fs::path program;
        std::vector<std::string> args;
        std::vector<std::string> lines;  // each once
        std::vector<std::string> absent;
    } cases[] = {
        {BesideTests("runner-bytecode"),
         {"-game", game, "-headless", "-headles", "-h", "-game"},
         {"Unknown option ignored: -headles (-help lists the options)\n", "Unknown option ignored: -h (-help"},
         {"Unknown option ignored: -game", "Unknown option ignored: " + game}},
        {BesideTests("runner-bytecode"),
         {"-game", game, "-debug", "-headless"},
         {"-debug ignored: -game " + game + " came before it. The debug overlay needs -debug before -game.\n"},
         {"Unknown option"}},
        {packaged / "runner-bytecode",
         {"-debug", "-game", game, "-headless"},
         {"-debug ignored: the data.win beside the runner (" + (packaged / "data.win").string() + ")"},
         {"came before it"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[2]);
        const ProgramRun run = RunProgram(c.program, c.args);
        for (const std::string& line : c.lines) EXPECT_EQ(Occurrences(run.output, line), 1u) << line << "\n" << run.output;
        for (const std::string& text : c.absent) EXPECT_EQ(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    }
}

// A display number no X server holds here.
std::string UnusedDisplay() {
    for (int n = 917;; ++n)
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            return ":" + std::to_string(n);
}

// SDL would otherwise fall back to its offscreen driver and play the game where nobody sees it.
TEST(RunnerPrograms, ADisplayThatDoesNotOpenEndsTheRunAndSaysWhy) {
    Files files;
    const std::string game = files.Save(GameFile(Runner::kBytecode), "data-bytecode.win");
    const std::string display = UnusedDisplay();
    const struct Case {
        std::string environment, named;
    } cases[] = {
        {"-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=" + display, "DISPLAY=\"" + display + "\""},
        {"-u DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR=" + files.dir.string() + " WAYLAND_DISPLAY=no-such-display",
         "WAYLAND_DISPLAY=\"no-such-display\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const ProgramRun run = RunProgram(BesideTests("runner-bytecode"), {"-game", game}, c.environment);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(Occurrences(run.output, "cannot open the display named by " + c.named), 1u) << run.output;
        EXPECT_EQ(run.output.find("No display available"), std::string::npos) << run.output;
    }
    // -headless never needed the display: the same variable leaves it playing.
    const ProgramRun headless = RunProgram(BesideTests("runner-bytecode"), {"-game", game, "-headless", "-noaudio"},
                                           cases[0].environment);
    EXPECT_EQ(headless.output.find("cannot open the display"), std::string::npos) << headless.output;
}

// A start without a game file asks the player through the desktop's dialog helper; without the
// helper the console names it, and the run ends without a box naming no file.
TEST(RunnerPrograms, AStartUpPickerWithoutTheDialogHelperNamesIt) {
    Files files;
    const fs::path alone = files.dir / "alone";
    const fs::path emptyPath = files.dir / "no_programs";
    fs::create_directories(alone);
    fs::create_directories(emptyPath);
    fs::copy_file(BesideTests("runner-bytecode"), alone / "runner-bytecode");
    const ProgramRun run = RunProgram(alone / "runner-bytecode", {"-noaudio"},
                                      "-u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen PATH=" + emptyPath.string());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(Occurrences(run.output, "open file picker \"\" cancelled (zenity, the dialog helper, is not installed)\n"), 1u)
        << run.output;
    EXPECT_EQ(Occurrences(run.output, "No game file: none was named with -game"), 1u) << run.output;
    EXPECT_EQ(run.output.find("Unable to find game!!"), std::string::npos) << run.output;
}

}  // namespace
