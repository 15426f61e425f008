// open_writers.cpp - the table of open writable streams, guarded so that another thread may
// flush them while the main thread opens, writes and closes, and the table of the temporary files
// of whole-file writes in flight, which that thread may remove.
#include "data/file/open_writers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/file/file_names.h"
#include "runtime/support/console.h"

namespace {

std::mutex g_openWritersLock;
std::vector<std::FILE*> g_openWriters;

// Held by the main thread only while a temporary is made or forgotten; the process's end takes it
// for good, so no temporary is made after the end has removed the others.
std::mutex g_temporariesLock;
// Each by the folder it is made in (a descriptor its writer holds until the temporary is forgotten)
// and its name there: removed where it was made, whatever the folder's path leads to by then.
struct Temporary {
    int folder;
    std::string name;
    bool operator==(const Temporary&) const = default;
};
std::vector<Temporary> g_temporaries;

// Takes the lock beside a thread that may hold it and never let go: polled, a while at most.
// Polled with try_lock rather than a timed lock: the thread sanitizer does not follow the
// clock-based lock call a timed mutex makes and reports its unlock as a fault.
bool TakeWithin(std::unique_lock<std::mutex>& lock, int tries) {
    lock.try_lock();
    for (int i = 0; !lock.owns_lock() && i < tries; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        lock.try_lock();
    }
    return lock.owns_lock();
}

}  // namespace

void OpenWriters_ReportFailure(const char* what, const char* path, int error) {
    MainConsole->Output("Cannot %s file %s: %s\n", what, path ? path : "", std::strerror(error));
}

std::FILE* OpenWriters_Open(const char* path, const char* mode) {
    // Through the same confined open as every other use of a resolved name.
    std::FILE* stream = LoadSave_OpenFile(path, mode);
    if (!stream) {
        if (errno != EXDEV) OpenWriters_ReportFailure("open for writing", path, errno);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_openWritersLock);
    g_openWriters.push_back(stream);
    return stream;
}

bool OpenWriters_Close(std::FILE* stream, const char* path) {
    if (!stream) return true;
    std::lock_guard<std::mutex> lock(g_openWritersLock);
    std::erase(g_openWriters, stream);
    const bool flushed = std::fflush(stream) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(stream) == 0;
    if (!flushed || !closed) OpenWriters_ReportFailure("write", path, flushed ? errno : flushError);
    return flushed && closed;
}

void OpenWriters_FlushAll() {
    // The main thread holds the table only for an open or a close: a table still busy after this
    // is held by a thread that will not let go, and the bytes stay where they are.
    std::unique_lock<std::mutex> lock(g_openWritersLock, std::defer_lock);
    if (!TakeWithin(lock, 100)) return;
    for (std::FILE* stream : g_openWriters) {
        // A write in progress ends within moments; a stream busy for longer is left as it is.
        bool locked = ftrylockfile(stream) == 0;
        for (int tries = 0; !locked && tries < 50; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            locked = ftrylockfile(stream) == 0;
        }
        if (!locked) continue;
        fflush_unlocked(stream);
        funlockfile(stream);
    }
}

std::FILE* OpenWriters_OpenTemporary(int folder, const char* name) {
    // Made while the table is held: the end cannot remove the list between the file's creation
    // and its entry.
    std::lock_guard<std::mutex> lock(g_temporariesLock);
    // Made afresh, never opened through what lies at the name: a link there (or a leftover of an
    // earlier process with the same id) would take the bytes wherever it leads.
    ::unlinkat(folder, name, 0);
    const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, "wb");
    if (!stream) {
        const int error = errno;
        ::close(fd);
        ::unlinkat(folder, name, 0);
        errno = error;
        return nullptr;
    }
    g_temporaries.push_back({folder, name});
    return stream;
}

void OpenWriters_ForgetTemporary(int folder, const char* name) {
    std::lock_guard<std::mutex> lock(g_temporariesLock);
    std::erase(g_temporaries, Temporary{folder, name});
}

void OpenWriters_EndProcess() {
    OpenWriters_FlushAll();
    std::unique_lock<std::mutex> lock(g_temporariesLock, std::defer_lock);
    if (!TakeWithin(lock, 100)) return;
    // A temporary already renamed is gone by its name; one removed before its rename makes the
    // rename fail, and the target keeps what it held.
    for (const Temporary& temporary : g_temporaries) ::unlinkat(temporary.folder, temporary.name.c_str(), 0);
    g_temporaries.clear();
    lock.release();  // kept for good: the process ends next
}
