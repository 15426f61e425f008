// builtins_file.h - the file family of built-ins: text and binary files by handle and the older
// one-file family, directories, file search and file names, program start, parameters and the
// environment, ini files, JSON, CSV and zip; and the file-system helpers they share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Registers the family in order (the handle tables are emptied first).
void InitFileFunctions();
// Shut-down: every open file is closed (written files are written back first).
void File_CloseAll();

// The text and binary file built-ins and the older family (their tables emptied first).
void FileHandles_Register();
// Directories, file search, file names, programs, parameters and the environment.
void FileSystem_Register();
// json_encode, json_decode, load_csv and zip_unzip.
void FileFormats_Register();

// The command-line parameter list, which the shell owns; until it installs its source the list is
// empty.
using ParameterCountFn = int32_t (*)();
using ParameterStringFn = const char* (*)(int32_t n);
void File_SetParameterSource(ParameterCountFn count, ParameterStringFn text);

// Attribute bits reported and compared by the file search and file_attributes.
constexpr int32_t FILE_ATTR_READONLY = 0x01;
constexpr int32_t FILE_ATTR_HIDDEN = 0x02;
constexpr int32_t FILE_ATTR_SYSTEM = 0x04;
constexpr int32_t FILE_ATTR_DIRECTORY = 0x10;
constexpr int32_t FILE_ATTR_ARCHIVE = 0x20;
constexpr int32_t FILE_ATTR_MASK = 0x37;

// Creates the folder of a path (up to its last '\' or, without one, its last '/') with every
// missing parent; nothing for a path with neither.
void File_CreatePathFor(const char* path);
// True for an existing file that is neither a folder nor a device.
bool File_Exists(const char* path);
bool Directory_Exists(const char* path);
// Creates the folder and every missing parent; true when it exists afterwards.
bool Directory_CreateAll(const char* path);
// Deletes the folder with everything in it; false (the rest left standing) at the first failure.
bool Directory_DeleteTree(const char* path);
// Attribute bits (within FILE_ATTR_MASK), 0 when the path names nothing.
int32_t File_GetAttributes(const char* path);

// File-name parts ('\' and '/' both separate; the last-character searches step over whole UTF-8
// characters).
std::string Filename_GetDir(const char* name);    // up to the last separator, excluded; "" when none or first
std::string Filename_GetName(const char* name);   // after the last separator; the whole name without one
std::string Filename_GetExt(const char* name);    // from the last '.', included; "" without one
std::string Filename_GetDrive(const char* name);  // "C:" and the like, else ""
std::string Filename_ChangeExt(const char* name, const char* ext);

// Appends a copy of the name unless it is "." or ".." or already listed.
void FileFind_AddName(std::vector<std::string>* list, const std::string& name);
// The names a mask matches in a folder (the mask's last part may hold '*' and '?'), filtered by
// attributes as file_find_first does, appended to `list` without "." and ".." or repeats.
void FileFind_Build(std::vector<std::string>* list, const std::string& saveMask, const std::string& gameMask,
                    int32_t attributes);

// The unzip step, which the world owns: archive and destination are resolved paths; its answer
// is zip_unzip's. Until it is installed zip_unzip answers -1.
using UnzipFn = int32_t (*)(const char* archive, const char* folder);
void File_SetUnzip(UnzipFn unzip);
