// run_unzip.cpp - the zip extraction back end: each entry of an archive written as a file under
// a folder. The archive is untrusted input: an entry may not name a place outside the folder, and
// its stated size is only a limit, never an allocation made up front.
#include "world/zip_library.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "data/file/file_names.h"
#include "runtime/support/console.h"
#include "world/run_command.h"

namespace {

constexpr size_t kReadChunk = 64 * 1024;

// An entry stays inside the target folder: no absolute name (either separator, or a drive
// prefix) and no ".." component.
bool EntryNameSafe(const char* name) {
    if (!name || !*name || name[0] == '/' || name[0] == '\\') return false;
    if (name[1] == ':') return false;
    const char* start = name;
    for (const char* p = name;; ++p) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (p - start == 2 && start[0] == '.' && start[1] == '.') return false;
            if (*p == '\0') return true;
            start = p + 1;
        }
    }
}

// Reads up to `size` bytes of the open entry, in as many reads as it takes.
std::vector<uint8_t> ReadEntry(zip_file_t* file, zip_uint64_t size) {
    std::vector<uint8_t> data;
    while (data.size() < size) {
        const size_t want = size_t(std::min<zip_uint64_t>(size - data.size(), kReadChunk));
        const size_t at = data.size();
        data.resize(at + want);
        const zip_int64_t got = zip_fread(file, data.data() + at, want);
        const size_t n = got > 0 ? size_t(got) : 0;
        data.resize(at + n);
        if (n < want) std::printf("read underflow detected\n");
        if (n == 0) break;
    }
    return data;
}

}  // namespace

int32_t Run_Unzip(const char* archive, const char* folder) {
    int error = 0;
    zip_t* zip = archive ? zip_open(archive, ZIP_RDONLY, &error) : nullptr;
    if (!zip) {
        DebugConsole->Output("Unable to open %s for decompression\n", archive ? archive : "");
        return -1;
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(zip, zip_uint64_t(i), 0);
        zip_stat_t st;
        zip_stat_init(&st);
        if (!name || zip_stat_index(zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size == 0)
            continue;
        if (!EntryNameSafe(name)) {
            DebugConsole->Output("UNZIP: Refused entry outside the target folder: %s\n", name);
            continue;
        }
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        if (!file) continue;
        const std::vector<uint8_t> data = ReadEntry(file, st.size);
        zip_fclose(file);
        const std::string path = std::string(folder ? folder : "") + "/" + name;
        if (!LoadSave_WriteSaveFile(path.c_str(), data.data(), int64_t(data.size())))
            DebugConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
    }
    zip_close(zip);
    return int32_t(count);
}
