// load_save_file.h - CLoadSaveFile, the file handle behind the text and binary file built-ins: the
// whole file lives in a byte store that reads, seeks, sizes and writes work on. Nothing of a
// writable file reaches the disk before its close, which puts all the handle holds under the file's
// name in one step (an append that only added bytes adds them to the file it was read from).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

// The file an append was read from: its close adds to that file while it is still the one at the
// name, as long as it was read.
struct AppendBase {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    int64_t size = 0;
};

struct CLoadSaveFile {
    // The file's bytes: its size is the file's length. Its room grows by doubling, so a file
    // written a byte at a time costs a copy of itself only now and then.
    std::vector<uint8_t> bytes;
    int32_t cursor = 0;
    bool textMode = false;
    // A writable file: the resolved path its close writes (empty: a file that is never written),
    // the step it was opened in, the file an append was read from, and the lowest byte written.
    std::string path;
    uint64_t openedInStep = 0;
    AppendBase appendBase;
    int64_t lowestWritten = std::numeric_limits<int64_t>::max();
    // Held by the main thread while it changes the bytes of a writable file, and by the quit path
    // while it writes them out (open_writers.h).
    std::mutex contentLock;
};

// Mode letters anywhere in the text: 't' text, 'r' read, 'w' write, 'a' append (read and write),
// '+' read and write. Reading takes the save area's copy, else the game folder's. A writable mode
// keeps the name's old content (or its absence) until the close. Null when the file is missing and
// the mode cannot write, or when the name cannot be written (refused, or a folder on its way that
// cannot be made: a console line says why).
CLoadSaveFile* LoadSave_FOpen(const char* name, const char* mode);
// A read-only handle over a copy of the bytes (no file behind it, never written back); null when
// the bytes are more than a handle holds.
CLoadSaveFile* LoadSave_FOpenMemory(const void* bytes, int64_t size, bool textMode);
// Puts a writable file's whole content under its name in one step (whatever became of that name
// meanwhile), and frees the handle; false (and a console line) when it could not be put there.
bool LoadSave_FClose(CLoadSaveFile* file);
// The close's write, without the close: the handle's content under its name (the bytes added to
// the file an append was read from, when that is still the file at the name as it was read, else
// the whole content in one step); false (and a console line) when it could not be put there.
bool LoadSave_WriteBack(const CLoadSaveFile& file);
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
