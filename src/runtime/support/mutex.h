// mutex.h - CMutex, the runtime's one lock type: a named, re-entrant lock.
// The name is for diagnostics only; the same thread may take the lock again while holding it.
#pragma once

#include <mutex>

class CMutex {
public:
    // The name is not kept. A lock needed lazily is made with new when first used; there is no
    // initialising of a CMutex in raw memory (the lock member is built by the constructor).
    explicit CMutex(const char* /*name*/ = nullptr) {}
    ~CMutex() = default;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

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
