// gc_state.h - the collector's shared state (internal to the gc_*.cpp files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/gc/gc.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/gc/gc_slot_list.h"
#include "runtime/value/value.h"

struct SlotChain;

// The collector's walks visit records spread over the heap in an order known ahead: the record a
// few steps on is requested early, so that the cache misses overlap instead of queueing.
constexpr size_t GC_LOOK_AHEAD = 8;
inline void GC_Prefetch(const void* p) { __builtin_prefetch(p); }

// An object the sweep found unreachable and the registry slot it was found at.
struct GCFound {
    JXObjectBase* obj;
    int32_t slot;
};

struct GCState {
    bool initialised = false;
    bool generational = false;  // bit 15 of the header's option flags
    bool torture = false;
    bool inCollection = false;  // a collection is running (dispose code may allocate)
    uint32_t stamp = 0;
    int32_t collectedGeneration = GC_GENERATION_COUNT;
    bool force = false;
    int32_t markedCount = 0;
    int32_t scheduledGeneration = 0;
    int32_t frameCounter = 0;
    bool threadWanted = true;
    bool threadInUse = true;
    bool disposeAllowed = true;

    std::vector<uint32_t> bits;                // one bit per registry slot
    // The words of `bits` marking has set since they were last cleared: a collection clears
    // those rather than the whole registry's bits, most of which a young collection never sets.
    std::vector<uint32_t> dirtyWords;
    std::vector<JXObjectBase*> contextStack;
    std::vector<const RValue*> valueRoots;         // GC_PushValueRoot / GC_PopValueRoot
    std::vector<JXObjectBase*> markStack;      // explicit work stack of GC_Mark
    // The objects of generations 0 to 2, each listed by the registry slot it held when it entered
    // the generation: a sweep of generation g walks lists 0..g instead of the registry. A slot is
    // all an entry keeps (four bytes per young object, not a pointer beside it): the sweep reads
    // the object from the registry. Entries go stale when their object leaves (the slot empties,
    // or holds a newer object that is listed in its own right) or changes generation; sweeps drop
    // empty slots, visit a slot's object once, and move moved-up objects to their new list.
    GCSlotList listed[GC_GENERATION_COUNT - 1];
    // Scratch of the sweep, kept between collections. Survivors and objects kept in place are
    // named by their slots (a collection of the oldest generation names every live object here,
    // and the storage stays): nothing frees an object between its sort and its promotion, and an
    // object kept in place that dispose code frees empties its slot. The unreachable keep their
    // records beside their slots, to tell a record dispose code freed and made again. These stay
    // in the C runtime's heap, brought in in large pages: the first collection of a large heap
    // fills them at once, and page by page the faults would lengthen its pause.
    GCSlotList walk;  // a list being walked
    // One bit per registry slot: the slots the walk of the lists sorted already (a slot listed
    // twice is sorted once), and the words of it set, cleared after each walk.
    std::vector<uint32_t> sortedBits;
    std::vector<uint32_t> sortedWords;
    std::vector<GCFound> unreachable;
    std::vector<int32_t> survivors;
    std::vector<int32_t> kept;
    // Objects of the collected generations that marking entered and found holding an array: the
    // survivors whose arrays are raised when they move up (most hold none, and walking every
    // promoted object's members again only to find that showed in every collection).
    std::vector<JXObjectBase*> arrayHolders;
    std::vector<uint32_t> sweepOrder;  // scratch: the found objects' indices in registry order
    std::vector<JXObjectBase*> rememberedWalk;  // a remembered set in walk order, for marking
    std::vector<RValue> disposers;
    std::vector<uint8_t> wasDisposed;
    std::vector<const GCRootSource*> roots;
    CGCGeneration generations[GC_GENERATION_COUNT];
};
extern GCState g_GC;

// Requests ahead what marking an object reads after its record: its member map's block, the
// lines of its member values, and the records those values refer to. Each step reads what the
// step before requested, so a walk over independent objects issues them a few objects apart.
void GC_PrefetchMemberMap(const JXObjectBase* obj);
void GC_PrefetchMemberValues(const JXObjectBase* obj);
void GC_PrefetchReferents(const JXObjectBase* obj);

// The barrier again for everything the object refers to: for objects the sweep left in a
// generation whose remembered sets it emptied.
void GC_RememberReferents(JXObjectBase* obj);

// Forgets what marking remembers between calls (start-up and shutdown).
void GC_ForgetMarkState();

// Microseconds of the calling thread's CPU time: what collections and their durations are timed by.
int64_t GC_ClockMicros();

// Hand-off to the "GC Thread" (gc_thread.cpp).
bool GC_ThreadRunning();
void GC_HandOff(JXObjectBase* obj);     // only between a wait and the next submit
// Waits for the thread's current wake-up only and takes back what it emptied; objects it has not
// reached stay handed over (out of the registry and every remembered set) for later wake-ups.
void GC_WaitForThreadWakeUp();
void GC_SubmitBatch();                  // requested + 1
void GC_StopThread();                   // finishes the pending batch, joins
void GC_ThreadCounters(int32_t* requested, int32_t* done);
