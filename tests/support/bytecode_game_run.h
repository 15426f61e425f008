// bytecode_game_run.h - assembles a small game, runs it with the runner-bytecode program beside
// the test program (headless, or drawing offscreen on the software rasteriser) and gives back
// its console output, exit code and, when the game saved one, a screenshot's pixels.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "asm/assembler.h"
#include "draw/image/png_codec.h"
#include "runtime/memory/memory_manager.h"

// A folder of its own under the test's temporary folder, removed with all it holds when it goes.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& stem) {
        static std::atomic<int> serial{0};  // runs may be made from several threads at once
        path_ = std::filesystem::path(::testing::TempDir()) /
                (stem + "_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The path of `name` in the folder.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Writes the bytes to the file, replacing what it held.
inline void WriteBytesFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Assembles the program with the parts into the data file at `path`; false, with a test failure
// naming the line, when it does not assemble.
inline bool AssembleGameFile(const std::string& source, const bytecode::GameParts& parts, const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!bytecode::Assemble(source, &bytes, &error, parts)) {
        ADD_FAILURE() << error;
        return false;
    }
    WriteBytesFile(path, bytes);
    return true;
}

// The lines of a run's output that start with `prefix`.
inline std::vector<std::string> LinesStartingWith(const std::string& output, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

// The run's output holds exactly one line that starts with the label and the separator, and the
// rest of it is `shown`.
inline void ExpectLabelledLine(const std::string& output, const std::string& label, const std::string& shown,
                               const std::string& separator = " ") {
    EXPECT_EQ(LinesStartingWith(output, label + separator), std::vector<std::string>{label + separator + shown}) << output;
}

struct BytecodeRun {
    int exitCode = -1;
    std::string output;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // the screenshot, rows top first
    // 0xRRGGBB of the screenshot's pixel.
    uint32_t Rgb(int x, int y) const {
        const uint8_t* p = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

struct BytecodeRunOptions {
    bool draw = false;           // offscreen window instead of -headless
    std::string screenshot;      // the file name the game saves with screen_save
    std::vector<std::string> args;  // more command-line options
    // Files copied into the game's folder before the run: (source path, name there; its folders are made).
    std::vector<std::pair<std::string, std::string>> besideGame;
    // Symbolic links made in the game's folder before the run: (where the link leads, its name there).
    std::vector<std::pair<std::string, std::string>> linksBesideGame;
    // The data home (XDG_DATA_HOME) to run with, kept after the run; empty: a fresh one, removed.
    std::string dataHome;
    // The run sees none of the test's display variables (DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER;
    // a drawing run still gets the offscreen driver).
    bool noDisplay = false;
    // Leaks the sanitizer build finds fail the run. Off by default: a run that ends the process
    // from inside an event keeps what it held, by design.
    bool leakCheck = false;
    // Seconds after which the run is stopped (exit code 124), so that a lost event fails instead
    // of hanging; 0: no limit.
    int timeoutSeconds = 0;
    // A signal sent to the run once its output holds `signalAfter` (0: none). The run starts with
    // the quit signals at their defaults, as from a shell; ended by a signal, its exit code is
    // 128 + the signal, as a shell reports it. timeoutSeconds (60 when unset) bounds each wait.
    int signal = 0;
    std::string signalAfter;
    // The largest file the run may write (0: no limit); a write past it fails instead of
    // ending the run.
    int fileSizeLimitKiB = 0;
    // The machine stack size limit the run starts with, in KiB, hard and soft (0: the test's own).
    int stackLimitKiB = 0;
    // More environment for the run (name, value), e.g. the SDL sound driver a drawing run uses.
    std::vector<std::pair<std::string, std::string>> env;
    // The processor the run is held to (-1: any), e.g. to share it with a busy process.
    int cpu = -1;
};

// Runs `command` with the shell as a job of its own, sends `signal` once the file `out` holds
// `mark`, and gives back the shell's form of its end (124: still running after the time).
inline int RunAndSignal(const std::string& command, const std::string& out, const std::string& mark, int signal,
                        int seconds) {
    // Made before the fork: the child of a test that runs games from several threads allocates nothing.
    const std::string shellCommand = "exec env " + command;
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        for (int quit : {SIGINT, SIGTERM, SIGHUP}) std::signal(quit, SIG_DFL);
        execl("/bin/sh", "sh", "-c", shellCommand.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) return -1;
    int status = 0;
    auto ended = [&](int tenths) {
        for (int i = 0; i < tenths; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) return true;
            usleep(100000);
        }
        return false;
    };
    auto marked = [&] {
        std::ifstream in(out);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find(mark) != std::string::npos;
    };
    bool gone = false;
    for (int i = 0; i < seconds * 10 && !gone && !marked(); ++i) gone = ended(1);
    if (gone) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    kill(pid, signal);
    if (!ended(seconds * 10)) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        return 124;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A headless run that sees none of the test's display and fails on leaks.
inline BytecodeRunOptions SealedHeadlessRun() {
    BytecodeRunOptions options;
    options.noDisplay = true;
    options.leakCheck = true;
    return options;
}

inline BytecodeRun RunBytecodeGame(const std::string& source, const bytecode::GameParts& parts,
                                   const BytecodeRunOptions& options = {}) {
    namespace fs = std::filesystem;
    BytecodeRun run;
    const ScratchFolder dir("bytecode_run");
    fs::create_directories(dir.Path() / "data");
    const std::string game = dir / "game.win";
    if (!AssembleGameFile(source, parts, game)) return run;
    for (const auto& [source, name] : options.besideGame) {
        fs::create_directories((dir.Path() / name).parent_path());
        fs::copy_file(source, dir.Path() / name, fs::copy_options::overwrite_existing);
    }
    for (const auto& [target, name] : options.linksBesideGame) fs::create_symlink(target, dir.Path() / name);
    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode";
    if (!fs::exists(exe)) {
        ADD_FAILURE() << "no runner-bytecode beside the test program";
        return run;
    }
    const std::string out = dir / "out.txt";
    const std::string dataHome = options.dataHome.empty() ? dir / "data" : options.dataHome;
    std::string command;
    if (options.fileSizeLimitKiB > 0) command = "trap '' XFSZ; ulimit -f " + std::to_string(options.fileSizeLimitKiB * 2) + "; ";
    if (options.stackLimitKiB > 0) command += "ulimit -s " + std::to_string(options.stackLimitKiB) + "; ";
    command += options.noDisplay ? "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " : "";
    command += std::string("ASAN_OPTIONS=detect_leaks=") + (options.leakCheck ? "1" : "0") + " XDG_DATA_HOME=" + dataHome +
               (options.draw ? " SDL_VIDEODRIVER=offscreen " : " ");
    for (const auto& [name, value] : options.env) command += name + "='" + value + "' ";
    if (options.timeoutSeconds > 0 && !options.signal) command += "timeout " + std::to_string(options.timeoutSeconds) + " ";
    if (options.cpu >= 0) command += "taskset -c " + std::to_string(options.cpu) + " ";
    command += exe.string() + " -game " + game;
    if (!options.draw) command += " -headless";
    for (const std::string& a : options.args) command += " " + a;
    command += " > " + out + " 2>&1";
    if (options.signal) {
        run.exitCode = RunAndSignal(command, out, options.signalAfter, options.signal,
                                    options.timeoutSeconds > 0 ? options.timeoutSeconds : 60);
    } else {
        const int status = std::system(command.c_str());
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::ifstream in(out);
    run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!options.screenshot.empty()) {
        for (const auto& entry : fs::recursive_directory_iterator(dataHome)) {
            if (entry.path().filename() != options.screenshot) continue;
            std::ifstream png(entry.path(), std::ios::binary);
            const std::vector<uint8_t> file((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
            if (uint8_t* pixels = PNG_DecodeBlock(file.data(), file.size(), 0, &run.width, &run.height)) {
                run.rgba.assign(pixels, pixels + size_t(run.width) * size_t(run.height) * 4);
                MM_FREE(pixels);
            }
        }
    }
    return run;
}
