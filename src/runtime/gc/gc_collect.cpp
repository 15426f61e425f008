// gc_collect.cpp - generation and full collections, the sweep of the registry window with its
// hand-off to the "GC Thread", registry packing and promotion, and the shutdown collections.
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/support/console.h"
#include "runtime/gc/gc_state.h"
#include "runtime/object/object.h"
#include "runtime/object/object_registry.h"
#include "runtime/object/object_services.h"

GCState g_GC;

namespace {

// Registry entries kept free beyond twice the live objects after a collection of the oldest
// generation (the younger generations' objects and one frame's new ones).
constexpr int32_t kRegistryHeadroom = 4096;

// Debug-console line for a registry entry found at the wrong slot.
void ReportWrongSlot(int32_t entry, int32_t actual) {
    DebugConsole->Output("Entry in wrong slot - entry = %d, actual = %d\n", entry, actual);
}

// Every bit clear, one per registry slot.
void SizeBits(int32_t capacity) {
    const size_t words = static_cast<size_t>((capacity + 31) / 32);
    if (g_GC.bits.size() == words) {
        for (uint32_t w : g_GC.dirtyWords) g_GC.bits[w] = 0;
    } else {
        g_GC.bits.assign(words, 0u);
    }
    g_GC.dirtyWords.clear();
}

inline bool BitSet(int32_t slot) { return (g_GC.bits[static_cast<size_t>(slot >> 5)] >> (slot & 31)) & 1u; }

// What native code is filling or building: the objects of the context stack and the values it
// holds rooted (GCRootedValue).
void GatherRoots(CGCGeneration& gen) {
    for (const GCRootSource* src : g_GC.roots)
        if (src->collect) src->collect(src->context, &gen);
    for (JXObjectBase* obj : g_GC.contextStack) gen.PushRoot(obj, true);
    for (const RValue* value : g_GC.valueRoots) GC_CollectValueObject(value, &gen);
}

// The object the registry holds at a listed slot now; null when the slot is empty.
inline JXObjectBase* ListedObject(int32_t slot) {
    return static_cast<uint32_t>(slot) < static_cast<uint32_t>(ObjectRegistry.capacity) ? ObjectRegistry.objects[slot] : nullptr;
}

// Instances belong to their rooms and leave by their destructors, unless their room released
// them to the collector.
inline bool Collectible(const JXObjectBase* obj) {
    return obj->objectKind != OBJECT_KIND_INSTANCE || (obj->flags & OBJECT_FLAG_RELEASED);
}

void ClearSweepScratch() {
    g_GC.unreachable.clear();
    g_GC.survivors.clear();
    g_GC.kept.clear();
}

// Sorts an object of the collected generations: marked ones survive, unmarked collectible ones
// are unreachable, the rest stay where they are. In line in both walks: it runs once per object
// sorted, and a call costs it more than its work.
[[gnu::always_inline]] inline void Sort(JXObjectBase* obj, int32_t slot) {
    if (BitSet(slot)) {
        g_GC.survivors.push_back(slot);
    } else if (Collectible(obj)) {
        if (obj->registrySlot != slot) ReportWrongSlot(obj->registrySlot, slot);
        g_GC.unreachable.push_back(GCFound{obj, slot});
    } else {
        g_GC.kept.push_back(slot);
    }
}

// Whether the walk of the lists meets the slot for the first time (then marks it met).
inline bool FirstListing(int32_t slot) {
    uint32_t& word = g_GC.sortedBits[static_cast<size_t>(slot >> 5)];
    const uint32_t bit = 1u << (slot & 31);
    if (word & bit) return false;
    if (word == 0) g_GC.sortedWords.push_back(static_cast<uint32_t>(slot >> 5));
    word |= bit;
    return true;
}

// Generations 0..g below the oldest: walks their lists rather than the registry. Lists are
// emptied as they are walked; what stays in these generations is listed again by the sweep.
// Unreachable objects come in list order; the sweep puts them in registry order where that shows.
// A slot is visited for the object the registry holds there now: one that left leaves its slot
// empty, and one that took its slot since is visited once, at the first entry naming the slot.
void SortListed(int32_t g) {
    ClearSweepScratch();
    const size_t words = static_cast<size_t>((ObjectRegistry.capacity + 31) / 32);
    if (g_GC.sortedBits.size() < words) g_GC.sortedBits.resize(words, 0u);
    for (int32_t k = 0; k <= g; ++k) {
        g_GC.walk.swap(g_GC.listed[k]);
        const GCSlotList& walk = g_GC.walk;
        const size_t n = walk.size();
        for (size_t i = 0; i < n; ++i) {
            const int32_t slot = walk[i];
            JXObjectBase* obj = ListedObject(slot);
            if (!obj) continue;  // left since it was listed
            if (!FirstListing(slot)) continue;  // listed twice
            const int32_t gen = obj->generation;
            if (gen > g) {
                // Moved up by someone else: listed where it now belongs.
                if (gen < GC_GENERATION_COUNT - 1) g_GC.listed[gen].push_back(slot);
                continue;
            }
            Sort(obj, slot);
        }
        g_GC.walk.clear();
        // The list takes its own storage back: new objects refill it without regrowing it from
        // the small buffer the walk held (nothing is listed in a walked generation meanwhile).
        if (g_GC.listed[k].empty()) g_GC.walk.swap(g_GC.listed[k]);
    }
    for (uint32_t w : g_GC.sortedWords) g_GC.sortedBits[w] = 0;
    g_GC.sortedWords.clear();
}

// The oldest generation: every object of the registry window [lo, hi], in slot order.
void SortRegistry(int32_t g, int32_t lo, int32_t hi, int32_t registered) {
    ClearSweepScratch();
    int32_t visited = 0;
    for (int32_t slot = lo & ~31; slot <= hi && visited < registered; ++slot) {
        if (slot + static_cast<int32_t>(GC_LOOK_AHEAD) <= hi)
            if (const JXObjectBase* ahead = ObjectRegistry.objects[slot + GC_LOOK_AHEAD]) GC_Prefetch(ahead);
        JXObjectBase* obj = ObjectRegistry.objects[slot];
        if (!obj) continue;
        ++visited;
        if (obj->generation > g) continue;
        Sort(obj, slot);
    }
}

// Whether a found object is still the one the sweep found: dispose code may have freed it, and
// its record may since hold an object made during this collection.
bool StillFound(const GCFound& f) {
    return ObjectRegistry.objects[f.slot] == f.obj && f.obj->creationStamp != g_GC.stamp;
}

// Runs the dispose members found by the sweep; each object is marked disposed first so that
// nothing calls it twice.
void CallDisposers(const std::vector<GCFound>& found, std::vector<RValue>& disposers) {
    auto call = Object_Services().callValue;
    for (size_t i = 0; i < found.size(); ++i) {
        if (disposers[i].Kind() == KIND_UNSET) continue;
        if (!StillFound(found[i])) continue;
        JXObjectBase* obj = found[i].obj;
        obj->flags |= OBJECT_FLAG_DISPOSED;
        if (call) call(obj, &disposers[i]);
    }
}

// Puts the found objects (and their dispose members beside them) in registry order.
void InRegistryOrder(std::vector<GCFound>& found, std::vector<RValue>& disposers) {
    auto bySlot = [](const GCFound& a, const GCFound& b) { return a.slot < b.slot; };
    if (std::is_sorted(found.begin(), found.end(), bySlot)) return;
    std::vector<uint32_t>& order = g_GC.sweepOrder;
    order.resize(found.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return found[a].slot < found[b].slot; });
    std::vector<GCFound> sortedFound(found.size());
    std::vector<RValue> sortedDisposers(found.size());
    for (size_t i = 0; i < order.size(); ++i) {
        sortedFound[i] = found[order[i]];
        sortedDisposers[i] = disposers[order[i]];  // the value moves: the old vector is dropped unfreed
    }
    found.swap(sortedFound);
    disposers.swap(sortedDisposers);
}

// Frees or hands off the unreachable objects. Everything an object about to be disposed reaches
// survives this collection, so that its dispose code never meets an emptied object. Handing off,
// objects with a "dispose" member stay registered until a later collection and their dispose runs
// after the sweep; freeing at once, every dispose runs before the first object is freed.
// "dispose" is looked up once per object, and not at all while no member has that name.
int32_t SweepUnreachable(int32_t g, int32_t limit, bool handOff) {
    std::vector<GCFound> found;
    found.swap(g_GC.unreachable);
    std::vector<RValue>& disposers = g_GC.disposers;
    disposers.resize(found.size());
    const int32_t disposeId = JXObjectBase_DisposeId();
    bool anyDisposer = false;
    bool freedHere = !handOff;
    for (size_t i = 0; i < found.size(); ++i) {
        if (i + GC_LOOK_AHEAD < found.size()) GC_Prefetch(found[i + GC_LOOK_AHEAD].obj);
        JXObjectBase* obj = found[i].obj;
        Value_InitUnset(&disposers[i]);
        if (disposeId >= 0 && obj->objectKind != OBJECT_KIND_FUNCTION)
            disposers[i] = JXObjectBase_GetDisposerById(obj, disposeId);
        anyDisposer |= disposers[i].Kind() != KIND_UNSET;
        freedHere |= obj->objectKind == OBJECT_KIND_FUNCTION || obj->objectKind == OBJECT_KIND_INSTANCE;
    }
    // Dispose calls and records freed on this thread go in registry order, as a walk of the
    // registry finds them; objects only handed over to the thread may go in any order.
    if (anyDisposer || freedHere) InRegistryOrder(found, disposers);
    if (anyDisposer) {
        // Being reached from a dying object is not being reachable again: an object already
        // disposed stays so, and the statistics count only what the roots reach.
        const int32_t marked = g_GC.markedCount;
        std::vector<uint8_t>& disposed = g_GC.wasDisposed;
        disposed.resize(found.size());
        for (size_t i = 0; i < found.size(); ++i) disposed[i] = (found[i].obj->flags & OBJECT_FLAG_DISPOSED) != 0;
        g_GC.collectedGeneration = g;
        for (size_t i = 0; i < found.size(); ++i) {
            if (disposers[i].Kind() == KIND_UNSET) continue;
            g_GC.force = true;
            GC_Mark(found[i].obj, g_GC.bits.data(), limit);
        }
        g_GC.collectedGeneration = GC_GENERATION_COUNT;
        g_GC.markedCount = marked;
        for (size_t i = 0; i < found.size(); ++i)
            if (disposed[i]) found[i].obj->flags |= OBJECT_FLAG_DISPOSED;
    }
    if (!handOff && anyDisposer) CallDisposers(found, disposers);
    for (size_t i = 0; i < found.size(); ++i) {
        if (i + GC_LOOK_AHEAD < found.size()) GC_Prefetch(found[i + GC_LOOK_AHEAD].obj);
        if (!StillFound(found[i])) continue;
        JXObjectBase* obj = found[i].obj;
        bool hasDisposer = disposers[i].Kind() != KIND_UNSET;
        // Objects that stay are listed again (and their references remembered) after the sweep:
        // dispose code may store them somewhere live.
        if (!hasDisposer && BitSet(found[i].slot)) continue;  // reached from an object being disposed
        if (obj->objectKind != OBJECT_KIND_FUNCTION && obj->objectKind != OBJECT_KIND_INSTANCE && handOff) {
            if (hasDisposer) continue;  // disposed below, reconsidered later
            GC_ForgetEverywhere(obj);
            ObjectRegistry_Remove(obj);
            GC_HandOff(obj);
        } else {
            JXObjectBase_FreeCollected(obj);  // leaves every remembered set
        }
    }
    if (handOff && anyDisposer) CallDisposers(found, disposers);
    if (anyDisposer)
        for (RValue& fn : disposers) Value_Free(&fn);
    int32_t freed = static_cast<int32_t>(found.size());
    g_GC.unreachable.swap(found);
    return freed;
}

// Survivors of generations 0..g move to generation g + 1 (the oldest stays the oldest), before
// any dispose code runs, so that what that code stores passes the barrier with the final
// generations. The arrays they hold are then held from the older generation.
void PromoteSurvivors(int32_t g) {
    const int32_t to = std::min(g + 1, GC_GENERATION_COUNT - 1);
    CGCGeneration& dest = g_GC.generations[to];
    JXObjectBase* const* registry = ObjectRegistry.objects;
    const std::vector<int32_t>& survivors = g_GC.survivors;
    int32_t promoted = 0;
    for (size_t i = 0; i < survivors.size(); ++i) {
        if (i + GC_LOOK_AHEAD < survivors.size()) GC_Prefetch(registry[survivors[i + GC_LOOK_AHEAD]]);
        const int32_t slot = survivors[i];
        JXObjectBase* obj = registry[slot];
        if (obj->generation >= to) continue;
        obj->generation = to;
        dest.WidenRange(slot);
        if (to < GC_GENERATION_COUNT - 1) g_GC.listed[to].push_back(slot);
        ++promoted;
    }
    dest.promoted += promoted;
    // Every survivor of generations 0..g was entered by marking, which noted those holding
    // arrays; each of them is now in `to`.
    for (JXObjectBase* obj : g_GC.arrayHolders)
        if (obj->generation == to) GC_ArraysHeldByObject(obj);
    g_GC.arrayHolders.clear();
}

// An object left in a collected generation is listed again, and what it refers to is remembered
// again: the sets of the collected generations were emptied.
void Relist(JXObjectBase* obj) {
    const int32_t gen = obj->generation;
    if (gen >= 0 && gen < GC_GENERATION_COUNT - 1) g_GC.listed[gen].push_back(obj->registrySlot);
    GC_RememberReferents(obj);
}

void RelistLeftBehind() {
    for (int32_t slot : g_GC.kept)
        if (JXObjectBase* obj = ListedObject(slot)) Relist(obj);
    for (const GCFound& e : g_GC.unreachable)
        if (StillFound(e)) Relist(e.obj);
}

// Packs the registry to its front after a collection of the oldest generation; the slot ranges
// and the generation lists are made again from the packed registry.
void PackRegistry() {
    for (CGCGeneration& gen : g_GC.generations) gen.ClearRange();
    for (auto& list : g_GC.listed) list.clear();
    ObjectRegistryState& r = ObjectRegistry;
    int32_t n = 0;
    for (int32_t slot = 0; slot < r.capacity; ++slot) {
        if (slot + static_cast<int32_t>(GC_LOOK_AHEAD) < r.capacity)
            if (const JXObjectBase* ahead = r.objects[slot + GC_LOOK_AHEAD]) GC_Prefetch(ahead);
        JXObjectBase* obj = r.objects[slot];
        if (!obj) continue;
        if (slot != n) {
            r.objects[n] = obj;
            r.objects[slot] = nullptr;
            obj->registrySlot = n;
        }
        int32_t gen = std::clamp<int32_t>(obj->generation, 0, GC_GENERATION_COUNT - 1);
        g_GC.generations[gen].WidenRange(n);
        if (gen < GC_GENERATION_COUNT - 1) g_GC.listed[gen].push_back(n);
        ++n;
    }
    // The first free slot is now the one after the packed objects: a hint left inside them
    // would make the next registration walk every one of them.
    r.freeHint = n;
    // The next collection of the oldest generation comes once about as many objects again have
    // entered it, so the registry may come to hold twice what lives now, besides the younger
    // generations and a frame's new objects. Grown here, in a frame that collects the whole
    // heap anyway, the registry does not grow (a system call moving its pages) in the middle of
    // an ordinary frame before then; entries not yet used cost no memory.
    ObjectRegistry_Reserve(2 * n + n / 8 + kRegistryHeadroom);
}

// Marks from a generation's remembered set, in the set's order, and returns the age of its
// oldest object of that generation. The set's objects are old records spread over the heap and
// independent of each other: each one's record, member block, member values and what they refer
// to are requested a few objects ahead (each step reading what an earlier one requested), so that
// the misses of several objects overlap instead of queueing one object at a time.
int32_t MarkRemembered(const CGCGeneration& gen, int32_t g, int32_t limit) {
    std::vector<JXObjectBase*>& objects = g_GC.rememberedWalk;
    objects.clear();
    int32_t cursor = 0;
    while (auto* e = gen.remembered->Next(&cursor)) objects.push_back(e->key);
    constexpr size_t kRecord = 8, kMap = 6, kValues = 4, kReferents = 2;
    const size_t n = objects.size();
    int32_t age = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i + kRecord < n) GC_Prefetch(objects[i + kRecord]);
        if (i + kMap < n) GC_PrefetchMemberMap(objects[i + kMap]);
        if (i + kValues < n) GC_PrefetchMemberValues(objects[i + kValues]);
        if (i + kReferents < n) GC_PrefetchReferents(objects[i + kReferents]);
        JXObjectBase* obj = objects[i];
        if (obj->generation == g) age = std::max(age, static_cast<int32_t>(g_GC.stamp - obj->creationStamp));
        g_GC.force = true;
        GC_Mark(obj, g_GC.bits.data(), limit);
    }
    return age;
}

void UpdateStatistics(int32_t g, int32_t frame, int32_t freed, int32_t age, int64_t start) {
    CGCGeneration& R = g_GC.generations[g];
    int32_t m = g_GC.markedCount;
    int32_t L = R.lastFrame;
    if (L == -1) {
        R.baselineMarked = m;
        R.target = g;
    } else if (frame > L + 1) {
        R.target = g;
        for (int32_t k = g + 1; k < GC_GENERATION_COUNT; ++k) {
            if (g_GC.generations[k].lastFrame <= L) continue;
            R.baselineMarked = m;
            R.baselineRatio = m == 0 ? CGCGeneration::kResetRatio : static_cast<float>(freed) / static_cast<float>(m);
            R.baselineAge = R.latestAge;
            R.target = k;
        }
    }
    // A baseline of 0 (a first collection with nothing live, as the one at load time) would stop
    // the policy from ever escalating: the first collection that marks anything sets it instead.
    if (R.baselineMarked == 0) R.baselineMarked = m;
    R.latestAge = age;
    R.lastFrame = frame;
    R.latestMarked = m;
    R.freed = freed;
    R.duration = GC_ClockMicros() - start;
}

}  // namespace

// The collecting thread's CPU time, not the wall clock: on a loaded machine a collection that was
// preempted half way would otherwise look twice as long, and the policy, which weighs the
// durations of generations 0 and 1 against each other, would react to the scheduler instead of
// to the work done.
int64_t GC_ClockMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void GC_Init() {
    GC_Shutdown();
    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) g_GC.generations[g].Init(g);
    const char* torture = std::getenv("RUNNER_GC_TORTURE");
    g_GC.torture = torture && std::strcmp(torture, "1") == 0;
    g_GC.initialised = true;
}

void GC_Shutdown() {
    GC_StopThread();
    GC_ForgetMarkState();
    for (CGCGeneration& gen : g_GC.generations) gen.Shutdown();
    g_GC = GCState{};
    g_GCBarrierOn = false;
}

bool g_GCBarrierOn = false;

void GC_SetGenerational(bool on) {
    g_GC.generational = on && g_GC.initialised;
    g_GCBarrierOn = g_GC.generational;
}
bool GC_IsGenerational() { return g_GC.generational; }
bool GC_DisposeAllowed() { return g_GC.disposeAllowed; }
void GC_SetTorture(bool on) { g_GC.torture = on; }
bool GC_TortureEnabled() { return g_GC.torture; }
void GC_SetThreadWanted(bool wanted) { g_GC.threadWanted = wanted; }
uint32_t GC_CurrentStamp() { return g_GC.stamp; }

CGCGeneration* GC_Generation(int32_t g) {
    return g >= 0 && g < GC_GENERATION_COUNT ? &g_GC.generations[g] : nullptr;
}

void GC_OnAllocate() {
    if (g_GC.torture && g_GC.generational && !g_GC.inCollection)
        GC_CollectGeneration(0, g_GC.frameCounter, true);
}

void GC_CollectGeneration(int32_t g, int32_t frame, bool withRoots) {
    if (!g_GC.generational || g < 0 || g >= GC_GENERATION_COUNT || g_GC.inCollection) return;
    g_GC.inCollection = true;
    ++g_GC.stamp;
    g_GC.threadInUse = g_GC.threadWanted && GC_ThreadRunning();
    // A collection that frees on this thread empties the backlog first, as before.
    if (g_GC.threadInUse) GC_WaitForThreadWakeUp();
    else GC_WaitForThread();

    const int64_t start = GC_ClockMicros();
    const int32_t registered = ObjectRegistry.count;
    const int32_t limit = ObjectRegistry.capacity;
    SizeBits(limit);
    CGCGeneration& gen = g_GC.generations[g];
    gen.rootCount = 0;
    if (withRoots) GatherRoots(gen);

    // Mark from the remembered set and the roots.
    g_GC.arrayHolders.clear();
    g_GC.collectedGeneration = g;
    g_GC.markedCount = 0;
    const int32_t age = MarkRemembered(gen, g, limit);
    for (int32_t i = 0; i < gen.rootCount; ++i) {
        g_GC.force = true;
        GC_Mark(gen.roots[i], g_GC.bits.data(), limit);
    }
    g_GC.collectedGeneration = GC_GENERATION_COUNT;

    // Sort the objects of generations 0..g. Survivors move up and the remembered sets of the
    // collected generations are emptied: every object they named was marked and promoted, or
    // is unreachable, and what older objects reach in the generation above was remembered there
    // by the barrier already. Then the unreachable ones are swept.
    if (g < GC_GENERATION_COUNT - 1) {
        SortListed(g);
    } else {
        int32_t lo = 0x7fffffff, hi = -1;
        for (const CGCGeneration& k : g_GC.generations) {
            lo = std::min(lo, k.lowSlot);
            hi = std::max(hi, k.highSlot);
        }
        hi = std::min(hi, limit - 1);
        if (hi >= 0 && lo <= hi) SortRegistry(g, lo, hi, registered);
        else ClearSweepScratch();
    }
    for (int32_t k = 0; k <= std::min(g, GC_GENERATION_COUNT - 2); ++k) {
        g_GC.generations[k].ClearRemembered();
        g_GC.generations[k].promoted = 0;
    }
    PromoteSurvivors(g);
    const int32_t freed = SweepUnreachable(g, limit, g_GC.threadInUse);
    if (g_GC.threadInUse) GC_SubmitBatch();
    RelistLeftBehind();
    if (g == GC_GENERATION_COUNT - 1) {
        g_GC.generations[g].promoted = 0;
        PackRegistry();
    }
    UpdateStatistics(g, frame, freed, age, start);
    g_GC.inCollection = false;
}

void GC_CollectFull() {
    if (!g_GC.generational || g_GC.inCollection) return;
    g_GC.inCollection = true;
    ++g_GC.stamp;
    GC_WaitForThread();
    const int32_t limit = ObjectRegistry.capacity;
    SizeBits(limit);
    g_GC.collectedGeneration = GC_GENERATION_COUNT;
    for (const GCRootSource* src : g_GC.roots)
        if (src->mark) src->mark(src->context, g_GC.bits.data(), limit);
    for (JXObjectBase* obj : g_GC.contextStack) GC_Mark(obj, g_GC.bits.data(), limit);
    for (const RValue* value : g_GC.valueRoots) GC_MarkValue(value, g_GC.bits.data(), limit);
    // Objects made by dispose code during the sweep were not found unreachable: they live.
    SortRegistry(GC_GENERATION_COUNT - 1, 0, limit - 1, ObjectRegistry.count);
    SweepUnreachable(GC_GENERATION_COUNT - 1, limit, false);
    // The younger generations' lists still name the slots the sweep emptied: pruned here, their
    // storage kept, or they would grow with everything made between young collections.
    for (GCSlotList& list : g_GC.listed) list.Filter([](int32_t slot) { return ListedObject(slot) != nullptr; });
    ClearSweepScratch();
    g_GC.bits.clear();
    g_GC.inCollection = false;
}

void GC_Reset() {
    if (!g_GC.generational) return;
    GC_WaitForThread();
    g_GC.scheduledGeneration = 0;
    g_GC.frameCounter = 0;
    for (CGCGeneration& gen : g_GC.generations) gen.Reset();
}

void GC_FreeAllObjects() {
    if (!g_GC.generational) return;
    GC_WaitForThread();
    g_GC.disposeAllowed = false;
    while (ObjectRegistry.count > 0) {
        int32_t before = ObjectRegistry.count;
        for (int32_t slot = 0; slot < ObjectRegistry.capacity; ++slot)
            if (JXObjectBase* obj = ObjectRegistry.objects[slot]) JXObjectBase_Free(obj, false);
        if (ObjectRegistry.count >= before) break;  // nothing could be freed
    }
    for (const GCRootSource* src : g_GC.roots)
        if (src->objectsFreed) src->objectsFreed(src->context);
    g_GC.disposeAllowed = true;
}

GCStatus GC_GetStatus() {
    GCStatus s{};
    s.stamp = g_GC.stamp;
    s.collectedGeneration = g_GC.collectedGeneration;
    s.scheduledGeneration = g_GC.scheduledGeneration;
    s.frameCounter = g_GC.frameCounter;
    s.markedCount = g_GC.markedCount;
    GC_ThreadCounters(&s.requested, &s.done);
    s.threadWanted = g_GC.threadWanted;
    s.threadInUse = g_GC.threadInUse;
    s.threadRunning = GC_ThreadRunning();
    return s;
}
