// builtins_file_system.cpp - what scripts do to the file system besides reading and writing a
// file: existence, delete, rename, copy, folders, file search with attributes, file-name parts,
// starting programs, the command-line parameters and the environment. Changes happen only in the
// save area; tests and searches look at the save area and the game folder.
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
#include "data/file/file_names.h"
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

int32_t AttributesOf(const fs::path& path, const fs::file_status& status) {
    int32_t bits = 0;
    if (fs::is_directory(status)) bits |= FILE_ATTR_DIRECTORY;
    else bits |= FILE_ATTR_ARCHIVE;  // every file carries the archive bit, as new files do
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) bits |= FILE_ATTR_READONLY;
    const std::string leaf = path.filename().string();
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

// Lists one resolved mask: its folder part is walked, its last part matched.
void ListMask(std::vector<std::string>* list, const std::string& mask, int32_t filter) {
    if (mask.empty()) return;
    const fs::path p(mask);
    const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    const std::string pattern = p.filename().string();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string leaf = it->path().filename().string();
        if (fnmatch(pattern.c_str(), leaf.c_str(), FNM_PERIOD) != 0 && fnmatch(pattern.c_str(), leaf.c_str(), 0) != 0)
            continue;
        std::error_code statError;
        const fs::file_status status = it->status(statError);
        if (statError) continue;
        if (TakenByFilter(AttributesOf(it->path(), status), filter)) FileFind_AddName(list, leaf);
    }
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
    SetSystemReal(result, std::rename(a.c_str(), b.c_str()) == 0 ? 1 : 0);
}

BUILTIN(F_FileCopy) {
    SetSystemReal(result, -1);
    const char* source = JXGS(args, 0);
    const char* destination = JXGS(args, 1);
    const std::string from = ExistingPath(source);
    const std::string to = SystemSavePath(destination);
    if (!to.empty()) File_CreatePathFor(to.c_str());
    int64_t size = 0;
    uint8_t* bytes = from.empty() ? nullptr : LoadSave_ReadWholeFile(from.c_str(), &size);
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

BUILTIN(F_FilenameChangeExt) { SetSystemText(result, Filename_ChangeExt(JXGS(args, 0), JXGS(args, 1))); }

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
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool Directory_Exists(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool Directory_CreateAll(const char* path) {
    if (!path || !*path) return false;
    std::string p = path;
    if (IsSeparator(p.back())) p.pop_back();
    if (p.empty()) return true;  // the root
    std::error_code ec;
    fs::create_directories(fs::path(p), ec);
    return Directory_Exists(p.c_str());
}

bool Directory_DeleteTree(const char* path) {
    std::error_code ec;
    if (!Directory_Exists(path)) return false;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path entry = it->path();
        // A link is removed, never followed: nothing outside the folder is touched.
        if (it->is_symlink(ec) || !it->is_directory(ec)) {
            fs::permissions(entry, fs::perms::owner_write, fs::perm_options::add, ec);
            if (!fs::remove(entry, ec)) return false;
        } else if (!Directory_DeleteTree(entry.c_str())) {
            return false;
        }
    }
    if (ec) return false;
    return fs::remove(fs::path(path), ec);
}

int32_t File_GetAttributes(const char* path) {
    std::error_code ec;
    const fs::file_status status = fs::status(fs::path(path ? path : ""), ec);
    if (ec || !fs::exists(status)) return 0;
    return AttributesOf(fs::path(path), status);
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
