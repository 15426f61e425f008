// buffer_files.h - the file services a buffer saves and loads through: the save area (where
// writes go and where a saved copy is looked for first) and the game's folder. Start-up names
// the two folders; the file-name resolution of the save area may replace the whole table.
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

// The service in use (never null).
const BufferFileService* BufferFiles_Get();
// Null restores the built-in service over the two folders.
void BufferFiles_SetService(const BufferFileService* service);
// The folders of the built-in service ("" means the current directory).
void BufferFiles_SetFolders(const char* saveArea, const char* gameFolder);
// Back to the built-in service over the current directory.
void BufferFiles_Reset();

// The whole file at a path in a new memory-manager block, or null.
uint8_t* BufferFiles_ReadWholeFile(const std::string& path, int32_t* size);
