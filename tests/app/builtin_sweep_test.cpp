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
#include <regex>
#include <set>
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
#include "datafile/shader_chunk.h"
#include "gamedata/asm_text.h"
#include "gfx/texture/surface.h"
#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/code/variables.h"
#include "runtime/instance/instance.h"
#include "runtime/support/error.h"
#include "runtime/value/value.h"
#include "runtime/vm/vm.h"
#include "support/sanitized_build.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kSweepInstance = 100001;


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
                    // An odd margin (-1 is "never sleep") would turn every later wait of the sweep,
                    // `sleep`'s three seconds among them, into a busy spin: the default comes back.
                    if (t.name == "display_set_sleep_margin")
                        body += "    push.d 10\n    conv.d.v\n    call.i display_set_sleep_margin 1\n    popz.v\n";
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
    if (!kSanitizedBuild) {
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

// Assembles the program into the sweep's game file (one room holding the sweep's instance, and
// what `more` writes besides).
void WriteGame(const std::string& program, const std::string& path,
               void (*more)(datafile::Writer&) = nullptr, uint32_t majorVersion = 2) {
    bytecode::GameParts parts;
    parts.header = [majorVersion](datafile::Gen8Info& h) {
        h.majorVersion = majorVersion;
        h.roomOrder = {0};
        h.lastInstanceId = kSweepInstance;
    };
    parts.chunks = [more](datafile::Writer& w) {
        SweepWorld(w);
        if (more) more(w);
    };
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

// A fresh folder for one sweep, with the paths its runs use.
struct SweepFiles {
    fs::path dir;
    std::string game, list, progress;
    explicit SweepFiles(const std::string& stem)
        : dir(fs::path(::testing::TempDir()) / (stem + "_" + std::to_string(getpid()))),
          game((dir / "game.win").string()), list((dir / "list.txt").string()),
          progress((dir / "progress.txt").string()) {
        fs::create_directories(dir / "xdg");
    }
};

// What the runner's own start-up registers for the game: the built-ins a program can call and the
// built-in variables. False when the sweep cannot run here (`skip` set) or the listing failed
// (a test failure says why).
bool ListRegistered(const SweepFiles& files, std::vector<Target>* targets, std::vector<std::string>* variables,
                    bool* skip, uint32_t majorVersion = 2) {
    int status = 0;
    std::string printed;
    *skip = false;
    WriteGame(".code idle\n", files.game, nullptr, majorVersion);
    if (!RunChild(files.dir, {{"RUNNER_SWEEP_GAME", files.game}, {"RUNNER_SWEEP_LIST", files.list}}, &status,
                  &printed)) {
        ADD_FAILURE() << printed;
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) {
        *skip = true;
        return false;
    }
    bool listed = false;
    for (const std::string& line : Lines(files.list)) {
        listed = line == "done";
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string name = line.substr(0, space);
        if (name == "variable") {
            variables->push_back(line.substr(space + 1));
            continue;
        }
        // Built-ins whose job is to wait for the time they are given would wait out the test.
        if (name == "action_sleep") continue;
        targets->push_back({name, std::stoi(line.substr(space + 1))});
    }
    if (!listed) ADD_FAILURE() << printed;
    return listed;
}

// Runs every entry of the sweep's program (already written to the game file). A call that ends
// the process is noted, and the sweep goes on from the next call, so one run names every such
// call. Answers what went wrong, one text per call.
std::vector<std::string> RunSweep(const SweepFiles& files, const std::vector<std::string>& labels,
                                  std::string* lastPrinted = nullptr) {
    std::vector<std::string> failures;
    int status = 0;
    std::string printed;
    size_t from = 0;
    for (int run = 0; run < 40; ++run) {
        const bool ended = RunChild(files.dir,
                                    {{"RUNNER_SWEEP_GAME", files.game},
                                     {"RUNNER_SWEEP_PROGRESS", files.progress},
                                     {"RUNNER_SWEEP_FROM", std::to_string(from)}},
                                    &status, &printed);
        const std::vector<std::string> notes = Lines(files.progress);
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
    if (lastPrinted) *lastPrinted = printed;
    return failures;
}

TEST(BuiltinSweep, EveryBuiltInSurvivesOddArguments) {
    const SweepFiles files("builtin_sweep");
    std::vector<Target> targets;
    std::vector<std::string> variables;
    bool skip = false;
    if (!ListRegistered(files, &targets, &variables, &skip)) {
        fs::remove_all(files.dir);
        if (skip) GTEST_SKIP() << "the sweep needs a network namespace of its own (run as root)";
        return;
    }
    ASSERT_GT(targets.size(), 1000u);
    ASSERT_GT(variables.size(), 100u);

    SweepBuild build;
    AddCalls(build, targets);
    AddVariables(build, variables);
    WriteGame(build.program, files.game);
    for (const std::string& f : RunSweep(files, build.labels)) ADD_FAILURE() << f;
    if (!::testing::Test::HasFailure() && !std::getenv("RUNNER_SWEEP_KEEP")) fs::remove_all(files.dir);
}

// ----- the sweep over live resources -----
// The odd values above never name a live surface, sprite or vertex buffer, so the paths that work
// on one (a copy between two surfaces, a buffer drawn with a texture) are never reached by them.
// Here the game makes one of each resource that the drawing built-ins take, keeps them in globals,
// and every built-in of those families is called with them, without a render target and with a
// surface set as the target. A headless run has no graphics device: none of these calls may reach
// for one (a GL call with no context aborts the process).

namespace sweep_zasm = gamedata::zasm;

// A shader the data file holds, so that the shader built-ins have one to set and to query.
void SweepShader(datafile::Writer& w) {
    datafile::ShaderBlobInfo vertex, pixel;
    vertex.buffers = {{"VSConstants", 0, 320}};
    vertex.variables = {{"zp_Matrices", 0, 0, 320, 5, 4, 4, 5}};
    vertex.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
    vertex.code =
        "layout(std140) uniform VSConstants { mat4 zp_Matrices[5]; };\n"
        "layout(location = 0) in vec3 in_Position;\n"
        "layout(location = 1) in vec4 in_Colour;\n"
        "layout(location = 2) in vec2 in_TextureCoord;\n"
        "out vec4 v_colour;\nout vec2 v_uv;\n"
        "void main() { v_colour = in_Colour; v_uv = in_TextureCoord;\n"
        "  gl_Position = GfxClip(zp_Matrices[4] * vec4(in_Position, 1.0)); }\n";
    pixel.buffers = {{"PSConstants", 0, 16}};
    pixel.variables = {{"u_tint", 0, 0, 16, 1, 4, 1, 0}};
    pixel.samplers = {{"gm_BaseTexture", 0}, {"u_second", 1}};
    pixel.code =
        "layout(std140) uniform PSConstants { vec4 u_tint; };\n"
        "uniform sampler2D gm_BaseTexture;\nuniform sampler2D u_second;\n"
        "in vec4 v_colour;\nin vec2 v_uv;\nout vec4 fragColour;\n"
        "void main() { fragColour = v_colour * u_tint * texture(gm_BaseTexture, v_uv) * texture(u_second, v_uv); }\n";
    datafile::ShaderInfo shader;
    shader.name = "shd_sweep";
    shader.vertex = vertex;
    shader.pixel = pixel;
    shader.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
    datafile::WriteShdr(w, {shader});
}

// Whether every built-in the code calls is registered in the game (the legacy and the version-2
// families differ).
bool Callable(const std::string& code, const std::set<std::string>& registered) {
    static const std::regex call("call\\.i (\\S+)");
    for (std::sregex_iterator it(code.begin(), code.end(), call), end; it != end; ++it)
        if (!registered.count((*it)[1].str())) return false;
    return true;
}

// A live resource: the global that holds it, the code that makes it, the code that lets it go.
struct LiveResource {
    const char* global;
    sweep_zasm::Code make, release;
};

sweep_zasm::Code SweepGlobal(const char* name) { return sweep_zasm::Get(std::string("global.") + name); }
sweep_zasm::Code SweepNum(double value) { return sweep_zasm::Num(value); }

// Three vertices (position, colour, texture coordinates) written to the buffer in `global`.
sweep_zasm::Code FillVertexBuffer(const char* global) {
    using namespace sweep_zasm;
    Code code = Do(Call("vertex_begin", {SweepGlobal(global), SweepGlobal("vf")}));
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{16, 0}, std::pair{0, 16}}) {
        code += Do(Call("vertex_position", {SweepGlobal(global), SweepNum(x), SweepNum(y)}));
        code += Do(Call("vertex_colour", {SweepGlobal(global), SweepNum(0xFFFFFF), SweepNum(1)}));
        code += Do(Call("vertex_texcoord", {SweepGlobal(global), SweepNum(x / 16.0), SweepNum(y / 16.0)}));
    }
    return code + Do(Call("vertex_end", {SweepGlobal(global)}));
}

const std::vector<LiveResource>& LiveResources() {
    using namespace sweep_zasm;
    static const std::vector<LiveResource> resources = {
        {"s1", Put("global.s1", Call("surface_create", {SweepNum(64), SweepNum(64)})), Do(Call("surface_free", {SweepGlobal("s1")}))},
        {"s2", Put("global.s2", Call("surface_create", {SweepNum(32), SweepNum(32)})), Do(Call("surface_free", {SweepGlobal("s2")}))},
        {"tex", Put("global.tex", Call("surface_get_texture", {SweepGlobal("s1")})), ""},
        {"spr",
         Put("global.spr", Call("sprite_create_from_surface", {SweepGlobal("s1"), SweepNum(0), SweepNum(0), SweepNum(16), SweepNum(16), SweepNum(0), SweepNum(0), SweepNum(0), SweepNum(0)})) +
             Do(Call("sprite_add_from_surface", {SweepGlobal("spr"), SweepGlobal("s2"), SweepNum(0), SweepNum(0), SweepNum(16), SweepNum(16), SweepNum(0), SweepNum(0)})),
         Do(Call("sprite_delete", {SweepGlobal("spr")}))},
        {"bg", Put("global.bg", Call("background_create_from_surface", {SweepGlobal("s1"), SweepNum(0), SweepNum(0), SweepNum(16), SweepNum(16), SweepNum(0), SweepNum(0)})),
         Do(Call("background_delete", {SweepGlobal("bg")}))},
        {"vf",
         Do(Call("vertex_format_begin")) + Do(Call("vertex_format_add_position")) +
             Do(Call("vertex_format_add_colour")) + Do(Call("vertex_format_add_texcoord")) +
             Put("global.vf", Call("vertex_format_end")),
         Do(Call("vertex_format_delete", {SweepGlobal("vf")}))},
        {"vb", Put("global.vb", Call("vertex_create_buffer")) + FillVertexBuffer("vb"),
         Do(Call("vertex_delete_buffer", {SweepGlobal("vb")}))},
        {"vbf", Put("global.vbf", Call("vertex_create_buffer")) + FillVertexBuffer("vbf") + Do(Call("vertex_freeze", {SweepGlobal("vbf")})),
         Do(Call("vertex_delete_buffer", {SweepGlobal("vbf")}))},
        {"buf", Put("global.buf", Call("buffer_create", {SweepNum(64 * 64 * 4), SweepNum(0), SweepNum(1)})), Do(Call("buffer_delete", {SweepGlobal("buf")}))},
        {"model",
         Put("global.model", Call("d3d_model_create")) + Do(Call("d3d_model_primitive_begin", {SweepGlobal("model"), SweepNum(4)})) +
             Do(Call("d3d_model_vertex_texture", {SweepGlobal("model"), SweepNum(0), SweepNum(0), SweepNum(0), SweepNum(0), SweepNum(0)})) +
             Do(Call("d3d_model_vertex_texture", {SweepGlobal("model"), SweepNum(16), SweepNum(0), SweepNum(0), SweepNum(1), SweepNum(0)})) +
             Do(Call("d3d_model_vertex_texture", {SweepGlobal("model"), SweepNum(0), SweepNum(16), SweepNum(0), SweepNum(0), SweepNum(1)})) +
             Do(Call("d3d_model_primitive_end", {SweepGlobal("model")})),
         Do(Call("d3d_model_destroy", {SweepGlobal("model")}))},
        // A recording is let go by saving it (gif_open refuses beyond a few open ones).
        {"gif", Put("global.gif", Call("gif_open", {SweepNum(64), SweepNum(64)})),
         Do(Call("buffer_delete", {Call("gif_save_buffer", {SweepGlobal("gif")})}))},
        {"font", Put("global.font", Call("font_add_sprite_ext", {SweepGlobal("spr"), Str("AB"), SweepNum(1), SweepNum(1)})),
         Do(Call("font_delete", {SweepGlobal("font")}))},
        {"ps",
         Put("global.ps", Call("part_system_create")) + Put("global.pt", Call("part_type_create")) +
             Do(Call("part_type_sprite", {SweepGlobal("pt"), SweepGlobal("spr"), SweepNum(0), SweepNum(0), SweepNum(0)})) +
             Do(Call("part_particles_create", {SweepGlobal("ps"), SweepNum(8), SweepNum(8), SweepGlobal("pt"), SweepNum(4)})),
         Do(Call("part_type_destroy", {SweepGlobal("pt")})) + Do(Call("part_system_destroy", {SweepGlobal("ps")}))},
        {"sh", Put("global.sh", SweepNum(0)), ""},
    };
    return resources;
}

// The state a call may leave behind, put back: targets, shader, GPU state stack, open primitives.
const std::vector<sweep_zasm::Code>& StateResets() {
    using namespace sweep_zasm;
    static const std::vector<sweep_zasm::Code> resets = [] {
        // It stops at its first error: a reset of an empty stack is one.
        Code targets;
        for (int i = 0; i < GR_SURFACE_STACK_SIZE + 2; ++i) targets += Do(Call("surface_reset_target"));
        return std::vector<Code>{targets, Do(Call("shader_reset")), Do(Call("draw_primitive_end")),
                                 Do(Call("d3d_end")), Do(Call("draw_texture_flush"))};
    }();
    return resets;
}

// The families whose built-ins work on drawing resources.
bool OnLiveResources(const std::string& name) {
    static const char* const prefixes[] = {"draw_", "surface_", "texture", "shader_", "vertex_", "d3d_", "gpu_",
                                           "sprite_", "background_", "gif_", "font_", "matrix_", "screen_",
                                           "part_", "action_draw", "camera_apply", "application_surface"};
    for (const char* p : prefixes)
        if (name.rfind(p, 0) == 0) return true;
    return name.rfind("buffer_", 0) == 0 &&
           (name.find("surface") != std::string::npos || name.find("vertex") != std::string::npos);
}

// Calls written out by hand: the ones whose arguments must differ in kind to reach their work.
std::vector<std::pair<std::string, sweep_zasm::Code>> MixedCalls() {
    using namespace sweep_zasm;
    const Code s1 = SweepGlobal("s1"), s2 = SweepGlobal("s2"), tex = SweepGlobal("tex"), spr = SweepGlobal("spr"), buf = SweepGlobal("buf");
    std::vector<std::pair<std::string, Code>> calls = {
        {"surface_copy", Call("surface_copy", {s1, SweepNum(4), SweepNum(4), s2})},
        {"surface_copy_part", Call("surface_copy_part", {s2, SweepNum(0), SweepNum(0), s1, SweepNum(8), SweepNum(8), SweepNum(16), SweepNum(16)})},
        {"surface_getpixel", Call("surface_getpixel", {s1, SweepNum(1), SweepNum(1)})},
        {"surface_getpixel_ext", Call("surface_getpixel_ext", {s1, SweepNum(1), SweepNum(1)})},
        {"surface_save", Call("surface_save", {s1, Str("live_surface.png")})},
        {"surface_save_part", Call("surface_save_part", {s1, Str("live_part.png"), SweepNum(2), SweepNum(2), SweepNum(8), SweepNum(8)})},
        {"surface_resize", Call("surface_resize", {s2, SweepNum(48), SweepNum(40)})},
        {"buffer_get_surface", Call("buffer_get_surface", {buf, s1, SweepNum(0), SweepNum(0), SweepNum(0)})},
        {"buffer_set_surface", Call("buffer_set_surface", {buf, s1, SweepNum(0), SweepNum(0), SweepNum(0)})},
        {"sprite_create_from_surface",
         Call("sprite_create_from_surface", {s1, SweepNum(0), SweepNum(0), SweepNum(8), SweepNum(8), SweepNum(1), SweepNum(1), SweepNum(0), SweepNum(0)})},
        {"sprite_add_from_surface", Call("sprite_add_from_surface", {spr, s1, SweepNum(0), SweepNum(0), SweepNum(16), SweepNum(16), SweepNum(1), SweepNum(1)})},
        {"sprite_save", Call("sprite_save", {spr, SweepNum(0), Str("live_sprite.png")})},
        {"sprite_set_alpha_from_sprite", Call("sprite_set_alpha_from_sprite", {spr, spr})},
        {"sprite_merge", Call("sprite_merge", {spr, spr})},
        {"sprite_collision_mask", Call("sprite_collision_mask", {spr, SweepNum(1), SweepNum(0), SweepNum(0), SweepNum(0), SweepNum(0), SweepNum(0), SweepNum(1), SweepNum(0)})},
        {"sprite_get_texture", Call("sprite_get_texture", {spr, SweepNum(0)})},
        {"sprite_get_uvs", Call("sprite_get_uvs", {spr, SweepNum(0)})},
        {"background_save", Call("background_save", {SweepGlobal("bg"), Str("live_background.png")})},
        {"screen_save", Call("screen_save", {Str("live_screen.png")})},
        {"screen_save_part", Call("screen_save_part", {Str("live_screen_part.png"), SweepNum(0), SweepNum(0), SweepNum(8), SweepNum(8)})},
        {"draw_getpixel", Call("draw_getpixel", {SweepNum(1), SweepNum(1)})},
        {"draw_getpixel_ext", Call("draw_getpixel_ext", {SweepNum(1), SweepNum(1)})},
        {"gif_add_surface", Call("gif_add_surface", {SweepGlobal("gif"), s1, SweepNum(2)})},
        {"vertex_submit", Call("vertex_submit", {SweepGlobal("vb"), SweepNum(4), tex})},
        {"vertex_submit frozen", Call("vertex_submit", {SweepGlobal("vbf"), SweepNum(4), tex})},
        {"vertex_submit untextured", Call("vertex_submit", {SweepGlobal("vb"), SweepNum(4), SweepNum(-1)})},
        {"buffer_create_from_vertex_buffer", Call("buffer_create_from_vertex_buffer", {SweepGlobal("vb"), SweepNum(0), SweepNum(1)})},
        {"buffer_copy_from_vertex_buffer", Call("buffer_copy_from_vertex_buffer", {SweepGlobal("vb"), SweepNum(0), SweepNum(3), buf, SweepNum(0)})},
        {"vertex_create_buffer_from_buffer", Call("vertex_create_buffer_from_buffer", {buf, SweepGlobal("vf")})},
        {"vertex_create_buffer_from_buffer_ext",
         Call("vertex_create_buffer_from_buffer_ext", {buf, SweepGlobal("vf"), SweepNum(0), SweepNum(3)})},
        // Sequences: each group starts afresh, so what a call needs set first is set in the same call.
        {"draw_primitive_begin_texture",
         Do(Call("draw_primitive_begin_texture", {SweepNum(4), tex})) +
             Do(Call("draw_vertex_texture", {SweepNum(0), SweepNum(0), SweepNum(0), SweepNum(0)})) +
             Do(Call("draw_vertex_texture", {SweepNum(9), SweepNum(0), SweepNum(1), SweepNum(0)})) +
             Do(Call("draw_vertex_texture", {SweepNum(0), SweepNum(9), SweepNum(0), SweepNum(1)})) +
             Call("draw_primitive_end")},
        {"texture_set_stage", Do(Call("texture_set_stage", {SweepNum(0), tex})) + Call("draw_rectangle", {SweepNum(0), SweepNum(0), SweepNum(8), SweepNum(8), SweepNum(0)})},
        {"shader_set",
         Do(Call("shader_set", {SweepGlobal("sh")})) +
             Do(Call("shader_set_uniform_f", {Call("shader_get_uniform", {SweepGlobal("sh"), Str("u_tint")}), SweepNum(1),
                                               SweepNum(1), SweepNum(1), SweepNum(1)})) +
             Do(Call("texture_set_stage", {Call("shader_get_sampler_index", {SweepGlobal("sh"), Str("u_second")}), tex})) +
             Do(Call("vertex_submit", {SweepGlobal("vb"), SweepNum(4), tex})) +
             Do(Call("vertex_submit", {SweepGlobal("vbf"), SweepNum(4), tex})) +
             Do(Call("draw_sprite", {spr, SweepNum(0), SweepNum(0), SweepNum(0)})) + Call("shader_reset")},
        {"draw_surface", Call("draw_surface", {s1, SweepNum(0), SweepNum(0)})},
        {"draw_sprite", Call("draw_sprite", {spr, SweepNum(0), SweepNum(0), SweepNum(0)})},
        {"draw_background", Call("draw_background", {SweepGlobal("bg"), SweepNum(0), SweepNum(0)})},
        {"d3d_model_draw", Call("d3d_model_draw", {SweepGlobal("model"), SweepNum(0), SweepNum(0), SweepNum(0), tex})},
        {"d3d_draw_block", Call("d3d_draw_block", {SweepNum(0), SweepNum(0), SweepNum(0), SweepNum(8), SweepNum(8),
                                                   SweepNum(8), tex, SweepNum(1), SweepNum(1)})},
        {"d3d_start",
         Do(Call("d3d_start")) +
             Do(Call("d3d_model_draw", {SweepGlobal("model"), SweepNum(0), SweepNum(0), SweepNum(0), tex})) +
             Do(Call("d3d_draw_floor", {SweepNum(0), SweepNum(0), SweepNum(0), SweepNum(8), SweepNum(8), SweepNum(0), tex,
                                        SweepNum(1), SweepNum(1)})) +
             Call("d3d_end")},
        {"draw_text", Do(Call("draw_set_font", {SweepGlobal("font")})) + Call("draw_text", {SweepNum(0), SweepNum(0), Str("AB")})},
        {"part_system_drawit", Call("part_system_drawit", {SweepGlobal("ps")})},
        {"texture_flush", Do(Call("texture_flush", {tex})) + Call("draw_surface", {s1, SweepNum(0), SweepNum(0)})},
        {"surface_free", Do(Call("surface_free", {s2})) + Call("draw_texture_flush")},
    };
    return calls;
}

// What shows a resource live, and the answer it gives then.
struct LiveCheck {
    const char* global;
    sweep_zasm::Code check;
    const char* expected;
};
std::vector<LiveCheck> LiveChecks() {
    using namespace sweep_zasm;
    const auto is = [](const char* exists, const char* global) { return Call(exists, {SweepGlobal(global)}); };
    return {{"s1", is("surface_exists", "s1"), "1"},       {"s2", is("surface_exists", "s2"), "1"},
            {"spr", is("sprite_exists", "spr"), "1"},      {"bg", is("background_exists", "bg"), "1"},
            {"buf", is("buffer_exists", "buf"), "1"},      {"vb", is("vertex_get_number", "vb"), "3"},
            {"vbf", is("vertex_get_number", "vbf"), "3"},  {"font", is("font_exists", "font"), "1"},
            {"ps", is("part_system_exists", "ps"), "1"}};
}

// Whether the game can make the checked resource and check it.
bool Checkable(const LiveCheck& c, const std::set<std::string>& registered) {
    for (const LiveResource& r : LiveResources())
        if (std::string(r.global) == c.global) return Callable(r.make + c.check, registered);
    return false;
}

// The make-up of one group: every resource let go and made again, then the state put back, so
// each group starts from live resources whatever the one before it did with them.
void AddFreshResources(SweepBuild& build, const std::vector<LiveResource>& resources,
                       const std::vector<sweep_zasm::Code>& resets) {
    for (const sweep_zasm::Code& reset : resets) build.Entry(SweepSelf::kInstance, reset, "put the state back");
    for (const LiveResource& r : resources)
        if (!r.release.empty()) build.Entry(SweepSelf::kInstance, r.release, std::string("let go of ") + r.global);
    for (const LiveResource& r : resources) build.Entry(SweepSelf::kInstance, r.make, std::string("make ") + r.global);
}

// `swept`: built-ins another game swept already (they are left out here), and this game's added.
void AddLiveCalls(SweepBuild& build, const std::vector<Target>& targets, std::set<std::string>* swept) {
    using namespace sweep_zasm;
    std::set<std::string> registered;
    for (const Target& t : targets) registered.insert(t.name);
    // What this game's families can make and do.
    std::vector<LiveResource> resources;
    for (const LiveResource& r : LiveResources())
        if (Callable(r.make, registered)) resources.push_back(r);
    std::vector<Code> resets;
    for (const Code& reset : StateResets())
        if (Callable(reset, registered)) resets.push_back(reset);
    const sweep_zasm::Code setTarget = Do(Call("surface_set_target", {SweepGlobal("s2")}));
    const sweep_zasm::Code resetTarget = Do(Call("surface_reset_target"));
    // The hand-written calls, each from fresh resources, once without a target and once drawing
    // into a surface.
    for (const auto& [label, call] : MixedCalls()) {
        if (!Callable(call, registered)) continue;
        AddFreshResources(build, resources, resets);
        build.Entry(SweepSelf::kInstance, Do(call), label);
        build.Entry(SweepSelf::kInstance, setTarget + Do(call) + resetTarget, label + " on a surface");
    }
    // Every built-in of the families with every resource in every argument, with every resource
    // first and a second surface or a texture in the rest, and drawing into a surface.
    const char* const others[] = {"s2", "tex"};
    for (const Target& t : targets) {
        if (!OnLiveResources(t.name) || !swept->insert(t.name).second) continue;
        AddFreshResources(build, resources, resets);
        const std::vector<int32_t> counts = t.argc < 0 ? std::vector<int32_t>{1, 3} : std::vector<int32_t>{t.argc};
        for (int32_t count : counts)
            for (const LiveResource& r : resources) {
                const std::string call = "    call.i " + t.name + " " + std::to_string(count) + "\n    popz.v\n";
                const std::string shape = t.name + "(" + std::to_string(count) + " x " + r.global;
                std::string same;
                for (int32_t k = 0; k < count; ++k) same += SweepGlobal(r.global);
                build.Entry(SweepSelf::kInstance, same + call, shape + ")");
                // A call that fails leaves its target set; the next group starts with none.
                build.Entry(SweepSelf::kInstance, setTarget + same + call + resetTarget, shape + ") on a surface");
                if (count < 2) continue;
                for (const char* other : others) {
                    std::string mixed;
                    for (int32_t k = count - 1; k >= 1; --k) mixed += SweepGlobal(other);
                    build.Entry(SweepSelf::kInstance, mixed + SweepGlobal(r.global) + call,
                                t.name + "(" + r.global + ", " + other + " ...)");
                }
            }
    }
    // The last make-up is checked: the resources the calls were given were live.
    AddFreshResources(build, resources, resets);
    for (const auto& [global, check, expected] : LiveChecks()) {
        const Code print = Do(Call("show_debug_message", {Add(Str(std::string("live ") + global + "="), Call("string", {check}))}));
        if (Checkable({global, check, expected}, registered) && Callable(print, registered))
            build.Entry(SweepSelf::kInstance, print, std::string("check ") + global);
    }
}

TEST(BuiltinSweep, LiveResourcesNeverReachAMissingDevice) {
    // A version-2 game and a legacy one for the families only a legacy game has (legacy 3D and
    // backgrounds among them).
    std::set<std::string> swept;
    for (const uint32_t majorVersion : {2u, 1u}) {
        SCOPED_TRACE("major version " + std::to_string(majorVersion));
        const SweepFiles files("live_sweep_" + std::to_string(majorVersion));
        std::vector<Target> targets;
        std::vector<std::string> variables;
        bool skip = false;
        if (!ListRegistered(files, &targets, &variables, &skip, majorVersion)) {
            fs::remove_all(files.dir);
            if (skip) GTEST_SKIP() << "the sweep needs a network namespace of its own (run as root)";
            return;
        }
        SweepBuild build;
        AddLiveCalls(build, targets, &swept);
        WriteGame(build.program, files.game, SweepShader, majorVersion);
        std::string printed;
        for (const std::string& f : RunSweep(files, build.labels, &printed)) ADD_FAILURE() << f;
        std::set<std::string> registered;
        for (const Target& t : targets) registered.insert(t.name);
        for (const LiveCheck& c : LiveChecks()) {
            if (!Checkable(c, registered)) continue;
            const std::string line = std::string("live ") + c.global + "=" + c.expected + "\n";
            EXPECT_NE(printed.find(line), std::string::npos) << line << printed;
        }
        if (!::testing::Test::HasFailure() && !std::getenv("RUNNER_SWEEP_KEEP")) fs::remove_all(files.dir);
    }
}


}  // namespace
