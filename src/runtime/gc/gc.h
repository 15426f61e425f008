// gc/: the generational collector, its write barrier, roots, frame policy and its thread.
// gc.h - the generational collector of script objects: the write barrier and context stack that
// value copies use, frame and full collections, root registration, the "GC Thread" hand-off and
// the torture switch that collects generation 0 before every object allocation.
#pragma once

#include <cstddef>
#include <deque>
#include <cstdint>
#include <vector>

#include "runtime/value/value.h"

class JXObjectBase;
class CGCGeneration;
struct ArrayRecord;
struct RValue;

constexpr int32_t GC_GENERATION_COUNT = 4;

// Start-up and shutdown: the generation records, the context stack, the thread (stopped and
// joined by shutdown after its last batch is reclaimed). Init reads RUNNER_GC_TORTURE=1.
void GC_Init();
void GC_Shutdown();

// Bit 15 of the game header's option flags (set after GC_Init, which clears it). Off: every
// operation of the collector does nothing.
void GC_SetGenerational(bool on);
bool GC_IsGenerational();
// GC_IsGenerational as a flag, for the hot copies of object values (the interpreter's pushes)
// that skip the barrier and its context entirely while the collector is off.
extern bool g_GCBarrierOn;

// Runs on every store of an object pointer into a value held by `container`.
void GC_WriteBarrier(JXObjectBase* container, JXObjectBase* stored);
// Arrays are no objects, so the barrier cannot remember one as a container: an array record
// carries the oldest generation of a holder known to reach it instead. An object in the record
// younger than that is remembered in every generation from its own up to the holder's.
// Raise: a holder of `generation` now reaches the record (and the arrays nested in it).
void GC_ArrayRaise(ArrayRecord* rec, int32_t generation);
// The same for the container of the current context (a copy of an array value into it).
void GC_ArrayHeldByContext(ArrayRecord* rec);
// An object value was stored into an element of the record.
void GC_ArrayStore(ArrayRecord* rec, JXObjectBase* stored);
// The arrays an object holds, after it moved to an older generation.
void GC_ArraysHeldByObject(JXObjectBase* obj);
// Every object on the context stack is a root of each collection: an object whose members are
// being written is in use, even while nothing else reaches it yet.
void GC_PushContext(JXObjectBase* container);
void GC_PopContext();
JXObjectBase* GC_GetContext();

// A value native code holds while it makes more objects: whatever object (or array of objects)
// the value holds at the time of a collection is a root, until popped. Pushes and pops pair up
// in reverse order. GCRootedValue is such a value, rooted for its whole life.
void GC_PushValueRoot(const RValue* value);
void GC_PopValueRoot();
// Forgets every context and construction root: a run ended by an error that left native frames
// behind without popping them (a process exit turned into an exception, a restart in-process)
// must not leave entries a later collection would walk.
void GC_ForgetPendingRoots();
// The depths of the context and value-root stacks (read in line: every native routine's frame
// takes them), and their trim back to such depths: native code left by a throw may have pushed
// entries it never popped.
struct GCRootDepths {
    size_t contexts;
    size_t valueRoots;
};
extern const std::vector<JXObjectBase*>& g_GCContextStack;
extern const std::vector<const RValue*>& g_GCValueRoots;
inline GCRootDepths GC_RootDepths() { return {g_GCContextStack.size(), g_GCValueRoots.size()}; }
void GC_TrimRoots(const GCRootDepths& depths);

// Removes an object from the remembered sets of generations 0 to its own.
void GC_Forget(JXObjectBase* obj);
// Removes it from every remembered set (objects leaving the registry outside a sweep).
void GC_ForgetEverywhere(JXObjectBase* obj);
// A newly registered object joins generation 0's registry window.
void GC_NoteNewObject(JXObjectBase* obj);
// GC_NoteNewObject of each object in turn (null entries skipped).
void GC_NoteNewObjects(JXObjectBase* const* objects, int32_t count);

// Hooks of the containers that hold values: mark for full collections, collect for young ones.
// An array value reaches the objects its elements and nested arrays hold.
void GC_Mark(JXObjectBase* obj, uint32_t* bits, int32_t limit);
void GC_MarkValue(const RValue* value, uint32_t* bits, int32_t limit);
void GC_CollectValueObject(const RValue* value, CGCGeneration* generation);

void GC_FrameCollect();
void GC_CollectGeneration(int32_t generation, int32_t frame, bool withRoots);
void GC_CollectFull();
void GC_Reset();
void GC_FreeAllObjects();

// The "GC Thread": asked for once, made when the first collection hands it objects to free;
// "MultithreadGCOn"/"MultithreadGCOff" set the wanted switch, which takes effect at the next
// collection.
void GC_StartThread();
void GC_SetThreadWanted(bool wanted);
// Waits until the thread has finished its batch and returns its work to the pools.
void GC_WaitForThread();

// Whether JXObjectBase_Free may call "dispose" (false while every object is freed at shutdown).
bool GC_DisposeAllowed();

// Torture: collect generation 0 (with roots) before every object allocation, so that a
// missing write barrier or root frees a live object at once.
void GC_SetTorture(bool on);
bool GC_TortureEnabled();
void GC_OnAllocate();

// Roots living in other subsystems (room lists, layer dummy instance, camera manager, ds
// containers, the global object) are registered by their owners; visited in registration order.
struct GCRootSource {
    // Appends the source's objects to a generation's root list (CGCGeneration::PushRoot or
    // GC_CollectValueObject). May be null.
    void (*collect)(void* context, CGCGeneration* generation);
    // Marks the source's objects for a full collection (GC_Mark or GC_MarkValue). May be null.
    void (*mark)(void* context, uint32_t* bits, int32_t limit);
    // Forgets the source's object pointers once GC_FreeAllObjects freed everything. May be null.
    void (*objectsFreed)(void* context);
    void* context;
};
// The source must stay alive until removed; adding it twice has no effect. GC_Init forgets every
// source, so owners add theirs again after each start-up.
void GC_AddRootSource(const GCRootSource* source);
void GC_RemoveRootSource(const GCRootSource* source);

struct GCStatus {
    uint32_t stamp;
    int32_t collectedGeneration;
    int32_t scheduledGeneration;
    int32_t frameCounter;
    int32_t markedCount;
    int32_t requested;
    int32_t done;
    bool threadWanted;
    bool threadInUse;
    bool threadRunning;
};
GCStatus GC_GetStatus();
// Generation record g (0..3).
CGCGeneration* GC_Generation(int32_t g);
uint32_t GC_CurrentStamp();

// A value that native code holds while it builds an object (or several) in it: made undefined,
// rooted while it lives (see GC_PushValueRoot), released at the end.
struct GCRootedValue {
    RValue v;
    GCRootedValue() {
        Value_InitUndefined(&v);
        GC_PushValueRoot(&v);
    }
    ~GCRootedValue() {
        GC_PopValueRoot();
        Value_Free(&v);
    }
    GCRootedValue(const GCRootedValue&) = delete;
    GCRootedValue& operator=(const GCRootedValue&) = delete;
};

// Copies of values that native code takes out of a container before it converts them: a
// conversion runs script that may free or change the container, so the walk copies and the
// conversions come after it. Each copy holds its own reference and is rooted while the list lives.
struct GCRootedCopies {
    std::deque<RValue> values;  // a deque: the rooted addresses stay put as it grows
    GCRootedCopies() = default;
    ~GCRootedCopies() {
        for (size_t i = 0; i < values.size(); ++i) GC_PopValueRoot();
        for (RValue& v : values) Value_Free(&v);
    }
    GCRootedCopies(const GCRootedCopies&) = delete;
    GCRootedCopies& operator=(const GCRootedCopies&) = delete;
    // A copy of `value` (its kind as given), answered.
    RValue* Add(const RValue* value) {
        RValue& copy = values.emplace_back();
        Value_InitUndefined(&copy);
        Value_CopyConstruct(&copy, value);
        GC_PushValueRoot(&copy);
        return &copy;
    }
};
