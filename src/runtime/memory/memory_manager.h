// memory/: the memory manager with its size-class pools, page table, block records and raw buffers.
// memory_manager.h - every runtime allocation: size-class pools for small blocks, tagged heap
// blocks for the rest, aligned blocks, byte accounting and a failure callback.
// Built with RUNNER_PLAIN_MALLOC every block is a plain malloc of exactly the requested size.
#pragma once

#include <cstddef>
#include <cstdint>

class CMutex;
class CBucket;

// Receives the formatted failure text and the flag 1 when a request is refused.
using MemoryFailureCallback = void (*)(const char* text, int flag);
// Called when the C runtime cannot give the bytes asked for; the application's handler ends the
// process. When none is installed (or it returns) the request yields null.
using OutOfMemoryHandler = void (*)(size_t size);
// Answers true for a request of `size` bytes that is to fail as if the system had no memory left.
using MemoryRefusalTest = bool (*)(size_t size);

namespace MemoryManager {

// Size 0 gives null. A size whose header or alignment slack overflows is refused: the failure
// callback receives "Memory allocation failed: Attempting to allocate %llu bytes\n" and the result is null.
void* Alloc(size_t size, const char* file, int line, bool clear);
// A block of exactly kSnugBytes from a class of that size (8-aligned, its bytes as they are),
// for records made by the thousand whose size lies just above a power-of-two class; freed with
// Free like any other. Null (after the failure callback) when out of memory.
constexpr size_t kSnugBytes = 72;
void* AllocSnug(const char* file, int line);
// The alignment must be a power of two (0 counts as 1); any other alignment gives null.
void* AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear);
void Free(void* p);
// Never shrinks: an old capacity at least `size` (or size 0) returns the same block. Growth
// copies into a new cleared block, so the new tail is zero; an aligned block keeps its alignment.
// A pointer the manager did not hand out prints a message on the debug console and gives null.
void* ReAlloc(void* p, size_t size, const char* file, int line);
// Stores the result back through pp; on failure (null) the caller's pointer is left as it was.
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

// Pools are on from the start (off for good with RUNNER_PLAIN_MALLOC); kept for the start-up call.
void EnablePools();
bool PoolsEnabled();
void LockMutex();
void UnlockMutex();
CMutex& Mutex();

void SetFailureCallback(MemoryFailureCallback cb);
void SetOutOfMemoryHandler(OutOfMemoryHandler handler);
// Lets the callers' handling of a failed request be tried: the requests that go to the system or
// refill a thread's cache are put to the test, and those it answers true for fail (the out-of-memory
// handler and the failure callback run as for a real failure). A request a thread's cache serves at
// once never reaches it, so a thread that starts with the test installed has every request tried.
// Null removes it.
void SetRefusalTest(MemoryRefusalTest test);
int64_t TotalHeapBytes();
void PrintTotal();

// Hooks kept for callers; they have no effect.
inline void Tick() {}
inline void OnMainLoopStart() {}
inline void InitHook() {}
inline void PushTag(const char*) {}
inline void PopTag() {}

// Releases every pool page (tests and the end of the process) and resets the pool state; pool
// elements still handed out become invalid. Heap and aligned blocks stay valid and freeable.
void Shutdown();

// The element size of the size class a request of `size` bytes takes, 0 for a heap block.
size_t SizeClassOf(size_t size);
// The element size of the size-class pool holding p, 0 when p is no pool element.
size_t DebugClassOf(const void* p);

}  // namespace MemoryManager

// Scoped MemoryManagerMutex.
struct MemoryManagerLock {
    MemoryManagerLock() { MemoryManager::LockMutex(); }
    ~MemoryManagerLock() { MemoryManager::UnlockMutex(); }
    MemoryManagerLock(const MemoryManagerLock&) = delete;
    MemoryManagerLock& operator=(const MemoryManagerLock&) = delete;
};

// The pool machinery, shared with CBucket. Callers hold the manager's mutex.
// The size-class pool whose page holds p, or null.
CBucket* MemoryManager_FindPool(const void* p);
// A pool element (pools on and a class fits) or a heap block; null when refused or out of memory.
void* MemoryManager_RawAlloc(size_t size, const char* file, int line);
// A pool element of the class fitting size, or null when pools are off or no class fits.
void* MemoryManager_PoolAlloc(size_t size, bool clear);
// Records a pool page's byte range in the page table (kept sorted); false when out of memory.
bool MemoryManager_AddPage(const void* first, const void* last);
void MemoryManager_RemovePage(const void* first);
// Hands a failed C-runtime request to the installed out-of-memory handler.
void MemoryManager_OutOfMemory(size_t size);
// Brings the whole pages inside [p, p + bytes) in with one request to the system, instead of a
// fault for each as it is first written; a system without that request leaves them to fault in.
void MemoryManager_Prefault(void* p, size_t bytes);
inline void MemoryManager_Hook() {}

// The writer of a debug event log that is never opened: it writes nothing.
void DebugEventLog_Write(const char* format, ...);

// Module forwarders used by code and interpreter modules.
void VM_FreeMemory(void* p);
void Code_FreeMemory(void* p);
void* Code_Alloc(size_t size);
void* Code_ReAlloc(void* p, size_t size);

// Call-site tags: the file and line are informative only.
#define MM_ALLOC(size, clear) MemoryManager::Alloc((size), __FILE__, __LINE__, (clear))
#define MM_REALLOC(p, size) MemoryManager::ReAlloc((p), (size), __FILE__, __LINE__)
#define MM_FREE(p) MemoryManager::Free(p)
