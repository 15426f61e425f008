// shell.cpp - the process entry, the restart loop, the message pump and the cached folders.
#include "app/shell.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "datafile/command_line.h"
#include "datafile/game_file_check.h"
#include "app/early_init.h"
#include "input/main_window.h"
#include "platform/platform_window.h"
#include "platform/quit_signals.h"
#include "datafile/run_state.h"
#include "app/startup.h"
#include "data/file/file_names.h"
#include "data/file/open_writers.h"
#include "data/file/platform_files.h"
#include "data/file/run_options.h"
#include "runtime/code/code_chunks.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/timing.h"


namespace {

RunnerFrameFn g_frame = nullptr;

// A game change asked for by the running game, which becomes the next game's parent: the next
// game may also write into the folder this one works in.
struct GameChangeRequest {
    bool pending = false;
    std::string nextGame, returnFile, savePrePend, parentFolder;
};
GameChangeRequest g_change;
// A quit signal ended the pass: it ends the whole process, so neither a game change nor a return
// to a launching game follows. A headless run it ended ends by that signal once it is shut down.
bool g_quitSignalEndedPass = false;
int g_quitSignalEndingProcess = 0;

constexpr int64_t kPlaceholderFrameMicros = 1000000 / 60;

// The frame when none is installed (start-up installs the frame loop's; a shell driven without
// a start-up, as some tests drive it, has none): a headless run has no room to wait for and ends
// after one frame; a windowed run idles at the usual frame rate until its window closes.
void PlaceholderFrame() {
    if (g_RunnerOptions.headless) {
        g_Run.running = false;
        return;
    }
    Timing_Wait(kPlaceholderFrameMicros);
}

std::string ExecutableFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

// The data file beside the executable when it is a regular file that opens for reading (the open
// of anything else could block). runner-bytecode takes the game's bytecode twin "data-bytecode.win"
// when that is there: the compiled runner's "data.win" holds no bytecode. One that is there but
// cannot be read is remembered for the message of a start without a game file, and is returned
// when data.win is taken in its place ("" when nothing was passed over).
std::string DefaultGameFile() {
    std::vector<std::string> names{"data.win"};
    if (Runner_BytecodeOnly()) names.insert(names.begin(), "data-bytecode.win");
    g_Shell.defaultGameProblem.clear();
    for (const std::string& name : names) {
        const std::string path = ExecutableFolder() + "/" + name;
        LoadSave_MoveFlattenedFilesFor(path, false);
        std::string why;
        const GameFileState state = GameFile_Check(path, &why);
        if (state == GameFileState::kPlayable || state == GameFileState::kEmpty) {
            g_Shell.gameFile = path;
            g_Shell.gameFileKnown = true;
            return g_Shell.defaultGameProblem;
        }
        if (state != GameFileState::kMissing && g_Shell.defaultGameProblem.empty())
            g_Shell.defaultGameProblem = "the " + name + " beside the runner (" + path + ") cannot be read (" + why + ")";
    }
    return "";
}

// A twin that could not be read, with data.win played in its place, is said as the run starts and
// in the load's refusal of a file without bytecode, which would otherwise send the player to look
// for the twin that is there.
void ReportPassedOverTwin(const std::string& problem) {
    Load_SetPassedOverTwin(problem);
    if (problem.empty() || !g_Shell.firstRun) return;
    MainConsole->Output("Not played: %s; playing %s instead.\n", problem.c_str(), g_Shell.gameFile.c_str());
}

// Options the parse passed over, said once per process: a typo would otherwise change nothing
// without a word.
void ReportIgnoredOptions() {
    const RunnerOptions& o = g_RunnerOptions;
    for (const std::string& token : o.unknownOptions)
        MainConsole->Output("Unknown option ignored: %s (-help lists the options)\n", token.c_str());
    if (!o.debugIgnored) return;
    if (o.debugBlockedByGameOption)
        MainConsole->Output("-debug ignored: -game %s came before it. The debug overlay needs -debug before -game.\n",
                            o.debugBlockedBy.c_str());
    else
        MainConsole->Output("-debug ignored: the %s beside the runner (%s) makes the game a packaged one. For "
                            "the debug overlay, run a copy of the runner from a folder without it, with -debug "
                            "before -game.\n", std::filesystem::path(o.debugBlockedBy).filename().c_str(),
                            o.debugBlockedBy.c_str());
}

// No display means a headless run; the first pass that finds none says so. A display that is
// named but does not open ends the run instead: the game would play where nobody sees it.
bool ChooseVideo() {
    // A headless run makes no window and draws nothing: its display is opened on first query.
    if (g_RunnerOptions.headless && PlatformVideo_OpenOnDemand()) return true;
    if (PlatformVideo_Open()) return true;
    const std::string failure = PlatformVideo_OpenFailure();
    if (!failure.empty() && !g_RunnerOptions.headless) {
        std::fprintf(stderr, "The runner %s. Name a running display, or unset DISPLAY and WAYLAND_DISPLAY (or give "
                             "-headless) to run without one.\n", failure.c_str());
        return false;
    }
    if (!g_Shell.headlessForced && !g_RunnerOptions.headless)
        std::fprintf(stdout, "No display available: running headless.\n");
    g_Shell.headlessForced = true;
    g_RunnerOptions.headless = true;
    return true;
}

void MakeGameFileAbsolute() {
    if (!g_Shell.gameFileKnown || g_Shell.gameFile.empty()) return;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(g_Shell.gameFile, ec);
    if (!ec) g_Shell.gameFile = full.lexically_normal().string();
}

// A quit request is taken between steps, where no step is cut in two. The files a step opened
// belong to it until it ends (open_writers.h): the start's own step ends before the first frame.
void RunMainLoop() {
    OpenWriters_StepEnded();
    if (QuitSignals_Requested() != 0) {
        g_Run.running = false;
        g_Run.quitReceived = true;
    }
    while (g_Run.running) {
        (g_frame ? g_frame : PlaceholderFrame)();
        OpenWriters_StepEnded();
        Runner_ProcessMessages();
    }
}

// One complete run.
void RunPass() {
    g_Shell.restart = false;
    const std::string passedOver = DefaultGameFile();
    RunOptions_Reset();
    CommandLineGame game{g_Shell.gameFile, g_Shell.gameFileKnown};
    CommandLine_Parse(g_Shell.commandLine, &game);
    g_Shell.gameFile = game.file;
    g_Shell.gameFileKnown = game.known;
    g_Shell.gameNamedEmpty = game.fromGameOption && game.file.empty();
    if (g_Shell.firstRun) ReportIgnoredOptions();
    // A game named with -game plays instead of both files beside the runner.
    ReportPassedOverTwin(game.fromGameOption ? "" : passedOver);
    if (!ChooseVideo()) {
        g_Shell.exitCode = 1;
        return;
    }
    // Headless, a crash prints its report; with a display the report goes to the error dialog.
    Runner_InstallCrashHandlers();
    MakeGameFileAbsolute();
    // The sandbox of -steam leaves out the external-call constants, as the header's bit does.
    if (g_RunOptions.steam) {
        BuiltinConstantFlags flags = Runner_ConstantFlags();
        flags.externalCallsOff = true;
        Runner_SetConstantFlags(flags);
    }
    Runner_EarlyInit();
    Runner_InitModules();
    g_ErrorState.exitCode = g_Shell.exitCode;
    // A quit request during the start is taken as it ends, before the first step, in every mode.
    QuitSignals_SetMainLoopListens(true);
    // A start that fails ends the process with 1; a game launched by another that fails to start
    // only ends, and its launcher resumes: the exit code is then 1 only if an error was reported.
    if (!Runner_StartUp() && g_ErrorState.exitCode == 0 && !g_Shell.launchedByGame) g_ErrorState.exitCode = 1;
    Window_BringToFront();
    RunMainLoop();
    // Read before the loop is reported left: a request standing now is what the run ends by.
    const int quitSignal = QuitSignals_Requested();
    g_quitSignalEndedPass = quitSignal != 0;
    // A windowed run ends at a quit signal as at its window's close; a headless one by the signal.
    if (quitSignal != 0 && g_RunnerOptions.headless) g_quitSignalEndingProcess = quitSignal;
    QuitSignals_SetMainLoopListens(false);
    if (!g_Run.running && g_RunnerStartHooks.gameEnd) g_RunnerStartHooks.gameEnd();
    Runner_StopInputAndSound();
    PostQuitToMainWindow();
    g_Shell.exitCode = g_ErrorState.exitCode;
    Runner_Shutdown();
    Runner_GameChange();
    Runner_FreeRunTexts();
    if (g_Shell.restart) PlatformVideo_KeepDisplayForReopen();  // the next pass opens it at once
    PlatformVideo_Close();
    Runner_RemoveCrashHandlers();
}

}  // namespace

int Runner_Main(const std::vector<std::string>& args) {
    if (CommandLine_AsksForHelp(args)) {
        const std::string program = std::filesystem::path(args[0]).filename().string();
        std::fputs(CommandLine_Help(program.empty() ? "runner" : program).c_str(), stdout);
        std::fflush(stdout);
        return 0;
    }
    g_Shell = ShellState{};
    g_change = GameChangeRequest{};
    g_quitSignalEndedPass = false;
    g_quitSignalEndingProcess = 0;
    CommandLine_Reset();
    Runner_SetConstantFlags({});
    g_Shell.mainThread = std::this_thread::get_id();
    g_Shell.commandLine = args.empty() ? std::vector<std::string>{"runner"} : args;
    // Every box goes through the platform's modal box, unless the host answers them itself.
    if (!Dialog_GetShow()) Dialog_SetShow(PlatformDialog_Show);
    OutOfMemory_Install();
    // Before the display opens, whose own handlers would only post a quit for the frame loop: a
    // run stuck in a script, or headless, must still end at a quit signal, its files written and
    // no half-written temporary left beside a save.
    QuitSignals_Install(OpenWriters_EndProcess);
    // Listing the working folder costs more than a whole start-up in a crowded folder: the move
    // waits for the first look-up it could change.
    LoadSave_DeferFlattenedMove(GetWorkingDirectory(), [](const std::string& folder) { Runner_UnflattenFiles(folder); });
    bool again = true;
    while (again) {
        RunPass();
        again = g_Shell.restart;
        g_Shell.firstRun = false;
    }
    const int code = g_Shell.exitCode;
    QuitSignals_Remove();
    if (g_quitSignalEndingProcess != 0) {
        std::fflush(stdout);
        std::fflush(stderr);
        QuitSignals_EndBy(g_quitSignalEndingProcess);
    }
    LoadSave_DeferFlattenedMove("", nullptr);
    g_Shell = ShellState{};
    CommandLine_Reset();
    Load_SetPassedOverTwin("");
    return code;
}

void Runner_SetFrame(RunnerFrameFn frame) { g_frame = frame; }
RunnerFrameFn Runner_GetFrame() { return g_frame; }


void Runner_RequestGameChange(const std::string& nextGame, const std::string& returnFile, const std::string& savePrePend) {
    g_change = GameChangeRequest{true, nextGame, returnFile, savePrePend, LoadSave_WorkingFolder()};
    g_Run.gameChangePending = true;
}

bool Runner_GameChangePending() { return g_change.pending; }

bool Runner_IsFirstRun() { return g_Shell.firstRun; }

// Builds the next pass's options from a pending request or from -exit; after a pass a quit signal
// ended there is no next pass.
void Runner_GameChange() {
    const std::string program = g_Shell.commandLine.empty() ? std::string("runner") : g_Shell.commandLine[0];
    if (g_quitSignalEndedPass) {
        g_change = GameChangeRequest{};
        g_Run.gameChangePending = false;
    } else if (g_change.pending) {
        std::vector<std::string> next{program, "-game", g_change.nextGame};
        if (!g_change.returnFile.empty()) {
            next.insert(next.end(), {"-exit", g_change.returnFile});
            std::printf("-game \"%s\" -exit \"%s\"\n", g_change.nextGame.c_str(), g_change.returnFile.c_str());
        }
        g_Shell.commandLine = next;
        g_Shell.launchedByGame = true;
        g_Shell.restart = true;
        g_Shell.savePrePend = g_change.savePrePend;
        g_Shell.parentFolder = g_change.parentFolder;
        g_change = GameChangeRequest{};
        g_Run.gameChangePending = false;
    } else if (g_RunnerOptions.exitGiven) {
        g_Shell.launchedByGame = false;
        g_Shell.commandLine = {program, "-game", g_RunnerOptions.exitFile};
        g_Shell.restart = true;
        g_RunnerOptions.exitFile.clear();
        g_RunnerOptions.exitGiven = false;
        g_Shell.savePrePend.clear();
        g_Shell.parentFolder.clear();
    }
}

double Platform_GetOSType() { return 0; }
