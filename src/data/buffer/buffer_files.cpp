// buffer_files.cpp - the built-in file service of buffers: a thin adapter over the file layer, so
// buffer files are named, sandboxed and written exactly as every other file of the game is.
#include "data/buffer/buffer_files.h"

#include <climits>

#include "data/file/file_names.h"
#include "runtime/memory/memory_manager.h"

namespace {

// Buffers address at most 2^31 - 1 bytes: a larger file is not loaded rather than truncated.
uint8_t* FitsBuffer(uint8_t* data, int64_t size, int32_t* out) {
    *out = 0;
    if (!data) return nullptr;
    if (size > INT32_MAX) {
        MM_FREE(data);
        return nullptr;
    }
    *out = static_cast<int32_t>(size);
    return data;
}

std::string SaveName(const char* name) {
    std::string path;
    LoadSave_ResolveSaveName(&path, name);
    return path;
}
bool SaveExists(const char* name) { return LoadSave_SaveFileExists(name); }
bool BundleExists(const char* name) { return LoadSave_BundleFileExists(name); }
uint8_t* LoadSave(const char* name, int32_t* size) {
    int64_t n = 0;
    uint8_t* data = LoadSave_LoadSaveFile(name, &n);
    return FitsBuffer(data, n, size);
}
uint8_t* LoadBundle(const char* name, int32_t* size) {
    int64_t n = 0;
    uint8_t* data = LoadSave_LoadBundleFile(name, &n);
    return FitsBuffer(data, n, size);
}
bool WriteSave(const char* name, const uint8_t* bytes, int32_t count) {
    return LoadSave_WriteSaveFile(name, bytes, count);
}

const BufferFileService kBuiltIn = {SaveName, SaveExists, BundleExists, LoadSave, LoadBundle, WriteSave};

}  // namespace

const BufferFileService* BufferFiles_Get() { return &kBuiltIn; }
