// open_writers.cpp - the table of open writable handles and the step counter, guarded so that the
// quit path's thread can write them while the main thread opens and closes, the table of the
// temporaries of whole-file writes in flight, and the sweep of temporaries left by others.
#include "data/file/open_writers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "data/file/confined_files.h"
#include "data/file/load_save_file.h"
#include "data/file/temporary_names.h"
#include "runtime/support/console.h"

namespace {

// The steps that ended so far; a handle opened while it reads N belongs to step N.
std::atomic<uint64_t> g_step{0};

// The open writable handles; held by the main thread only while it adds or removes one, and
// taken for good by the end.
std::mutex g_openWritersLock;
std::vector<CLoadSaveFile*> g_openWriters;

// Held by whoever makes or forgets a temporary; the process's end takes it for good, so no
// temporary is made after the end has removed the others.
std::mutex g_temporariesLock;
// Each by the folder it is made in (a descriptor its writer holds until the temporary is forgotten)
// and its name there: removed where it was made, whatever the folder's path leads to by then.
struct Temporary {
    int folder;
    std::string name;
    bool operator==(const Temporary&) const = default;
};
std::vector<Temporary> g_temporaries;
// The folders swept already, by device and inode.
std::set<std::pair<dev_t, ino_t>> g_sweptFolders;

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

// Whether the process that made a temporary is gone. One of this process is gone unless its write
// is still in flight (the same id may have been another's before). The caller holds the table.
bool OwnerGone(int folder, const std::string& name, pid_t owner) {
    if (owner == getpid()) {
        for (const Temporary& t : g_temporaries)
            if (t.name == name) {
                struct stat a, b;
                if (fstat(t.folder, &a) == 0 && fstat(folder, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
                    return false;
            }
        return true;
    }
    return owner > 0 && kill(owner, 0) != 0 && errno == ESRCH;
}

// The temporary names in the folder, with the ids of the processes that made them.
std::vector<std::pair<std::string, pid_t>> TemporariesIn(int folder) {
    std::vector<std::string> names;
    std::vector<std::pair<std::string, pid_t>> found;
    Confined_ListFolder(folder, &names);
    for (std::string& name : names) {
        pid_t owner = 0;
        if (TemporaryName_Is(name, &owner)) found.emplace_back(std::move(name), owner);
    }
    return found;
}

// Writes the handles opened in steps that ended; their content stays locked: the main thread
// changes them no more.
void WriteHandlesOfEndedSteps() {
    const uint64_t unfinished = g_step.load();
    for (CLoadSaveFile* file : g_openWriters) {
        if (file->openedInStep >= unfinished) continue;
        std::unique_lock<std::mutex> content(file->contentLock, std::defer_lock);
        if (!TakeWithin(content, 100)) continue;
        LoadSave_WriteBack(*file);
        content.release();  // kept for good: the process ends next
    }
    g_openWriters.clear();
}

}  // namespace

void OpenWriters_StepEnded() { g_step.fetch_add(1); }

void OpenWriters_Add(CLoadSaveFile* file) {
    std::lock_guard<std::mutex> lock(g_openWritersLock);
    file->openedInStep = g_step.load();
    g_openWriters.push_back(file);
}

void OpenWriters_Remove(CLoadSaveFile* file) {
    std::lock_guard<std::mutex> lock(g_openWritersLock);
    std::erase(g_openWriters, file);
}

void OpenWriters_ReportFailure(const char* what, const char* path, int error) {
    MainConsole->Output("Cannot %s file %s: %s\n", what, path ? path : "", std::strerror(error));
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

void OpenWriters_SweepFolder(int folder) {
    struct stat st;
    if (fstat(folder, &st) != 0) return;
    std::lock_guard<std::mutex> lock(g_temporariesLock);
    if (!g_sweptFolders.emplace(st.st_dev, st.st_ino).second) return;
    for (const auto& [name, owner] : TemporariesIn(folder))
        if (OwnerGone(folder, name, owner)) ::unlinkat(folder, name.c_str(), 0);
}

void OpenWriters_EndProcess() {
    std::unique_lock<std::mutex> writers(g_openWritersLock, std::defer_lock);
    if (TakeWithin(writers, 100)) {
        WriteHandlesOfEndedSteps();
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
