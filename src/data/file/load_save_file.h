// load_save_file.h - CLoadSaveFile, the file handle behind the text and binary file built-ins: the
// whole file lives in a grow buffer that reads, seeks and sizes work on; a writable file is also
// open in the save area from the open on, every write goes through to it, and the close writes the
// whole buffer under the file's name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class IBuffer;

struct CLoadSaveFile {
    IBuffer* buffer = nullptr;  // grow buffer, alignment 1; its used size is the file's length
    bool textMode = false;
    char* fileName = nullptr;   // present only for a writable file
    bool writeBack = false;
    // A writable file's stream in the save area (one of the open writers), its path, where the
    // stream stands, and whether a failed write was reported already.
    std::FILE* disk = nullptr;
    std::string diskPath;
    int64_t diskPosition = 0;
    bool writeFailed = false;
};

// Mode letters anywhere in the text: 't' text, 'r' read, 'w' write, 'a' append (read and write),
// '+' read and write. Reading takes the save area's copy, else the game folder's. A writable mode
// makes the save area's file at once (what was loaded is its start). Null when the file is missing
// and the mode cannot write, or when the save area's file cannot be made (a console line says why).
CLoadSaveFile* LoadSave_FOpen(const char* name, const char* mode);
// A read-only handle over a copy of the bytes (no file behind it, never written back); null when
// the bytes are more than a buffer holds.
CLoadSaveFile* LoadSave_FOpenMemory(const void* bytes, int64_t size, bool textMode);
// Closes a writable file's stream, then writes the handle's whole content under its name in one
// piece (whatever became of that file meanwhile), and frees the handle; false (and a console line)
// when the bytes could not be written.
bool LoadSave_FClose(CLoadSaveFile* file);
// The byte at the cursor, or -1 at the end (the cursor still moves on by one).
int LoadSave_FGetc(CLoadSaveFile* file);
int32_t LoadSave_FRead(CLoadSaveFile* file, void* memory, int32_t elementSize, int32_t count);
int32_t LoadSave_FWrite(CLoadSaveFile* file, const void* memory, int32_t elementSize, int32_t count);
// Writes a text with every bare line feed made CR LF; the bytes written.
int32_t LoadSave_FWriteText(CLoadSaveFile* file, const char* text);
// Skips blanks and parses a decimal number at the cursor; the characters used (0: none, *out 0).
int32_t LoadSave_FReadReal(CLoadSaveFile* file, double* out);
int32_t LoadSave_FSeek(CLoadSaveFile* file, int32_t offset, int32_t origin);
int32_t LoadSave_FTell(CLoadSaveFile* file);
bool LoadSave_FEof(CLoadSaveFile* file);
bool LoadSave_FEoln(CLoadSaveFile* file);
