// startup.cpp - the runner's start-up in CPU time and peak resident memory, beside Lua 5.4 doing
// the same amount of work. Writes two assembled games and runs the runner-bytecode executable on
// each, headless, several times, taking the task clock of each child process (a software counter
// of the system's, nanoseconds on the CPU of all its threads; the resource usage's user + system
// ticks where the counter cannot be opened), its page faults (counted from its exec on: each is a
// trap into the system, and on a busy machine they stay steady where the clock does not) and its
// peak resident set:
//   - one room, no instances: a headless run ends right after the room's creation code, so the
//     run ends as its first frame begins; beside it `lua5.4 -e ''` and LÖVE starting a game that
//     ends at once.
//   - the same with SDL's offscreen video driver named (as the project's own tests and many CI
//     set-ups run): a headless run must not pay for a display it never uses;
//   - one room holding 10,000 instances whose create event sets three variables, ending the same
//     way once they exist (the first frame); beside it Lua 5.4 and a LÖVE game building 10,000
//     tables of the same fields.
// The runs of each row interleave ours with the others', so a change of the machine's load meets
// both sides alike.
// LÖVE runs without its window, graphics and audio modules (nothing here draws or plays); where it
// is not installed its column says so. Prints the median of each and the ratios ours / Lua and
// ours / LÖVE. Usage:
//   bench_startup [runs] [path to runner-bytecode]   (default 15 runs, the one beside this program)
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "world/objects/object_definition.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kInstances = 10000;
constexpr double kAbsent = -2;  // the comparison program is not installed

// Code 0: the room's creation code (nothing to do); code 1: the object's create event.
const char* const kProgram = R"(
.code room_code
    push.d 0
    conv.d.v
    popz.v
.code thing_create
    push.d 1
    conv.d.v
    pop.v.v self.hp
    push.d 2
    conv.d.v
    pop.v.v self.speed_x
    push.d 3
    conv.d.v
    pop.v.v self.speed_y
)";

bool WriteGame(const std::string& path, int32_t instances, std::string* error) {
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.gameSpeed = 60;
        h.lastInstanceId = 100000 + kInstances + 1;
    };
    parts.chunks = [instances](datafile::Writer& w) {
        datafile::ObjectRecord thing;
        thing.name = "obj_thing";
        thing.events = {{EVENT_CREATE, 0, 1}};
        datafile::WriteObjects(w, {thing}, 17);
        datafile::RoomRecord room;
        room.name = "rm_only";
        room.creationCode = 0;
        for (int32_t i = 0; i < instances; ++i) {
            datafile::RoomInstanceRecordInfo placed;
            placed.object = 0;
            placed.id = 100001 + i;
            placed.x = i % 640;
            placed.y = i / 640;
            room.instances.push_back(placed);
        }
        datafile::WriteRooms(w, {room});
    };
    std::vector<uint8_t> bytes;
    if (!bytecode::Assemble(kProgram, &bytes, error, parts)) return false;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return true;
}

struct ChildCost {
    double cpuMs = -1;  // -1: the run failed
    double peakKb = -1;
    double faults = kAbsent;  // not counted where the system refuses the counter
};

// A software counter (`config`: task clock, page faults) on `pid` and the threads it starts,
// counting from its exec on; -1 when the system refuses (the resource usage is the clock's
// fallback).
int OpenCounter(pid_t pid, uint64_t config) {
    perf_event_attr attr{};
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_SOFTWARE;
    attr.config = config;
    attr.disabled = 1;
    attr.enable_on_exec = 1;
    attr.inherit = 1;
    attr.exclude_hv = 1;
    return int(syscall(SYS_perf_event_open, &attr, pid, -1, -1, PERF_FLAG_FD_CLOEXEC));
}

// One run of the command with `env` added to the environment: its task clock and peak resident set.
// The peak of a process counts what it held before its exec, and a child forked from this program
// holds this program's pages: for a peak, the command is started by the small GNU `time` program
// instead, which writes the peak of its own child to `peakFile` (and whose start would count in
// the task clock, so the clock comes from direct runs).
ChildCost RunChild(const std::vector<std::string>& command, const std::vector<std::string>& env,
                   const std::string& peakFile = "") {
    const bool forPeak = !peakFile.empty();
    ChildCost cost;
    std::fflush(stdout);
    int go[2];
    if (pipe(go) != 0) return cost;
    pid_t pid = fork();
    if (pid == 0) {
        close(go[1]);
        char byte;
        // Waits until the counter is attached, so that the exec starts it.
        if (read(go[0], &byte, 1) != 1) _exit(125);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        if (forPeak)
            for (const char* a : {"time", "-f", "%M", "-o", peakFile.c_str()}) argv.push_back(const_cast<char*>(a));
        for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr)
            _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(go[0]);
    if (pid < 0) {
        close(go[1]);
        return cost;
    }
    const int counter = forPeak ? -1 : OpenCounter(pid, PERF_COUNT_SW_TASK_CLOCK);
    const int faultCounter = forPeak ? -1 : OpenCounter(pid, PERF_COUNT_SW_PAGE_FAULTS);
    const bool started = write(go[1], "g", 1) == 1;
    close(go[1]);
    int status = 0;
    rusage usage{};
    const bool ended = wait4(pid, &status, 0, &usage) == pid;
    uint64_t nanoseconds = 0;
    const bool counted = counter >= 0 && read(counter, &nanoseconds, sizeof nanoseconds) == sizeof nanoseconds;
    if (counter >= 0) close(counter);
    uint64_t faults = 0;
    const bool faultsCounted = faultCounter >= 0 && read(faultCounter, &faults, sizeof faults) == sizeof faults;
    if (faultCounter >= 0) close(faultCounter);
    if (faultsCounted) cost.faults = double(faults);
    if (!started || !ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return cost;
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    cost.cpuMs = counted ? double(nanoseconds) / 1e6 : ms(usage.ru_utime) + ms(usage.ru_stime);
    cost.peakKb = double(usage.ru_maxrss);
    if (forPeak) {
        std::ifstream in(peakFile);
        if (!(in >> cost.peakKb)) cost.cpuMs = -1;
    }
    return cost;
}

struct Command {
    std::vector<std::string> argv;
    std::vector<std::string> env;
    bool present = true;  // false: the program is not installed
};

double Median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Medians of `runs` runs of each command, the runs of the commands interleaved.
std::vector<ChildCost> MedianCosts(const std::vector<Command>& commands, int runs, const std::string& peakFile) {
    std::vector<std::vector<double>> cpu(commands.size()), peak(commands.size()), faults(commands.size());
    std::vector<bool> failed(commands.size(), false);
    for (int i = 0; i < runs; ++i) {
        for (size_t c = 0; c < commands.size(); ++c) {
            if (!commands[c].present || failed[c]) continue;
            const ChildCost timed = RunChild(commands[c].argv, commands[c].env);
            const ChildCost sized = RunChild(commands[c].argv, commands[c].env, peakFile);
            if (timed.cpuMs < 0 || sized.cpuMs < 0) {
                failed[c] = true;
                continue;
            }
            cpu[c].push_back(timed.cpuMs);
            peak[c].push_back(sized.peakKb);
            if (timed.faults >= 0) faults[c].push_back(timed.faults);
        }
    }
    std::vector<ChildCost> out(commands.size());
    for (size_t c = 0; c < commands.size(); ++c) {
        if (!commands[c].present) out[c] = {kAbsent, kAbsent, kAbsent};
        else if (!failed[c]) out[c] = {Median(cpu[c]), Median(peak[c]), faults[c].empty() ? kAbsent : Median(faults[c])};
    }
    return out;
}

// A LÖVE game folder whose main chunk runs `body` and ends the process.
void WriteLoveGame(const fs::path& dir, const std::string& body) {
    fs::create_directories(dir);
    std::ofstream(dir / "conf.lua") << "function love.conf(t)\n"
                                       "  t.window = nil\n"
                                       "  t.modules.window = false\n"
                                       "  t.modules.graphics = false\n"
                                       "  t.modules.audio = false\n"
                                       "  t.modules.sound = false\n"
                                       "end\n";
    std::ofstream(dir / "main.lua") << body << "\nos.exit(0)\n";
}

std::string Cell(double value, const char* unit) {
    char text[32];
    if (value < 0) std::snprintf(text, sizeof text, "%s", value == kAbsent ? "n/a" : "failed");
    else if (!*unit) std::snprintf(text, sizeof text, "%.0f", value);
    else std::snprintf(text, sizeof text, "%.1f %s", value, unit);
    return text;
}

std::string Ratio(double ours, double theirs) {
    char text[32];
    if (ours < 0 || theirs < 0) return "";
    std::snprintf(text, sizeof text, "%.2fx", ours / theirs);
    return text;
}

// Ours, Lua and LÖVE in that order.
void Row(const char* what, const std::vector<ChildCost>& c) {
    std::printf("%-44s %10s %10s %10s %9s %9s\n", what, Cell(c[0].cpuMs, "ms").c_str(), Cell(c[1].cpuMs, "ms").c_str(),
                Cell(c[2].cpuMs, "ms").c_str(), Ratio(c[0].cpuMs, c[1].cpuMs).c_str(), Ratio(c[0].cpuMs, c[2].cpuMs).c_str());
    auto mb = [](double kb) { return kb < 0 ? kb : kb / 1024; };
    std::printf("%-44s %10s %10s %10s %9s %9s\n", "  page faults", Cell(c[0].faults, "").c_str(),
                Cell(c[1].faults, "").c_str(), Cell(c[2].faults, "").c_str(), Ratio(c[0].faults, c[1].faults).c_str(),
                Ratio(c[0].faults, c[2].faults).c_str());
    std::printf("%-44s %10s %10s %10s %9s %9s\n", "  peak resident", Cell(mb(c[0].peakKb), "MB").c_str(),
                Cell(mb(c[1].peakKb), "MB").c_str(), Cell(mb(c[2].peakKb), "MB").c_str(),
                Ratio(c[0].peakKb, c[1].peakKb).c_str(), Ratio(c[0].peakKb, c[2].peakKb).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const std::string runner =
        argc > 2 ? argv[2] : (fs::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode").string();
    const fs::path dir = fs::temp_directory_path() / ("bench_startup_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string empty = (dir / "one_room.win").string(), crowd = (dir / "ten_thousand.win").string();
    std::string error;
    if (!WriteGame(empty, 0, &error) || !WriteGame(crowd, kInstances, &error)) {
        std::fprintf(stderr, "could not assemble the games: %s\n", error.c_str());
        return 1;
    }
    // The same tables in both dialects (LÖVE's Lua has no integer division). Lua ends with os.exit,
    // which leaves without closing the state, as the runner's headless end leaves without freeing
    // its instances: neither side pays for a tear-down the other skips (closing would free the
    // 10,000 tables, about a seventh of Lua's instructions here).
    const std::string count = std::to_string(kInstances);
    const std::string tables =
        "local t = {} for i = 1, " + count +
        " do t[i] = {id = 100000 + i, x = i % 640, y = i // 640, hp = 1, speed_x = 2, speed_y = 3} end os.exit(0)";
    const std::string loveTables = "local t = {} for i = 1, " + count +
                                   " do t[i] = {id = 100000 + i, x = i % 640, y = math.floor(i / 640), hp = 1, speed_x = 2, "
                                   "speed_y = 3} end";
    WriteLoveGame(dir / "love_empty", "");
    WriteLoveGame(dir / "love_tables", loveTables);
    const bool haveLove = std::system("command -v love >/dev/null 2>&1") == 0;
    // No display and no video driver named, unless a row names the offscreen driver.
    const std::vector<std::string> noDisplay = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="};
    const std::vector<std::string> offscreen = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=offscreen"};
    auto love = [&](const char* game) { return Command{{"love", (dir / game).string()}, noDisplay, haveLove}; };
    const Command luaEmpty{{"lua5.4", "-e", ""}, noDisplay};
    const std::string peak = (dir / "peak.txt").string();

    std::printf("Task clock (CPU time of all threads), page faults and peak resident set, median of %d interleaved runs\n", runs);
    // Two bytes of each Ö count in the field widths.
    std::printf("%-44s %10s %10s %11s %9s %10s\n", "", "ours", "lua5.4", "LÖVE", "ours/lua", "ours/LÖVE");
    Row("one room, no instances, run to its end",
        MedianCosts({{{runner, "-game", empty, "-headless"}, noDisplay}, luaEmpty, love("love_empty")}, runs, peak));
    Row("  the same, offscreen video driver at hand",
        MedianCosts({{{runner, "-game", empty, "-headless"}, offscreen}, luaEmpty, love("love_empty")}, runs, peak));
    Row("10,000 instances, to the first frame",
        MedianCosts({{{runner, "-game", crowd, "-headless"}, noDisplay}, {{"lua5.4", "-e", tables}, noDisplay},
                     love("love_tables")},
                    runs, peak));
    if (!std::getenv("BENCH_STARTUP_KEEP")) {
        std::error_code ec;
        fs::remove_all(dir, ec);
    } else {
        std::printf("games kept in %s\n", dir.c_str());
    }
    return 0;
}
