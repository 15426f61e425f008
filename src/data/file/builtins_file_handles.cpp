// builtins_file_handles.cpp - the text-file and binary-file built-ins over handles 1..31 (each a
// whole file in memory, a writable one put under its name at the close), and the older one-file
// family.
#include "data/file/builtins_file.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "data/buffer/buffer.h"
#include "data/builtins/builtin_table.h"
#include "data/file/file_names.h"
#include "data/file/load_save_file.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/c_locale.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"

namespace {

// Three families of file built-ins. The binary and text ones share a pattern: an open picks the
// lowest free slot of a fixed table, fills it only once the file is really open, and returns the
// slot number; later calls turn that number back into a record and check its state before touching
// the file. The older family has no handles and works on one global stream, which is a stdio file
// when reading and a CLoadSaveFile when writing. Closing matters for written files, whose contents
// reach their name only then, so File_CloseAll runs through all three stores.
constexpr int32_t kHandleSlots = 32;  // 0 is never a handle of the handle families

// Used by the text table and the older stream alike. TEXT_CLOSED has to stay the default state,
// because a reset record counts as a free slot.
enum TextState : int32_t { TEXT_CLOSED = 0, TEXT_READING = 1, TEXT_WRITING = 2 };
// These are the mode numbers a script passes to file_bin_open; the opener treats a number other
// than 0 or 1 as BIN_READ_WRITE.
enum BinMode : int32_t { BIN_READ = 0, BIN_WRITE = 1, BIN_READ_WRITE = 2 };

// One slot of the binary table. It owns `file` until LoadSave_FClose is called on it, and keeps
// `name` so that a rewrite can open the same file again.
struct BinRecord {
    std::string name;
    int32_t mode = BIN_READ;
    CLoadSaveFile* file = nullptr;
    bool used = false;
};

// There is no separate flag for a slot in use: `state` tells both whether it is taken and in which
// direction the file goes.
struct TextRecord {
    std::string name;
    CLoadSaveFile* file = nullptr;
    int32_t state = TEXT_CLOSED;
};

// Indexed directly by handle, so element 0 stays unused and 31 files can be open at once in each
// table.
BinRecord g_bin[kHandleSlots];
TextRecord g_text[kHandleSlots];
// Record 0 of the text table: the older family's one stream.
FILE* g_stream = nullptr;
int32_t g_streamState = TEXT_CLOSED;

#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int, RValue* args)

void SetHandlesReal(RValue* result, double value) {
    Value_Free(result);
    result->val = value;
    result->kind = KIND_NUMBER;
}

// The number comes from a script, so this test must come before it is used as an index.
bool IsHandle(int32_t h) { return h >= 1 && h < kHandleSlots; }

// The save-area path for a name: empty when the name is refused there.
std::string HandlesSavePath(const char* name) {
    std::string path;
    LoadSave_ResolveSaveName(&path, name);
    return path;
}

// Does nothing for a name the save area refuses.
void CreateFoldersFor(const char* name) {
    const std::string path = HandlesSavePath(name);
    if (!path.empty()) File_CreatePathFor(path.c_str());
}

// ---- binary files ----

int32_t FreeBinHandle() {
    // The lowest free number is handed out again: with 1, 2 and 3 open, closing 2 makes the next
    // open return 2.
    for (int32_t h = 1; h < kHandleSlots; ++h)
        if (!g_bin[h].used) return h;
    return -1;
}

BinRecord* OpenBin(int32_t h) { return IsHandle(h) && g_bin[h].used ? &g_bin[h] : nullptr; }

// On a bad handle it reports the error and returns null; the caller then only has to skip its
// work. The pointer leads into the table itself, so changes through it are kept.
BinRecord* NeedBin(const RValue* args) {
    BinRecord* r = OpenBin(JXGI32(args, 0));
    if (!r) Error_Report("File is not opened.", false);
    return r;
}

// The close must come before the reset, since the reset drops the only pointer to the file. The
// default record marks the slot free.
void CloseBin(BinRecord& r) {
    LoadSave_FClose(r.file);  // a failed last write is reported there
    r = BinRecord{};
}

// The answer is -1 from the start and changes only in the last step, so every early return reports
// failure and leaves the slot free.
BUILTIN(F_FileBinOpen) {
    SetHandlesReal(result, -1);
    const char* name = JXGS(args, 0);
    const int32_t mode = JXGI32(args, 1);
    const int32_t h = FreeBinHandle();
    if (h < 0) {
        Error_Report("Cannot open another file (maximum exceeded).", false);
        return;
    }
    // A name the game may not write opens only for reading.
    CLoadSaveFile* file = nullptr;
    // Reading does not ask for a save-area path. The other modes do, and create the missing
    // folders before the open.
    if (mode == BIN_READ) {
        file = LoadSave_FOpen(name, "rb");
    } else if (!HandlesSavePath(name).empty()) {
        CreateFoldersFor(name);
        file = LoadSave_FOpen(name, mode == BIN_WRITE ? "wb" : "rw");
    }
    if (!file) {
        MainConsole->Output("Error opening binary file %s\n", name);
        return;
    }
    g_bin[h].name = name;
    // An unusual mode is stored as read-write, in line with the "rw" used to open it: mode 7 is
    // kept as 2.
    g_bin[h].mode = mode == BIN_READ || mode == BIN_WRITE ? mode : BIN_READ_WRITE;
    g_bin[h].file = file;
    g_bin[h].used = true;
    SetHandlesReal(result, h);
}

BUILTIN(F_FileBinRewrite) {
    (void)result;
    BinRecord* r = OpenBin(JXGI32(args, 0));
    if (!r) {
        Error_Report("Trying to rewrite unopened file.", false);
        return;
    }
    const std::string name = r->name;
    // The old file is closed before the name is opened again, so its write-back cannot land on top
    // of the new one. The handle number stays the same.
    LoadSave_FClose(r->file);
    r->file = LoadSave_FOpen(name.c_str(), "wb+");
    // From here on file_bin_read_byte refuses this handle, even if it was first opened for reading
    // and writing.
    r->mode = BIN_WRITE;
    // A file that cannot be made again leaves no handle behind to write into nothing.
    if (!r->file) {
        MainConsole->Output("Error opening binary file %s\n", name.c_str());
        *r = BinRecord{};
    }
}

BUILTIN(F_FileBinClose) {
    (void)result;
    BinRecord* r = OpenBin(JXGI32(args, 0));
    if (!r) {
        Error_Report("Trying to close unopened file.", false);
        return;
    }
    CloseBin(*r);
}

BUILTIN(F_FileBinPosition) {
    // With no open file the result is left as it was, unlike in the read functions, which set 0
    // first.
    if (BinRecord* r = NeedBin(args)) SetHandlesReal(result, LoadSave_FTell(r->file));
}

BUILTIN(F_FileBinSize) {
    if (BinRecord* r = NeedBin(args)) SetHandlesReal(result, LoadSave_FSize(r->file));
}

BUILTIN(F_FileBinSeek) {
    (void)result;
    // Origin 0 counts from the start of the file, as SEEK_SET does.
    if (BinRecord* r = NeedBin(args)) LoadSave_FSeek(r->file, JXGI32(args, 1), 0);
}

BUILTIN(F_FileBinReadByte) {
    SetHandlesReal(result, 0);
    BinRecord* r = NeedBin(args);
    if (!r) return;
    // A write-only file is treated like a failed read. Both give 0, which is also a valid byte, so
    // only the reported error tells them apart.
    const int byte = r->mode == BIN_WRITE ? -1 : LoadSave_FGetc(r->file);
    if (byte < 0) {
        Error_Report("Error reading byte.", false);
        return;
    }
    SetHandlesReal(result, byte);
}

BUILTIN(F_FileBinWriteByte) {
    (void)result;
    BinRecord* r = NeedBin(args);
    // Writing to a file opened for reading is ignored without a message; a handle that is not open
    // has been reported by NeedBin.
    if (!r || r->mode == BIN_READ) return;
    // Only the low eight bits are written: 256 becomes 0, 300 becomes 44 and -1 becomes 255.
    const uint8_t byte = static_cast<uint8_t>(JXGI32(args, 1));
    LoadSave_FWrite(r->file, &byte, 1, 1);
}

// ---- text files ----

int32_t FreeTextHandle() {
    for (int32_t h = 1; h < kHandleSlots; ++h)
        if (g_text[h].state == TEXT_CLOSED) return h;
    return -1;
}

// The lowest free handle, or -1 with the maximum reported.
int32_t TakeTextHandle() {
    // The slot is only found here, not reserved. It stays free until OpenText fills it, so a
    // failed open has nothing to undo.
    const int32_t h = FreeTextHandle();
    if (h < 0) Error_Report("Cannot open another file (maximum exceeded).", false);
    return h;
}

// Hands `file` over to the slot and answers with the handle. The callers have already checked that
// the file is not null.
void OpenText(RValue* result, int32_t h, const char* name, CLoadSaveFile* file, int32_t state) {
    g_text[h].name = name;
    g_text[h].file = file;
    g_text[h].state = state;
    SetHandlesReal(result, h);
}

// Finds the record for the handle in the first argument, provided it is in the wanted state. A
// file open in the other direction fails just as a closed one does.
TextRecord* TextIn(const RValue* args, int32_t state, const char* message) {
    const int32_t h = JXGI32(args, 0);
    if (IsHandle(h) && g_text[h].state == state) return &g_text[h];
    Error_Report(message, false);
    return nullptr;
}
TextRecord* Reading(const RValue* args) { return TextIn(args, TEXT_READING, "File is not opened for reading."); }
TextRecord* Writing(const RValue* args) { return TextIn(args, TEXT_WRITING, "File not opened for writing."); }

void FailedToOpen(const char* name) { MainConsole->Output("ERROR!!! :: Failed to open file: %s\n", name); }

// A file the save area cannot take leaves the result -1 (the reason is on the console already).
void OpenWritable(RValue* result, int32_t h, const char* name, const char* mode) {
    // The callers have set the result to -1, so a failure here needs only the message.
    CLoadSaveFile* file = LoadSave_FOpen(name, mode);
    if (!file) {
        FailedToOpen(name);
        return;
    }
    OpenText(result, h, name, file, TEXT_WRITING);
}

BUILTIN(F_FileTextOpenRead) {
    SetHandlesReal(result, -1);
    const char* name = JXGS(args, 0);
    const int32_t h = TakeTextHandle();
    if (h < 0) return;
    // Existence is tested before the open, so a name found in neither place goes straight to the
    // failure message.
    CLoadSaveFile* file = LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name) ? LoadSave_FOpen(name, "rt") : nullptr;
    if (!file) {
        FailedToOpen(name);
        return;
    }
    OpenText(result, h, name, file, TEXT_READING);
}

BUILTIN(F_FileTextOpenWrite) {
    SetHandlesReal(result, -1);
    const char* name = JXGS(args, 0);
    const int32_t h = TakeTextHandle();
    if (h < 0) return;
    // A refused name stops here, before any folder is made for it.
    if (HandlesSavePath(name).empty()) {
        FailedToOpen(name);
        return;
    }
    CreateFoldersFor(name);
    OpenWritable(result, h, name, "w");
}

BUILTIN(F_FileTextOpenAppend) {
    SetHandlesReal(result, -1);
    const char* name = JXGS(args, 0);
    const int32_t h = TakeTextHandle();
    if (h < 0) return;
    if (HandlesSavePath(name).empty()) {
        FailedToOpen(name);
        return;
    }
    // A file that ships with the game is appended to as a save-area copy; the original stays.
    if (!LoadSave_SaveFileExists(name) && LoadSave_BundleFileExists(name)) {
        int64_t size = 0;
        if (uint8_t* bytes = LoadSave_LoadBundleFile(name, &size)) {
            // The copy has to be written before the file is opened for appending, or the new text
            // would not follow the shipped contents.
            LoadSave_WriteSaveFile(name, bytes, size);
            MM_FREE(bytes);
        }
    }
    CreateFoldersFor(name);
    OpenWritable(result, h, name, "a+");
}

BUILTIN(F_FileTextOpenFromString) {
    SetHandlesReal(result, -1);
    // A number is not converted to text here: any argument other than a string ends the call
    // before a slot is looked for.
    if (args[0].Kind() != KIND_STRING) {
        MainConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const int32_t h = TakeTextHandle();
    if (h < 0) return;
    const char* text = JXGS(args, 0);
    CLoadSaveFile* file = LoadSave_FOpenMemory(text, static_cast<int64_t>(std::strlen(text)), true);
    if (!file) return;
    // The name is only a label; no file called that is opened.
    OpenText(result, h, "FileFromString", file, TEXT_READING);
}

BUILTIN(F_FileTextClose) {
    (void)result;
    const int32_t h = JXGI32(args, 0);
    // Only a number outside 1 to 31 is reported. Closing a slot that is already closed passes in
    // silence, unlike file_bin_close.
    if (!IsHandle(h)) {
        Error_Report("Trying to close text file that has not been opened.", false);
        return;
    }
    TextRecord& r = g_text[h];
    if (r.state == TEXT_CLOSED) return;
    LoadSave_FClose(r.file);
    r = TextRecord{};
}

// Appends a byte to a word read with file_text_read_string, which never keeps 0xFF.
void Keep(std::string& text, int c) {
    if (c >= 0 && c != 0xFF) text.push_back(static_cast<char>(c));
}

// Reads up to the line end without taking it. With "ab\r\ncd" it returns "ab" and stays before the
// "\r", so calling it again returns an empty string until file_text_readln moves on.
BUILTIN(F_FileTextReadString) {
    TextRecord* r = Reading(args);
    std::string text;
    if (r) {
        for (;;) {
            const int c = LoadSave_FGetc(r->file);
            if (c < 0) break;
            if (c == '\r' || c == '\n') {  // the line end stays for readln
                // Steps back one byte from the current position, so that the line-end byte just
                // read is met again.
                LoadSave_FSeek(r->file, -1, 1);
                break;
            }
            Keep(text, c);
        }
    }
    Value_AssignString(result, text.c_str());
}

// Returns the rest of the current line including its line end; only "\n" stops it, so a "\r"
// before that is kept. After file_text_read_string has read "ab" from "ab\r\n", this returns
// "\r\n". A last line with no line end is returned as it is.
BUILTIN(F_FileTextReadln) {
    TextRecord* r = Reading(args);
    std::string text;
    if (r) {
        for (;;) {
            const int c = LoadSave_FGetc(r->file);
            if (c < 0) break;
            // A whole line comes back byte for byte, 0xFF included: only read_string drops it.
            text.push_back(static_cast<char>(c));
            if (c == '\n') break;
        }
    }
    Value_AssignString(result, text.c_str());
}

BUILTIN(F_FileTextReadReal) {
    SetHandlesReal(result, 0);
    if (TextRecord* r = Reading(args)) {
        // Starts at 0 because the outcome of the read is not looked at; if nothing is stored, the
        // answer is still a defined number.
        double value = 0;
        LoadSave_FReadReal(r->file, &value);
        SetHandlesReal(result, value);
    }
}

BUILTIN(F_FileTextEof) {
    SetHandlesReal(result, 0);
    if (TextRecord* r = Reading(args)) SetHandlesReal(result, LoadSave_FEof(r->file) ? 1 : 0);
}

BUILTIN(F_FileTextEoln) {
    SetHandlesReal(result, 0);
    if (TextRecord* r = Reading(args)) SetHandlesReal(result, LoadSave_FEoln(r->file) ? 1 : 0);
}

BUILTIN(F_FileTextWriteString) {
    (void)result;
    if (TextRecord* r = Writing(args)) LoadSave_FWriteText(r->file, JXGS(args, 1));
}

BUILTIN(F_FileTextWriteReal) {
    (void)result;
    if (TextRecord* r = Writing(args)) {
        char text[64];
        // The blank at the end keeps numbers written one after another apart. %g gives six
        // significant digits, so 1234567 is written as "1.23457e+06 ".
        CLocale_Format(text, sizeof text, "%g ", JXGR(args, 1));
        LoadSave_FWrite(r->file, text, 1, static_cast<int32_t>(std::strlen(text)));
    }
}

BUILTIN(F_FileTextWriteln) {
    (void)result;
    // This family ends lines with two bytes, whereas file_writeln of the older one writes a single
    // "\n".
    if (TextRecord* r = Writing(args)) LoadSave_FWrite(r->file, "\r\n", 1, 2);
}

// ---- the older family: one stream, names through the same resolvers as every other file ----

// The file the stream writes, held in memory as the handle families' are: the name keeps what it
// held until the close.
CLoadSaveFile* g_streamWriter = nullptr;

// At most one of the two pointers is set, because both ways of opening call this first. With
// nothing open it only resets the state, so it can be called at any time.
void CloseStream() {
    if (g_streamWriter)
        LoadSave_FClose(g_streamWriter);
    else if (g_stream)
        std::fclose(g_stream);
    g_streamWriter = nullptr;
    g_stream = nullptr;
    g_streamState = TEXT_CLOSED;
}

// Opens the stream for writing at the save-area path of the name: a new file, or an append to the
// file there.
void OpenStreamForWriting(const char* name, bool append, const char* failure) {
    // An empty name is reported and leaves the present stream open. Any other name closes it
    // first, even if the new open then fails.
    if (!name || !*name) {
        Error_Report(failure, false);
        return;
    }
    CloseStream();
    if (HandlesSavePath(name).empty()) return;
    g_streamWriter = LoadSave_FOpen(name, append ? "a" : "w");
    // The state follows only a successful open; otherwise the stream stays closed and the next
    // write is reported by StreamIn.
    if (g_streamWriter) g_streamState = TEXT_WRITING;
}

// Writes a text at the end of the stream's file.
void StreamWrite(const char* text) { LoadSave_FWrite(g_streamWriter, text, 1, static_cast<int32_t>(std::strlen(text))); }

// Guards each use of the stream: the pointer for the wanted direction must be set and the state
// must agree. StreamWrite and StreamLine do not check for themselves.
bool StreamIn(int32_t state, const char* message) {
    if ((state == TEXT_WRITING ? g_streamWriter != nullptr : g_stream != nullptr) && g_streamState == state) return true;
    Error_Report(message, false);
    return false;
}

BUILTIN(F_FileOpenRead) {
    (void)result;
    // The old stream goes before the new name is looked at, so a failed open leaves none. Nothing
    // is reported here; the script gets the error at its first read.
    CloseStream();
    const char* name = JXGS(args, 0);
    std::string path;
    if (LoadSave_SaveFileExists(name))
        path = HandlesSavePath(name);
    else
        LoadSave_ResolveReadName(&path, name);
    // The test for a regular file keeps folders out, which fopen can open for reading on Linux.
    if (path.empty() || !File_Exists(path.c_str())) return;
    g_stream = LoadSave_OpenFile(path.c_str(), "rt");
    if (g_stream) g_streamState = TEXT_READING;
}

BUILTIN(F_FileOpenWrite) {
    (void)result;
    OpenStreamForWriting(JXGS(args, 0), false, "Error opening file for writing.");
}

BUILTIN(F_FileOpenAppend) {
    (void)result;
    OpenStreamForWriting(JXGS(args, 0), true, "Error opening file for appending.");
}

BUILTIN(F_FileClose) {
    (void)result;
    (void)args;
    CloseStream();
}

// Up to 1023 characters of a line; `keepLineFeed` keeps the line feed that ends it.
std::string StreamLine(bool keepLineFeed) {
    std::string text;
    // A longer line comes back in pieces: 2500 characters take three calls, giving 1023, 1023 and
    // 454.
    while (text.size() < 1023) {
        const int c = std::fgetc(g_stream);
        if (c == EOF) break;
        // The line-end byte is consumed here, unlike in file_text_read_string. On "ab\r\ncd"
        // successive file_read_string calls give "ab", then an empty string for the "\n", then
        // "cd".
        if (!keepLineFeed && (c == '\r' || c == '\n')) break;
        text.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return text;
}

BUILTIN(F_FileReadString) {
    (void)args;
    const std::string text = StreamIn(TEXT_READING, "File not opened for reading.") ? StreamLine(false) : "";
    Value_AssignString(result, text.c_str());
}

BUILTIN(F_FileReadln) {
    (void)args;
    const std::string text = StreamIn(TEXT_READING, "File not opened for reading.") ? StreamLine(true) : "";
    Value_AssignString(result, text.c_str());
}

BUILTIN(F_FileReadReal) {
    (void)args;
    SetHandlesReal(result, 0);
    if (!StreamIn(TEXT_READING, "File not opened for reading.")) return;
    double value = 0;
    // %lf skips leading white space, line ends included. If no number follows, the 0 set above
    // stays the answer.
    if (std::fscanf(g_stream, "%lf", &value) == 1) SetHandlesReal(result, value);
}

BUILTIN(F_FileEof) {
    (void)args;
    SetHandlesReal(result, 0);
    if (StreamIn(TEXT_READING, "File is not opened for reading.")) {
        // The end flag is set by a read that meets the end: look one byte ahead.
        const int c = std::fgetc(g_stream);
        // Only a real byte is put back. After EOF nothing is, so the end flag stays set for the
        // feof below.
        if (c != EOF) std::ungetc(c, g_stream);
        SetHandlesReal(result, std::feof(g_stream) ? 1 : 0);
    }
}

BUILTIN(F_FileWriteString) {
    (void)result;
    if (!StreamIn(TEXT_WRITING, "File not opened for writing.")) return;
    StreamWrite(JXGS(args, 0));
}

BUILTIN(F_FileWriteReal) {
    (void)result;
    if (!StreamIn(TEXT_WRITING, "File not opened for writing.")) return;
    char text[512];
    // Ten is the least width and four the number of decimals: 3.14159 becomes "3.1416" with four
    // blanks before it. Even the largest double needs about 315 characters, so the buffer holds
    // it.
    CLocale_Format(text, sizeof text, "%10.4f", JXGR(args, 0));
    StreamWrite(text);
}

BUILTIN(F_FileWriteln) {
    (void)result;
    (void)args;
    if (!StreamIn(TEXT_WRITING, "File not opened for writing.")) return;
    StreamWrite("\n");
}

// In each table the number is the count of arguments the function reads from `args`; it has to
// change along with the function.
constexpr BuiltinEntry kBinaryFiles[] = {
    {"file_bin_open", F_FileBinOpen, 2},
    {"file_bin_rewrite", F_FileBinRewrite, 1},
    {"file_bin_close", F_FileBinClose, 1},
    {"file_bin_position", F_FileBinPosition, 1},
    {"file_bin_size", F_FileBinSize, 1},
    {"file_bin_seek", F_FileBinSeek, 2},
    {"file_bin_read_byte", F_FileBinReadByte, 1},
    {"file_bin_write_byte", F_FileBinWriteByte, 2},
};

constexpr BuiltinEntry kTextFiles[] = {
    {"file_text_open_read", F_FileTextOpenRead, 1},
    {"file_text_open_write", F_FileTextOpenWrite, 1},
    {"file_text_open_append", F_FileTextOpenAppend, 1},
    {"file_text_open_from_string", F_FileTextOpenFromString, 1},
    {"file_text_close", F_FileTextClose, 1},
    {"file_text_read_string", F_FileTextReadString, 1},
    {"file_text_read_real", F_FileTextReadReal, 1},
    {"file_text_readln", F_FileTextReadln, 1},
    {"file_text_eof", F_FileTextEof, 1},
    {"file_text_eoln", F_FileTextEoln, 1},
    {"file_text_write_string", F_FileTextWriteString, 2},
    {"file_text_write_real", F_FileTextWriteReal, 2},
    {"file_text_writeln", F_FileTextWriteln, 1},
};

// The counts are one lower than for the matching text functions wherever those take a handle,
// since this family has just one stream.
constexpr BuiltinEntry kOlderFiles[] = {
    {"file_open_read", F_FileOpenRead, 1},
    {"file_open_write", F_FileOpenWrite, 1},
    {"file_open_append", F_FileOpenAppend, 1},
    {"file_close", F_FileClose, 0},
    {"file_read_string", F_FileReadString, 0},
    {"file_readln", F_FileReadln, 0},
    {"file_read_real", F_FileReadReal, 0},
    {"file_eof", F_FileEof, 0},
    {"file_write_string", F_FileWriteString, 1},
    {"file_write_real", F_FileWriteReal, 1},
    {"file_writeln", F_FileWriteln, 0},
};

}  // namespace

void File_CloseAll() {
    // Nothing a game wrote is lost at shut-down: open writable files are written back.
    for (BinRecord& r : g_bin)
        if (r.used) CloseBin(r);
    // Every text record is reset, but only open ones are closed, since a closed one holds no file.
    for (TextRecord& r : g_text) {
        if (r.state != TEXT_CLOSED) LoadSave_FClose(r.file);
        r = TextRecord{};
    }
    CloseStream();
}

void FileHandles_Register() {
    // Registering again therefore starts with empty tables, and no handle from before stays valid.
    // On the first run there is nothing to close.
    File_CloseAll();
    Builtins_AddTable<kBinaryFiles>();
    Builtins_AddTable<kTextFiles>();
    Builtins_AddTable<kOlderFiles>();
}

#undef BUILTIN
