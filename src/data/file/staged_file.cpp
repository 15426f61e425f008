// staged_file.cpp - the stream's file beside its name (or the name itself, appended to), and its
// publishing under the name.
#include "data/file/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "data/file/file_names.h"

namespace {

// Folders are made only inside the save area; elsewhere the folder must already exist.
bool OpenFolderOf(const std::string& path, FolderEntry* out) {
    return Confined_OpenFolderOf(path, LoadSave_InFolder(path, LoadSave_SaveArea()), out);
}

// A name no other writer of this process uses: two handles open on one name each have their own.
std::string TemporaryNameFor(const std::string& name) {
    static std::atomic<unsigned> serial{0};
    return name + ".tmp" + std::to_string(static_cast<long>(getpid())) + "-" + std::to_string(++serial);
}

// Made afresh, never opened through what lies at the name: a link there (or a leftover of an
// earlier process with the same id) would take the bytes wherever it leads.
std::FILE* CreateFresh(int folder, const std::string& name) {
    ::unlinkat(folder, name.c_str(), 0);
    const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, "w+b");
    if (!stream) {
        const int error = errno;
        ::close(fd);
        ::unlinkat(folder, name.c_str(), 0);
        errno = error;
    }
    return stream;
}

// The file at the name itself, at its end; null when it is not a plain file there (a link too:
// its content is staged instead).
std::FILE* OpenForAppend(int folder, const std::string& name) {
    const int fd = ::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0) return nullptr;
    std::FILE* stream = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "r+b") : nullptr;
    if (!stream) {
        ::close(fd);
        return nullptr;
    }
    if (fseeko(stream, 0, SEEK_END) != 0) {
        std::fclose(stream);
        return nullptr;
    }
    return stream;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` in the open folder is the stream's own file.
bool HoldsStream(int folder, const std::string& name, std::FILE* stream) {
    struct stat mine, there;
    return fstat(fileno(stream), &mine) == 0 && fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(mine, there);
}

// Writes the stream's bytes, from its start, into `out`.
bool CopyStream(std::FILE* stream, std::FILE* out) {
    std::vector<char> chunk(1 << 16);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fileno(stream), chunk.data(), chunk.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (std::fwrite(chunk.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) return false;
        at += n;
    }
}

bool WriteAgain(const StagedFile& file, const StagedContent* whole) {
    return LoadSave_WriteSavePathWith(file.path, [&](std::FILE* out) {
        if (!whole) return CopyStream(file.stream, out);
        return whole->size <= 0 ||
               std::fwrite(whole->bytes, 1, static_cast<size_t>(whole->size), out) == static_cast<size_t>(whole->size);
    });
}

}  // namespace

bool StagedFile_Open(const std::string& path, bool appendInPlace, StagedFile* out) {
    FolderEntry target;
    if (!OpenFolderOf(path, &target)) return false;
    out->path = path;
    out->folder = std::move(target.folder);
    out->stream = appendInPlace ? OpenForAppend(out->folder.Get(), target.name) : nullptr;
    out->inPlace = out->stream != nullptr;
    out->name = out->inPlace ? target.name : TemporaryNameFor(target.name);
    if (!out->stream) out->stream = CreateFresh(out->folder.Get(), out->name);
    return out->stream != nullptr;
}

bool StagedFile_Publish(StagedFile* file, const StagedContent* whole, bool streamIncomplete) {
    FolderEntry target;
    bool placed = false;
    if (!streamIncomplete && OpenFolderOf(file->path, &target) &&
        HoldsStream(target.folder.Get(), file->name, file->stream)) {
        placed = file->inPlace || Confined_ReplaceAt(target.folder.Get(), file->name, target.name);
    }
    int error = 0;
    // An incomplete stream with no whole copy beside it would put a part in place of the old content.
    if (!placed && (whole || !streamIncomplete)) {
        placed = WriteAgain(*file, whole);
        error = placed ? 0 : errno;
    } else if (!placed) {
        error = EIO;
    }
    // A temporary left where it was made (its folder renamed away, or a write that failed) goes.
    if (!file->inPlace && HoldsStream(file->folder.Get(), file->name, file->stream))
        ::unlinkat(file->folder.Get(), file->name.c_str(), 0);
    errno = error;
    return placed;
}
