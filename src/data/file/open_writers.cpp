// open_writers.cpp - the table of open staged writers, guarded so that another thread may flush
// and publish them while the main thread opens, writes and closes, and the table of the temporary
// files of whole-file writes in flight, which that thread may remove.
#include "data/file/open_writers.h"

#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/file/file_names.h"
#include "runtime/support/console.h"

namespace {

// The open writers, and whether the process is ending; held by the main thread only while it
// opens, publishes or closes one, and taken for good by the end.
std::mutex g_openWritersLock;
std::vector<StagedFile*> g_openWriters;
bool g_writersEnding = false;
// Told of each close, and of the end (an open waits on it for good then).
std::condition_variable g_openWritersChanged;
// Counts the writes and closes of the open writers, so the end can tell a main thread still at
// work on its files from one stuck elsewhere.
std::atomic<unsigned> g_writerProgress{0};
// The CPU time clock of the thread that opens the writers (the main thread): one that runs on
// without touching its files is busy elsewhere (a script's endless loop), while one merely waiting
// for a busy machine's processor uses none.
clockid_t g_writerThreadClock;
bool g_writerThreadClockKnown = false;
// How long the end waits for a main thread that is still writing or closing its files: the CPU
// time it may spend, or the time that may pass, without a write or a close; and in all at most.
constexpr auto kIdleCpu = std::chrono::milliseconds(50);
constexpr auto kIdleTime = std::chrono::milliseconds(300);
constexpr auto kMostWaited = std::chrono::seconds(1);
constexpr auto kWaitSlice = std::chrono::milliseconds(10);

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

// Locks a stream beside a main thread that may be writing into it: a write in progress ends within
// moments; a stream busy for longer is left as it is (false).
bool LockStream(std::FILE* stream) {
    bool locked = ftrylockfile(stream) == 0;
    for (int tries = 0; !locked && tries < 50; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        locked = ftrylockfile(stream) == 0;
    }
    return locked;
}

// The writers' thread's CPU time; zero when it cannot be told.
std::chrono::nanoseconds WriterThreadCpu() {
    timespec t{};
    if (!g_writerThreadClockKnown || clock_gettime(g_writerThreadClock, &t) != 0) return {};
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// The end's wait, the table held: while writers are open and the main thread keeps writing to or
// closing them, a second at most. True when the writers came to rest (closed, or left alone);
// false when the main thread was still writing them as the second ran out.
bool WaitWhileWritersMove(std::unique_lock<std::mutex>& lock) {
    using Clock = std::chrono::steady_clock;
    const auto giveUp = Clock::now() + kMostWaited;
    auto lastMoveAt = Clock::now();
    auto cpuAtLastMove = WriterThreadCpu();
    while (!g_openWriters.empty() && Clock::now() < giveUp) {
        const unsigned seen = g_writerProgress.load();
        const bool moved = g_openWritersChanged.wait_for(lock, kWaitSlice, [seen] {
            return g_openWriters.empty() || g_writerProgress.load() != seen;
        });
        if (moved) {
            lastMoveAt = Clock::now();
            cpuAtLastMove = WriterThreadCpu();
        } else if (WriterThreadCpu() - cpuAtLastMove >= kIdleCpu || Clock::now() - lastMoveAt >= kIdleTime) {
            return true;
        }
    }
    return g_openWriters.empty();
}

// The end puts what the writers still open were given under their names. Their streams stay
// locked: the main thread writes no more into them.
void PublishOpenWriters() {
    for (StagedFile* file : g_openWriters) {
        if (!LockStream(file->stream)) continue;
        fflush_unlocked(file->stream);
        StagedFile_Publish(file, nullptr, false);
    }
    g_openWriters.clear();
}

}  // namespace

void OpenWriters_ReportFailure(const char* what, const char* path, int error) {
    MainConsole->Output("Cannot %s file %s: %s\n", what, path ? path : "", std::strerror(error));
}

StagedFile* OpenWriters_Open(const std::string& path, bool appendInPlace) {
    std::unique_lock<std::mutex> lock(g_openWritersLock);
    g_openWritersChanged.wait(lock, [] { return !g_writersEnding; });
    if (!g_writerThreadClockKnown)
        g_writerThreadClockKnown = pthread_getcpuclockid(pthread_self(), &g_writerThreadClock) == 0;
    // Two appends in place on one file would lay their bytes over each other: the second stages.
    for (const StagedFile* open : g_openWriters)
        if (open->inPlace && open->path == path) appendInPlace = false;
    auto* file = new StagedFile;
    if (!StagedFile_Open(path, appendInPlace, file)) {
        const int error = errno;
        delete file;
        if (error != EXDEV) OpenWriters_ReportFailure("open for writing", path.c_str(), error);
        return nullptr;
    }
    g_openWriters.push_back(file);
    return file;
}

bool OpenWriters_Close(StagedFile* file, const StagedContent* whole, bool streamIncomplete) {
    if (!file) return true;
    bool done = false;
    {
        std::lock_guard<std::mutex> lock(g_openWritersLock);
        std::erase(g_openWriters, file);
        const bool flushed = std::fflush(file->stream) == 0;
        if (!flushed) OpenWriters_ReportFailure("write", file->path.c_str(), errno);
        // A write that failed earlier was said where it failed, and a failed whole-file write says
        // why itself.
        const bool complete = flushed && !std::ferror(file->stream) && !streamIncomplete;
        done = StagedFile_Publish(file, whole, !complete) && flushed;
        std::fclose(file->stream);
        delete file;
        g_writerProgress.fetch_add(1);
    }
    g_openWritersChanged.notify_all();
    return done;
}

void OpenWriters_NoteWrite() { g_writerProgress.fetch_add(1, std::memory_order_relaxed); }

void OpenWriters_FlushAll() {
    // The main thread holds the table only for an open or a close: a table still busy after this
    // is held by a thread that will not let go, and the bytes stay where they are.
    std::unique_lock<std::mutex> lock(g_openWritersLock, std::defer_lock);
    if (!TakeWithin(lock, 100)) return;
    // Only an append in place shows under its name before the close.
    for (StagedFile* file : g_openWriters) {
        if (!file->inPlace || !LockStream(file->stream)) continue;
        fflush_unlocked(file->stream);
        funlockfile(file->stream);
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
    std::unique_lock<std::mutex> writers(g_openWritersLock, std::defer_lock);
    if (TakeWithin(writers, 100)) {
        g_writersEnding = true;
        // Writers still being written when the wait ran out are half written: their names keep
        // what they held (the temporaries go below), never a part of the new content.
        if (WaitWhileWritersMove(writers)) PublishOpenWriters();
        writers.release();  // kept for good: the process ends next
    }
    std::unique_lock<std::mutex> lock(g_temporariesLock, std::defer_lock);
    if (!TakeWithin(lock, 100)) return;
    // A temporary already renamed is gone by its name; one removed before its rename makes the
    // rename fail, and the target keeps what it held.
    for (const Temporary& temporary : g_temporaries) ::unlinkat(temporary.folder, temporary.name.c_str(), 0);
    g_temporaries.clear();
    lock.release();  // kept for good: the process ends next
}
