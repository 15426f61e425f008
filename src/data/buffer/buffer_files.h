// buffer_files.h - the file services a buffer saves and loads through: the save area (where writes
// go and where a saved copy is looked for first) and the game's folder. The built-in service is the
// file layer's own (its name resolution, whitelists and link checks).
#pragma once

#include <cstdint>
#include <string>

struct BufferFileService {
    // The full path a name is written to ("" when refused).
    std::string (*resolveSaveName)(const char* name);
    bool (*saveFileExists)(const char* name);
    bool (*bundleFileExists)(const char* name);
    // The whole file in a new memory-manager block (null when it cannot be read).
    uint8_t* (*loadSaveFile)(const char* name, int32_t* size);
    uint8_t* (*loadBundleFile)(const char* name, int32_t* size);
    // Writes the bytes into the save area, creating missing folders; true when written.
    bool (*writeSaveFile)(const char* name, const uint8_t* bytes, int32_t count);
};

// The file layer's service (never null).
const BufferFileService* BufferFiles_Get();
