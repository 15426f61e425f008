// builtins_file_system.cpp - what scripts do to the file system besides reading and writing a
// file: existence, delete, rename, copy, folders, file search with attributes, file-name parts,
// starting programs, the command-line parameters and the environment. Changes happen only in the
// save area; tests and searches look at the save area and the game folder.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include "runtime/support/seam_registry.h"
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "data/builtins/builtin_table.h"
#include "data/file/builtins_file.h"
#include "data/file/confined_files.h"
#include "data/file/file_names.h"
#include "data/file/open_writers.h"
#include "data/file/temporary_names.h"
#include "data/text/utf8.h"
#include "platform/process_spawn.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

Seam<ParameterCountFn> g_parameterCount{"File_SetParameterSource(count)"};
Seam<ParameterStringFn> g_parameterString{"File_SetParameterSource(text)"};

// The open file search.
struct FileSearch {
    std::vector<std::string> names;
    size_t position = 0;
    bool open = false;
};
FileSearch g_search;

#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int, RValue* args)

void SetSystemReal(RValue* result, double value) {
    Value_Free(result);
    result->val = value;
    result->kind = KIND_NUMBER;
}

void SetSystemText(RValue* result, const std::string& text) { Value_AssignString(result, text.c_str()); }

std::string SystemSavePath(const char* name) {
    std::string path;
    LoadSave_ResolveSaveName(&path, name);
    return path;
}

std::string ReadPath(const char* name) {
    std::string path;
    LoadSave_ResolveReadName(&path, name);
    return path;
}

// The path a name is read from: the save area's copy, else the game folder's; "" for neither.
std::string ExistingPath(const char* name) {
    if (LoadSave_SaveFileExists(name)) return SystemSavePath(name);
    if (LoadSave_BundleFileExists(name)) return ReadPath(name);
    return "";
}

const char* LastSeparator(const char* name) { return UTF8_FindLastEither(name, '\\', '/'); }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// ---- attributes ----

int32_t AttributesOf(const std::string& leaf, const struct stat& st) {
    int32_t bits = 0;
    if (S_ISDIR(st.st_mode)) bits |= FILE_ATTR_DIRECTORY;
    else bits |= FILE_ATTR_ARCHIVE;  // every file carries the archive bit, as new files do
    if ((st.st_mode & S_IWUSR) == 0) bits |= FILE_ATTR_READONLY;
    if (!leaf.empty() && leaf[0] == '.' && leaf != "." && leaf != "..") bits |= FILE_ATTR_HIDDEN;
    return bits & FILE_ATTR_MASK;
}

// An entry is taken when it is a folder asked for, or a file when the filter asks for nothing
// but folders or shares a bit with the file.
bool TakenByFilter(int32_t bits, int32_t filter) {
    const bool folder = (bits & FILE_ATTR_DIRECTORY) != 0;
    if (folder) return (filter & FILE_ATTR_DIRECTORY) != 0;
    if ((filter & ~FILE_ATTR_DIRECTORY) == 0) return true;
    return (bits & filter & FILE_ATTR_MASK) != 0;
}

}  // namespace

void FileFind_AddName(std::vector<std::string>* list, const std::string& name) {
    if (name == "." || name == "..") return;
    for (const std::string& n : *list)
        if (n == name) return;
    list->push_back(name);
}

namespace {

// What an entry of an open folder is, a link judged by where it leads: false for a link that
// leads nowhere or out of its area (the walk says nothing of it).
bool EntryStatus(int folder, const std::string& folderPath, const char* leaf, struct stat* st) {
    if (fstatat(folder, leaf, st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISLNK(st->st_mode)) return true;
    const std::string path = folderPath + "/" + leaf;
    const std::string area = LoadSave_AreaHolding(path);
    if (area.empty()) return fstatat(folder, leaf, st, 0) == 0;
    if (!Confined_StaysInside(path, area)) return false;
    const FileDescriptor target(Confined_Open(path, O_PATH));
    return target.Valid() && fstat(target.Get(), st) == 0;
}

// Lists one resolved mask: its folder part, opened through the area it lies in, is read, its last
// part matched.
void ListMask(std::vector<std::string>* list, const std::string& mask, int32_t filter) {
    if (mask.empty()) return;
    const size_t slash = mask.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : mask.substr(0, slash);
    const std::string pattern = slash == std::string::npos ? mask : mask.substr(slash + 1);
    const int fd = Confined_Open(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    // Temporaries a process that is gone left here go now; those of writes in flight are skipped.
    OpenWriters_SweepFolder(fd);
    DIR* dir = fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const char* leaf = entry->d_name;
        if (TemporaryName_Is(leaf)) continue;
        if (fnmatch(pattern.c_str(), leaf, FNM_PERIOD) != 0 && fnmatch(pattern.c_str(), leaf, 0) != 0) continue;
        struct stat st;
        if (!EntryStatus(dirfd(dir), folder, leaf, &st)) continue;
        if (TakenByFilter(AttributesOf(leaf, st), filter)) FileFind_AddName(list, leaf);
    }
    closedir(dir);
}

// ---- programs ----

// A program and its argument text as an argument vector: the arguments split at blanks, a pair
// of double quotes keeping blanks inside one argument. No shell ever reads them.
std::vector<std::string> ArgumentVector(const char* program, const char* arguments) {
    std::vector<std::string> argv{program ? program : ""};
    std::string current;
    bool quoted = false, any = false;
    for (const char* c = arguments ? arguments : ""; *c; ++c) {
        if (*c == '"') {
            quoted = !quoted;
            any = true;
        } else if (*c == ' ' && !quoted) {
            if (any) argv.push_back(current);
            current.clear();
            any = false;
        } else {
            current.push_back(*c);
            any = true;
        }
    }
    if (any) argv.push_back(current);
    return argv;
}

// Starts the program and waits for it to end, checking every 50 ms; false when it could not start.
bool RunAndWait(const std::vector<std::string>& argv) {
    std::vector<char*> raw;
    for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, raw[0], nullptr, nullptr, raw.data(), environ) != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) usleep(50 * 1000);
    return true;
}

// ---- built-ins ----

BUILTIN(F_FileExists) {
    const char* name = JXGS(args, 0);
    SetSystemReal(result, LoadSave_BundleFileExists(name) || LoadSave_SaveFileExists(name) ? 1 : 0);
}

BUILTIN(F_FileDelete) {
    const char* name = JXGS(args, 0);
    SetSystemReal(result, LoadSave_SaveFileExists(name) && LoadSave_DeleteSaveFile(name) ? 1 : 0);
}

BUILTIN(F_FileRename) {
    SetSystemReal(result, 0);
    const char* from = JXGS(args, 0);
    const char* to = JXGS(args, 1);
    if (!LoadSave_SaveFileExists(from)) return;
    const std::string a = SystemSavePath(from), b = SystemSavePath(to);
    if (a.empty() || b.empty()) return;
    // Between the folders as opened now: neither name is looked up again on its way.
    FolderEntry source, target;
    if (!Confined_OpenFolderOf(a, false, &source) || !Confined_OpenFolderOf(b, false, &target)) return;
    SetSystemReal(result,
                  renameat(source.folder.Get(), source.name.c_str(), target.folder.Get(), target.name.c_str()) == 0 ? 1 : 0);
}

BUILTIN(F_FileCopy) {
    SetSystemReal(result, -1);
    const char* source = JXGS(args, 0);
    const char* destination = JXGS(args, 1);
    const std::string to = SystemSavePath(destination);
    if (!to.empty()) File_CreatePathFor(to.c_str());
    // The save area's copy, else the game folder's: each place looked at once, so a refused name
    // says so once.
    int64_t size = 0;
    uint8_t* bytes = LoadSave_LoadSaveFile(source, &size);
    if (!bytes) bytes = LoadSave_LoadBundleFile(source, &size);
    if (!bytes) {
        MainConsole->Output("Unable to open source file %s\n", source);
        return;
    }
    // Through a temporary beside the destination renamed over it: a copy cut short (a full disk,
    // the process ended part-way) leaves the destination's previous contents whole.
    bool opened = false;
    const bool written = !to.empty() && LoadSave_WriteFileWith(to, [&](FILE* out) {
        return size == 0 || std::fwrite(bytes, 1, static_cast<size_t>(size), out) == static_cast<size_t>(size);
    }, &opened);
    MM_FREE(bytes);
    if (written) {
        SetSystemReal(result, 0);
        return;
    }
    MainConsole->Output(opened ? "Unable to write destination file %s\n" : "Unable to open destination file %s\n",
                        destination);
}

BUILTIN(F_DirectoryExists) {
    LoadSave_MoveFlattenedFiles();  // the folders the deferred move makes count here
    const char* name = JXGS(args, 0);
    const std::string save = SystemSavePath(name);
    SetSystemReal(result, (!save.empty() && Directory_Exists(save.c_str())) || Directory_Exists(ReadPath(name).c_str()) ? 1 : 0);
}

BUILTIN(F_DirectoryCreate) {
    const std::string path = SystemSavePath(JXGS(args, 0));
    SetSystemReal(result, !path.empty() && Directory_CreateAll(path.c_str()) ? 1 : 0);
}

BUILTIN(F_DirectoryDestroy) {
    (void)result;
    const std::string path = SystemSavePath(JXGS(args, 0));
    // Never the save area itself: only what lies inside it.
    if (path.empty() || fs::path(path).lexically_normal() == fs::path(LoadSave_SaveArea()).lexically_normal()) return;
    Directory_DeleteTree(path.c_str());
}

BUILTIN(F_FileFindFirst) {
    LoadSave_MoveFlattenedFiles();  // the folders the deferred move makes count here
    const char* mask = JXGS(args, 0);
    const int32_t filter = JXGI32(args, 1);
    g_search = FileSearch{};
    FileFind_Build(&g_search.names, SystemSavePath(mask), ReadPath(mask), filter);
    g_search.open = !g_search.names.empty();
    SetSystemText(result, g_search.open ? g_search.names[0] : "");
}

BUILTIN(F_FileFindNext) {
    (void)args;
    if (g_search.open && g_search.position + 1 < g_search.names.size()) {
        SetSystemText(result, g_search.names[++g_search.position]);
        return;
    }
    if (g_search.open) g_search.position = g_search.names.size();
    SetSystemText(result, "");
}

BUILTIN(F_FileFindClose) {
    (void)result;
    (void)args;
    g_search = FileSearch{};
}

BUILTIN(F_FileAttributes) {
    LoadSave_MoveFlattenedFiles();  // the folders the deferred move makes count here
    // Folders count here too: the save area's entry first, else the game folder's.
    const char* name = JXGS(args, 0);
    std::string path = SystemSavePath(name);
    if (path.empty() || File_GetAttributes(path.c_str()) == 0) path = ReadPath(name);
    SetSystemReal(result, path.empty() ? 0 : File_GetAttributes(path.c_str()));
}

BUILTIN(F_FilenameName) { SetSystemText(result, Filename_GetName(JXGS(args, 0))); }
BUILTIN(F_FilenameExt) { SetSystemText(result, Filename_GetExt(JXGS(args, 0))); }
BUILTIN(F_FilenameDrive) { SetSystemText(result, Filename_GetDrive(JXGS(args, 0))); }

// The folder of a name, looked up in the save area and the game folder when the name has none.
std::string FolderOf(const char* name) {
    std::string dir = Filename_GetDir(name);
    if (dir.empty()) {
        const std::string path = ExistingPath(name);
        if (!path.empty()) dir = Filename_GetDir(path.c_str());
    }
    return dir;
}

BUILTIN(F_FilenameDir) {
    if (args[0].Kind() != KIND_STRING) {
        Error_Runtime("null string passed to filename_dir");
        return;
    }
    std::string dir = FolderOf(JXGS(args, 0));
    if (!dir.empty() && IsSeparator(dir.back())) dir.pop_back();
    SetSystemText(result, dir);
}

BUILTIN(F_FilenamePath) {
    if (args[0].Kind() != KIND_STRING) {
        Error_Runtime("null string passed to filename_path");
        return;
    }
    const std::string dir = FolderOf(JXGS(args, 0));
    SetSystemText(result, dir.empty() ? dir : dir + "\\");
}

BUILTIN(F_FilenameChangeExt) {
    const char* arg0 = JXGS(args, 0);
    const char* arg1 = JXGS(args, 1);
    SetSystemText(result, Filename_ChangeExt(arg0, arg1));
}

BUILTIN(F_ExecuteProgram) {
    const char* program = JXGS(args, 0);
    const std::vector<std::string> argv = ArgumentVector(program, JXGS(args, 1));
    const bool wait = JXGB(args, 2);
    const bool started = wait ? RunAndWait(argv) : PlatformProcess_Spawn(argv);
    SetSystemReal(result, started ? 0 : -1);
    if (!started) MainConsole->Output("Cannot execute %s\n", program);
}

BUILTIN(F_ExecuteShell) {
    // The program with its arguments; a document, folder or URL alone goes to the desktop's
    // opener. Never through a command interpreter.
    const char* program = JXGS(args, 0);
    const std::vector<std::string> argv = ArgumentVector(program, JXGS(args, 1));
    bool started = PlatformProcess_Spawn(argv);
    if (!started && argv.size() == 1) started = PlatformProcess_Spawn({"xdg-open", argv[0]});
    SetSystemReal(result, started ? 0 : -1);
    if (!started) MainConsole->Output("Cannot execute %s\n", program);
}

BUILTIN(F_ParameterCount) {
    (void)args;
    SetSystemReal(result, g_parameterCount ? g_parameterCount() : 0);
}

BUILTIN(F_ParameterString) {
    const int32_t n = JXGI32(args, 0);
    const char* text = g_parameterString ? g_parameterString(n) : nullptr;
    SetSystemText(result, text ? text : "");
}

BUILTIN(F_EnvironmentGetVariable) {
    const char* value = std::getenv(JXGS(args, 0));
    SetSystemText(result, value ? value : "");
}

constexpr BuiltinEntry kFileSystem[] = {
    {"file_exists", F_FileExists, 1},
    {"file_delete", F_FileDelete, 1},
    {"file_rename", F_FileRename, 2},
    {"file_copy", F_FileCopy, 2},
    {"directory_exists", F_DirectoryExists, 1},
    {"directory_create", F_DirectoryCreate, 1},
    {"directory_destroy", F_DirectoryDestroy, 1},
    {"file_find_first", F_FileFindFirst, 2},
    {"file_find_next", F_FileFindNext, 0},
    {"file_find_close", F_FileFindClose, 0},
    {"file_attributes", F_FileAttributes, 2},
    {"filename_name", F_FilenameName, 1},
    {"filename_path", F_FilenamePath, 1},
    {"filename_dir", F_FilenameDir, 1},
    {"filename_drive", F_FilenameDrive, 1},
    {"filename_ext", F_FilenameExt, 1},
    {"filename_change_ext", F_FilenameChangeExt, 2},
    {"execute_program", F_ExecuteProgram, 3},
    {"execute_shell", F_ExecuteShell, 2},
    {"parameter_count", F_ParameterCount, 0},
    {"parameter_string", F_ParameterString, 1},
    {"environment_get_variable", F_EnvironmentGetVariable, 1},
};

}  // namespace

void File_SetParameterSource(ParameterCountFn count, ParameterStringFn text) {
    g_parameterCount = count;
    g_parameterString = text;
}

void File_CreatePathFor(const char* path) {
    if (!path) return;
    const char* cut = std::strrchr(path, '\\');
    if (!cut) cut = std::strrchr(path, '/');
    if (!cut) return;
    Directory_CreateAll(std::string(path, static_cast<size_t>(cut - path)).c_str());
}

bool File_Exists(const char* path) {
    if (!path || !*path) return false;
    const FileDescriptor fd(Confined_Open(path, O_PATH));
    struct stat st;
    return fd.Valid() && fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Directory_Exists(const char* path) {
    if (!path || !*path) return false;
    const FileDescriptor fd(Confined_Open(path, O_PATH | O_DIRECTORY));
    return fd.Valid();
}

bool Directory_CreateAll(const char* path) {
    if (!path || !*path) return false;
    std::string p = path;
    if (IsSeparator(p.back())) p.pop_back();
    if (p.empty()) return true;  // the root
    return Confined_MakeFolders(p);
}

namespace {

// Empties the open folder through descriptors: a folder inside is opened without following a link
// and emptied the same way, a link is removed and never followed. Nothing is looked up by a path,
// so nothing outside the folder is touched whatever is swapped meanwhile.
bool DeleteContents(int folder) {
    std::vector<std::string> names;
    if (!Confined_ListFolder(folder, &names)) return false;
    for (const std::string& name : names) {
        if (unlinkat(folder, name.c_str(), 0) == 0) continue;
        if (errno != EISDIR && errno != EPERM) return false;  // a folder answers EISDIR (EPERM on some systems)
        const FileDescriptor inner(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!inner.Valid() || !DeleteContents(inner.Get()) || unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) return false;
    }
    return true;
}

}  // namespace

bool Directory_DeleteTree(const char* path) {
    if (!path || !*path) return false;
    // The folder as it is reached now (a link on the way followed only while it stays inside), its
    // contents removed through its descriptor, then its name removed from the folder holding it.
    const FileDescriptor folder(Confined_Open(path, O_RDONLY | O_DIRECTORY));
    FolderEntry entry;
    if (!folder.Valid() || !Confined_OpenFolderOf(path, false, &entry)) return false;
    if (!DeleteContents(folder.Get())) return false;
    // A link to the folder goes as a link; its target's emptied folder stays.
    return unlinkat(entry.folder.Get(), entry.name.c_str(), AT_REMOVEDIR) == 0 ||
           (errno == ENOTDIR && unlinkat(entry.folder.Get(), entry.name.c_str(), 0) == 0);
}

int32_t File_GetAttributes(const char* path) {
    if (!path || !*path) return 0;
    const FileDescriptor fd(Confined_Open(path, O_PATH));
    struct stat st;
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0) return 0;
    std::string name = path;
    while (name.size() > 1 && IsSeparator(name.back())) name.pop_back();
    const size_t slash = name.find_last_of("/\\");
    return AttributesOf(slash == std::string::npos ? name : name.substr(slash + 1), st);
}

std::string Filename_GetDir(const char* name) {
    if (!name) return "";
    const char* sep = LastSeparator(name);
    if (!sep || sep == name) return "";
    return std::string(name, static_cast<size_t>(sep - name));
}

std::string Filename_GetName(const char* name) {
    if (!name) return "";
    const char* sep = LastSeparator(name);
    return sep ? std::string(sep + 1) : std::string(name);
}

std::string Filename_GetExt(const char* name) {
    if (!name) return "";
    const char* dot = UTF8_FindLastEither(name, '.', '.');
    return dot ? std::string(dot) : std::string();
}

std::string Filename_GetDrive(const char* name) {
    if (!name) return "";
    const bool letter = (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
    return letter && name[1] == ':' ? std::string(name, 2) : std::string();
}

std::string Filename_ChangeExt(const char* name, const char* ext) {
    const std::string n = name ? name : "";
    const std::string e = ext ? ext : "";
    const char* dot = UTF8_FindLastEither(n.c_str(), '.', '.');
    if (dot) return n.substr(0, static_cast<size_t>(dot - n.c_str())) + e;
    if (!e.empty() && e[0] != '.') return n + "." + e;
    return n + e;
}

void FileFind_Build(std::vector<std::string>* list, const std::string& saveMask, const std::string& gameMask,
                    int32_t attributes) {
    ListMask(list, saveMask, attributes);
    ListMask(list, gameMask, attributes);
}

void FileSystem_Register() {
    g_search = FileSearch{};
    Builtins_AddTable<kFileSystem>();
}

#undef BUILTIN
