// startup.cpp - the runner's start-up in CPU time, beside Lua 5.4 doing the same amount of work.
// Writes two assembled games and runs the runner-bytecode executable on each, headless, several
// times, taking the CPU time (user + system) of each child process:
//   - one room, no instances: a headless run ends right after the room's creation code, so the
//     run ends as its first frame begins; beside it `lua5.4 -e ''` and LÖVE starting a game that
//     ends at once.
//   - one room holding 10,000 instances whose create event sets three variables, ending the same
//     way once they exist (the first frame); beside it Lua 5.4 and a LÖVE game building 10,000
//     tables of the same fields.
// LÖVE runs without its window, graphics and audio modules (nothing here draws or plays); where it
// is not installed its column says so. Prints the median of each and the ratios ours / Lua and
// ours / LÖVE. Usage:
//   bench_startup [runs] [path to runner-bytecode]   (default 15 runs, the one beside this program)
#include <sys/resource.h>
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

// The CPU milliseconds (user + system) of one run of the command, or -1 when it failed.
double ChildCpuMs(const std::vector<std::string>& command) {
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr)
            _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double MedianCpuMs(const std::vector<std::string>& command, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        double t = ChildCpuMs(command);
        if (t < 0) return -1;
        times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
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

std::string Cell(double ms) {
    char text[32];
    if (ms < 0) std::snprintf(text, sizeof text, "%s", ms == kAbsent ? "n/a" : "failed");
    else std::snprintf(text, sizeof text, "%.1f ms", ms);
    return text;
}

std::string Ratio(double ours, double theirs) {
    char text[32];
    if (ours < 0 || theirs < 0) return "";
    std::snprintf(text, sizeof text, "%.2fx", ours / theirs);
    return text;
}

void Row(const char* what, double ours, double lua, double love) {
    std::printf("%-40s %11s %11s %11s %9s %9s\n", what, Cell(ours).c_str(), Cell(lua).c_str(), Cell(love).c_str(),
                Ratio(ours, lua).c_str(), Ratio(ours, love).c_str());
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
    auto love = [&](const char* game) { return haveLove ? MedianCpuMs({"love", (dir / game).string()}, runs) : kAbsent; };

    std::printf("CPU time (user + system), median of %d runs\n", runs);
    // Two bytes of each Ö count in the field widths.
    std::printf("%-40s %11s %11s %12s %9s %10s\n", "", "ours", "lua5.4", "LÖVE", "ours/lua", "ours/LÖVE");
    Row("one room, no instances, run to its end", MedianCpuMs({runner, "-game", empty, "-headless"}, runs),
        MedianCpuMs({"lua5.4", "-e", ""}, runs), love("love_empty"));
    Row("10,000 instances, to the first frame", MedianCpuMs({runner, "-game", crowd, "-headless"}, runs),
        MedianCpuMs({"lua5.4", "-e", tables}, runs), love("love_tables"));
    if (!std::getenv("BENCH_STARTUP_KEEP")) {
        std::error_code ec;
        fs::remove_all(dir, ec);
    } else {
        std::printf("games kept in %s\n", dir.c_str());
    }
    return 0;
}
