// file_names.h - where a script's file name is read from and written to: the game folder (the
// bundle), the per-user save area, the sandbox switch and the two whitelists, the whole-file
// helpers every file built-in, loader and writer goes through, and the held-back move of
// flattened names that their look-ups set off.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Start-up and shut-down: forgets every folder, switch and whitelist entry.
void LoadSave_Init();
void LoadSave_Shutdown();

// The start-up's one-time move of flattened names ('@' read as '/') in the working folder, put off
// until a look-up could see its effect: it only ever puts files and folders below a subfolder of
// that folder. `move` runs at most once, given the folder; an empty folder or no move cancels it.
using FlattenedMoveFn = void (*)(const std::string& folder);
void LoadSave_DeferFlattenedMove(const std::string& folder, FlattenedMoveFn move);
// Runs the move now if it is still to come (before a folder is listed, tested or entered).
void LoadSave_MoveFlattenedFiles();
// Runs it first where it could change what a use of `path` finds: for a file read (`folders`
// false) when the one name it would move to `path` is there; for folders and writes whenever
// `path` lies inside the working folder.
void LoadSave_MoveFlattenedFilesFor(const std::string& path, bool folders);

// The folders the resolvers work between. Each is kept with a trailing '/'; an empty text unsets it.
void LoadSave_SetGameFolder(const char* folder);      // the data file's folder
void LoadSave_SetWorkingFolder(const char* folder);   // `working_directory`
void LoadSave_SetSaveArea(const char* folder);
void LoadSave_SetParentFolder(const char* folder);    // the launching game's working folder
const std::string& LoadSave_GameFolder();
const std::string& LoadSave_WorkingFolder();
const std::string& LoadSave_SaveArea();
// $XDG_DATA_HOME/<game>/ (else ~/.local/share/<game>/); the name is made one safe path component.
std::string LoadSave_SaveAreaFor(const char* gameName);
// Says on the main console when the save area can be neither found nor made, and the system's
// reason; names that would go there are refused, each refusal naming the area and the reason
// (a look for the area's copy of a file, LoadSave_SaveFileExists and LoadSave_LoadSaveFile, finds
// none without a line: the start has said why).
void LoadSave_ReportSaveArea();
// The game name as one path component: separators and control bytes become '_', "." and ".."
// and the empty name become "game".
std::string LoadSave_SanitiseName(const char* gameName);

// Options bit 28: any path is allowed.
void LoadSave_SetSandboxOff(bool anyPathAllowed);
bool LoadSave_SandboxOff();

// The whitelists: files picked in dialogs (read), save dialogs and granted folders (write).
// A folder entry (ending in '/') matches as a prefix, a file entry exactly.
enum FileWhitelistKind { FILE_WHITELIST_READ = 0, FILE_WHITELIST_WRITE = 1 };
void FileWhitelist_Add(FileWhitelistKind list, const char* path);
bool FileWhitelist_Allows(FileWhitelistKind list, const char* path);
// True when a folder entry of the list holds the path (file entries are not looked at).
bool FileWhitelist_InFolder(FileWhitelistKind list, const char* path);

// Whether `path` lies in `folder` (kept with one trailing '/') by its text, the folder itself too:
// a prefix test that cannot match a sibling whose name merely starts the same way.
bool LoadSave_InFolder(const std::string& path, const std::string& folder);
// The text of `path` after `folder`, "" for the folder itself.
std::string LoadSave_RestAfter(const std::string& path, const std::string& folder);

// The innermost of the save area, the game folder (else the current folder) and the launching
// game's folder that holds the path by its text ('/'-ended); "" when none does or the sandbox is
// off. A use of a path in an area is walked from that area's folder and never leads out of it.
std::string LoadSave_AreaHolding(const std::string& path);

// A script's name as an absolute, lexically normal path ('\' is a separator); empty for none.
std::string LoadSave_AbsoluteName(const char* name);

// The path to read (write) `name` at, or the empty text when it is refused. 0, or -1 for a
// missing name. Each use is judged by what lies on the disk then (links are followed afresh).
// The console line of a refusal comes from the write side, naming where the name would have gone;
// the read side says only a link in the game folder that leads out.
int LoadSave_ResolveReadName(std::string* out, const char* name);
int LoadSave_ResolveSaveName(std::string* out, const char* name);

// The file a whole-file read took its bytes from.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
};

bool LoadSave_BundleFileExists(const char* name);
bool LoadSave_SaveFileExists(const char* name);
// The whole file in a new memory-manager block with one zero byte after the data; null when
// there is none.
uint8_t* LoadSave_LoadBundleFile(const char* name, int64_t* size);
uint8_t* LoadSave_LoadSaveFile(const char* name, int64_t* size, FileIdentity* identity = nullptr);
// Writes the bytes into the save area (missing folders inside it are created); true when every
// byte was written.
bool LoadSave_WriteSaveFile(const char* name, const void* bytes, int64_t count);
// Writes a whole file through a temporary file in the same folder renamed over the target, so a
// failure part-way leaves any old file whole; true when written.
bool LoadSave_WriteWholeFile(const std::string& path, const void* bytes, int64_t count);
// The same two, the bytes written by `write` into the open temporary file (piece by piece, without
// holding the whole in memory); false from it drops the file.
bool LoadSave_WriteSaveFileWith(const char* name, const std::function<bool(FILE*)>& write);
// `opened`, when given, tells whether the temporary file could be made at all.
bool LoadSave_WriteFileWith(const std::string& path, const std::function<bool(FILE*)>& write, bool* opened = nullptr);
// The same for a resolved path, its missing folders made when it lies inside the save area.
bool LoadSave_WriteSavePathWith(const std::string& path, const std::function<bool(FILE*)>& write);
bool LoadSave_DeleteSaveFile(const char* name);
// Makes the missing folders of a resolved write path, when it lies inside the save area.
void LoadSave_MakeSaveFoldersFor(const std::string& path);
// Before a file is opened for writing at a resolved path: its missing folders made (inside the
// save area), true when a file can be put there (its folder opens and the name is no folder);
// false with a console line saying why (a refusal says so in its own line).
bool LoadSave_PrepareWrite(const std::string& path);

FILE* LoadSave_OpenFile(const char* path, const char* mode);
bool LoadSave_PathOpensForReading(const char* path);
uint8_t* LoadSave_ReadWholeFile(const char* path, int64_t* size, FileIdentity* identity = nullptr);
// The same read into `out`; false when the path does not read.
bool LoadSave_ReadWholeFileInto(const char* path, std::vector<uint8_t>* out);
