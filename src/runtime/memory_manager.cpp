// memory_manager.cpp - temporary plain-malloc manager (replaced by the pooled manager).
#include "runtime/memory_manager.h"
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include "runtime/mutex.h"
namespace MemoryManager {
// Built on the first call, so it can be locked even while other statics are still being set up.
// The allocation functions here never take it; it serves callers that lock explicitly.
static CMutex& M() { static CMutex m("MemoryManagerMutex"); return m; }
void* Alloc(size_t size, const char*, int, bool clear) { if (!size) return nullptr; return clear ? calloc(1, size) : malloc(size); }
// The size is rounded up to a multiple of a, as aligned_alloc expects: 100 bytes at alignment 64
// take 128. Clearing covers only the bytes asked for.
void* AllocAligned(size_t size, size_t a, const char*, int, bool clear) { void* p = aligned_alloc(a, (size + a - 1) / a * a); if (clear) memset(p, 0, size); return p; }
void Free(void* p) { free(p); }
void* ReAlloc(void* p, size_t size, const char* f, int l) {
  if (!p) return Alloc(size, f, l, true);
  // Capacity is the C library's usable size, which may exceed the size first requested. Past this
  // check old is below size, so copying all of old fits.
  size_t old = malloc_usable_size(p); if (old >= size) return p;
  void* n = calloc(1, size); memcpy(n, p, old); free(p); return n; }
// A null result, as for size 0 with a null *pp, leaves *pp unchanged.
void* ReAllocRef(void** pp, size_t size, const char* f, int l) { void* n = ReAlloc(*pp, size, f, l); if (n) *pp = n; return n; }
bool IsManaged(const void*) { return false; }
size_t GetSize(const void* p) { return p ? malloc_usable_size(const_cast<void*>(p)) : 0; }
void EnablePools() {}
void LockMutex() { M().Lock(); }
void UnlockMutex() { M().Unlock(); }
CMutex& Mutex() { return M(); }
void SetFailureCallback(MemoryFailureCallback) {}
int64_t TotalHeapBytes() { return 0; }
void PrintTotal() {}
void Shutdown() {}
}
void VM_FreeMemory(void* p) { free(p); }
void Code_FreeMemory(void* p) { free(p); }
void* Code_Alloc(size_t s) { return malloc(s); }
void* Code_ReAlloc(void* p, size_t s) { return MemoryManager::ReAlloc(p, s, "", 0); }
