// Calls of built-ins with fewer arguments than they read: a data file that makes them loads and
// runs on runner-bytecode, and every registered built-in called that way answers without reading
// past what it was given (each call in a child process, so that one that ends the process or
// hangs ends only its child; under the sanitizers a bad read ends the child with its own code).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/bytecode_runner.h"
#include "data/file/platform_files.h"
#include "datafile/game_data.h"
#include "app/startup.h"
#include "asm/assembler.h"
#include "datafile/background_chunk.h"
#include "datafile/header_chunks.h"
#include "datafile/room_chunk.h"
#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/script.h"
#include "runtime/instance/instance.h"
#include "runtime/support/error.h"
#include "runtime/support/error_hooks.h"
#include "runtime/value/value.h"
#include "runtime/vm/vm.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SHORT_CALLS_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SHORT_CALLS_SANITIZED 1
#endif
#ifdef SHORT_CALLS_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

namespace fs = std::filesystem;

std::string ShortCallsDir(const char* name) {
    const std::string dir = ::testing::TempDir() + name + std::to_string(getpid()) + "/";
    fs::create_directories(dir);
    return dir;
}

// The short forms real games write: each reads fewer arguments than its built-in is registered with.
const char* const kShortCalls = R"(
.code room_code
    push.s "l"
    conv.s.v
    push.d 50
    conv.d.v
    call.i layer_create 2
    popz.v
    push.d 100
    conv.d.v
    call.i layer_create 1
    pop.v.v self.layer
    call.i shader_reset 0
    popz.v
    push.s "l"
    conv.s.v
    call.i part_system_create_layer 1
    popz.v
    push.d 0
    conv.d.v
    call.i background_get_uvs 1
    popz.v
    push.v self.layer
    call.i layer_tile_exists 1
    popz.v
    call.i display_set_gui_maximise 0
    popz.v
    push.s "short calls done"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    call.i game_end 0
    popz.v
)";

TEST(ShortBuiltinCalls, TheShortFormsLoadAndRunOnRunnerBytecode) {
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.gameSpeed = 60;
    };
    parts.chunks = [](datafile::Writer& w) {
        // background_get_uvs(0) reads the background's texture coordinates.
        datafile::BackgroundInfo background;
        background.name = "bg_short";
        datafile::WriteBgnd(w, {background});
        datafile::RoomRecord room;
        room.name = "rm_short";
        room.speed = 60;
        room.creationCode = 0;
        datafile::WriteRooms(w, {room});
    };
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(bytecode::Assemble(kShortCalls, &bytes, &error, parts)) << error;
    const std::string dir = ShortCallsDir("short_calls_");
    const std::string game = dir + "game.win";
    std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::string out = dir + "out.txt";
    const std::string exe = (fs::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode").string();
    ASSERT_TRUE(fs::exists(exe)) << exe;
    // The run ends the process from inside an event: what it held is not freed, by design.
    const int status = std::system(("cd " + dir + " && ASAN_OPTIONS=detect_leaks=0 " + exe + " -game " + game + " -headless > " +
                                    out + " 2>&1").c_str());
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    EXPECT_EQ(text.find("bad bytecode"), std::string::npos) << text;
    EXPECT_NE(text.find("short calls done"), std::string::npos) << text;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The exit code of a child that a sanitizer report ended.
constexpr int kShortCallsSanitizerExit = 86;

struct ShortCall {
    int32_t id;
    int32_t given;
    std::string name;
};

// Runs entries [first, count) in a child, telling the parent which one starts; answers the index
// of the entry that ended the child (count when all ran) and whether a sanitizer ended it.
int32_t RunShortCallsInChild(const std::vector<CCode*>& codes, int32_t first, CInstance* self, const std::string& dir,
                             bool* sanitized) {
    int fds[2];
    if (pipe(fds) != 0) return static_cast<int32_t>(codes.size());
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
#ifdef SHORT_CALLS_SANITIZED
        __sanitizer_set_death_callback([] { _exit(kShortCallsSanitizerExit); });
#endif
        // Files a built-in writes land in the scratch folder; output would only flood the log.
        if (!Files_SetWorkingDirectory(dir)) _exit(2);
        if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(2);
        // Most short calls end in a fatal error about an undefined argument. As in a game launched
        // by another game, the error ends only the game and returns, so one child goes on with
        // the next call instead of a fork per call (each fork of a sanitized process costs more
        // than the call).
        g_ErrorSettings.launchedByGame = true;
        g_ErrorHooks.endGame = [] {};
        for (int32_t k = first; k < static_cast<int32_t>(codes.size()); ++k) {
            if (write(fds[1], &k, sizeof k) != static_cast<ssize_t>(sizeof k)) _exit(2);
            // A built-in that waits (for input, a dialog, a thread not copied here) ends the child.
            alarm(3);
            RValue result;
            Value_InitUndefined(&result);
            VM_ExecuteCode(codes[static_cast<size_t>(k)], self, self, &result, nullptr, 0, nullptr, 0, nullptr);
            Value_Release(&result);
            Error_Init();
        }
        const int32_t done = static_cast<int32_t>(codes.size());
        if (write(fds[1], &done, sizeof done) != static_cast<ssize_t>(sizeof done)) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    int32_t last = first, k = 0;
    while (read(fds[0], &k, sizeof k) == static_cast<ssize_t>(sizeof k)) last = k;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    *sanitized = WIFEXITED(status) && WEXITSTATUS(status) == kShortCallsSanitizerExit;
    if (std::getenv("SHORT_CALLS_TRACE")) std::fprintf(stderr, "child ended at %d: status %x\n", last, status);
    // A crash is as bad as a report: the built-in used what it was not given.
    if (WIFSIGNALED(status) && WTERMSIG(status) != SIGALRM && WTERMSIG(status) != SIGKILL) *sanitized = true;
    return last;
}

TEST(ShortBuiltinCalls, EveryBuiltInCalledWithFewerArgumentsAnswersWithinWhatItWasGiven) {
    BytecodeRunnerOptions options;
    options.headless = true;
    BytecodeRunner_Start(options);
    InitZSLFunctions();
    // One code entry per built-in and count below what it reads, the given arguments numbers;
    // calls by raw id, so that no name needs to survive the assembler's tokens.
    // Built-ins act on the instance that runs them (self and other), as every real call does.
    auto* self = new CInstance(0, 0, 100001, 0, false);
    CInstance_Register(self);
    std::vector<ShortCall> calls;
    std::string source;
    for (int32_t id = 0; id < Code_Function_Count(); ++id) {
        RFunction* fn = nullptr;
        TRoutine routine = nullptr;
        int argc = -1;
        Code_Function_Get(id, &fn, &routine, &argc);
        // The try hook's two arguments are handler positions the load checks: it has no short form.
        if (!fn || !routine || argc <= 0 || std::string(fn->Name()) == "@@try_hook@@") continue;
        // None given, and all but the last: the two ends of the short forms.
        std::vector<int32_t> counts{0};
        if (argc > 1) counts.push_back(argc - 1);
        for (const int32_t given : counts) {
            calls.push_back({id, given, fn->Name()});
            source += ".code c" + std::to_string(calls.size() - 1) + "\n";
            for (int32_t i = 0; i < given; ++i) source += "    push.d 0\n    conv.d.v\n";
            source += "    call.i #" + std::to_string(id) + " " + std::to_string(given) + "\n    popz.v\n";
        }
    }
    ASSERT_GT(calls.size(), 100u);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(bytecode::Assemble(source, &bytes, &error)) << error;
    GameData_SetImage(std::move(bytes));
    ASSERT_TRUE(LoadGameHeader() && LoadGameData() && Script_Prepare());
    std::vector<CCode*> codes;
    for (size_t i = 0; i < calls.size(); ++i) {
        int32_t entry = -1;
        const std::string name = "c" + std::to_string(i);
        for (size_t e = 0; e < g_CodeChunks.entries.size(); ++e)
            if (name == g_CodeChunks.entries[e].name) entry = static_cast<int32_t>(e);
        ASSERT_GE(entry, 0) << name;
        codes.push_back(new CCode(entry, 0));
    }
    const std::string dir = ShortCallsDir("short_sweep_");
    for (int32_t first = 0; first < static_cast<int32_t>(codes.size());) {
        bool bad = false;
        const int32_t ended = RunShortCallsInChild(codes, first, self, dir, &bad);
        if (ended >= static_cast<int32_t>(codes.size())) break;
        const ShortCall& c = calls[static_cast<size_t>(ended)];
        EXPECT_FALSE(bad) << c.name << " (built-in " << c.id << ") called with " << c.given << " arguments";
        // The call ended its child (the built-in ended the game, waited, or failed): go on after it.
        first = ended + 1;
    }
    for (CCode* code : codes) delete code;
    CInstance_Unregister(self);
    delete self;
    BytecodeRunner_Stop();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
