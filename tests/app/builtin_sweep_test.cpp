// Every registered built-in called through the interpreter with odd arguments (NaN, -1, +-1e10,
// 2^31-1, a text, an instance id) inside the whole runner's start-up, and every built-in variable
// read and written: the process must survive each call. Each is made with self an instance, with
// self the global object (as the game's global code runs) and inside a with-statement over a
// struct, where built-ins and variables that act on an instance have none. Runtime errors are
// captured, so the sweep goes on past them; what may not happen is a crash, an abort or an
// exception that leaves a built-in. The sweep runs in a child process of this program, in a
// network namespace of its own (so no name lookup leaves the machine); the child notes each call
// before making it, so a crash names its call, and the sweep goes on past it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/bytecode_runner.h"
#include "app/shell.h"
#include "asm/assembler.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/code/variables.h"
#include "runtime/instance/instance.h"
#include "runtime/support/error.h"
#include "runtime/value/value.h"
#include "runtime/vm/vm.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kSweepInstance = 100001;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSweepSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSweepSanitized = true;
#else
constexpr bool kSweepSanitized = false;
#endif
#else
constexpr bool kSweepSanitized = false;
#endif

// The odd values, as the assembler pushes them.
struct OddValue {
    const char* label;
    std::string push;
};
const std::vector<OddValue>& OddValues() {
    static const std::vector<OddValue> values = {
        {"nan", "    push.d nan\n    conv.d.v\n"},
        {"-1", "    push.d -1\n    conv.d.v\n"},
        {"1e10", "    push.d 1e10\n    conv.d.v\n"},
        {"-1e10", "    push.d -1e10\n    conv.d.v\n"},
        {"2^31-1", "    push.d 2147483647\n    conv.d.v\n"},
        // A text that names only this machine wherever it is taken as an address.
        {"text", "    push.s \"127.0.0.1\"\n    conv.s.v\n"},
        {"instance", "    push.d " + std::to_string(kSweepInstance) + "\n    conv.d.v\n"},
    };
    return values;
}

bool IsPlainName(const char* name) {
    if (!name || !*name || std::isdigit(static_cast<unsigned char>(*name))) return false;
    for (const char* p = name; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_') return false;
    return true;
}

// The registered built-ins the sweep calls: every one whose name a program can spell.
struct Target {
    std::string name;
    int32_t argc;
};

// Whom a sweep entry runs as: the room's instance, the global object (self and other), or a struct
// a with-statement makes self (other the instance). The entry's name ends in the self's suffix.
enum class SweepSelf { kInstance, kGlobal, kStruct };
const char* SelfSuffix(SweepSelf self) {
    switch (self) {
    case SweepSelf::kGlobal: return "_global";
    case SweepSelf::kStruct: return "_struct";
    default: return "";
    }
}
constexpr SweepSelf kEverySelf[] = {SweepSelf::kInstance, SweepSelf::kGlobal, SweepSelf::kStruct};

// The sweep's program, one code entry per call, and what each entry does, in the entries' order
// (the child notes the entries, the labels name them).
struct SweepBuild {
    std::string program;
    std::vector<std::string> labels;

    void Entry(SweepSelf self, const std::string& body, const std::string& label) {
        program += ".code sweep_" + std::to_string(labels.size()) + SelfSuffix(self) + "\n";
        if (self == SweepSelf::kStruct)
            program += "    call.i @@NewObject@@ 0\n    pushenv end obj\nbody:\n" + body + "end:\n    popenv body\n";
        else
            program += body;
        labels.push_back(label + SelfSuffix(self));
    }
};

// Every argument the same odd value. A built-in of any count is called with one and with three
// arguments. With self no instance, two of the values do: -1 (self) and an instance's id.
void AddCalls(SweepBuild& build, const std::vector<Target>& targets) {
    for (SweepSelf self : kEverySelf)
        for (const Target& t : targets) {
            const std::vector<int32_t> counts = t.argc < 0 ? std::vector<int32_t>{1, 3} : std::vector<int32_t>{t.argc};
            for (int32_t count : counts)
                for (const OddValue& v : OddValues()) {
                    const std::string label = v.label;
                    if (self != SweepSelf::kInstance && label != "-1" && label != "instance") continue;
                    std::string body;
                    for (int32_t k = 0; k < count; ++k) body += v.push;
                    body += "    call.i " + t.name + " " + std::to_string(count) + "\n    popz.v\n";
                    build.Entry(self, body, t.name + "(" + std::to_string(count) + " x " + label + ")");
                }
        }
}

// Each built-in variable of self read, and written with a number.
void AddVariables(SweepBuild& build, const std::vector<std::string>& variables) {
    for (SweepSelf self : kEverySelf)
        for (const std::string& name : variables) {
            build.Entry(self, "    push.v self.@" + name + "\n    popz.v\n", "read " + name);
            build.Entry(self, "    push.d 1\n    conv.d.v\n    pop.v.v self.@" + name + "\n", "write " + name);
        }
}

void SweepWorld(datafile::Writer& w) {
    datafile::ObjectRecord object;
    object.name = "obj_sweep";
    datafile::WriteObjects(w, {object}, 17);
    datafile::RoomRecord room;
    room.name = "rm_sweep";
    datafile::RoomInstanceRecordInfo instance;
    instance.object = 0;
    instance.id = kSweepInstance;
    room.instances = {instance};
    datafile::WriteRooms(w, {room});
}

// ----- the child -----

int g_progress = -1;
constexpr int kNoNamespace = 77;

struct SweepExit {
    int code;
};

// The loopback interface of a fresh network namespace starts down.
void LoopbackUp() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (ioctl(s, SIOCGIFFLAGS, &request) == 0) {
        request.ifr_flags |= IFF_UP | IFF_RUNNING;
        ioctl(s, SIOCSIFFLAGS, &request);
    }
    close(s);
}

// Lists every registered built-in ("name argc" lines) and built-in variable ("variable name") in the first frame, then ends the process.
const char* g_listPath = nullptr;
void ListFrame() {
    std::ofstream out(g_listPath);
    for (int32_t i = 0; i < Code_Function_Count(); ++i) {
        RFunction* record = nullptr;
        TRoutine routine = nullptr;
        int32_t argc = 0;
        Code_Function_Get(i, &record, &routine, &argc);
        if (record && routine && IsPlainName(record->Name())) out << record->Name() << ' ' << argc << '\n';
    }
    for (int32_t i = 0; i < Variable_BuiltIn_Count(); ++i)
        if (const char* name = Variable_BuiltIn_GetName(i); IsPlainName(name)) out << "variable " << name << '\n';
    out << "done\n";
    out.close();
    _exit(0);
}

// Runs every sweep entry in the first frame of the started runner, then ends the process.
void SweepFrame() {
    CInstance* instance = CInstance_FindById(kSweepInstance);
    Process_SetExitHook([](int code) { throw SweepExit{code}; });
    const char* from = std::getenv("RUNNER_SWEEP_FROM");
    const size_t first = from ? std::strtoul(from, nullptr, 10) : 0;
    for (size_t i = 0; i < g_CodeChunks.entries.size(); ++i) {
        const std::string& name = g_CodeChunks.entries[i].name;
        if (name.rfind("sweep_", 0) != 0 || std::strtoul(name.c_str() + 6, nullptr, 10) < first) continue;
        const std::string note = name + "\n";
        if (write(g_progress, note.data(), note.size()) < 0) _exit(3);
        g_ErrorState.capture = true;
        RValue result;
        Value_InitUndefined(&result);
        // An entry for the global object runs as the game's global code does: it is self and other.
        const bool global = name.size() > 7 && name.compare(name.size() - 7, 7, "_global") == 0;
        CInstance* self = global ? reinterpret_cast<CInstance*>(Variable_GlobalObject()) : instance;
        try {
            CCode code(static_cast<int32_t>(i), 0);
            VM_ExecuteCode(&code, self, self, &result, nullptr, 0, nullptr, 0, nullptr);
        } catch (const SweepExit&) {
            // A built-in that ends the game ends it through the exit hook: the sweep goes on.
        }
        Value_Free(&result);
        g_ErrorState.pending = false;
        instance = CInstance_FindById(kSweepInstance);
    }
    if (write(g_progress, "done\n", 5) < 0) _exit(3);
    _exit(0);
}

// The child's part: started only by the sweep below, with the game and the progress file named
// in its environment.
TEST(BuiltinSweep, Child) {
    const char* game = std::getenv("RUNNER_SWEEP_GAME");
    const char* progress = std::getenv("RUNNER_SWEEP_PROGRESS");
    g_listPath = std::getenv("RUNNER_SWEEP_LIST");
    if (!game || (!progress && !g_listPath)) GTEST_SKIP() << "run by BuiltinSweep.EveryBuiltInSurvivesOddArguments";
    // Texts and numbers reach the built-ins that take a host: in a namespace of its own no name
    // lookup can leave the machine. Without one (not root) the sweep is not run.
    if (unshare(CLONE_NEWNET) != 0) _exit(kNoNamespace);
    LoopbackUp();
    if (!kSweepSanitized) {
        // Sizes of 2^31-1 must fail as allocations, not fill the machine's memory.
        rlimit limit{size_t(12) << 30, size_t(12) << 30};
        setrlimit(RLIMIT_AS, &limit);
    }
    if (g_listPath) {
        Runner_SetFrame(ListFrame);
    } else {
        g_progress = open(progress, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        ASSERT_GE(g_progress, 0);
        Runner_SetFrame(SweepFrame);
    }
    std::vector<std::string> args = {"runner-bytecode", "-game", game, "-headless"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    BytecodeRunner_Main(int(argv.size()), argv.data());
    ADD_FAILURE() << "the runner ended before its first frame";
}

// ----- the sweep -----

// Assembles the program into the sweep's game file (one room holding the sweep's instance).
void WriteGame(const std::string& program, const std::string& path) {
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.lastInstanceId = kSweepInstance;
    };
    parts.chunks = SweepWorld;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(bytecode::Assemble(program, &bytes, &error, parts)) << error;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Runs this program's child part with the environment given; true when it ended in time, with
// its wait status and what it printed.
bool RunChild(const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& env, int* status,
              std::string* printed) {
    const std::string output = (dir / "output.txt").string();
    const pid_t child = fork();
    if (child == 0) {
        for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        // Under the sanitizers a size past reason fails as an allocation instead of being
        // reported; leaks of a run that ends by _exit are not this test's subject.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS",
               ((asan ? std::string(asan) + ":" : std::string()) +
                "allocator_may_return_null=1:max_allocation_size_mb=4096:detect_leaks=0:hard_rss_limit_mb=12288")
                   .c_str(),
               1);
        if (chdir(dir.c_str()) != 0) _exit(126);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        execl(self.c_str(), self.c_str(), "--gtest_filter=BuiltinSweep.Child", nullptr);
        _exit(127);
    }
    if (child < 0) return false;
    // The child is taken as stuck when its progress file stops growing for a minute (a loaded
    // machine runs the whole sweep slowly, but no single call takes that long).
    bool ended = false;
    const fs::path progress = dir / "progress.txt";
    std::error_code ec;
    uintmax_t seen = 0;
    auto lastGrowth = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - lastGrowth < std::chrono::seconds(60)) {
        if (waitpid(child, status, WNOHANG) == child) {
            ended = true;
            break;
        }
        const uintmax_t size = fs::file_size(progress, ec);
        if (!ec && size != seen) {
            seen = size;
            lastGrowth = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, status, 0);
    }
    std::ifstream in(output);
    *printed = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (printed->size() > 3000) *printed = printed->substr(printed->size() - 3000);
    return ended;
}

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(BuiltinSweep, EveryBuiltInSurvivesOddArguments) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("builtin_sweep_" + std::to_string(getpid()));
    fs::create_directories(dir / "xdg");
    const std::string game = (dir / "game.win").string(), list = (dir / "list.txt").string(),
                      progress = (dir / "progress.txt").string();
    int status = 0;
    std::string printed;

    // What the runner's own start-up registers for this game.
    WriteGame(".code idle\n", game);
    ASSERT_TRUE(RunChild(dir, {{"RUNNER_SWEEP_GAME", game}, {"RUNNER_SWEEP_LIST", list}}, &status, &printed)) << printed;
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) {
        fs::remove_all(dir);
        GTEST_SKIP() << "the sweep needs a network namespace of its own (run as root)";
    }
    std::vector<Target> targets;
    std::vector<std::string> variables;
    bool listed = false;
    for (const std::string& line : Lines(list)) {
        listed = line == "done";
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string name = line.substr(0, space);
        if (name == "variable") {
            variables.push_back(line.substr(space + 1));
            continue;
        }
        // Built-ins whose job is to wait for the time they are given would wait out the test.
        if (name == "action_sleep") continue;
        targets.push_back({name, std::stoi(line.substr(space + 1))});
    }
    ASSERT_TRUE(listed) << printed;
    ASSERT_GT(targets.size(), 1000u);
    ASSERT_GT(variables.size(), 100u);

    SweepBuild build;
    AddCalls(build, targets);
    AddVariables(build, variables);
    const std::vector<std::string>& labels = build.labels;
    WriteGame(build.program, game);
    // A call that ends the process is noted, and the sweep goes on from the next call, so one
    // run names every such call.
    std::vector<std::string> failures;
    size_t from = 0;
    for (int run = 0; run < 40; ++run) {
        const bool ended = RunChild(dir,
                                    {{"RUNNER_SWEEP_GAME", game},
                                     {"RUNNER_SWEEP_PROGRESS", progress},
                                     {"RUNNER_SWEEP_FROM", std::to_string(from)}},
                                    &status, &printed);
        const std::vector<std::string> notes = Lines(progress);
        if (ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !notes.empty() && notes.back() == "done") break;
        if (notes.empty() || notes.back().rfind("sweep_", 0) != 0) {
            failures.push_back("the sweep's process failed before its first call:\n" + printed);
            break;
        }
        const size_t index = std::stoul(notes.back().substr(6));
        failures.push_back((index < labels.size() ? labels[index] : notes.back()) +
                           (ended ? " ended the process (status " + std::to_string(status) + ")"
                                  : std::string(" did not return in time")) +
                           ":\n" + printed.substr(printed.size() > 600 ? printed.size() - 600 : 0));
        from = index + 1;
    }
    for (const std::string& f : failures) ADD_FAILURE() << f;
    if (!::testing::Test::HasFailure() && !std::getenv("RUNNER_SWEEP_KEEP")) fs::remove_all(dir);
}

}  // namespace
