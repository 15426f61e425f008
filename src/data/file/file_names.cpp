// file_names.cpp - the read and write resolvers between the game folder and the save area, the
// whitelists, the whole-file read and write helpers, and the start-up's move of flattened names
// held back until a look-up needs it.
#include "data/file/file_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "data/file/confined_files.h"
#include "data/file/open_writers.h"
#include "data/file/platform_files.h"
#include "data/file/temporary_names.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"

namespace fs = std::filesystem;

namespace {

struct FileNameState {
    std::string gameFolder;
    std::string workingFolder;
    std::string saveArea;
    std::string parentFolder;
    bool sandboxOff = false;
    std::vector<std::string> whitelist[2];
};
FileNameState g_files;

// Every folder is kept with one trailing '/', so "begins with the folder" is a prefix test that
// cannot match a sibling whose name merely starts the same way.
std::string AsFolder(const char* folder) {
    if (!folder || !*folder) return "";
    std::string f = LoadSave_AbsoluteName(folder);
    if (f.empty()) return "";
    if (f.back() != '/') f += '/';
    return f;
}

std::string CurrentFolder() {
    std::string cwd = GetWorkingDirectory();
    if (cwd.empty()) return "";
    if (cwd.back() != '/') cwd += '/';
    return cwd;
}

// The move of flattened names still to come, and the working folder it was asked for ('/' ended).
struct FlattenedMove {
    std::mutex lock;
    std::atomic<bool> pending{false};
    FlattenedMoveFn move = nullptr;
    std::string folder;
    std::string lastAbsent;  // the flattened name last found missing
};
FlattenedMove g_flattened;

std::string WithoutTrailingSlash(std::string text) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// A symbolic link inside the folder may lead out of it: the way to `path`, walked from the folder
// as it lies on the disk now, must stay inside.
bool StaysInside(const std::string& path, const std::string& folder) { return Confined_StaysInside(path, folder); }

// `path` is where the use would have gone: the save area's name for a name sent there, the name
// itself for one outside every area.
void Refuse(const std::string& path) { Confined_SayRefused(path); }

// A name that would go to a save area that cannot be made: the refusal says which area and why.
void RefuseForSaveArea(const std::string& path, const std::string& area, const std::string& reason) {
    MainConsole->Output(
        "Error! not allowing file operation with filename '%s' (the save area '%s' cannot be made: %s).\n",
        path.c_str(), area.c_str(), reason.c_str());
}

// Why the folder can be neither found nor made, in the system's words; "" when it is a folder or
// can be made. Looks, without making anything, at the first step of the path that exists: it must
// be a folder this process may look into and add to.
std::string FolderProblem(const std::string& folder) {
    std::string step = WithoutTrailingSlash(folder);
    struct stat st;
    bool wanted = true;  // the folder itself, not yet one of the steps above it
    while (stat(step.c_str(), &st) != 0) {
        if (errno != ENOENT) return std::strerror(errno);
        const size_t slash = step.rfind('/');
        if (slash == std::string::npos) return "";
        step = slash == 0 ? "/" : step.substr(0, slash);
        wanted = false;
    }
    if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
    if (!wanted && faccessat(AT_FDCWD, step.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return std::strerror(errno);
    return "";
}

std::string GameFolderOr(const std::string& fallback) {
    return g_files.gameFolder.empty() ? fallback : g_files.gameFolder;
}

bool IsRegularFile(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// open(2)'s flags for a C-library mode text: its first letter and a '+' anywhere after it.
int OpenFlagsFor(const char* mode) {
    const bool both = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
        case 'r': return both ? O_RDWR : O_RDONLY;
        case 'w': return (both ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        case 'a': return (both ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        default: return -1;
    }
}

}  // namespace

void LoadSave_Init() { g_files = FileNameState{}; }
void LoadSave_Shutdown() { g_files = FileNameState{}; }

void LoadSave_DeferFlattenedMove(const std::string& folder, FlattenedMoveFn move) {
    std::lock_guard<std::mutex> hold(g_flattened.lock);
    g_flattened.folder = folder.empty() || !move ? "" : WithoutTrailingSlash(folder) + "/";
    if (g_flattened.folder == "//") g_flattened.folder = "/";
    g_flattened.move = g_flattened.folder.empty() ? nullptr : move;
    g_flattened.lastAbsent.clear();
    g_flattened.pending = g_flattened.move != nullptr;
}

void LoadSave_MoveFlattenedFiles() {
    if (!g_flattened.pending.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> hold(g_flattened.lock);
    if (!g_flattened.move) return;
    const FlattenedMoveFn move = g_flattened.move;
    g_flattened.move = nullptr;
    move(g_flattened.folder);
    g_flattened.pending.store(false, std::memory_order_release);
}

void LoadSave_MoveFlattenedFilesFor(const std::string& path, bool folders) {
    if (!g_flattened.pending.load(std::memory_order_acquire)) return;
    const std::string full = LoadSave_AbsoluteName(path.c_str());  // relative to the same folder
    std::string name;
    {
        std::lock_guard<std::mutex> hold(g_flattened.lock);
        const std::string& folder = g_flattened.folder;
        if (!g_flattened.move || full.size() <= folder.size() || full.compare(0, folder.size(), folder) != 0) return;
        name = WithoutTrailingSlash(full.substr(folder.size()));
        // A file directly in the folder, or with an '@' in a step (no part of a flattened name
        // has one): the move puts no file there. Folders it makes lie anywhere inside.
        if (!folders) {
            if (name.find('/') == std::string::npos || name.find('@') != std::string::npos) return;
            for (char& c : name)
                if (c == '/') c = '@';
            // A resolved name is opened next: the same answer twice in a row is asked once.
            if (name == g_flattened.lastAbsent) return;
            struct stat st;
            if (lstat((folder + name).c_str(), &st) != 0 && errno == ENOENT) {
                g_flattened.lastAbsent = name;
                return;
            }
        }
    }
    LoadSave_MoveFlattenedFiles();
}

void LoadSave_SetGameFolder(const char* folder) { g_files.gameFolder = AsFolder(folder); }
void LoadSave_SetWorkingFolder(const char* folder) { g_files.workingFolder = AsFolder(folder); }
void LoadSave_SetSaveArea(const char* folder) { g_files.saveArea = AsFolder(folder); }
void LoadSave_SetParentFolder(const char* folder) { g_files.parentFolder = AsFolder(folder); }
const std::string& LoadSave_GameFolder() { return g_files.gameFolder; }
const std::string& LoadSave_WorkingFolder() { return g_files.workingFolder; }
const std::string& LoadSave_SaveArea() { return g_files.saveArea; }

std::string LoadSave_SanitiseName(const char* gameName) {
    std::string name;
    for (const char* p = gameName ? gameName : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        name += (c < 32 || c == 127 || c == '/' || c == '\\') ? '_' : static_cast<char>(c);
    }
    if (name.empty() || name == "." || name == "..") name = "game";
    return name;
}

std::string LoadSave_SaveAreaFor(const char* gameName) {
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.local/share";
    }
    if (base.back() != '/') base += '/';
    return base + LoadSave_SanitiseName(gameName) + "/";
}

void LoadSave_ReportSaveArea() {
    if (g_files.saveArea.empty()) return;
    const std::string problem = FolderProblem(g_files.saveArea);
    if (!problem.empty())
        MainConsole->Output("The save area '%s' cannot be made: %s.\n", g_files.saveArea.c_str(), problem.c_str());
}

void LoadSave_SetSandboxOff(bool anyPathAllowed) { g_files.sandboxOff = anyPathAllowed; }
bool LoadSave_SandboxOff() { return g_files.sandboxOff; }

void FileWhitelist_Add(FileWhitelistKind list, const char* path) {
    if (!path || !*path) return;
    std::string entry = LoadSave_AbsoluteName(path);
    const size_t n = std::char_traits<char>::length(path);
    const bool folder = path[n - 1] == '/' || path[n - 1] == '\\';
    while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
    if (folder) entry += '/';
    g_files.whitelist[list].push_back(entry);
}

bool FileWhitelist_InFolder(FileWhitelistKind list, const char* path) {
    if (!path) return false;
    const std::string p = path;
    for (const std::string& e : g_files.whitelist[list])
        if (e.back() == '/' && LoadSave_InFolder(p, e)) return true;
    return false;
}

bool FileWhitelist_Allows(FileWhitelistKind list, const char* path) {
    if (!path) return false;
    if (FileWhitelist_InFolder(list, path)) return true;
    const std::string p = path;
    for (const std::string& e : g_files.whitelist[list])
        if (e.back() != '/' && p == e) return true;
    return false;
}

bool LoadSave_InFolder(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    if (path.compare(0, folder.size(), folder) == 0) return true;
    return path.size() + 1 == folder.size() && folder.compare(0, path.size(), path) == 0;
}

std::string LoadSave_RestAfter(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() ? path.substr(folder.size()) : "";
}

std::string LoadSave_AreaHolding(const std::string& path) {
    if (g_files.sandboxOff) return "";
    const std::string game = g_files.gameFolder.empty() ? CurrentFolder() : g_files.gameFolder;
    std::string innermost;
    const std::string* areas[] = {&g_files.saveArea, &game, &g_files.parentFolder};
    for (const std::string* area : areas)
        if (area->size() > innermost.size() && LoadSave_InFolder(path, *area)) innermost = *area;
    return innermost;
}

std::string LoadSave_AbsoluteName(const char* name) {
    if (!name || !*name) return "";
    std::string text = name;
    for (char& c : text)
        if (c == '\\') c = '/';
    fs::path p(text);
    if (p.is_relative()) {
        const std::string cwd = GetWorkingDirectory();
        if (cwd.empty()) return "";
        p = fs::path(cwd) / p;
    }
    // Dots are taken away by the text alone, as the system's full-path operation does: "a/../b"
    // is "b", and a ".." that climbs out of a folder shows up as a path outside it.
    std::string out = p.lexically_normal().generic_string();
    return out;
}

int LoadSave_ResolveReadName(std::string* out, const char* name) {
    out->clear();
    if (!name) return -1;
    const std::string absolute = LoadSave_AbsoluteName(name);
    if (absolute.empty()) return 0;
    const std::string cwd = CurrentFolder();
    const std::string game = GameFolderOr(cwd);
    std::string result;
    bool inside = false;
    if (LoadSave_InFolder(absolute, cwd)) {
        result = LoadSave_InFolder(absolute, game) ? absolute : game + LoadSave_RestAfter(absolute, cwd);
        inside = true;
    } else if (LoadSave_InFolder(absolute, g_files.workingFolder)) {
        result = game + LoadSave_RestAfter(absolute, g_files.workingFolder);
        inside = true;
    } else if (g_files.sandboxOff || FileWhitelist_Allows(FILE_WHITELIST_READ, absolute.c_str())) {
        result = absolute;
    }
    // A name outside both places is refused without a line: the save side's look at the same name,
    // which a script's read makes too, says it, so one refused use prints one line. A link in the
    // game folder that leads out is seen only here, and said here.
    if (inside && !g_files.sandboxOff && !StaysInside(result, game)) {
        Refuse(result);
        return 0;
    }
    // The runner's own temporaries are no file of the game's.
    if (TemporaryName_EndsPath(result)) return 0;
    if (!result.empty()) LoadSave_MoveFlattenedFilesFor(result, false);
    *out = result;
    return 0;
}

namespace {

// `lookup`: the caller only looks for the save area's copy of a file (and reads the bundle's where
// there is none). In a save area that cannot be made no copy can be, and the start has said why
// once: finding none needs no refusal line of its own.
int ResolveSaveName(std::string* out, const char* name, bool lookup) {
    out->clear();
    if (!name) return -1;
    const std::string absolute = LoadSave_AbsoluteName(name);
    if (absolute.empty()) return 0;
    const bool whitelisted = FileWhitelist_Allows(FILE_WHITELIST_WRITE, absolute.c_str());
    const std::string cwd = CurrentFolder();
    const std::string& save = g_files.saveArea;
    std::string result;
    bool inSaveArea = false, inParentFolder = false;
    // A name already in the save area stays there, also when the save area lies below the
    // current folder (a game started from the home folder): moved again, it would land in a copy
    // of its own path inside the save area, and a name resolved once (an asynchronous save's
    // folder) would differ from the same name resolved twice.
    if (!save.empty() && LoadSave_InFolder(absolute, save)) {
        result = absolute;
        inSaveArea = true;
    } else if (!save.empty() && LoadSave_InFolder(absolute, cwd)) {
        result = save + LoadSave_RestAfter(absolute, cwd);
        inSaveArea = true;
    } else if (!save.empty() && LoadSave_InFolder(absolute, g_files.workingFolder)) {
        result = save + LoadSave_RestAfter(absolute, g_files.workingFolder);
        inSaveArea = true;
    } else if (LoadSave_InFolder(absolute, g_files.parentFolder)) {
        result = absolute;
        inParentFolder = true;
        if (whitelisted)
            MainConsole->Output("Warning! Save location - redirected to  parent app working dir: '%s'\n", save.c_str());
    } else if (g_files.sandboxOff || whitelisted) {
        result = absolute;
    }
    // Before the header names the save area, a relative name has nowhere to go yet: no complaint.
    if (result.empty() && save.empty() && (LoadSave_InFolder(absolute, cwd) || LoadSave_InFolder(absolute, g_files.workingFolder)))
        return 0;
    if (inSaveArea) {
        const std::string problem = FolderProblem(save);
        if (!problem.empty()) {
            if (!lookup) RefuseForSaveArea(result, save, problem);
            return 0;
        }
        if (!g_files.sandboxOff && !StaysInside(result, save)) {
            Refuse(result);
            return 0;
        }
        if (whitelisted) MainConsole->Output("Warning! Save location - redirected to: '%s'\n", result.c_str());
    }
    // The launching game's folder holds no more than the save area does: a link there leads no
    // further out.
    if (inParentFolder && !g_files.sandboxOff && !StaysInside(result, g_files.parentFolder)) {
        Refuse(result);
        return 0;
    }
    if (result.empty()) {
        Refuse(absolute);
        return 0;
    }
    // The runner's own temporaries are no file of the game's: not found, never written or deleted.
    if (TemporaryName_EndsPath(result)) {
        if (!lookup) Refuse(result);
        return 0;
    }
    LoadSave_MoveFlattenedFilesFor(result, true);  // written to, or folders made there
    *out = result;
    return 0;
}

}  // namespace

int LoadSave_ResolveSaveName(std::string* out, const char* name) { return ResolveSaveName(out, name, false); }

FILE* LoadSave_OpenFile(const char* path, const char* mode) {
    if (!path || !*path || !mode) return nullptr;
    LoadSave_MoveFlattenedFilesFor(path, mode[0] != 'r' || std::strchr(mode, '+') != nullptr);
    const int flags = OpenFlagsFor(mode);
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = Confined_Open(path, flags);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, mode);
    if (!f) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return f;
}

bool LoadSave_PathOpensForReading(const char* path) {
    if (!path || !*path) return false;
    LoadSave_MoveFlattenedFilesFor(path, false);
    const FileDescriptor fd(Confined_Open(path, O_RDONLY));
    return fd.Valid() && IsRegularFile(fd.Get());
}

uint8_t* LoadSave_ReadWholeFile(const char* path, int64_t* size, FileIdentity* identity) {
    if (size) *size = 0;
    if (!path || !*path) return nullptr;
    LoadSave_MoveFlattenedFilesFor(path, false);
    const FileDescriptor fd(Confined_Open(path, O_RDONLY));
    struct stat st;
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return nullptr;
    if (identity) *identity = FileIdentity{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    const size_t length = static_cast<size_t>(st.st_size);
    auto* bytes = static_cast<uint8_t*>(MM_ALLOC(length + 1, false));
    if (!bytes) return nullptr;
    size_t got = 0;
    while (got < length) {
        const ssize_t n = ::read(fd.Get(), bytes + got, length - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    bytes[got] = 0;  // a file that shrank meanwhile gives what was read
    if (size) *size = static_cast<int64_t>(got);
    return bytes;
}

bool LoadSave_BundleFileExists(const char* name) {
    std::string path;
    LoadSave_ResolveReadName(&path, name);
    return !path.empty() && LoadSave_PathOpensForReading(path.c_str());
}

bool LoadSave_SaveFileExists(const char* name) {
    std::string path;
    ResolveSaveName(&path, name, true);
    return !path.empty() && LoadSave_PathOpensForReading(path.c_str());
}

uint8_t* LoadSave_LoadBundleFile(const char* name, int64_t* size) {
    std::string path;
    LoadSave_ResolveReadName(&path, name);
    if (size) *size = 0;
    return path.empty() ? nullptr : LoadSave_ReadWholeFile(path.c_str(), size);
}

uint8_t* LoadSave_LoadSaveFile(const char* name, int64_t* size, FileIdentity* identity) {
    std::string path;
    ResolveSaveName(&path, name, true);
    if (size) *size = 0;
    return path.empty() ? nullptr : LoadSave_ReadWholeFile(path.c_str(), size, identity);
}

bool LoadSave_ReadWholeFileInto(const char* path, std::vector<uint8_t>* out) {
    int64_t size = 0;
    uint8_t* bytes = LoadSave_ReadWholeFile(path, &size);
    if (!bytes) return false;
    out->assign(bytes, bytes + size);
    MM_FREE(bytes);
    return true;
}

bool LoadSave_WriteWholeFile(const std::string& path, const void* bytes, int64_t count) {
    if (count < 0 || (count > 0 && !bytes)) return false;
    return LoadSave_WriteFileWith(path, [&](FILE* f) {
        return count == 0 || std::fwrite(bytes, 1, static_cast<size_t>(count), f) == static_cast<size_t>(count);
    });
}

namespace {

// The whole-file write; `makeFolders`: the target's missing folders are made on the way.
bool WriteInFolder(const std::string& path, const std::function<bool(FILE*)>& write, bool* opened, bool makeFolders) {
    if (opened) *opened = false;
    if (path.empty()) return false;
    LoadSave_MoveFlattenedFilesFor(path + ".tmp", true);
    // The temporary is made in the target's folder as opened now and renamed there: a folder
    // swapped for a link meanwhile takes neither the bytes nor the name anywhere else. A name that
    // is a link is written where it leads, and stays a link.
    FolderEntry target;
    if (!Confined_OpenWriteTarget(path, makeFolders, &target)) {
        if (errno != EXDEV) OpenWriters_ReportFailure("write", path.c_str(), errno);  // a refusal is said already
        return false;
    }
    const int folder = target.folder.Get();
    OpenWriters_SweepFolder(folder);
    const std::string temp = TemporaryName_For(target.name);
    FILE* f = OpenWriters_OpenTemporary(folder, temp.c_str());
    if (!f) {
        OpenWriters_ReportFailure("write", path.c_str(), errno);
        return false;
    }
    if (opened) *opened = true;
    // The first failure's reason is the one told.
    int error = 0;
    auto step = [&error](bool done) {
        if (!done && !error) error = errno ? errno : EIO;
        return done;
    };
    errno = 0;  // a writer that gives up without a system error has none to tell
    bool ok = step(write(f));
    // No sync to the disk: the rename is what keeps the old content whole against a crash or a
    // kill, and a sync per write would cost a game that saves every frame most of the frame.
    ok = step(std::fflush(f) == 0) && ok;
    ok = step(std::fclose(f) == 0) && ok;
    if (ok) ok = step(Confined_ReplaceAt(folder, temp, target.name));
    if (!ok) unlinkat(folder, temp.c_str(), 0);
    OpenWriters_ForgetTemporary(folder, temp.c_str());  // before the folder's descriptor goes
    if (!ok) OpenWriters_ReportFailure("write", path.c_str(), error);
    return ok;
}

}  // namespace

bool LoadSave_WriteFileWith(const std::string& path, const std::function<bool(FILE*)>& write, bool* opened) {
    return WriteInFolder(path, write, opened, false);
}

bool LoadSave_WriteSaveFile(const char* name, const void* bytes, int64_t count) {
    if (count < 0 || (count > 0 && !bytes)) return false;
    return LoadSave_WriteSaveFileWith(name, [&](FILE* f) {
        return count == 0 || std::fwrite(bytes, 1, static_cast<size_t>(count), f) == static_cast<size_t>(count);
    });
}

bool LoadSave_WriteSavePathWith(const std::string& path, const std::function<bool(FILE*)>& write) {
    return WriteInFolder(path, write, nullptr, LoadSave_InFolder(path, g_files.saveArea));
}

void LoadSave_MakeSaveFoldersFor(const std::string& path) {
    // Folders are made only inside the save area; elsewhere the folder must already exist.
    if (!LoadSave_InFolder(path, g_files.saveArea)) return;
    FolderEntry made;
    Confined_OpenFolderOf(path, true, &made);
}

bool LoadSave_PrepareWrite(const std::string& path) {
    FolderEntry target;
    if (!Confined_OpenWriteTarget(path, LoadSave_InFolder(path, g_files.saveArea), &target)) {
        if (errno != EXDEV) OpenWriters_ReportFailure("open for writing", path.c_str(), errno);  // a refusal is said already
        return false;
    }
    struct stat st;
    if (fstatat(target.folder.Get(), target.name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) {
        OpenWriters_ReportFailure("open for writing", path.c_str(), EISDIR);
        return false;
    }
    return true;
}

bool LoadSave_WriteSaveFileWith(const char* name, const std::function<bool(FILE*)>& write) {
    std::string path;
    LoadSave_ResolveSaveName(&path, name);
    // Folders are made only inside the save area; elsewhere the folder must already exist.
    return !path.empty() && WriteInFolder(path, write, nullptr, LoadSave_InFolder(path, g_files.saveArea));
}

bool LoadSave_DeleteSaveFile(const char* name) {
    std::string path;
    LoadSave_ResolveSaveName(&path, name);
    FolderEntry entry;
    return !path.empty() && Confined_OpenFolderOf(path, false, &entry) &&
           unlinkat(entry.folder.Get(), entry.name.c_str(), 0) == 0;
}
