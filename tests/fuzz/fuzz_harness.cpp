// fuzz_harness.cpp - start-up of the runtime for a fuzz target, the per-input frame, and the
// seed corpus written from the target's Fuzz_Seeds into an empty corpus directory.
#include "fuzz/fuzz_harness.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

#include "app/early_init.h"
#include "app/shell.h"
#include "app/startup.h"
#include "runtime/code/load_log.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables_object.h"
#include "runtime/gc/gc.h"
#include "runtime/object/object.h"
#include "runtime/script/script_core.h"
#include "scriptlib/library/script_library.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/scratch_text.h"

namespace {

DummyConsole g_quiet;

void ThrowExit(int code) { throw FuzzExit{code}; }

void QuietLoadLog(const char*) {}

// Consoles print nothing while fuzzing: a line per input would dominate the run time.
void Quiet() {
    MainConsole = &g_quiet;
    DebugConsole = &g_quiet;
    StartupLog = &g_quiet;
    Load_SetLog(QuietLoadLog);
}

// The first argument that is no option is the corpus directory (libFuzzer's convention); a
// path that names a file is an input to reproduce, not a corpus.
const char* CorpusDir(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-') return argv[i];
    return nullptr;
}

void WriteSeeds(const char* dir) {
    std::error_code ec;
    const std::filesystem::path path(dir);
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec)) return;
    std::filesystem::create_directories(path, ec);
    if (ec || !std::filesystem::is_empty(path, ec)) return;
    std::vector<std::string> seeds;
    Fuzz_Seeds(seeds);
    for (size_t i = 0; i < seeds.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "seed-%03zu", i);
        std::ofstream out(path / name, std::ios::binary);
        out.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
    }
    std::fprintf(stderr, "fuzz harness: wrote %zu seeds into %s\n", seeds.size(), dir);
}

std::vector<std::string>& TempFolders() {
    static std::vector<std::string> folders;
    return folders;
}

void RemoveTempFolders() {
    std::error_code ec;
    for (const std::string& folder : TempFolders()) std::filesystem::remove_all(folder, ec);
}

}  // namespace

std::string Fuzz_TempFolder(const char* stem) {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/fuzz_" + stem + "_XXXXXX";
    if (!mkdtemp(pattern.data())) {
        pattern = std::string("/tmp/fuzz_") + stem + "_" + std::to_string(getpid());
        std::error_code ec;
        std::filesystem::create_directories(pattern, ec);
    }
    // The folders go with the process (a memory-backed one would hold its files until a reboot).
    if (TempFolders().empty()) std::atexit(RemoveTempFolders);
    TempFolders().push_back(pattern);
    return pattern;
}

void Fuzz_StartScriptLibrary() {
    static const bool started = [] {
        GC_Init();
        GC_SetGenerational(true);
        ObjectModel_Init();
        Object_SetInstanceVariableCount(2);
        Code_Variable_Init(0, 0, 0);
        Variable_InstallObjectModel();
        // Ids 0 and 1 are the prototype and element-store members: script names stay off them.
        Code_Variable_SlotFor(nullptr, "[[FunctionPrototype]]");
        Code_Variable_SlotFor(nullptr, "[[Elements]]");
        ScriptCore_Init();
        if (JXObjectBase* global = Variable_CreateGlobalObject(0)) JS_Prototypes().globalObject = global->AsScriptObject();
        JS_Library_Setup();
        return true;
    }();
    (void)started;
}

void Fuzz_BeginInput() {
    Error_Init();
    Error_ResetEnvironment();
    g_ErrorSettings.headless = true;
    ScratchText_Reset();
    Quiet();
    Process_SetExitHook(ThrowExit);
}

void Fuzz_EndInput() {
    Process_SetExitHook(nullptr);
    Error_Shutdown();
    ScratchText_Reset();
}

void Fuzz_PlayGame(const char* stem, const std::string& bytes, void (*frame)()) {
    const std::string file = "/tmp/fuzz_" + std::string(stem) + "_" + std::to_string(getpid()) + ".win";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    Runner_SetFrame(frame);
    Runner_SetBytecodeOnly(true);
    if (!Fuzz_Guarded([&] { Runner_Main({"runner", "-game", file, "-headless", "-noaudio"}); }))
        Fuzz_Guarded([] { Runner_Shutdown(); });
    Runner_SetBytecodeOnly(false);
    Runner_SetFrame(nullptr);
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // No target is about drawing, and a system GL driver that is loaded and unloaded again inside
    // a run keeps allocations LeakSanitizer can only blame on an unknown module: the runs stay off
    // whatever display driver the machine offers (CI exports the offscreen one for its tests).
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    Runner_EarlyInit();
    Quiet();
    if (const char* dir = CorpusDir(*argc, *argv)) WriteSeeds(dir);
    return 0;
}
