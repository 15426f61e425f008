// The two runner programs as a user starts them: -help and --help anywhere print the options and
// end with exit code 0 before anything loads; runner-bytecode given the compiled runner's data file
// (no bytecode in it) says so plainly, once, naming the file and its bytecode twin, and with no game
// named plays the twin beside it; the compiled runner given a game assembled to bytecode names
// runner-bytecode, and scripts/play.sh picks the runner for each (or says that nothing is built
// yet); options it passes over are
// named, and so are the files of options that do not open; a game file that cannot be played is
// named with the reason, a FIFO or a large non-data file without being read, a framed file of
// damaged chunks without a walk larger than the file (without reading it when its first chunk
// head is damage), and one too large to read in by the size it asked for; a twin runner-bytecode
// cannot read is named
// when data.win plays in its place; a display variable that names no display server ends the run
// with a reason; a windowed run without sound or dialogs keeps the libraries' own complaints off
// the console; without the dialog helper the start-up picker names it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "scenario.h"
#include "support/child_process.h"
#include "support/one_object_world.h"
#include "support/sanitized_build.h"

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

// Anywhere on the line, also after options that start the game: the help ends the run before
// anything loads (no game file is needed, and a named one is not played).
TEST(RunnerPrograms, HelpListsTheOptionsAndEndsWithExitCodeZero) {
    const std::vector<std::vector<std::string>> lines = {
        {"-help"}, {"--help"}, {"-headless", "-help"}, {"-game", "no-such.win", "-noaudio", "--help"}};
    for (const char* program : {"runner", "runner-bytecode"})
        for (const std::vector<std::string>& line : lines) {
            SCOPED_TRACE(std::string(program) + " " + line[0] + " ... " + line.back());
            const ProgramRun run = RunProgram(BesideTests(program), line);
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_EQ(run.output.rfind(std::string("usage: ") + program, 0), 0u) << run.output;
            for (const char* text : {"  -game file ", "  -debugoutput file ", "  -output file ", "  -playback file ",
                                     "  -headless ", "  -debug ", "Close the\nwindow to quit"})
                EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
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

// A game of one object whose create event runs `first` (assembly), prints "@played" and ends the game.
std::vector<uint8_t> SmallBytecodeGame(const std::string& first = "") {
    const bytecode::GameParts parts = OneRoomGameParts(
        [](datafile::Writer& w) { WriteOneObjectWorld(w, "obj_probe", {{0, 0, 0}}, NamedRoom("rm_probe")); });
    const std::string program = R"(
.code probe_create
)" + first + R"(
    push.s "@played"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    call.i game_end 0
    popz.v
)";
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(bytecode::Assemble(program.c_str(), &bytes, &error, parts)) << error;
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

// A windowed run where no sound device and no dialog can be had: the runner says what it falls
// back to, and the libraries' and helpers' own complaints stay off the console.
TEST(RunnerPrograms, AWindowedRunWithoutSoundOrDialogsSaysOnlyWhatItFallsBackTo) {
    Files files;
    const std::string game = files.Save(SmallBytecodeGame(R"(
    push.s "@message"
    conv.s.v
    call.i show_message 1
    popz.v
    push.s "@asynchronous message"
    conv.s.v
    call.i show_message_async 1
    popz.v
)"), "small.win");
    // A windowed run ended from inside an event leaves what it held, by design: no leak report.
    const ProgramRun run =
        RunProgram(BesideTests("runner-bytecode"), {"-game", game},
                   "-u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Occurrences(run.output, "@played"), 1u) << run.output;
    EXPECT_EQ(Occurrences(run.output, ": @message\n(the box could not be shown: no display to show it on)\n"), 1u)
        << run.output;
    EXPECT_EQ(Occurrences(run.output, ": @asynchronous message\n(the box could not be shown: no display to show it on)\n"),
              1u)
        << run.output;
    for (const char* foreign : {"ALSA lib", "cannot open display", "XDG_RUNTIME_DIR", "Gtk-", "zenity"})
        EXPECT_EQ(run.output.find(foreign), std::string::npos) << foreign << "\n" << run.output;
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
// The runner's line is the whole output: without XDG_RUNTIME_DIR the display libraries' own
// complaints would come first.
TEST(RunnerPrograms, ADisplayThatDoesNotOpenEndsTheRunAndSaysWhy) {
    Files files;
    const std::string game = files.Save(GameFile(Runner::kBytecode), "data-bytecode.win");
    const std::string display = UnusedDisplay();
    const struct Case {
        std::string environment, named;
    } cases[] = {
        {"-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR DISPLAY=" + display, "DISPLAY=\"" + display + "\""},
        {"-u DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR=" + files.dir.string() + " WAYLAND_DISPLAY=no-such-display",
         "WAYLAND_DISPLAY=\"no-such-display\""},
        {"-u DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR WAYLAND_DISPLAY=no-such-display",
         "WAYLAND_DISPLAY=\"no-such-display\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        const ProgramRun run = RunProgram(BesideTests("runner-bytecode"), {"-game", game}, c.environment);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.output.rfind("The runner cannot open the display named by " + c.named + ": ", 0), 0u) << run.output;
        EXPECT_EQ(Occurrences(run.output, "\n"), 1u) << run.output;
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

// scripts/play.sh in a checkout where nothing is built yet (a copy of the script in a folder of its
// own): it names the runner it would start and what builds it, instead of the shell's "No such
// file or directory" and its exit code 127.
TEST(RunnerPrograms, ThePlayScriptWithNothingBuiltSaysWhatBuildsIt) {
    Files files;
    const fs::path scripts = files.dir / "checkout" / "scripts";
    fs::create_directories(scripts);
    fs::copy_file(fs::path(RUNNER_SCRIPTS_DIR) / "play.sh", scripts / "play.sh");
    const ProgramRun run = RunProgram(scripts / "play.sh", {"-noaudio"}, "-u RUNNER_BUILD_DIR -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(run.output, "Nothing is built to play: " + (files.dir / "checkout" / "build" / "release" / "runner").string() +
                              " does not exist. ./scripts/run.sh builds it, then plays.\n");
}

// scripts/play.sh (what run.sh runs once it has built) over the runners beside the tests, without
// a display: each data file goes to the runner that plays it, and -help still answers with the
// -headless the script puts first.
TEST(RunnerPrograms, ThePlayScriptStartsTheRunnerThatPlaysTheDataFile) {
    Files files;
    const std::string bytecode = files.Save(SmallBytecodeGame(), "small.win");
    const std::string compiled = files.Save(GameFile(Runner::kCompiled), "game.win");
    const std::string environment =
        "-u DISPLAY -u WAYLAND_DISPLAY RUNNER_BUILD_DIR=" + fs::read_symlink("/proc/self/exe").parent_path().string();
    const fs::path script = fs::path(RUNNER_SCRIPTS_DIR) / "play.sh";
    const struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string line;  // once
    } cases[] = {
        {{"-game", bytecode, "-noaudio"}, 0, "@played"},
        {{"-noaudio", "-game", compiled}, 0, "No display found: running headless"},
        {{"--help"}, 0, "usage: runner [option...]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        const ProgramRun run = RunProgram(script, c.args, environment);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_EQ(Occurrences(run.output, c.line), 1u) << run.output;
        for (const char* wrong : {"runner-bytecode.", "holds no bytecode", "Unknown option"})
            EXPECT_EQ(run.output.find(wrong), std::string::npos) << wrong << "\n" << run.output;
    }
}

// A copy of runner-bytecode in a folder of its own, with `beside` (name, bytes) there.
fs::path RunnerBytecodeWith(const Files& files, const std::string& folder,
                            const std::vector<std::pair<std::string, std::vector<uint8_t>>>& beside) {
    const fs::path dir = files.dir / folder;
    fs::create_directories(dir);
    fs::copy_file(BesideTests("runner-bytecode"), dir / "runner-bytecode");
    for (const auto& [name, bytes] : beside) files.Save(bytes, (folder + "/" + name).c_str());
    return dir / "runner-bytecode";
}

// The build lays the game's data.win (no bytecode) and its twin data-bytecode.win beside both
// runners: runner-bytecode started with no game named plays the twin.
TEST(RunnerPrograms, RunnerBytecodeWithNoGameNamedPlaysTheBytecodeTwinBesideIt) {
    Files files;
    const fs::path program = RunnerBytecodeWith(
        files, "built", {{"data.win", gamedata::CompiledFile()}, {"data-bytecode.win", SmallBytecodeGame()}});
    const ProgramRun run = RunProgram(program, {"-headless", "-noaudio"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Occurrences(run.output, "@played"), 1u) << run.output;
}

// A twin that is there but cannot be read is not passed over in silence for data.win: the run
// names it with the reason as it starts, and so does the refusal of a data.win without bytecode
// (which otherwise points at the twin that is there). A game named with -game plays instead of
// both, and nothing is said about them.
TEST(RunnerPrograms, RunnerBytecodeNamesTheTwinItCannotReadWhenItPlaysDataWin) {
    Files files;
    const std::vector<uint8_t> bytecodeGame = SmallBytecodeGame();
    const std::string other = files.Save(bytecodeGame, "other.win");
    const struct Case {
        std::string folder;
        std::function<void(const fs::path&)> spoil;  // makes the twin unreadable
        std::string why;
        bool dataWinPlays;  // data.win holds bytecode (else it is the compiled runner's)
    } cases[] = {
        {"folder", [](const fs::path& twin) { fs::create_directories(twin); }, "a folder, not a file", false},
        {"dangling", [&](const fs::path& twin) { fs::create_symlink(files.dir / "gone.win", twin); },
         "a link to " + (files.dir / "gone.win").string() + ", which is not there", true},
        // Only a user the permissions hold for (not root) meets the refusal.
        {"locked",
         [](const fs::path& twin) {
             std::ofstream(twin) << "FORM";
             fs::permissions(twin, fs::perms::none);
         },
         "Permission denied", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        if (c.folder == "locked" && geteuid() == 0) continue;
        const fs::path program =
            RunnerBytecodeWith(files, c.folder, {{"data.win", c.dataWinPlays ? bytecodeGame : gamedata::CompiledFile()}});
        const fs::path twin = program.parent_path() / "data-bytecode.win";
        c.spoil(twin);
        const std::string dataWin = (program.parent_path() / "data.win").string();
        const std::string problem = "the data-bytecode.win beside the runner (" + twin.string() + ") cannot be read (" + c.why + ")";
        const ProgramRun run = RunProgram(program, {"-headless", "-noaudio"});
        EXPECT_EQ(Occurrences(run.output, "Not played: " + problem + "; playing " + dataWin + " instead.\n"), 1u) << run.output;
        if (c.dataWinPlays) {
            EXPECT_EQ(run.exitCode, 0) << run.output;
            EXPECT_EQ(Occurrences(run.output, "@played"), 1u) << run.output;
        } else {
            EXPECT_EQ(run.exitCode, 1) << run.output;
            EXPECT_EQ(Occurrences(run.output, dataWin + " holds no bytecode"), 1u) << run.output;
            EXPECT_EQ(Occurrences(run.output, "data-bytecode.win. It was played because " + problem + ".\n"), 1u)
                << run.output;
        }
        const ProgramRun named = RunProgram(program, {"-headless", "-noaudio", "-game", other});
        EXPECT_EQ(named.exitCode, 0) << named.output;
        EXPECT_EQ(named.output.find("data-bytecode.win"), std::string::npos) << named.output;
    }
}

// Each start that cannot play says why, beside the fixed texts, and ends with exit code 1.
TEST(RunnerPrograms, AGameFileThatCannotBePlayedIsNamedWithTheReason) {
    Files files;
    const std::string empty = files.Save({}, "empty.win");
    const fs::path folder = files.dir / "folder.win";
    fs::create_directories(folder);
    const fs::path dangling = files.dir / "dangling.win";
    fs::create_symlink(files.dir / "gone.win", dangling);
    const std::string missing = (files.dir / "missing.win").string();
    // A game file named in one folder as a link to a playable game in another.
    fs::create_directories(files.dir / "games");
    const std::string elsewhere = files.Save(SmallBytecodeGame(), "elsewhere.win");
    const fs::path linked = files.dir / "games" / "linked.win";
    fs::create_symlink(elsewhere, linked);
    const std::string locked = files.Save(SmallBytecodeGame(), "locked.win");
    fs::permissions(locked, fs::perms::none);
    // A data.win beside the runner that is there but is no file: it is not taken, and said.
    const fs::path aside = RunnerBytecodeWith(files, "aside", {});
    fs::create_directories(aside.parent_path() / "data.win");
    const struct Case {
        fs::path program;
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {BesideTests("runner-bytecode"), {"-game", ""}, "No game file: -game was given no file name, and none"},
        {BesideTests("runner-bytecode"), {"-game"}, "No game file: -game was given no file name, and none"},
        {BesideTests("runner-bytecode"), {"-game", missing}, "Unable to find game!!: " + missing + " (not found)"},
        {BesideTests("runner-bytecode"), {"-game", empty}, "Unable to find game!!: " + empty + " (empty)"},
        {BesideTests("runner-bytecode"), {"-game", folder.string()},
         "Unable to find game!!: " + folder.string() + " (a folder, not a file)"},
        {BesideTests("runner-bytecode"), {"-game", dangling.string()},
         "Unable to find game!!: " + dangling.string() + " (a link to " + (files.dir / "gone.win").string() +
             ", which is not there)"},
        {BesideTests("runner-bytecode"), {"-game", linked.string()},
         "Unable to find game!!: " + linked.string() + " (a link that leads out of the folder it was named in, to " +
             elsewhere + ")"},
        // An option's value is no option: this -game names a file called --help.
        {BesideTests("runner-bytecode"), {"-game", "--help"}, "--help (not found)"},
        {aside, {}, "No game file: none was named with -game, the data.win beside the runner (" +
                        (aside.parent_path() / "data.win").string() + ") cannot be read (a folder, not a file), and none"},
        // Only a user the permissions hold for (not root) meets the refusal.
        {BesideTests("runner-bytecode"), {"-game", locked},
         geteuid() == 0 ? std::string("@played") : "Unable to find game!!: " + locked + " (Permission denied)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> args = {"-headless", "-noaudio"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramRun run = RunProgram(c.program, args);
        EXPECT_EQ(run.exitCode, c.line == "@played" ? 0 : 1) << run.output;
        EXPECT_EQ(Occurrences(run.output, c.line), 1u) << run.output;
    }
}

struct MeasuredRun {
    int exitCode = -1;
    long peakKb = 0;  // the largest resident size of the run's processes
    std::string output;
};

// runner-bytecode run headless on `game` from a child of the test's own, whose children's peak
// memory (getrusage once they have ended) is then that run's alone. `addressSpace` limits the
// run's address space (RLIMIT_AS) when given.
MeasuredRun RunMeasured(const fs::path& game, rlim_t addressSpace = RLIM_INFINITY) {
    const ChildResult measured = RunInChild([&] {
        const rlimit limit{addressSpace, addressSpace};
        if (addressSpace != RLIM_INFINITY && setrlimit(RLIMIT_AS, &limit) != 0) std::printf("-1\n0\nsetrlimit failed\n");
        const ProgramRun run = RunProgram(BesideTests("runner-bytecode"), {"-game", game.string(), "-headless", "-noaudio"});
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        std::printf("%d\n%ld\n%s", run.exitCode, usage.ru_maxrss, run.output.c_str());
    });
    MeasuredRun run;
    std::istringstream lines(measured.output);
    lines >> run.exitCode >> run.peakKb;
    run.output = measured.output;
    EXPECT_GT(run.peakKb, 0) << measured.output;
    return run;
}

// Neither a FIFO (whose open waits for a writer) nor a large file of anything else (read whole
// before its first bytes were looked at) holds the start up: the first is refused unopened, the
// second by its head alone, so the run stays small.
TEST(RunnerPrograms, AGameFileThatIsNoDataFileIsRefusedBeforeItIsRead) {
    Files files;
    const fs::path fifo = files.dir / "fifo.win";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const ProgramRun piped = RunProgram(BesideTests("runner-bytecode"), {"-game", fifo.string(), "-headless", "-noaudio"});
    EXPECT_EQ(piped.exitCode, 1) << piped.output;
    EXPECT_EQ(Occurrences(piped.output, fifo.string() + " (a FIFO (named pipe), not a regular file)"), 1u) << piped.output;
    // Two gigabytes that take no disk: read whole, they would take as much memory.
    const struct Case {
        const char* head;
        std::string line;
    } cases[] = {
        {"JUNK", "does not start with a FORM frame"},
        {"FORM", "FORM: the length 0 does not match the file size 2147483648"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        const fs::path junk = files.dir / "junk.win";
        std::ofstream(junk, std::ios::binary | std::ios::trunc) << c.head << std::string(4, '\0');
        fs::resize_file(junk, uintmax_t(2) << 30);
        const MeasuredRun run = RunMeasured(junk);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_LT(run.peakKb, 1L << 20) << "the whole file was read\n" << run.output;
        EXPECT_EQ(Occurrences(run.output, c.line), 1u) << run.output;
    }
}

// The frame's head, then `first` (a chunk head), then `chunk` over and over (zeros where it is
// empty), `size` bytes in all. It is written a block at a time: the test's own memory counts in a
// run's peak (the run's processes start as copies of it), and must be the same for every file.
// What is not written is a hole of zeros that takes no disk.
fs::path FramedFile(const Files& files, const std::string& first, const std::string& chunk, size_t size) {
    const fs::path path = files.dir / "framed.win";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "FORM";
    for (int i = 0; i < 4; ++i) out << char(((size - 8) >> (8 * i)) & 0xff);
    out << first;
    std::string block;
    while (!chunk.empty() && block.size() < 8192) block += chunk;
    for (size_t at = 8 + first.size(); !block.empty() && at < size; at += block.size())
        out.write(block.data(), std::streamsize(std::min(block.size(), size - at)));
    out.close();
    fs::resize_file(path, size);
    return path;
}

// A chunk head of that tag and length.
std::string ChunkHead(const char* tag, uint32_t length) {
    std::string head(tag, 4);
    for (int i = 0; i < 4; ++i) head += char((length >> (8 * i)) & 0xff);
    return head;
}

// A file whose frame is right but whose chunks are damage is refused at the first chunk head that
// shows it, with the reason. Every chunk head is walked in the file before it is read: damage at
// the first head (zeros, a chunk longer than the file), at a later one, or far on (empty chunks far
// past the few dozen of a data file) is refused before the body is read, so the run stays as small
// on a gigabyte as on a few kilobytes. The run on a small file of the same damage is the yardstick.
TEST(RunnerPrograms, AFramedFileOfDamagedChunksIsRefusedAtOnce) {
    Files files;
    const std::string header = ChunkHead("GEN8", 8) + std::string(8, '\0');  // a first chunk of 8 bytes
    const struct Case {
        const char* name;
        std::string first, chunk;
        size_t size;
        std::string line;
    } cases[] = {
        {"zeros", "", "", size_t(1) << 30,
         "Data file is damaged: FORM: the chunk head at offset 8 has no chunk name (00 00 00 00)"},
        {"a first chunk longer than the file", ChunkHead("GEN8", 0xfffffff0u), "", size_t(1) << 30,
         "Data file is damaged: GEN8: the chunk runs past the end of the file"},
        {"a second chunk head of zeros", header, "", size_t(1) << 30,
         "Data file is damaged: FORM: the chunk head at offset 24 has no chunk name (00 00 00 00)"},
        {"empty chunks", "", std::string("DAFL\0\0\0\0", 8), size_t(16) << 20,
         "Data file is damaged: FORM: more than 1024 chunks (DAFL at offset 8200 and on)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeasuredRun small = RunMeasured(FramedFile(files, c.first, c.chunk, 64 << 10));
        const MeasuredRun large = RunMeasured(FramedFile(files, c.first, c.chunk, c.size));
        for (const MeasuredRun* run : {&small, &large}) {
            EXPECT_EQ(run->exitCode, 1) << run->output;
            EXPECT_EQ(Occurrences(run->output, c.line), 1u) << run->output;
        }
        EXPECT_LT(large.peakKb, small.peakKb + (16L << 10)) << "the file was read\n" << large.output;
    }
}


// A data file with a right head that is larger than the run may hold (3 GiB under a 2 GB
// address-space limit): the run ends as soon as the buffer for it is refused, naming the size it
// asked for.
TEST(RunnerPrograms, ADataFileTooLargeToReadInNamesTheSizeAskedFor) {
    // The sanitizer's runtime alone reserves far more address space than the limit.
    if (kSanitizedBuild) GTEST_SKIP() << "an address-space limit leaves no room for the sanitizer's runtime";
    Files files;
    const size_t size = size_t(3) << 30;
    const MeasuredRun run = RunMeasured(FramedFile(files, ChunkHead("GEN8", uint32_t(size - 16)), "", size), rlim_t(2) << 30);
    EXPECT_EQ(run.exitCode, 255) << run.output;
    EXPECT_EQ(Occurrences(run.output, "Out of Memory allocating " + std::to_string(size) + " bytes\n"), 1u) << run.output;
    EXPECT_LT(run.peakKb, 256L << 10) << run.output;
}

// Files the options name that do not open: each is named with the reason as the run starts, and
// the game plays on.
TEST(RunnerPrograms, OptionFilesThatDoNotOpenAreNamedWithTheReason) {
    Files files;
    const std::string game = files.Save(SmallBytecodeGame(), "small.win");
    const std::string nowhere = (files.dir / "no-folder" / "out.txt").string();
    const std::string folder = files.dir.string();
    const std::string missing = (files.dir / "missing.rec").string();
    const std::string empty = files.Save({}, "empty.rec");
    const std::string unended = files.Save(std::vector<uint8_t>(5086, 0xff), "unended.rec");
    const std::string cut = files.Save(std::vector<uint8_t>(10, 0), "cut.rec");
    const struct Case {
        std::vector<std::string> options;
        std::vector<std::string> lines;  // each once
    } cases[] = {
        {{"-output", nowhere, "-debugoutput", folder, "-record", folder},
         {"-output " + nowhere + " cannot be opened (No such file or directory): the main console is not copied",
          "-debugoutput " + folder + " cannot be opened (a folder, not a file): the start-up log",
          "-record " + folder + " cannot be opened (a folder, not a file): the input is not recorded"}},
        {{"-record", nowhere}, {"-record " + nowhere + " cannot be opened (No such file or directory)"}},
        {{"-playback", missing}, {"-playback " + missing + " cannot be opened (No such file or directory): nothing"}},
        {{"-playback", empty}, {"-playback " + empty + " is empty: nothing is played back"}},
        {{"-playback", unended}, {"-playback " + unended + " is damaged: its first input record's keyboard string"}},
        {{"-playback", cut}, {"-playback " + cut + " is damaged: its 10 bytes are not whole input records"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options[1]);
        std::vector<std::string> args = {"-game", game, "-headless", "-noaudio"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun run = RunProgram(BesideTests("runner-bytecode"), args);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(Occurrences(run.output, "@played"), 1u) << run.output;
        for (const std::string& line : c.lines) EXPECT_EQ(Occurrences(run.output, line), 1u) << line << "\n" << run.output;
    }
}

}  // namespace
