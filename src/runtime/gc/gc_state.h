// gc_state.h - the collector's shared state (internal to the gc_*.cpp files).
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/gc/gc.h"
#include "runtime/gc/gc_generation.h"

struct SlotChain;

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
    std::vector<JXObjectBase*> contextStack;
    std::vector<JXObjectBase*> markStack;      // explicit work stack of GC_Mark
    std::vector<GCFound> unreachable;          // scratch of the sweep
    std::vector<const GCRootSource*> roots;
    CGCGeneration generations[GC_GENERATION_COUNT];
};
extern GCState g_GC;

// Forgets what marking remembers between calls (start-up and shutdown).
void GC_ForgetMarkState();

// Microseconds of a monotonic clock.
int64_t GC_ClockMicros();

// Hand-off to the "GC Thread" (gc_thread.cpp).
bool GC_ThreadRunning();
void GC_HandOff(JXObjectBase* obj);     // only between a wait and the next submit
void GC_SubmitBatch();                  // requested + 1
void GC_StopThread();                   // finishes the pending batch, joins
void GC_ThreadCounters(int32_t* requested, int32_t* done);
