// lazy_library.h - a shared library opened at its first use instead of at process start. The
// libraries a run may never need (the window and input layer with its display, sound and desktop-bus
// dependencies; the HTTP client with its TLS and compression stack) would otherwise be most of what
// the loader maps and relocates before the first line of the game runs.
//
// A layer includes the library's own header, then a header of its own that renames each function it
// calls: `#define lib_f RUNNER_LAZY_FUNCTION(g_Library, lib_f)`. Calls keep their usual form; each call
// site resolves its function once, at its first call, which opens the library if it is not open yet.
// The program is not linked against the library, so a function left out of that list fails to link.
#pragma once

#include <atomic>
#include <mutex>

struct LazyLibrary {
    constexpr explicit LazyLibrary(const char* fileName) : name(fileName) {}
    const char* const name;  // the run-time name (the one the development package links against)
    std::once_flag once;
    std::atomic<void*> handle{nullptr};
    // The loader's reason when it could not be opened (a plain array keeps the constructor constant:
    // the libraries are globals that must be ready before any other global's constructor runs).
    char error[256] = {};
};

// Opens the library once; false (with the loader's reason in *error) when it cannot be opened.
bool LazyLibrary_Open(LazyLibrary& library, const char** error = nullptr);
bool LazyLibrary_IsOpen(const LazyLibrary& library);
// The library's function of that name, opening the library first. A library the program was built
// for that cannot be opened, or lacks the function, ends the process with a message: there is no
// way to go on with the call.
void* LazyLibrary_Function(LazyLibrary& library, const char* name);

#define RUNNER_LAZY_FUNCTION(library, name)                                                        \
    ([]() {                                                                                        \
        static const auto function = reinterpret_cast<decltype(&::name)>(LazyLibrary_Function(library, #name)); \
        return function;                                                                           \
    }())
