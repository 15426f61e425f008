// dynamic_library.h - native shared libraries opened by path and searched by symbol name: what
// extension packages and external calls stand on (a "DLL" of the game is a shared object here).
#pragma once

#include <string>

// Opens the library at `path` with every symbol bound at once; null (with the loader's reason in
// *error when given) when it cannot be opened. Opening a library twice gives the same handle and
// counts one more reference.
void* DynamicLibrary_Open(const char* path, std::string* error);
// The address of an exported symbol, or null.
void* DynamicLibrary_Symbol(void* handle, const char* name);
// Drops one reference; the library is unloaded with its last one.
void DynamicLibrary_Close(void* handle);
