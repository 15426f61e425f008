// memory_manager.h - every runtime allocation: size-class pools for small blocks, tagged heap
// blocks for the rest, aligned blocks, byte accounting and a failure callback.
#pragma once

#include <cstddef>
#include <cstdint>

class CMutex;

// Receives the formatted failure text and the flag 1 when a request is refused.
using MemoryFailureCallback = void (*)(const char* text, int flag);

namespace MemoryManager {

void* Alloc(size_t size, const char* file, int line, bool clear);
void* AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear);
void Free(void* p);
// Never shrinks: an old capacity at least `size` (or size 0) returns the same block. Growth
// copies into a new cleared block, so the new tail is zero.
void* ReAlloc(void* p, size_t size, const char* file, int line);
void* ReAllocRef(void** pp, size_t size, const char* file, int line);
template <typename T>
T* ReAllocRef(T** pp, size_t size, const char* file, int line) {
    return static_cast<T*>(ReAllocRef(reinterpret_cast<void**>(pp), size, file, line));
}

// True for heap and aligned blocks handed out by the manager; false for pool elements,
// null and foreign pointers.
bool IsManaged(const void* p);
// The usable size of a block of the manager (pool element size or requested heap size), 0 otherwise.
size_t GetSize(const void* p);

void EnablePools();
void LockMutex();
void UnlockMutex();
CMutex& Mutex();

void SetFailureCallback(MemoryFailureCallback cb);
int64_t TotalHeapBytes();
void PrintTotal();

// Hooks kept for callers; they have no effect.
inline void Tick() {}
inline void OnMainLoopStart() {}
inline void InitHook() {}
inline void PushTag(const char*) {}
inline void PopTag() {}

// Releases every pool page (tests and the end of the process); blocks still handed out become invalid.
void Shutdown();

}  // namespace MemoryManager

// Scoped MemoryManagerMutex.
struct MemoryManagerLock {
    MemoryManagerLock() { MemoryManager::LockMutex(); }
    ~MemoryManagerLock() { MemoryManager::UnlockMutex(); }
    MemoryManagerLock(const MemoryManagerLock&) = delete;
    MemoryManagerLock& operator=(const MemoryManagerLock&) = delete;
};

// Module forwarders used by code and interpreter modules.
void VM_FreeMemory(void* p);
void Code_FreeMemory(void* p);
void* Code_Alloc(size_t size);
void* Code_ReAlloc(void* p, size_t size);

// Call-site tags: the file and line are informative only.
#define MM_ALLOC(size, clear) MemoryManager::Alloc((size), __FILE__, __LINE__, (clear))
#define MM_REALLOC(p, size) MemoryManager::ReAlloc((p), (size), __FILE__, __LINE__)
#define MM_FREE(p) MemoryManager::Free(p)
