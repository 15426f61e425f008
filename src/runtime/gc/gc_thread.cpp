// gc_thread.cpp - the "GC Thread": empties the unreachable objects handed over in batches while
// the game runs, in step with the main thread through two counters (requested, done). Both
// sides wait on condition variables; neither spins. Each wake-up empties a bounded share of
// what is pending, so that a collection that found many thousand dead objects at once (one of
// the oldest generation) spreads their freeing over the frames that follow instead of charging
// it all to one.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "runtime/gc/gc_state.h"
#include "runtime/object/object.h"
#include "runtime/object/slot_pool.h"
#include "runtime/support/thread.h"
#include "runtime/value/text_drops.h"

namespace {

struct GCThreadState {
    std::mutex lock;
    std::condition_variable work;      // requested > done, or stop
    std::condition_variable finished;  // done caught up with requested
    std::atomic<int32_t> requested{0};
    std::atomic<int32_t> done{0};
    bool running = false;
    // Asked for and not made yet: the first batch handed over makes it (a short run that never
    // frees an object pays for no thread, its stack and its allocation arena).
    bool deferred = false;
    CThread* thread = nullptr;

    // Objects handed over and not emptied yet: the main thread appends only while done >=
    // requested; a wake-up of the thread takes its share off the end.
    std::vector<JXObjectBase*> handOff;
    // How many of them the last wake-up left: the batches before the one just handed over.
    size_t backlog = 0;
    // Written by the thread in a batch; read by the main thread only after done >= requested.
    JXScriptObject* freedHead = nullptr;
    JXScriptObject* freedTail = nullptr;
    int32_t freedCount = 0;
    SlotChain freedSlots;
    // The texts the thread's batches dropped: their counts belong to the main thread, which drops
    // them when it takes the freed records back.
    StringDropList droppedTexts;
};
GCThreadState g_Thread;

// A wake-up empties the objects of the batch that woke it, up to this many: a frame's own
// garbage is freed by the wake-up that follows its collection, as it comes ...
constexpr size_t kNewestShare = 2048;
// ... and this many of what earlier wake-ups left, or this share of it when that is more, so that
// a backlog never grows past a few dozen frames' worth. The rest of a large batch (a collection of
// the oldest generation frees the whole heap's garbage at once) waits for later wake-ups, each
// adding a little to its frame rather than one frame paying for all of it.
constexpr size_t kBacklogMinimum = 256;
constexpr size_t kBacklogShare = 32;

size_t WakeUpShare(size_t pending, size_t backlog) {
    const size_t newest = pending - std::min(backlog, pending);
    const size_t older = pending - newest;
    return std::min(pending, std::min(newest, kNewestShare) + std::max(kBacklogMinimum, older / kBacklogShare));
}

// Empties the last `count` handed-off objects; their slots and the records join the thread's
// private chains. A member map of the first size stays with its record, emptied: the pool hands
// the record out again with it, so neither thread frees or allocates a map per short-lived
// object. The next records are requested ahead: each one is a cache miss, and they do not
// depend on each other.
void RunBatch(size_t count) {
    std::vector<JXObjectBase*>& pending = g_Thread.handOff;
    JXObjectBase* const* objects = pending.data() + (pending.size() - count);
    for (size_t i = 0; i < count; ++i) {
        if (i + GC_LOOK_AHEAD < count) GC_Prefetch(objects[i + GC_LOOK_AHEAD]);
        if (i + GC_LOOK_AHEAD / 2 < count)
            if (const CVariableMap* map = objects[i + GC_LOOK_AHEAD / 2]->variableMap) GC_Prefetch(map);
        // Only plain records are handed off (function objects and instances are deleted).
        auto* obj = static_cast<JXScriptObject*>(objects[i]);
        JXObjectBase_FreeContents(obj, true, &g_Thread.freedSlots);
        obj->outerScope = nullptr;
        obj->poolLink = g_Thread.freedHead;
        g_Thread.freedHead = obj;
        if (!g_Thread.freedTail) g_Thread.freedTail = obj;
        ++g_Thread.freedCount;
    }
    pending.resize(pending.size() - count);
}

// Idle, the thread blocks on the condition variable, so it needs no pacing sleep between
// batches to keep from burning a core: a batch starts as soon as it is requested.
uint32_t GC_ThreadMain(CThread* self) {
    StringRecord_HandDropsTo(&g_Thread.droppedTexts);
    std::unique_lock<std::mutex> lk(g_Thread.lock);
    for (;;) {
        g_Thread.work.wait(lk, [self] {
            return self->StopRequested() || g_Thread.done.load(std::memory_order_acquire) <
                                        g_Thread.requested.load(std::memory_order_acquire);
        });
        if (g_Thread.done.load() >= g_Thread.requested.load()) break;  // stop with nothing pending
        lk.unlock();
        RunBatch(WakeUpShare(g_Thread.handOff.size(), g_Thread.backlog));
        g_Thread.backlog = g_Thread.handOff.size();
        lk.lock();
        g_Thread.done.fetch_add(1, std::memory_order_release);
        g_Thread.finished.notify_all();
    }
    return 0;
}

void ReclaimFreed() {
    g_Thread.droppedTexts.DropAll();
    JXObjectBase_SplicePool(g_Thread.freedHead, g_Thread.freedTail, g_Thread.freedCount);
    Slot_SpliceChain(&g_Thread.freedSlots);
    g_Thread.freedHead = g_Thread.freedTail = nullptr;
    g_Thread.freedCount = 0;
}

// Waits until the thread has finished its current wake-up.
void WaitForWakeUp() {
    if (!g_Thread.running) return;
    std::unique_lock<std::mutex> lk(g_Thread.lock);
    g_Thread.finished.wait(lk, [] {
        return g_Thread.done.load(std::memory_order_acquire) >= g_Thread.requested.load(std::memory_order_acquire);
    });
}

}  // namespace

// Every process exit (a load error, a fatal runtime error, the end of main) runs the exit
// handlers, which destroy the thread's condition variables: destroying one the thread waits on
// blocks for ever. Registered after g_Thread was built, this handler runs before its destructor
// and stops and joins the thread first.
static void StopAtExit() { GC_StopThread(); }

void GC_StartThread() {
    if (!g_Thread.running) g_Thread.deferred = true;
}

namespace {

// Makes the thread asked for by GC_StartThread; false when it could not be started.
bool StartDeferredThread() {
    g_Thread.deferred = false;
    static const bool registered = std::atexit(StopAtExit) == 0;
    (void)registered;
    g_Thread.requested = 0;
    g_Thread.done = 0;
    g_Thread.thread = new CThread();
    g_Thread.running = g_Thread.thread->Start(GC_ThreadMain, nullptr, "GC Thread", THREAD_PRIORITY_NORMAL);
    if (!g_Thread.running) {
        // Without the thread, unreachable objects are freed on the main thread.
        delete g_Thread.thread;
        g_Thread.thread = nullptr;
    }
    return g_Thread.running;
}

}  // namespace

bool GC_ThreadRunning() { return g_Thread.running || g_Thread.deferred; }

// What the thread has not reached yet is emptied here, on the calling thread: callers rely on
// every handed-off object being back in the pools.
void GC_WaitForThread() {
    WaitForWakeUp();
    RunBatch(g_Thread.handOff.size());
    g_Thread.backlog = 0;
    ReclaimFreed();
}

void GC_WaitForThreadWakeUp() {
    WaitForWakeUp();
    ReclaimFreed();
}

void GC_HandOff(JXObjectBase* obj) { g_Thread.handOff.push_back(obj); }

void GC_SubmitBatch() {
    if (!g_Thread.running && (!g_Thread.deferred || !StartDeferredThread())) {
        // Without the thread, what was handed over is freed on this thread.
        GC_WaitForThread();
        return;
    }
    {
        std::lock_guard<std::mutex> lk(g_Thread.lock);
        g_Thread.requested.fetch_add(1, std::memory_order_release);
    }
    g_Thread.work.notify_one();
}

void GC_StopThread() {
    g_Thread.deferred = false;
    if (!g_Thread.running) {
        GC_WaitForThread();
        return;
    }
    GC_WaitForThread();
    {
        std::lock_guard<std::mutex> lk(g_Thread.lock);
        g_Thread.thread->RequestStop();
    }
    g_Thread.work.notify_all();
    g_Thread.thread->Join();
    delete g_Thread.thread;
    g_Thread.thread = nullptr;
    g_Thread.running = false;
    g_Thread.requested = 0;
    g_Thread.done = 0;
    std::vector<JXObjectBase*>().swap(g_Thread.handOff);
}

void GC_ThreadCounters(int32_t* requested, int32_t* done) {
    *requested = g_Thread.requested.load();
    *done = g_Thread.done.load();
}
