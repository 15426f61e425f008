// The process shell as a whole: runs of the restart loop over data files made in code, headless
// and in a window of SDL's offscreen driver; the start-up log; a failing prepare step; game
// changes; crashes in a child process; the move of '@' files; the cached folders.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/command_line.h"
#include "input/main_window.h"
#include "platform/platform_window.h"
#include "datafile/run_state.h"
#include "app/shell.h"
#include "app/startup.h"
#include "datafile/code_chunks.h"
#include "datafile/header_chunks.h"
#include "datafile/writer.h"
#include "data/file/file_names.h"
#include "data/file/platform_files.h"
#include "runtime/code/code.h"
#include "runtime/code/constants.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/script.h"
#include "runtime/code/script_frame.h"
#include "runtime/object/object_registry.h"
#include "runtime/support/error.h"
#include "runtime/support/timing.h"
#include "runtime/script/script_core.h"
#include "runtime/code/variables.h"
#include "datafile/profiler.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;
using namespace datafile;

// Saves the environment variables a test changes and puts them back.
class EnvGuard {
public:
    // Only reads the environment, so a test still has to call NoDisplay or Offscreen itself. The
    // optional keeps an unset variable apart from one set to empty text, and the value is copied
    // because a getenv pointer may not survive a later setenv or unsetenv.
    EnvGuard() {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            m_saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
        }
    }
    // A variable that was unset before is unset again rather than set to empty text, since a
    // program can tell the two apart.
    ~EnvGuard() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }
    // SDL_VIDEODRIVER goes as well, so that a driver chosen on the machine running the tests
    // cannot give a display to a test that expects none.
    static void NoDisplay() {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) unsetenv(name);
    }
    // Clears the display variables first, so that the offscreen driver does not stand beside a
    // real desktop's settings.
    static void Offscreen() {
        NoDisplay();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }

private:
    // A test may change only variables named here: a change to another one is not undone and
    // reaches the tests after it.
    static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_DATA_HOME", "HOME"};
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

// A game: the header, an empty code list and, when asked, a script whose compiled code is
// missing, so that preparing the scripts fails.
void WriteGame(const std::string& path, bool brokenScript, const Gen8Info& header = {}) {
    Writer w;
    CodeChunkWriter code(w, true);
    WriteGen8(w, header);
    code.Code({});
    // The code list written above is empty, so the script's code cannot be found. The file still
    // loads, and the failure comes only when the scripts are prepared.
    if (brokenScript) code.Scripts({ScriptRecord{"scr_missing", 0}});
    const std::vector<uint8_t> bytes = w.Finish();
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before a run opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A file that cannot be opened reads as empty text, so a log that was never written shows up as a
// failed text check in the caller.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether `lines` appear in `text` in this order (other lines may come between).
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing or out of order: \"" << line << "\" in:\n" << text;
        // The next search starts behind this match, so a line listed twice must appear twice. For
        // the text "a\nb\n", the list {"b\n", "a\n"} fails: "b\n" is found at 2, the search moves
        // on to 4, and no "a\n" follows.
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

// What the frame seam saw of each pass.
struct Pass {
    // Copies taken while the pass is live: the next pass of the restart loop changes the shell's
    // state and the command line before the test can look at them.
    std::string gameFile;
    std::vector<std::string> parameters;
    bool launched = false;
    bool firstRun = false;
};
// The frame functions capture nothing, so they leave what they saw at file scope. SetUp clears the
// passes, the frame count and the dialogs. The two game paths are not cleared, and a test that
// uses them must set them before its run.
std::vector<Pass> g_passes;
int g_frames = 0;
std::string g_nextGame, g_returnGame;
std::vector<std::string> g_dialogs;

void RecordPass() {
    Pass p;
    p.gameFile = g_Shell.gameFile;
    // Read through the command line's own accessors and not from the list given to Runner_Main, so
    // that the parameters of a game change show up too.
    for (int32_t i = 0; i < CommandLine_ParameterCount(); ++i) p.parameters.push_back(CommandLine_ParameterString(i));
    p.launched = g_Shell.launchedByGame;
    p.firstRun = Runner_IsFirstRun();
    g_passes.push_back(p);
}

// Stands in for the error dialog: keeps the text for the test and answers at once with 0, the
// Abort button, so that no run waits for a user.
int AnswerAbort(const char*, const char* text, const char* const*, int, bool) {
    g_dialogs.push_back(text);
    return 0;
}

class ShellTest : public ::testing::Test {
protected:
    // As a member it is built before SetUp and destroyed after TearDown, so the test's environment
    // holds for the whole run and is put back even when an ASSERT leaves the test early.
    EnvGuard env;
    std::string dir;

    void SetUp() override {
        // The process id keeps test processes that run side by side apart. The closing slash
        // matters, because the tests append file names directly.
        dir = ::testing::TempDir() + "shell_test_" + std::to_string(getpid()) + "/";
        fs::create_directories(dir);
        g_passes.clear();
        g_frames = 0;
        g_dialogs.clear();
        // The window settings outlive a run, so they are reset here and again in TearDown.
        // Otherwise the size or caption of one game could reach the next test.
        g_MainWindowSettings = MainWindowSettings{};
        Dialog_SetShow(AnswerAbort);
    }
    void TearDown() override {
        Runner_SetFrame(nullptr);
        Dialog_SetShow(nullptr);
        g_MainWindowSettings = MainWindowSettings{};
        // With an error code, remove_all reports a failed removal here instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The name is taken below the test's folder and may hold a subfolder, which must exist already
    // since opening a file makes no folders. Returns the full path for the command line.
    std::string Game(const char* name, bool broken = false, const Gen8Info& header = {}) {
        const std::string path = dir + name;
        WriteGame(path, broken, header);
        return path;
    }
    // Everything the run left must be gone: the shutdown chain ran to its end.
    static void ExpectNothingLeft() {
        // These tables belong to the process, not to a run: entries left behind would be met by
        // the next pass of the restart loop. Call this only after Runner_Main has returned.
        EXPECT_EQ(Code_Function_Count(), 0);
        EXPECT_EQ(Code_Constant_Count(), 0);
        EXPECT_EQ(Script_Count(), 0);
        EXPECT_EQ(ObjectRegistry.count, 0);
        EXPECT_FALSE(PlatformVideo_IsOpen());
        EXPECT_FALSE(PlatformWindow_Exists());
    }
};

TEST_F(ShellTest, HeadlessRunLogsTheStartSequenceAndEndsWithTheGameExitCode) {
    EnvGuard::NoDisplay();
    const std::string game = Game("game.win"), log = dir + "log.txt";
    // Static because a lambda without captures can write only to such variables. They are set in a
    // statement of their own, since an initialiser runs only once per process. A found function
    // has an index of 0 or more, so -1 means not found.
    static int bufferBuiltin, newArrayBuiltin;
    bufferBuiltin = newArrayBuiltin = -1;
    Runner_SetFrame([] {
        RecordPass();
        // The registration chain ran: a family that has joined is in the table, and the runtime
        // built-ins of array literals with it.
        Code_Function_Find("buffer_create", &bufferBuiltin);
        Code_Function_Find("@@NewArray@@", &newArrayBuiltin);
        // Nothing else in this run asks for an exit code, so the 5 that Runner_Main returns must
        // have travelled from here through the whole shutdown.
        g_ErrorState.exitCode = 5;  // as game_end(5) leaves it
        // Ends the main loop after this frame. Each frame function that expects a normal end has
        // to do this, or Runner_Main does not return.
        g_Run.running = false;
    });
    EXPECT_EQ(Runner_Main({"runner", "-game", game, "-headless", "-debugoutput", log}), 5);
    ASSERT_EQ(g_passes.size(), 1u);
    EXPECT_EQ(g_passes[0].gameFile, game);
    EXPECT_GE(bufferBuiltin, 0);
    EXPECT_GE(newArrayBuiltin, 0);
    // InOrder lets other lines come between these. The built-in families are a single entry
    // because they share one log line, so a family that is missing or out of turn breaks the
    // match.
    EXPECT_TRUE(InOrder(ReadFile(log),
                        {"Create Error Form\n", "*     Jaxo Games Runner v1.0(999)[r32908]    *\n", "RunnerLoadGame",
                         "Get Resolution\n", "Get Header Information\n", "InitZSLFunctions\n",
                         "HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc.."
                         "DS..Sound..Physics..Gamepad..Buffers..Networking..Shaders..InitPushFunctions...Jaxo..Fini\n",
                         "Code_Load()\n", "Create Window\n", "Init Graphics\n", "GR_D3D_Init()\n", "Background_InitTextures()\n",
                         "Sprite_InitTextures()\n", "IO Init\n", "Process Messages\n", "Splash!\n", "Start Frame\n",
                         "Part Create Textures\n", "Debug Init Remote Interface\n", "VM Init\n", "Create Score Form\n",
                         "Create Load Form\n", "Do The Work\n", "PrepareGame()\n", "Extension_Prepare() \n",
                         "Code_Constant_Prepare() \n", "Script_Prepare() \n", "TimeLine_Prepare() \n",
                         "Object_Prepare() \n", "Room_Prepare() \n", "Sound_Prepare() \n", "InitGraphics() \n",
                         "Finished PrepareGame() \n", "Run_Start\n"}));
    const std::string text = ReadFile(log);
    // The first and the last occurrence are the same only when the step was logged once. The check
    // above has already shown that it was logged at all.
    EXPECT_EQ(text.find("Script_Prepare() \n"), text.rfind("Script_Prepare() \n")) << "logged twice:\n" << text;
    ExpectNothingLeft();
}

TEST_F(ShellTest, WithoutDebugOutputTheStartupLogWritesNothing) {
    EnvGuard::NoDisplay();
    const std::string game = Game("game.win");
    Runner_SetFrame([] { g_Run.running = false; });
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Runner_Main({"runner", "-game", game, "-headless"}), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Create Error Form"), std::string::npos) << out;
    // Shows that the capture worked and that the run reached its loop. With an empty capture the
    // check before it would pass for the wrong reason.
    EXPECT_NE(out.find("Entering main loop."), std::string::npos) << out;
}

// A headless run draws nothing: with a video driver at hand it still opens no display, makes no
// window and no graphics device, until a display query asks, which then answers from the driver.
TEST_F(ShellTest, HeadlessOpensTheDisplayOnlyWhenAsked) {
    EnvGuard::Offscreen();
    const std::string game = Game("game.win");
    static bool openAtStart, windowAtStart;
    static PlatformDisplay display;
    static bool openAfterQuery;
    Runner_SetFrame([] {
        openAtStart = PlatformVideo_IsOpen();
        windowAtStart = PlatformWindow_Exists();
        // The query itself opens the display, so the two readings above must come before it and
        // the one below after it.
        display = PlatformVideo_Display();
        openAfterQuery = PlatformVideo_IsOpen();
        g_Run.running = false;
    });
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Runner_Main({"runner", "-game", game, "-headless"}), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(openAtStart);
    EXPECT_FALSE(windowAtStart);
    EXPECT_TRUE(openAfterQuery);
    EXPECT_GT(display.width, 0);
    EXPECT_GT(display.height, 0);
    EXPECT_FALSE(PlatformVideo_IsOpen()) << "closed with the run";
    // The notice belongs to runs that find no display. Here a driver is present and headless was
    // asked for, so it must not appear.
    EXPECT_EQ(out.find("No display available"), std::string::npos) << out;
}

TEST_F(ShellTest, OptionsReachTheModulesTheyDrive) {
    EnvGuard::NoDisplay();
    const std::string game = Game("game.win"), out = dir + "out.txt";
    static bool execution, dialogs, headless;
    static int32_t margin;
    Runner_SetFrame([] {
        // Read during the frame, when start-up has applied the options and the shutdown has not
        // yet begun.
        execution = Code_ExecutionEnabled();
        dialogs = g_ErrorSettings.dialogsOn;
        headless = g_ErrorSettings.headless;
        margin = Timing_GetSleepMargin();
        g_Run.running = false;
    });
    // The command line has no -headless on purpose: the headless setting checked below must come
    // from the missing display alone.
    EXPECT_EQ(Runner_Main({"runner", "-game", game, "-oldexec", "-noerrors", "-sleepmargin", "3", "-output", out}), 0);
    EXPECT_FALSE(execution);
    EXPECT_TRUE(dialogs) << "-noerrors holds only until the options chunk's defaults switch the dialog on";
    EXPECT_TRUE(headless) << "no display";
    EXPECT_EQ(margin, 3);
    EXPECT_NE(ReadFile(out).find("Entering main loop.\n"), std::string::npos);
}

// Each run sets up the script library on the loader's global object, the interpreter and the
// profiler, registers the misc family with the external group, and takes all of it down again.
TEST_F(ShellTest, EachRunSetsUpTheScriptLibraryAndTheProfiler) {
    EnvGuard::NoDisplay();
    const std::string game = Game("game.win"), dump = dir + "profile.txt";
    static bool library, sameGlobal, externals, profiling;
    // The second run shows that the first one's shutdown left a state from which everything can be
    // set up again.
    for (int run = 0; run < 2; ++run) {
        // Cleared for each run, or the second would pass on values left by the first if its frame
        // never ran.
        library = sameGlobal = externals = profiling = false;
        Runner_SetFrame([] {
            library = JS_Prototypes().arrayPrototype && JS_Prototypes().errorPrototype;
            // The first half rules out two null pointers, which would compare as equal without any
            // global object having been made.
            sameGlobal = JS_Prototypes().globalObject && JS_Prototypes().globalObject == Variable_GlobalObject();
            int id = -1;
            externals = Code_Function_Find("external_call8", &id);
            profiling = g_Profiler.enabled;
            g_Run.running = false;
        });
        EXPECT_EQ(Runner_Main({"runner", "-game", game, "-headless", "-profiledump", dump, "0"}), 0);
        EXPECT_TRUE(library) << run;
        EXPECT_TRUE(sameGlobal) << run;
        EXPECT_TRUE(externals) << run;
        EXPECT_TRUE(profiling) << run;
        EXPECT_NE(ReadFile(dump).find("Frame Count:"), std::string::npos) << "written at exit";
        EXPECT_FALSE(g_Profiler.initialised) << "shut down with the run";
        ExpectNothingLeft();
        // Removed so that the second run's check cannot read the dump written by the first.
        fs::remove(dump);
    }
    // The command line state is shared by the whole process. It is reset so that the options
    // parsed here do not stay for the next test.
    CommandLine_Reset();
}

TEST_F(ShellTest, SteamSandboxLeavesOutTheExternalCallConstants) {
    EnvGuard::NoDisplay();
    const std::string game = Game("game.win");
    static bool withSandbox, without;
    Runner_SetFrame([] {
        withSandbox = Code_Constant_Find("dll_cdecl") != nullptr;
        g_Run.running = false;
    });
    EXPECT_EQ(Runner_Main({"runner", "-game", game, "-headless", "-steam"}), 0);
    // A table kept from this run would hide what the second one registers, and the comparison of
    // the two runs would prove nothing.
    EXPECT_EQ(Code_Function_Count(), 0) << "the built-in table outlived the run";
    // The same look-up without the option, in the same process: the choice is made anew by each
    // run and does not stick from the first.
    Runner_SetFrame([] {
        without = Code_Constant_Find("dll_cdecl") != nullptr;
        g_Run.running = false;
    });
    EXPECT_EQ(Runner_Main({"runner", "-game", game, "-headless"}), 0);
    EXPECT_FALSE(withSandbox);
    EXPECT_TRUE(without);
}

TEST_F(ShellTest, AFailedPrepareStepShowsItsMessageAndLogsNoLaterStep) {
    EnvGuard::Offscreen();
    const std::string game = Game("broken.win", true), log = dir + "log.txt";
    // Does nothing but count, because a run whose prepare step failed must not reach a single
    // frame.
    Runner_SetFrame([] { ++g_frames; });
    ::testing::internal::CaptureStderr();
    EXPECT_NE(Runner_Main({"runner", "-game", game, "-debugoutput", log}), 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_frames, 0) << "the main loop ran after a failed start";
    // An ASSERT and not an EXPECT, since back() on an empty list is undefined.
    ASSERT_FALSE(g_dialogs.empty());
    EXPECT_EQ(g_dialogs.back(), "Failed to compile the scripts.");
    EXPECT_NE(err.find("Failed to compile the scripts."), std::string::npos) << err;
    const std::string text = ReadFile(log);
    EXPECT_TRUE(InOrder(text, {"PrepareGame()\n", "Script_Prepare() \n"}));
    // In a good run this step comes right after Script_Prepare, so its absence shows that the
    // chain stopped at the step that failed.
    EXPECT_EQ(text.find("TimeLine_Prepare() \n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Run_Start"), std::string::npos) << text;
    ExpectNothingLeft();
}

TEST_F(ShellTest, AWindowOpensWithTheHeaderSizeAndCaptionAndCloseEndsTheRun) {
    EnvGuard::Offscreen();
    Gen8Info header;
    header.windowWidth = 640;
    header.windowHeight = 360;
    header.displayName = "Shell Window";
    const std::string game = Game("game.win", false, header);
    static int32_t width, height;
    static std::string title;
    Runner_SetFrame([] {
        // Only the first frame reads the window and posts the close request. Later frames happen
        // only if that request was not honoured, and they just count.
        if (++g_frames == 1) {
            PlatformWindow_ClientSize(&width, &height);
            title = PlatformWindow_Title();
            SDL_Event close{};
            close.type = SDL_WINDOWEVENT;
            close.window.event = SDL_WINDOWEVENT_CLOSE;
            // SDL copies the event into its queue, so the local may go out of scope before the
            // main loop reads it.
            SDL_PushEvent(&close);
        }
        // Without this limit a lost close request would hang the test. With it the run stops at
        // frame 101 and the frame count check fails instead.
        if (g_frames > 100) g_Run.running = false;  // the close was lost
    });
    EXPECT_EQ(Runner_Main({"runner", "-game", game}), 0);
    EXPECT_EQ(g_frames, 1) << "the close request did not end the main loop after its frame";
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 360);
    EXPECT_EQ(title, "Shell Window");
    ExpectNothingLeft();
}

TEST_F(ShellTest, GameChangeRestartsInTheSameProcessAndReturnsToTheCallingGame) {
    EnvGuard::NoDisplay();
    g_nextGame = Game("second.win");
    g_returnGame = Game("first.win");
    Runner_SetFrame([] {
        RecordPass();
        // RecordPass has just added this pass, so a size of 1 means the first. The second pass
        // asks for nothing and goes back through its -exit parameter. The third has neither a
        // request nor -exit, which ends the restart loop after three passes.
        if (g_passes.size() == 1) Runner_RequestGameChange(g_nextGame, g_Shell.gameFile, "");
        // Ends this pass only. Whether another one follows is decided by the restart loop from the
        // request or the -exit parameter.
        g_Run.running = false;
    });
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Runner_Main({"runner", "-game", g_returnGame}), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Must stop the test when it fails, since the checks below index all three passes.
    ASSERT_EQ(g_passes.size(), 3u);
    EXPECT_EQ(g_passes[0].gameFile, g_returnGame);
    EXPECT_EQ(g_passes[1].gameFile, g_nextGame);
    EXPECT_EQ(g_passes[2].gameFile, g_returnGame) << "-exit brings the calling game back";
    EXPECT_EQ(g_passes[1].parameters, (std::vector<std::string>{"runner", "-game", g_nextGame, "-exit", g_returnGame}));
    EXPECT_EQ(g_passes[2].parameters, (std::vector<std::string>{"runner", "-game", g_returnGame}));
    // Only the pass started by the other game counts as launched. The return to the calling game
    // does not, although it too is a restart.
    EXPECT_EQ((std::vector<bool>{g_passes[0].launched, g_passes[1].launched, g_passes[2].launched}),
              (std::vector<bool>{false, true, false}));
    EXPECT_EQ((std::vector<bool>{g_passes[0].firstRun, g_passes[1].firstRun, g_passes[2].firstRun}),
              (std::vector<bool>{true, false, false}));
    EXPECT_NE(out.find("-game \"" + g_nextGame + "\" -exit \"" + g_returnGame + "\"\n"), std::string::npos) << out;
    // No display: every pass runs headless, and the runner says so once.
    const std::string notice = "No display available: running headless.";
    const size_t first = out.find(notice);
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(notice, first + 1), std::string::npos) << out;
    ExpectNothingLeft();
}

// ----- crashes, in a child process -----

// A record whose pointer a faulty built-in never checks.
struct Record {
    // The two 64-bit fields take 16 bytes, which puts the member at offset 16. Written through a
    // null record, that is the address 0x10 the crash report must print, so changing these fields
    // changes the expected text.
    int64_t id, kind;
    int32_t member;
};
// The pointer itself is volatile, so the compiler has to load it at run time and cannot see that
// it is null and drop or reshape the write.
Record* volatile g_missingRecord = nullptr;

// A built-in that writes a member of a null record (at address 16).
[[gnu::noinline]] __attribute__((no_sanitize("undefined"))) void FaultyBuiltin(RValue*, CInstance*, CInstance*, int, RValue*) {
    g_missingRecord->member = 1;
}

void CrashingFrame() {
    // Both frames must still be alive when the fault happens, as the report lists the script
    // frames in force at that moment. It prints the innermost first and counts lines from 1: the 4
    // of the inner frame appears as ":5" and the 2 of the outer one as ":3".
    ScriptStackFrame outer("zsl_Object_obj_player_Step_0", 2);
    ScriptStackFrame inner("zsl_Script_scr_boom", 4);
    FaultyBuiltin(nullptr, nullptr, nullptr, 0, nullptr);
}

TEST_F(ShellTest, AHeadlessCrashPrintsTheReportAndExitsWithOne) {
    EnvGuard::NoDisplay();
    const std::string game = Game("game.win");
    Runner_SetFrame(CrashingFrame);
    // The crash ends the process it happens in, so the run goes into a child and the test judges
    // its exit code and output.
    const ChildResult r = RunInChild([&] { Runner_Main({"runner", "-game", game, "-headless"}); });
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(InOrder(r.output, {"\nException detected during headless!\n", "ZSL stack frame is!\n",
                                   "zsl_Script_scr_boom:5\n", "zsl_Object_obj_player_Step_0:3\n",
                                   "Exception happened code=0000000b address=0000000000000010"}));
}

TEST_F(ShellTest, ACrashWithADisplayShowsTheErrorDialog) {
    EnvGuard::Offscreen();
    const std::string game = Game("game.win");
    Runner_SetFrame(CrashingFrame);
    const ChildResult r = RunInChild([&] {
        // Set inside the child, so it replaces the answer from SetUp for that process only. It
        // prints what the dialog would show, because the child's output is what the test gets
        // back, while a list filled there would be lost with the child.
        Dialog_SetShow([](const char* title, const char* text, const char* const*, int, bool) {
            std::printf("DIALOG[%s]%s\n", title, text);
            return 0;  // Abort
        });
        Runner_Main({"runner", "-game", game});
    });
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_TRUE(InOrder(r.output, {"DIALOG[Code Error]", "Exception happened code=0000000b"})) << r.output;
}

TEST_F(ShellTest, OutOfMemoryEndsTheProcessWithMinusOne) {
    const ChildResult r = RunInChild([] {
        // The handler is called without a run, so no command line has set this option and the test
        // does it by hand.
        g_RunnerOptions.headless = true;
        OutOfMemory_Handler(123);
    });
    // An exit status keeps only the low eight bits, so -1 arrives as 255.
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.output, "Out of Memory allocating 123 bytes\n");
}

// ----- files and folders -----

TEST_F(ShellTest, FlattenedFilesMoveIntoTheirFoldersAndNowhereElse) {
    const fs::path root = dir + "bundle";
    fs::create_directories(root / "taken");
    // The stream is a temporary, so each file is closed and on disk before the next step touches
    // it.
    auto put = [&](const std::string& name, const std::string& text) { std::ofstream(root / name) << text; };
    put("x@y", "xy");
    // Every '@' is one folder step, so this name has to create two nested folders, a and a/b.
    put("a@b@c", "abc");
    put("p@q", "readonly");
    // A file without write permission has to stay where it is.
    chmod((root / "p@q").c_str(), 0444);
    put(".h@i", "hidden");
    // A step of ".." would lead back out of the folder it was meant for. The name must be refused
    // before any part is acted on, which is why the checks below also expect no folder "up".
    put("up@..@escape", "escape");
    put("@lead", "lead");
    // The target of this move already exists with other content. Both files must survive: the
    // flattened one under its old name, the existing one with its old text.
    put("taken@file", "new");
    put("taken/file", "old");
    put("plain", "plain");
    fs::create_directory(root / "dir@sub");
    put("link@target", "n/a");
    // The placeholder has to go first, since a symbolic link cannot be created under a name that
    // is taken.
    fs::remove(root / "link@target");
    fs::create_symlink("/etc/hostname", root / "link@target");
    // A name whose folder step exists as a file cannot make that folder.
    put("clash", "a file");
    put("clash@inner", "inner");

    Runner_UnflattenFiles(root);
    EXPECT_EQ(ReadFile((root / "x/y").string()), "xy");
    EXPECT_EQ(ReadFile((root / "a/b/c").string()), "abc");
    EXPECT_FALSE(fs::exists(root / "x@y"));
    for (const char* stays : {"p@q", ".h@i", "up@..@escape", "@lead", "taken@file", "plain", "dir@sub", "clash@inner"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(root / stays))) << stays << " moved";
    // Tests the link itself and not its target, so a link that was replaced by a copy of the file
    // would fail here.
    EXPECT_TRUE(fs::is_symlink(root / "link@target"));
    EXPECT_EQ(ReadFile((root / "taken/file").string()), "old") << "an existing file was overwritten";
    EXPECT_FALSE(fs::exists(root / "up"));
    EXPECT_FALSE(fs::exists(root.parent_path() / "escape"));
    chmod((root / "p@q").c_str(), 0644);
}

// The move waits for the first look-up it could change: here the run's own data file, which stands
// flattened in the folder the runner starts in. Every flattened name moves with it.
TEST_F(ShellTest, FlattenedFilesMoveBeforeTheRunLooksBelowThem) {
    const fs::path work = dir + "work";
    fs::create_directories(work);
    Game("work/games@one.win");
    std::ofstream(work / "notes@a.txt") << "a";
    const std::string previous = fs::current_path().string();
    // The move works on the folder the runner starts in, so going on after a failed change would
    // run it on some other folder.
    ASSERT_TRUE(Files_SetWorkingDirectory(work.string()));
    // The path is given in its unflattened form, which does not exist yet: the run can open its
    // game only if the move happens before the look-up.
    EXPECT_EQ(Runner_Main({"runner", "-game", (work / "games/one.win").string(), "-headless"}), 0);
    // The working directory belongs to the whole process. It is put back before TearDown deletes
    // the folder it points to.
    Files_SetWorkingDirectory(previous);
    EXPECT_TRUE(fs::is_regular_file(work / "games/one.win"));
    // Nothing on the command line names this file, so finding it in place shows that one look-up
    // moves all flattened names of the folder and not just the one needed.
    EXPECT_EQ(ReadFile((work / "notes/a.txt").string()), "a");
    EXPECT_FALSE(fs::exists(work / "notes@a.txt"));
}

// Files named on the command line are opened as given, not through the file layer's look-ups:
// the move still puts a flattened output file in place before the run appends to it.
TEST_F(ShellTest, FlattenedFilesMoveBeforeACommandLineFileBelowThemOpens) {
    const fs::path work = dir + "work_cmd";
    fs::create_directories(work);
    // The game lies outside the work folder under a plain name, so the output file is the only
    // flattened file this run needs.
    Game("game.win");
    std::ofstream(work / "logs@run.txt") << "before\n";
    const std::string previous = fs::current_path().string();
    ASSERT_TRUE(Files_SetWorkingDirectory(work.string()));
    EXPECT_EQ(Runner_Main({"runner", "-game", dir + "game.win", "-headless", "-output", "logs/run.txt"}), 0);
    Files_SetWorkingDirectory(previous);
    EXPECT_FALSE(fs::exists(work / "logs@run.txt"));
    // With position 0, rfind looks only at the start of the text, so this asks whether the file
    // begins with "before". The old line survives only if the move came before the open and the
    // run appended.
    EXPECT_EQ(ReadFile((work / "logs/run.txt").string()).rfind("before\n", 0), 0u);
}

TEST_F(ShellTest, GameDirectoryAndSavePrefix) {
    g_Shell = ShellState{};
    g_Shell.gameFile = "/games/arcade/data.win";
    EXPECT_EQ(GetGameDirectory(), "/games/arcade/");
    // Each case starts from a fresh state, so that a folder kept from the case before cannot
    // answer for this one.
    g_Shell = ShellState{};
    g_Shell.gameFile = "data.win";
    EXPECT_EQ(GetGameDirectory(), "./");
    g_Shell = ShellState{};
    // A backslash also counts as a separator. The folder part is kept as written and a forward
    // slash closes it, which gives the mixed form expected below.
    g_Shell.gameFile = "C:\\games\\data.win";
    EXPECT_EQ(GetGameDirectory(), "C:\\games/");

    // The data layer's save area, unless a launching game chose one.
    g_Shell = ShellState{};
    LoadSave_SetSaveArea("/data/home/Arcade/");
    EXPECT_EQ(GetSavePrePend(), "/data/home/Arcade/");
    // A prefix set in the shell's state wins over the data layer's save area, which still holds
    // the Arcade folder at this point.
    g_Shell.savePrePend = "/data/home/Launcher/";
    EXPECT_EQ(GetSavePrePend(), "/data/home/Launcher/");
    // The save area lies outside ShellState, so resetting the shell does not clear it and it needs
    // a reset of its own.
    LoadSave_SetSaveArea("");
    g_Shell = ShellState{};
    EXPECT_EQ(Platform_GetOSType(), 0);
}

TEST_F(ShellTest, SplashFitKeepsTheImageAspect) {
    // The expected rectangles are fractions of the area to fill. In the first case a 400x400 image
    // in an 800x400 area fits at its own size: 400 of 800 leaves 200 on either side, so it spans
    // 0.25 to 0.75 across and the full height. The second case is the same turned on its side. In
    // the third both shapes are 4:3, so the image is enlarged to fill everything.
    const struct {
        int32_t ww, wh, iw, ih;
        SplashRect r;
    } cases[] = {
        {800, 400, 400, 400, {0.25f, 0, 0.75f, 1}},
        {400, 800, 400, 400, {0, 0.25f, 1, 0.75f}},
        {640, 480, 320, 240, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        const SplashRect r = Splash_Fit(c.ww, c.wh, c.iw, c.ih);
        EXPECT_FLOAT_EQ(r.left, c.r.left);
        EXPECT_FLOAT_EQ(r.top, c.r.top);
        EXPECT_FLOAT_EQ(r.right, c.r.right);
        EXPECT_FLOAT_EQ(r.bottom, c.r.bottom);
    }
}

}  // namespace
