// load_save_file.h - CLoadSaveFile, the file handle behind the text and binary file built-ins: the
// whole file lives in a byte store that reads, seeks and sizes work on; a writable file also has a
// staged writer from the open on (open_writers.h), every write goes through to it, and the close
// puts what the handle holds under the file's name in one step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct StagedFile;

struct CLoadSaveFile {
    // The file's bytes: its size is the file's length. Its room grows by doubling, so a file
    // written a byte at a time costs a copy of itself only now and then.
    std::vector<uint8_t> bytes;
    int32_t cursor = 0;
    bool textMode = false;
    // A writable file's staged writer, the path it writes, where its stream stands (-1: unknown),
    // and whether a failed write was reported already.
    StagedFile* disk = nullptr;
    std::string diskPath;
    int64_t diskPosition = 0;
    bool writeFailed = false;
};

// Mode letters anywhere in the text: 't' text, 'r' read, 'w' write, 'a' append (read and write),
// '+' read and write. Reading takes the save area's copy, else the game folder's. A writable mode
// starts the staged writer at once: the name keeps what it held until the close (an append to the
// save area's copy adds to that file in place). Null when the file is missing and the mode cannot
// write, or when the writer cannot be made (a console line says why).
CLoadSaveFile* LoadSave_FOpen(const char* name, const char* mode);
// A read-only handle over a copy of the bytes (no file behind it, never written back); null when
// the bytes are more than a handle holds.
CLoadSaveFile* LoadSave_FOpenMemory(const void* bytes, int64_t size, bool textMode);
// Puts a writable file's whole content under its name in one step (whatever became of that name
// meanwhile), and frees the handle; false (and a console line) when it could not be put there.
bool LoadSave_FClose(CLoadSaveFile* file);
// The byte at the cursor, or -1 at the end (the cursor still moves on by one).
int LoadSave_FGetc(CLoadSaveFile* file);
int32_t LoadSave_FRead(CLoadSaveFile* file, void* memory, int32_t elementSize, int32_t count);
int32_t LoadSave_FWrite(CLoadSaveFile* file, const void* memory, int32_t elementSize, int32_t count);
// Writes a text with every bare line feed made CR LF; the bytes written.
int32_t LoadSave_FWriteText(CLoadSaveFile* file, const char* text);
// Skips blanks and parses a decimal number at the cursor; the characters used (0: none, *out 0).
int32_t LoadSave_FReadReal(CLoadSaveFile* file, double* out);
// Origin 0 from the start, 1 from the cursor, 2 back from the end; the cursor.
int32_t LoadSave_FSeek(CLoadSaveFile* file, int32_t offset, int32_t origin);
int32_t LoadSave_FTell(CLoadSaveFile* file);
// The file's length.
int32_t LoadSave_FSize(const CLoadSaveFile* file);
bool LoadSave_FEof(CLoadSaveFile* file);
bool LoadSave_FEoln(CLoadSaveFile* file);
