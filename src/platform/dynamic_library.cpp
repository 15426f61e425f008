// dynamic_library.cpp - shared libraries through the system's dynamic loader.
#include "platform/dynamic_library.h"

#include <dlfcn.h>

void* DynamicLibrary_Open(const char* path, std::string* error) {
    if (!path || !*path) {
        if (error) *error = "no library name";
        return nullptr;
    }
    // Local binding: two games' libraries may export the same names without meeting.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle && error) {
        const char* reason = dlerror();
        *error = reason ? reason : "unknown loader error";
    }
    return handle;
}

void* DynamicLibrary_Symbol(void* handle, const char* name) {
    if (!handle || !name) return nullptr;
    return dlsym(handle, name);
}

void DynamicLibrary_Close(void* handle) {
    if (handle) dlclose(handle);
}
