// mutex.h - CMutex, the runtime's one lock type: a named, re-entrant lock.
// The name is for diagnostics only; the same thread may take the lock again while holding it.
#pragma once

#include <mutex>

class CMutex {
public:
    explicit CMutex(const char* name = nullptr) { Init(name); }
    ~CMutex() = default;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    // Re-initialises a lock placed in caller-owned memory; the name is not kept.
    void Init(const char* /*name*/) {}

    bool Lock() { m_lock.lock(); return true; }
    void Unlock() { m_lock.unlock(); }
    bool TryLock() { return m_lock.try_lock(); }

    // Lets std::lock_guard / std::unique_lock hold a CMutex.
    void lock() { m_lock.lock(); }
    void unlock() { m_lock.unlock(); }
    bool try_lock() { return m_lock.try_lock(); }

private:
    std::recursive_mutex m_lock;
};
