// confined_files.cpp - the walk below an area's folder: the kernel's own confined look-up where it
// has one, else one step at a time through descriptors, links followed only while they stay inside.
#include "data/file/confined_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "data/file/file_names.h"
#include "runtime/support/console.h"

namespace fs = std::filesystem;

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.Release();
    }
    return *this;
}

namespace {

// At most this many links on one path are followed, as the system itself does.
constexpr int kMostLinksWalked = 40;
constexpr int kFlagsThatMake = O_CREAT | O_EXCL | O_TRUNC;

// Set once the kernel turns the confined look-up down as unknown; the walk does the work from then on.
std::atomic<bool> g_noConfinedLookUp{false};

std::string WithFolderSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// Puts the steps of `text` on the stack of steps still to walk, its first step on top.
void PushWalkSteps(std::vector<std::string>* steps, const std::string& text) {
    size_t end = text.size();
    while (end > 0) {
        const size_t slash = text.rfind('/', end - 1);
        const size_t start = slash == std::string::npos ? 0 : slash + 1;
        if (end > start) steps->push_back(text.substr(start, end - start));
        if (slash == std::string::npos) break;
        end = slash;
    }
}

int FailWith(int error) {
    errno = error;
    return -1;
}

// The text of the link `name` in the folder; false (errno) when it is none.
bool LinkTextAt(int folder, const std::string& name, std::string* target) {
    char text[PATH_MAX];
    const ssize_t n = readlinkat(folder, name.c_str(), text, sizeof text);
    if (n < 0) return false;
    if (static_cast<size_t>(n) >= sizeof text) return FailWith(ENAMETOOLONG), false;
    target->assign(text, static_cast<size_t>(n));
    return true;
}

// Where the area's folder really lies, as the system names the open descriptor; "/"-ended.
std::string RealFolderOf(int folder, const std::string& area) {
    std::error_code ec;
    fs::path real = fs::read_symlink("/proc/self/fd/" + std::to_string(folder), ec);
    if (ec) real = fs::weakly_canonical(fs::path(area), ec);
    return ec ? "" : WithFolderSlash(real.generic_string());
}

// The walk, one step at a time from the area's folder: folders opened without following a link,
// a link's text read and walked on in its place (a relative one from the folder it lies in, an
// absolute one only when it names a place inside the area). `flags` open the last step; with
// `makeFolders` the missing folders on the way (and the last one, for O_DIRECTORY) are made.
class AreaWalk {
public:
    AreaWalk(int area, const std::string& areaPath) : area_(area), areaPath_(areaPath) {}

    int Open(const std::string& rest, int flags, mode_t mode, bool makeFolders) {
        std::vector<std::string> steps;
        PushWalkSteps(&steps, rest);
        while (!steps.empty()) {
            const std::string step = std::move(steps.back());
            steps.pop_back();
            if (step == ".") continue;
            if (step == "..") {
                if (held_.empty()) return FailWith(EXDEV);
                held_.pop_back();
                continue;
            }
            const int fd = steps.empty() ? OpenLast(step, flags, mode, makeFolders) : OpenFolder(step, makeFolders);
            if (fd >= 0 && !steps.empty()) {
                held_.emplace_back(fd);
                continue;
            }
            if (fd >= 0) return fd;
            // Opened without following, a link answers ELOOP, or ENOTDIR where a folder was asked for.
            const int error = errno;
            if (error != ELOOP && error != ENOTDIR) return -1;
            if (steps.empty() && (flags & O_NOFOLLOW)) return -1;
            std::string target;
            if (!LinkTextAt(Current(), step, &target)) return FailWith(errno == EINVAL ? error : errno);
            if (!Follow(target, &steps)) return -1;
        }
        // The walk ended on a folder ("." or ".." last, or nothing to walk): that folder.
        return openat(Current(), ".", (flags & ~kFlagsThatMake & ~O_NOFOLLOW) | O_CLOEXEC);
    }

    // The folder that holds the file `rest` leads to, links on its last step followed, and that
    // file's name there (it may not exist yet); false (errno) when the way fails or leads out.
    bool FolderOfTarget(const std::string& rest, FolderEntry* out) {
        std::vector<std::string> steps;
        PushWalkSteps(&steps, rest);
        while (!steps.empty()) {
            const std::string step = std::move(steps.back());
            steps.pop_back();
            if (step == "..") {
                if (held_.empty()) return FailWith(EXDEV), false;
                held_.pop_back();
            }
            if (step == "." || step == "..") {
                if (steps.empty()) return FailWith(EISDIR), false;
                continue;
            }
            int error = 0;
            if (!steps.empty()) {
                const int fd = OpenFolder(step, false);
                if (fd >= 0) {
                    held_.emplace_back(fd);
                    continue;
                }
                error = errno;
                if (error != ELOOP && error != ENOTDIR) return false;
            } else {
                struct stat st;
                if (fstatat(Current(), step.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
                    out->folder = FileDescriptor(openat(Current(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
                    out->name = step;
                    return out->folder.Valid();
                }
            }
            std::string target;
            if (!LinkTextAt(Current(), step, &target)) return FailWith(errno == EINVAL && error ? error : errno), false;
            if (!Follow(target, &steps)) return false;
        }
        return FailWith(EISDIR), false;
    }

private:
    int Current() const { return held_.empty() ? area_ : held_.back().Get(); }

    int OpenFolder(const std::string& step, bool make) {
        constexpr int kFolder = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int fd = openat(Current(), step.c_str(), kFolder);
        if (fd < 0 && errno == ENOENT && make) {
            if (mkdirat(Current(), step.c_str(), 0777) != 0 && errno != EEXIST) return -1;
            fd = openat(Current(), step.c_str(), kFolder);
        }
        return fd;
    }

    int OpenLast(const std::string& step, int flags, mode_t mode, bool make) {
        int fd = openat(Current(), step.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno == ENOENT && make && (flags & O_DIRECTORY)) {
            if (mkdirat(Current(), step.c_str(), 0777) != 0 && errno != EEXIST) return -1;
            fd = openat(Current(), step.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        }
        // O_PATH opens a link itself rather than failing (unless a folder is asked for): a link
        // there is walked on like any other.
        if (fd < 0 || !(flags & O_PATH) || (flags & (O_NOFOLLOW | O_DIRECTORY))) return fd;
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISLNK(st.st_mode)) return fd;
        ::close(fd);
        return FailWith(ELOOP);
    }

    // Walks the link's text next; false (errno) for too many links or one that leads out.
    bool Follow(const std::string& target, std::vector<std::string>* steps) {
        if (++links_ > kMostLinksWalked) return FailWith(ELOOP), false;
        if (target.empty()) return FailWith(ENOENT), false;
        if (target[0] != '/') {
            PushWalkSteps(steps, target);
            return true;
        }
        const std::string place = fs::path(target).lexically_normal().generic_string();
        std::string rest;
        if (LoadSave_InFolder(place, areaPath_)) {
            rest = LoadSave_RestAfter(place, areaPath_);
        } else {
            if (areaReal_.empty()) areaReal_ = RealFolderOf(area_, areaPath_);
            if (!LoadSave_InFolder(place, areaReal_)) return FailWith(EXDEV), false;
            rest = LoadSave_RestAfter(place, areaReal_);
        }
        held_.clear();  // from the area's own folder again
        PushWalkSteps(steps, rest);
        return true;
    }

    int area_;
    const std::string& areaPath_;
    std::string areaReal_;
    std::vector<FileDescriptor> held_;  // the folders walked into, the innermost last
    int links_ = 0;
};

// Opens `rest` below the open area folder: the kernel's confined look-up first (it refuses every
// absolute link, also one that names a place inside: those go to the walk, which judges them).
int OpenBelow(int area, const std::string& areaPath, const std::string& rest, int flags, mode_t mode,
              bool makeFolders) {
    if (!g_noConfinedLookUp.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
        how.mode = (flags & O_CREAT) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const char* name = rest.empty() ? "." : rest.c_str();
        long fd = -1;
        // EAGAIN: a rename elsewhere raced the look-up; asked again, then left to the walk.
        for (int tries = 0; tries < 3; ++tries) {
            fd = syscall(SYS_openat2, area, name, &how, sizeof how);
            if (fd >= 0 || errno != EAGAIN) break;
        }
        if (fd >= 0) return static_cast<int>(fd);
        if (errno == ENOSYS) g_noConfinedLookUp.store(true, std::memory_order_relaxed);
        const bool walk = errno == ENOSYS || errno == EPERM || errno == EAGAIN || errno == EXDEV ||
                          (makeFolders && errno == ENOENT);
        if (!walk) return -1;
    }
    return AreaWalk(area, areaPath).Open(rest, flags, mode, makeFolders);
}

// The area that holds the path (its '/'-ended folder), "" for none; a relative path is taken from
// the current folder.
struct AreaPlace {
    std::string path;
    std::string area;
};

AreaPlace AreaPlaceOf(const std::string& named) {
    AreaPlace place;
    place.path = !named.empty() && named[0] != '/' ? LoadSave_AbsoluteName(named.c_str()) : named;
    place.area = LoadSave_AreaHolding(place.path);
    return place;
}

// The area's folder, opened to walk from; the save area made first when asked and missing.
FileDescriptor OpenAreaFolder(const std::string& area, bool make) {
    constexpr int kFolder = O_PATH | O_DIRECTORY | O_CLOEXEC;
    FileDescriptor fd(::open(area.c_str(), kFolder));
    if (!fd.Valid() && errno == ENOENT && make && area == LoadSave_SaveArea()) {
        std::error_code ec;
        fs::create_directories(fs::path(area), ec);
        fd = FileDescriptor(::open(area.c_str(), kFolder));
    }
    return fd;
}

int SayWhenRefused(const std::string& path, int fd) {
    if (fd < 0 && errno == EXDEV) Confined_SayRefused(path);
    return fd;
}

}  // namespace

bool Confined_ReplaceAt(int folder, const std::string& from, const std::string& to) {
    struct stat there;
    // A folder at the name is never swapped out of the way: the rename refuses it.
    const bool fileThere = fstatat(folder, to.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(there.st_mode);
    if (fileThere && renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_EXCHANGE) == 0) {
        ::unlinkat(folder, from.c_str(), 0);  // the old file, now under the other name
        return true;
    }
    // No file there (any more), or a file system that cannot exchange: a plain rename.
    return renameat(folder, from.c_str(), folder, to.c_str()) == 0;
}

bool Confined_ListFolder(int folder, std::vector<std::string>* names) {
    const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return false;
    DIR* dir = fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return false;
    }
    while (const dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names->emplace_back(entry->d_name);
    closedir(dir);
    return true;
}

void Confined_SayRefused(const std::string& path) {
    MainConsole->Output("Error! not allowing file operation with filename '%s'.\n", path.c_str());
}

int Confined_Open(const std::string& named, int flags, mode_t mode) {
    const AreaPlace place = AreaPlaceOf(named);
    if (place.area.empty()) return ::open(place.path.c_str(), flags | O_CLOEXEC, mode);
    const FileDescriptor area = OpenAreaFolder(place.area, false);
    if (!area.Valid()) return -1;
    const int fd = OpenBelow(area.Get(), place.area, LoadSave_RestAfter(place.path, place.area), flags, mode, false);
    return SayWhenRefused(place.path, fd);
}

bool Confined_OpenFolderOf(const std::string& named, bool makeFolders, FolderEntry* out) {
    const AreaPlace place = AreaPlaceOf(named);
    std::string path = place.path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return FailWith(EINVAL), false;
    out->name = path.substr(slash + 1);
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    constexpr int kFolder = O_PATH | O_DIRECTORY | O_CLOEXEC;
    if (place.area.empty()) {
        if (makeFolders) {
            std::error_code ec;
            fs::create_directories(fs::path(folder), ec);
        }
        out->folder = FileDescriptor(::open(folder.c_str(), kFolder));
        return out->folder.Valid();
    }
    const std::string folderText = WithFolderSlash(folder);
    if (!LoadSave_InFolder(folderText, place.area)) return FailWith(EINVAL), false;  // the area itself
    FileDescriptor area = OpenAreaFolder(place.area, makeFolders);
    if (!area.Valid()) return false;
    const std::string rest = LoadSave_RestAfter(folderText, place.area);
    if (rest.empty()) {
        out->folder = std::move(area);
        return true;
    }
    const int fd = OpenBelow(area.Get(), place.area, rest, kFolder, 0, makeFolders);
    out->folder = FileDescriptor(SayWhenRefused(place.path, fd));
    return out->folder.Valid();
}

bool Confined_OpenWriteTarget(const std::string& named, bool makeFolders, FolderEntry* out) {
    if (!Confined_OpenFolderOf(named, makeFolders, out)) return false;
    struct stat st;
    if (fstatat(out->folder.Get(), out->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return true;
    const AreaPlace place = AreaPlaceOf(named);
    if (place.area.empty()) {
        // Outside every area (the sandbox off, a whitelisted file) a link leads where the system takes it.
        std::error_code ec;
        const fs::path target = fs::weakly_canonical(fs::path(place.path), ec);
        return !ec && Confined_OpenFolderOf(target.generic_string(), false, out);
    }
    const FileDescriptor area = OpenAreaFolder(place.area, false);
    if (!area.Valid()) return false;
    AreaWalk walk(area.Get(), place.area);
    if (walk.FolderOfTarget(LoadSave_RestAfter(place.path, place.area), out)) return true;
    if (errno == EXDEV) Confined_SayRefused(place.path);
    return false;
}

bool Confined_MakeFolders(const std::string& named) {
    const AreaPlace place = AreaPlaceOf(named);
    std::string path = place.path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    constexpr int kFolder = O_PATH | O_DIRECTORY | O_CLOEXEC;
    if (place.area.empty()) {
        std::error_code ec;
        fs::create_directories(fs::path(path), ec);
        const FileDescriptor fd(::open(path.c_str(), kFolder));
        return fd.Valid();
    }
    const FileDescriptor area = OpenAreaFolder(place.area, true);
    if (!area.Valid()) return false;
    const int fd = OpenBelow(area.Get(), place.area, LoadSave_RestAfter(path, place.area), kFolder, 0, true);
    const FileDescriptor folder(SayWhenRefused(path, fd));
    return folder.Valid();
}

bool Confined_StaysInside(const std::string& path, const std::string& area) {
    if (!LoadSave_InFolder(path, area)) return false;
    const FileDescriptor folder(::open(area.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid()) return errno == ENOENT;  // nothing below a folder not there yet leads anywhere
    const FileDescriptor fd(OpenBelow(folder.Get(), area, LoadSave_RestAfter(path, area), O_PATH, 0, false));
    return fd.Valid() || (errno != EXDEV && errno != ELOOP);
}
