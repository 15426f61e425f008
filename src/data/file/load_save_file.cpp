// load_save_file.cpp - CLoadSaveFile: open (save or bundle copy, or bytes in memory, UTF-8 signature, append), the
// byte and text operations on the in-memory copy, and the close that puts the content under the name.
#include "data/file/load_save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "data/file/confined_files.h"
#include "data/file/file_names.h"
#include "data/file/open_writers.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/c_locale.h"

namespace {

// Cursors and lengths are 32-bit: a file longer than this is treated as missing.
constexpr int64_t kMostBytes = INT32_MAX - 16;

bool HasLetter(const char* mode, char letter) { return mode && std::strchr(mode, letter) != nullptr; }

int32_t Length(const CLoadSaveFile* file) { return static_cast<int32_t>(file->bytes.size()); }

// Makes a handle writable: its path, checked now so that a name that can never be written fails
// at the open, where the game sees it (the folders it needs inside the save area are made), and
// the file an append was read from. False when it cannot be written (a console line says why).
bool StartWriting(CLoadSaveFile* file, const char* name, const FileIdentity* appendedFile) {
    LoadSave_ResolveSaveName(&file->path, name);
    if (file->path.empty() || !LoadSave_PrepareWrite(file->path)) return false;
    if (appendedFile) {
        file->appendBase.known = true;
        file->appendBase.device = appendedFile->device;
        file->appendBase.inode = appendedFile->inode;
        file->appendBase.size = int64_t(file->bytes.size());
    }
    OpenWriters_Add(file);
    return true;
}

enum class Tail { kNotAnAppend, kAdded, kFailed };

// An append that only added bytes puts them on the end of the file it was read from, while that
// file is still the one at the name and as long as it was read: a log appended to every step then
// costs what each step adds, not the whole log. Anything else is written whole.
Tail AddTail(const CLoadSaveFile& file) {
    const AppendBase& base = file.appendBase;
    if (!base.known || file.lowestWritten < base.size || int64_t(file.bytes.size()) < base.size) return Tail::kNotAnAppend;
    const FileDescriptor fd(Confined_Open(file.path, O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK));
    struct stat st;
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != base.device ||
        st.st_ino != base.inode || st.st_size != base.size)
        return Tail::kNotAnAppend;
    const uint8_t* at = file.bytes.data() + base.size;
    size_t left = file.bytes.size() - size_t(base.size);
    while (left > 0) {
        const ssize_t n = ::write(fd.Get(), at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            // The file keeps what it held rather than a part of what was added.
            (void)!ftruncate(fd.Get(), base.size);
            OpenWriters_ReportFailure("write", file.path.c_str(), error);
            return Tail::kFailed;
        }
        at += n;
        left -= size_t(n);
    }
    return Tail::kAdded;
}

// Stores `count` bytes at the cursor, the file growing as needed (a gap before them reads as
// zeros), and moves the cursor past them; the bytes stored (0 past the largest file).
int32_t Store(CLoadSaveFile* file, const void* source, int64_t count) {
    if (count <= 0 || !source) return 0;
    const int64_t from = std::max<int32_t>(file->cursor, 0);
    const int64_t end = from + count;
    if (end > kMostBytes) return 0;
    // The quit path may be writing a writable file's bytes out from another thread.
    std::unique_lock<std::mutex> content(file->contentLock, std::defer_lock);
    if (!file->path.empty()) content.lock();
    std::vector<uint8_t>& bytes = file->bytes;
    if (size_t(end) > bytes.capacity()) {
        const int64_t doubled = std::min<int64_t>(int64_t(bytes.capacity()) * 2, kMostBytes);
        bytes.reserve(size_t(std::max(end, doubled)));
    }
    if (size_t(end) > bytes.size()) bytes.resize(size_t(end));
    std::memcpy(bytes.data() + from, source, size_t(count));
    file->cursor = static_cast<int32_t>(end);
    file->lowestWritten = std::min(file->lowestWritten, from);
    return static_cast<int32_t>(count);
}

// Whether strtod could take the byte as part of a number: digits, signs, the point, exponents, hex
// digits and "inf"/"nan" letters, and the bracketed tail of a "nan(...)".
bool MayBeInNumber(uint8_t c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.' || c == '_' || c == '(' || c == ')';
}

}  // namespace

CLoadSaveFile* LoadSave_FOpenMemory(const void* bytes, int64_t size, bool textMode) {
    if (size < 0 || size > kMostBytes) return nullptr;
    auto* file = new CLoadSaveFile;
    file->textMode = textMode;
    const auto* first = static_cast<const uint8_t*>(bytes);
    if (size > 0) file->bytes.assign(first, first + size);
    return file;
}

CLoadSaveFile* LoadSave_FOpen(const char* name, const char* mode) {
    const bool text = HasLetter(mode, 't');
    const bool read = HasLetter(mode, 'r');
    const bool append = HasLetter(mode, 'a');
    const bool writable = HasLetter(mode, '+') || HasLetter(mode, 'w') || append;
    auto file = std::make_unique<CLoadSaveFile>();
    file->textMode = text;
    bool loaded = false, fromSaveArea = false;
    FileIdentity readFrom;
    if (read || append) {
        int64_t size = 0;
        // The save area's copy is the one the game wrote last: reading the game folder's first
        // would make a second append start again from the shipped file and lose the first.
        uint8_t* bytes = LoadSave_LoadSaveFile(name, &size, &readFrom);
        fromSaveArea = bytes != nullptr;
        if (!bytes) bytes = LoadSave_LoadBundleFile(name, &size);
        if (bytes && size <= kMostBytes) {
            file->bytes.assign(bytes, bytes + size);
            loaded = true;
            if (text && size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) file->cursor = 3;
        }
        if (bytes) MM_FREE(bytes);
    }
    if (!loaded && !writable) return nullptr;
    if (!writable) return file.release();
    if (append) file->cursor = Length(file.get());
    if (!StartWriting(file.get(), name ? name : "", append && loaded && fromSaveArea ? &readFrom : nullptr)) return nullptr;
    return file.release();
}

bool LoadSave_WriteBack(const CLoadSaveFile& file) {
    switch (AddTail(file)) {
        case Tail::kAdded: return true;
        case Tail::kFailed: return false;
        case Tail::kNotAnAppend: break;
    }
    const std::vector<uint8_t>& bytes = file.bytes;
    return LoadSave_WriteSavePathWith(file.path, [&bytes](std::FILE* out) {
        return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    });
}

bool LoadSave_FClose(CLoadSaveFile* file) {
    if (!file) return true;
    bool written = true;
    if (!file->path.empty()) {
        // Off the table first: the quit path never writes a handle the close is writing.
        OpenWriters_Remove(file);
        written = LoadSave_WriteBack(*file);
    }
    delete file;
    return written;
}

int LoadSave_FGetc(CLoadSaveFile* file) {
    if (file->cursor >= 0 && file->cursor < Length(file)) return file->bytes[size_t(file->cursor++)];
    ++file->cursor;
    return -1;
}

int32_t LoadSave_FRead(CLoadSaveFile* file, void* memory, int32_t elementSize, int32_t count) {
    const int64_t wanted = int64_t(elementSize) * count;
    const int32_t from = std::max<int32_t>(file->cursor, 0);
    if (wanted <= 0 || !memory || from >= Length(file)) return 0;
    const int32_t take = static_cast<int32_t>(std::min<int64_t>(wanted, Length(file) - from));
    std::memcpy(memory, file->bytes.data() + from, size_t(take));
    file->cursor = from + take;
    return take;
}

int32_t LoadSave_FWrite(CLoadSaveFile* file, const void* memory, int32_t elementSize, int32_t count) {
    return Store(file, memory, int64_t(elementSize) * count);
}

int32_t LoadSave_FWriteText(CLoadSaveFile* file, const char* text) {
    if (!text || !*text) return 0;
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n' && (p == text || p[-1] != '\r')) out += '\r';
        out += *p;
    }
    return Store(file, out.data(), int64_t(out.size()));
}

int32_t LoadSave_FReadReal(CLoadSaveFile* file, double* out) {
    *out = 0;
    if (file->cursor < 0) return 0;
    const int32_t length = Length(file);
    const uint8_t* bytes = file->bytes.data();
    while (file->cursor < length && std::isspace(bytes[file->cursor])) ++file->cursor;
    // The store has no terminator: parse a copy of the run of bytes a number could be made of, so
    // that each call costs the number, not the rest of the file.
    int32_t end = file->cursor;
    while (end < length && MayBeInNumber(bytes[end])) ++end;
    if (end == file->cursor) return 0;
    const std::string word(reinterpret_cast<const char*>(bytes + file->cursor), size_t(end - file->cursor));
    char* stop = nullptr;
    const double value = CLocale_StrToD(word.c_str(), &stop);
    const int32_t used = static_cast<int32_t>(stop - word.c_str());
    if (used <= 0) return 0;
    *out = value;
    file->cursor += used;
    return used;
}

int32_t LoadSave_FSeek(CLoadSaveFile* file, int32_t offset, int32_t origin) {
    const int32_t length = Length(file);
    switch (origin) {
        case 0: file->cursor = std::max(offset, 0); break;
        case 1: file->cursor = static_cast<int32_t>(std::clamp<int64_t>(int64_t(file->cursor) + offset, 0, INT32_MAX)); break;
        case 2: file->cursor = length - std::min(length, std::max(offset, 0)); break;
        default: break;
    }
    return file->cursor;
}

int32_t LoadSave_FTell(CLoadSaveFile* file) { return file->cursor; }

int32_t LoadSave_FSize(const CLoadSaveFile* file) { return Length(file); }

bool LoadSave_FEof(CLoadSaveFile* file) { return file->cursor >= Length(file); }

bool LoadSave_FEoln(CLoadSaveFile* file) {
    if (file->cursor >= Length(file) || file->cursor < 0) return true;
    const uint8_t c = file->bytes[size_t(file->cursor)];
    return c == '\r' || c == '\n';
}
