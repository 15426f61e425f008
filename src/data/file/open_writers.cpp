// open_writers.cpp - the table of open writable streams, guarded so that another thread may
// flush them while the main thread opens, writes and closes.
#include "data/file/open_writers.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/support/console.h"

namespace {

std::mutex g_openWritersLock;
std::vector<std::FILE*> g_openWriters;

}  // namespace

void OpenWriters_ReportFailure(const char* what, const char* path, int error) {
    MainConsole->Output("Cannot %s file %s: %s\n", what, path ? path : "", std::strerror(error));
}

std::FILE* OpenWriters_Open(const char* path, const char* mode) {
    std::FILE* stream = std::fopen(path, mode);
    if (!stream) {
        OpenWriters_ReportFailure("open for writing", path, errno);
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
    // Polled with try_lock rather than a timed lock: the thread sanitizer does not follow the
    // clock-based lock call a timed mutex makes and reports its unlock as a fault.
    std::unique_lock<std::mutex> lock(g_openWritersLock, std::try_to_lock);
    for (int tries = 0; !lock.owns_lock() && tries < 100; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        lock.try_lock();
    }
    if (!lock.owns_lock()) return;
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
