// buffer_files.cpp - the built-in file service of buffers: names relative to the save area and
// the game's folder, '\' read as a separator, no name that leaves its folder; whole-file reads,
// and writes through a temporary file renamed over the target.
#include "data/buffer_files.h"

#include <cstdio>
#include <filesystem>

#include "data/file_names.h"
#include "runtime/memory/memory_manager.h"

namespace {

std::string g_saveArea;
std::string g_gameFolder;
const BufferFileService* g_service = nullptr;

// The absolute path of a script's name inside a folder; "" when the name is empty or leaves the
// folder (an absolute name is accepted only when it lies inside the folder).
std::string InFolder(const std::string& folder, const char* name) {
    if (!name || !*name) return "";
    std::string n(name);
    for (char& c : n)
        if (c == '\\') c = '/';
    std::error_code ec;
    std::filesystem::path base = std::filesystem::absolute(folder.empty() ? "." : folder, ec).lexically_normal();
    if (ec) return "";
    if (base.has_parent_path() && base.filename().empty()) base = base.parent_path();
    std::filesystem::path rel(n);
    std::filesystem::path full = (rel.is_absolute() ? rel : base / rel).lexically_normal();
    std::filesystem::path inside = full.lexically_relative(base);
    if (inside.empty() || *inside.begin() == ".." || inside == ".") return "";
    return full.string();
}

bool Opens(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

std::string SaveName(const char* name) { return InFolder(g_saveArea, name); }
bool SaveExists(const char* name) { return Opens(SaveName(name)); }
bool BundleExists(const char* name) { return Opens(InFolder(g_gameFolder, name)); }
uint8_t* LoadSave(const char* name, int32_t* size) { return BufferFiles_ReadWholeFile(SaveName(name), size); }
uint8_t* LoadBundle(const char* name, int32_t* size) {
    return BufferFiles_ReadWholeFile(InFolder(g_gameFolder, name), size);
}
bool WriteSave(const char* name, const uint8_t* bytes, int32_t count) {
    std::string path = SaveName(name);
    if (path.empty()) return false;
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    return LoadSave_WriteWholeFile(path, bytes, count);
}

const BufferFileService kBuiltIn = {SaveName, SaveExists, BundleExists, LoadSave, LoadBundle, WriteSave};

}  // namespace

const BufferFileService* BufferFiles_Get() { return g_service ? g_service : &kBuiltIn; }
void BufferFiles_SetService(const BufferFileService* service) { g_service = service; }

void BufferFiles_SetFolders(const char* saveArea, const char* gameFolder) {
    g_saveArea = saveArea ? saveArea : "";
    g_gameFolder = gameFolder ? gameFolder : "";
}

void BufferFiles_Reset() {
    g_service = nullptr;
    g_saveArea.clear();
    g_gameFolder.clear();
}

uint8_t* BufferFiles_ReadWholeFile(const std::string& path, int32_t* size) {
    *size = 0;
    if (path.empty()) return nullptr;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    uint8_t* data = nullptr;
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    if (length >= 0 && length < INT32_MAX && std::fseek(f, 0, SEEK_SET) == 0) {
        // One zero byte after the data, so a text file can be read in place.
        data = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(length) + 1, false));
        if (data && std::fread(data, 1, static_cast<size_t>(length), f) == static_cast<size_t>(length)) {
            data[length] = 0;
            *size = static_cast<int32_t>(length);
        } else if (data) {
            MM_FREE(data);
            data = nullptr;
        }
    }
    std::fclose(f);
    return data;
}
