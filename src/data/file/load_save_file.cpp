// load_save_file.cpp - CLoadSaveFile: open (save or bundle copy, or bytes in memory, UTF-8 signature, append), the
// byte and text operations on the in-memory copy, the writes through to the save area's file, and the
// close's whole write.
#include "data/file/load_save_file.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "data/buffer/buffer.h"
#include "data/file/file_names.h"
#include "data/file/open_writers.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/c_locale.h"

namespace {

bool HasLetter(const char* mode, char letter) { return mode && std::strchr(mode, letter) != nullptr; }

IBuffer* BufferHolding(const uint8_t* bytes, int64_t size) {
    auto* buffer = new Buffer_Standard(static_cast<int32_t>(size), eBuffer_Grow, 1);
    if (size > 0) std::memcpy(buffer->m_data, bytes, static_cast<size_t>(size));
    buffer->m_used = static_cast<int32_t>(size);
    return buffer;
}

// Makes the save area's file of a writable handle, holding what the buffer holds. A file whose
// save-area copy was loaded is opened in place; any other starts empty.
bool OpenDisk(CLoadSaveFile* file, const char* name, bool loadedFromSaveArea) {
    LoadSave_ResolveSaveName(&file->diskPath, name);
    if (file->diskPath.empty()) return false;  // refused, and said so
    LoadSave_MoveFlattenedFilesFor(file->diskPath, true);
    LoadSave_MakeSaveFoldersFor(file->diskPath);
    file->disk = OpenWriters_Open(file->diskPath.c_str(), loadedFromSaveArea ? "r+b" : "wb");
    if (!file->disk) return false;
    const IBuffer* b = file->buffer;
    file->diskPosition = loadedFromSaveArea ? 0 : b->m_used;
    if (!loadedFromSaveArea && b->m_used > 0 &&
        std::fwrite(b->m_data, 1, static_cast<size_t>(b->m_used), file->disk) != static_cast<size_t>(b->m_used)) {
        OpenWriters_ReportFailure("write", file->diskPath.c_str(), errno);
        file->writeFailed = true;
    }
    return true;
}

// Puts the `written` bytes just written before the buffer's cursor into the save area's file too.
int32_t WriteThrough(CLoadSaveFile* file, int32_t written) {
    if (!file->disk || written <= 0) return written;
    const IBuffer* b = file->buffer;
    const int64_t start = int64_t(b->m_cursor) - written;
    bool ok = file->diskPosition == start || fseeko(file->disk, start, SEEK_SET) == 0;
    ok = ok && std::fwrite(b->m_data + start, 1, static_cast<size_t>(written), file->disk) == static_cast<size_t>(written);
    file->diskPosition = ok ? start + written : -1;
    // Said once per file: a full disk would otherwise fill the console as fast as the game writes.
    if (!ok && !file->writeFailed) {
        OpenWriters_ReportFailure("write", file->diskPath.c_str(), errno);
        file->writeFailed = true;
    }
    return written;
}

// Puts the handle's whole content (the buffer from 0 to its used size) under its name in one piece.
// The stream written through may no longer be the file of that name: deleted, renamed away, its
// folder removed, or truncated and overwritten by another handle opened on the same name. The
// name's folders are made again where they went, and the last handle closed wins whole.
bool WriteWholeContent(const CLoadSaveFile* file) {
    const IBuffer* b = file->buffer;
    return LoadSave_WriteSaveFile(file->fileName, b->m_data, b->m_used);
}

void FreeHandle(CLoadSaveFile* file) {
    if (file->fileName) MM_FREE(file->fileName);
    delete file->buffer;
    delete file;
}

}  // namespace

CLoadSaveFile* LoadSave_FOpenMemory(const void* bytes, int64_t size, bool textMode) {
    if (size < 0 || size > INT32_MAX - 16) return nullptr;
    auto* file = new CLoadSaveFile;
    file->textMode = textMode;
    file->buffer = BufferHolding(static_cast<const uint8_t*>(bytes), size);
    return file;
}

CLoadSaveFile* LoadSave_FOpen(const char* name, const char* mode) {
    const bool text = HasLetter(mode, 't');
    const bool read = HasLetter(mode, 'r');
    const bool append = HasLetter(mode, 'a');
    const bool writable = HasLetter(mode, '+') || HasLetter(mode, 'w') || append;
    IBuffer* buffer = nullptr;
    bool fromSaveArea = false;
    if (read || append) {
        int64_t size = 0;
        // The save area's copy is the one the game wrote last: reading the game folder's first
        // would make a second append start again from the shipped file and lose the first.
        uint8_t* bytes = LoadSave_LoadSaveFile(name, &size);
        fromSaveArea = bytes != nullptr;
        if (!bytes) bytes = LoadSave_LoadBundleFile(name, &size);
        // A file the 32-bit buffer cannot hold is treated as missing.
        if (bytes && size <= INT32_MAX - 16) {
            buffer = BufferHolding(bytes, size);
            if (text && size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) buffer->m_cursor = 3;
        }
        if (bytes) MM_FREE(bytes);
        if (!buffer) fromSaveArea = false;
    }
    if (!buffer && !writable) return nullptr;
    auto* file = new CLoadSaveFile;
    file->textMode = text;
    if (writable) {
        if (!buffer)
            buffer = new Buffer_Standard(0, eBuffer_Grow, 1);
        else if (append)
            buffer->m_cursor = buffer->m_used;
        file->fileName = String_Copy(name ? name : "");
        file->writeBack = true;
    }
    file->buffer = buffer;
    // A file opened for writing exists from now on, and nothing written waits for the close.
    if (writable && !OpenDisk(file, name ? name : "", fromSaveArea)) {
        FreeHandle(file);
        return nullptr;
    }
    return file;
}

bool LoadSave_FClose(CLoadSaveFile* file) {
    if (!file) return true;
    // The stream is closed first: should the whole write fail, what went through stays.
    bool written = OpenWriters_Close(file->disk, file->diskPath.c_str()) && !file->writeFailed;
    if (file->writeBack && file->fileName) written = WriteWholeContent(file) && written;
    FreeHandle(file);
    return written;
}

int LoadSave_FGetc(CLoadSaveFile* file) {
    IBuffer* b = file->buffer;
    if (b->m_cursor >= 0 && b->m_cursor < b->m_size) return b->m_data[b->m_cursor++];
    ++b->m_cursor;
    return -1;
}

int32_t LoadSave_FRead(CLoadSaveFile* file, void* memory, int32_t elementSize, int32_t count) {
    return file->buffer->ReadBytes(memory, elementSize, count);
}

int32_t LoadSave_FWrite(CLoadSaveFile* file, const void* memory, int32_t elementSize, int32_t count) {
    return WriteThrough(file, file->buffer->WriteBytes(memory, elementSize, count));
}

int32_t LoadSave_FWriteText(CLoadSaveFile* file, const char* text) {
    if (!text || !*text) return 0;
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n' && (p == text || p[-1] != '\r')) out += '\r';
        out += *p;
    }
    return WriteThrough(file, file->buffer->WriteBytes(out.data(), 1, static_cast<int32_t>(out.size())));
}

int32_t LoadSave_FReadReal(CLoadSaveFile* file, double* out) {
    *out = 0;
    IBuffer* b = file->buffer;
    if (b->m_cursor < 0) return 0;
    while (b->m_cursor < b->m_size && std::isspace(b->m_data[b->m_cursor])) ++b->m_cursor;
    if (b->m_cursor >= b->m_size) return 0;
    // The buffer has no terminator: parse a bounded copy of what is left.
    std::string rest(reinterpret_cast<const char*>(b->m_data + b->m_cursor), static_cast<size_t>(b->m_size - b->m_cursor));
    char* end = nullptr;
    const double value = CLocale_StrToD(rest.c_str(), &end);
    const int32_t used = static_cast<int32_t>(end - rest.c_str());
    if (used <= 0) return 0;
    *out = value;
    b->m_cursor += used;
    return used;
}

int32_t LoadSave_FSeek(CLoadSaveFile* file, int32_t offset, int32_t origin) {
    if (origin < 0 || origin > 2) return file->buffer->m_cursor;
    return file->buffer->Seek(origin, offset);
}

int32_t LoadSave_FTell(CLoadSaveFile* file) { return file->buffer->m_cursor; }

bool LoadSave_FEof(CLoadSaveFile* file) { return file->buffer->m_cursor >= file->buffer->m_size; }

bool LoadSave_FEoln(CLoadSaveFile* file) {
    IBuffer* b = file->buffer;
    if (b->m_cursor >= b->m_size || b->m_cursor < 0) return true;
    const uint8_t c = b->m_data[b->m_cursor];
    return c == '\r' || c == '\n';
}
