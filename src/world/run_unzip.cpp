// run_unzip.cpp - the zip extraction back end: each entry of an archive written as a file under
// a folder. The archive is untrusted input: an entry may not name a place outside the folder, its
// stated size is only a limit, never an allocation made up front, and entries are copied to their
// files in pieces, within a limit on all the bytes one extraction writes.
#include "world/zip_library.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "data/file/confined_files.h"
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

// The most bytes one extraction writes, all entries together: an archive's stated sizes are
// the packer's word, and a small archive may unpack to more than the disk holds.
uint64_t g_unzipLimit = RUN_UNZIP_DEFAULT_LIMIT;

// Copies up to `size` bytes of the open entry into the file, a piece at a time; `written` counts
// every extraction's bytes against the limit. False when the limit was reached or a write failed.
bool CopyEntry(zip_file_t* file, zip_uint64_t size, FILE* out, uint64_t* written, bool* overLimit) {
    std::vector<uint8_t> piece(kReadChunk);
    for (zip_uint64_t done = 0; done < size;) {
        const size_t want = size_t(std::min<zip_uint64_t>(size - done, kReadChunk));
        const zip_int64_t got = zip_fread(file, piece.data(), want);
        const size_t n = got > 0 ? size_t(got) : 0;
        if (n < want) std::printf("read underflow detected\n");
        if (n == 0) break;
        if (*written + n > g_unzipLimit) {
            *overLimit = true;
            return false;
        }
        if (std::fwrite(piece.data(), 1, n, out) != n) return false;
        *written += n;
        done += n;
    }
    return true;
}

}  // namespace

int32_t Run_Unzip(const char* archive, const char* folder) {
    int error = 0;
    // Opened through the confined walk as every other read of a resolved name; the archive then
    // owns the descriptor.
    const int fd = archive && *archive ? Confined_Open(archive, O_RDONLY) : -1;
    zip_t* zip = fd >= 0 ? zip_fdopen(fd, 0, &error) : nullptr;
    if (!zip && fd >= 0) ::close(fd);
    if (!zip) {
        DebugConsole->Output("Unable to open %s for decompression\n", archive ? archive : "");
        return -1;
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    uint64_t written = 0;
    bool overLimit = false;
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
        const std::string path = std::string(folder ? folder : "") + "/" + name;
        const bool ok = LoadSave_WriteSaveFileWith(
            path.c_str(), [&](FILE* out) { return CopyEntry(file, st.size, out, &written, &overLimit); });
        zip_fclose(file);
        if (overLimit) {
            // The entry that passed the limit is dropped whole; later ones are not written.
            DebugConsole->Output("UNZIP: Stopped at %s: the archive unpacks to more than %llu bytes\n", name,
                                 static_cast<unsigned long long>(g_unzipLimit));
            break;
        }
        if (!ok) DebugConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
    }
    zip_close(zip);
    return overLimit ? -1 : int32_t(count);
}

void Run_SetUnzipLimit(uint64_t bytes) { g_unzipLimit = bytes; }
