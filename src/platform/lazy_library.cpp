// lazy_library.cpp - opening a shared library at its first use and finding its functions by name.
#include "platform/lazy_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

// Loads a shared library on first demand and finds its functions by name. One thread runs the load
// while others wait, so the handle or the error text is complete before it is read. A failed load
// is not retried: later calls return the same stored reason.
bool LazyLibrary_Open(LazyLibrary& library, const char** error) {
    std::call_once(library.once, [&library] {
        void* handle = dlopen(library.name, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = dlerror();
            std::snprintf(library.error, sizeof library.error, "%s", reason ? reason : library.name);
            return;
        }
        library.handle.store(handle, std::memory_order_release);
    });
    if (LazyLibrary_IsOpen(library)) return true;
    if (error) *error = library.error;
    return false;
}

bool LazyLibrary_IsOpen(const LazyLibrary& library) {
    // The acquire pairs with the release store after loading, so this check needs no lock and may
    // run before any open.
    return library.handle.load(std::memory_order_acquire) != nullptr;
}

void* LazyLibrary_Function(LazyLibrary& library, const char* name) {
    const char* error = nullptr;
    if (!LazyLibrary_Open(library, &error)) {
        std::fprintf(stderr, "Cannot open %s (needed for %s): %s\n", library.name, name, error);
        std::abort();
    }
    void* function = dlsym(library.handle.load(std::memory_order_acquire), name);
    if (!function) {
        std::fprintf(stderr, "%s has no function %s\n", library.name, name);
        std::abort();
    }
    return function;
}
