// thread.h - CThread, the one wrapper through which every worker thread of the runner starts;
// Thread_Sleep; and the thread-local marker that tells the main thread from the others.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class CMutex;

// Requested priorities; any other value leaves the system default.
enum ThreadPriority : int32_t {
    THREAD_PRIORITY_BELOW = 0,
    THREAD_PRIORITY_NORMAL = 1,
    THREAD_PRIORITY_TIME_CRITICAL = 2,
};

class CThread {
public:
    // The routine receives the thread object and reads its argument and stop flag from it.
    using Routine = uint32_t (*)(CThread* thread);

    CThread();
    // Asks a still-running routine to stop and waits for it, so no thread outlives its object.
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts `routine` on a new thread. The name is a label only. Priority: 0 below normal,
    // 1 normal, 2 time-critical (best effort: refused raises are ignored), others the default.
    // False when the system cannot create the thread; LastError() then holds its error code.
    bool Start(Routine routine, void* argument, const char* name, int32_t priority);
    // Waits without time limit for the thread to end; returns at once when it already has.
    void Join();

    // The owner's stop request, set under "TermMutex"; looping routines poll it and return.
    void RequestStop();
    bool StopRequested() const { return m_stopRequested.load(std::memory_order_acquire) != 0; }
    // Lets a routine wait between rounds without spinning: returns once a stop is requested
    // (true) or after `milliseconds` (false).
    bool WaitForStop(int32_t milliseconds);

    bool IsRunning() const { return m_running.load(std::memory_order_acquire) != 0; }
    void* Argument() const { return m_argument; }
    int32_t LastError() const { return m_lastError; }
    // The "TermMutex"; null when it could not be created.
    CMutex* StopLock() const { return m_stopLock; }

    // Entry of every started thread: clears the main-thread marker, runs the routine, clears
    // the running flag and answers the routine's result.
    static uint32_t ThreadProc(CThread* thread);

private:
    std::thread m_handle;
    int32_t m_lastError = 0;
    std::atomic<uint8_t> m_stopRequested{0};
    std::atomic<uint8_t> m_running{0};
    void* m_argument = nullptr;
    Routine m_routine = nullptr;
    CMutex* m_stopLock = nullptr;
    int32_t m_priority = -1;
    // Wakes WaitForStop when the stop request is made.
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
};

// Sleeps the calling thread.
void Thread_Sleep(int32_t milliseconds);

// The main-thread marker: start-up marks the main thread; CThread::ThreadProc clears it on
// every thread it starts.
void Thread_SetMainThreadMarker(bool isMainThread);
bool Thread_IsMainThread();
