// thread.cpp - CThread over std::thread, Thread_Sleep and the thread-local main-thread marker.
#include "runtime/support/thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <new>
#include <system_error>

#include "runtime/support/mutex.h"

namespace {
thread_local void* t_mainThreadMarker = nullptr;

// Niceness offsets that stand for the priorities; a raise may be refused without privileges.
void Thread_ApplyPriority(int32_t priority) {
    int offset;
    switch (priority) {
        case THREAD_PRIORITY_BELOW: offset = 1; break;
        case THREAD_PRIORITY_NORMAL: offset = 0; break;
        case THREAD_PRIORITY_TIME_CRITICAL: offset = -10; break;
        default: return;
    }
    if (offset == 0) return;
    const id_t tid = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, tid);
    if (errno != 0) return;
    (void)setpriority(PRIO_PROCESS, tid, base + offset);
}
}  // namespace

CThread::CThread() : m_stopLock(new (std::nothrow) CMutex("TermMutex")) {}

CThread::~CThread() {
    if (m_handle.joinable()) {
        RequestStop();
        Join();
    }
    delete m_stopLock;
}

bool CThread::Start(Routine routine, void* argument, const char* /*name*/, int32_t priority) {
    // A thread object may be started again (the audio group loader is): the earlier run must
    // be collected first, since std::thread cannot be overwritten while joinable.
    Join();
    m_argument = argument;
    m_routine = routine;
    m_priority = priority;
    m_running.store(1, std::memory_order_release);
    try {
        m_handle = std::thread(&CThread::ThreadProc, this);
    } catch (const std::system_error& e) {
        m_lastError = e.code().value();
        m_running.store(0, std::memory_order_release);
        return false;
    }
    return true;
}

void CThread::Join() {
    if (!m_handle.joinable()) return;
    if (m_handle.get_id() == std::this_thread::get_id()) {
        m_handle.detach();  // a routine joining itself would deadlock
        return;
    }
    m_handle.join();
}

void CThread::RequestStop() {
    if (m_stopLock) m_stopLock->Lock();
    {
        std::lock_guard<std::mutex> wake(m_wakeLock);
        m_stopRequested.store(1, std::memory_order_release);
    }
    if (m_stopLock) m_stopLock->Unlock();
    m_wake.notify_all();
}

bool CThread::WaitForStop(int32_t milliseconds) {
    std::unique_lock<std::mutex> wake(m_wakeLock);
    return m_wake.wait_for(wake, std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds),
                           [this] { return StopRequested(); });
}

uint32_t CThread::ThreadProc(CThread* thread) {
    t_mainThreadMarker = nullptr;
    Thread_ApplyPriority(thread->m_priority);
    const uint32_t result = thread->m_routine ? thread->m_routine(thread) : 0;
    thread->m_running.store(0, std::memory_order_release);
    return result;
}

void Thread_Sleep(int32_t milliseconds) {
    if (milliseconds <= 0) return;
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    // An absolute deadline makes a signal-interrupted sleep resume without drifting.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

void Thread_SetMainThreadMarker(bool isMainThread) {
    static int s_marker;
    t_mainThreadMarker = isMainThread ? &s_marker : nullptr;
}

bool Thread_IsMainThread() { return t_mainThreadMarker != nullptr; }
