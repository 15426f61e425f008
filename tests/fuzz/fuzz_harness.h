// fuzz_harness.h - what every libFuzzer target shares: the runtime started once, each input run
// with the process exit turned into a C++ throw that the harness catches and the per-input error
// state reset, and the seed corpus made by the project's own writers.
//
// A target is tests/fuzz/<target>_fuzz.cpp; it defines LLVMFuzzerTestOneInput and Fuzz_Seeds
// and runs the code under test through Fuzz_Guarded. scripts/fuzz.sh builds and runs one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Defined by each target: seed inputs built by the project's writers. The harness writes them
// into the corpus directory when that directory is empty (or missing) at start.
void Fuzz_Seeds(std::vector<std::string>& out);

// Thrown in place of the process exit while a guarded callable runs.
struct FuzzExit {
    int code;
};

// The per-input frame of Fuzz_Guarded: error state cleared, headless (no dialog), consoles quiet,
// the exit hook throwing FuzzExit; the end restores the plain exit and drops the last report.
void Fuzz_BeginInput();
void Fuzz_EndInput();

// Runs `fn` with the process exit turned into a throw. True when `fn` returned; false when the
// run ended (its exit code in *exitCode when given).
template <class Fn>
bool Fuzz_Guarded(Fn&& fn, int* exitCode = nullptr) {
    Fuzz_BeginInput();
    bool completed = true;
    try {
        std::forward<Fn>(fn)();
    } catch (const FuzzExit& e) {
        completed = false;
        if (exitCode) *exitCode = e.code;
    }
    Fuzz_EndInput();
    return completed;
}

// A new empty folder named after `stem` for a target's files, in memory where the system offers a
// memory-backed folder (/dev/shm): targets whose code syncs what it writes stay quick.
std::string Fuzz_TempFolder(const char* stem);

// The object model, the variable tables, the script core and its library, started once as a game
// with the generational collector starts them: the library hangs off a global object the collector
// roots, so GC_CollectFull frees whatever an input left behind (with the collector off it does
// nothing, and every value an input made would stay for the rest of the run).
void Fuzz_StartScriptLibrary();

// Plays a data file's bytes through the whole runner, headless and on the interpreter alone, with
// `frame` in place of the frame loop's own frame (a target's frames end the run when they choose).
// The file is "/tmp/fuzz_<stem>_<pid>.win". A run the loader or the game ends leaves through the
// exit: the shutdown chain then frees what the start made.
void Fuzz_PlayGame(const char* stem, const std::string& bytes, void (*frame)());

// The input as text (for targets whose parser reads a NUL-terminated string).
inline std::string Fuzz_Text(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}
