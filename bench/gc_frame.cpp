// gc_frame.cpp - the collector inside a game-like frame loop, at 10k, 100k and 1M live objects.
// A tree of live script objects (numbers, a link and an array of children each) stays alive;
// every frame makes short-lived objects, rewrites links of random nodes, replaces random leaves,
// then runs the frame's collection. Reports the frame time (p50/p99/max), the main thread's
// collector time, the young collections' time, the "GC Thread"'s CPU time per frame and the
// time of the last collection of the oldest generation (the whole heap) during the warm-up.
// Every figure is CPU time: the frame's is that of both threads over the frame (each read on its
// own thread clock), the collector's the collecting thread's.
// bench/gc_frame.lua is the same loop for other script engines (bench/gc_vs_lua.sh compares).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/code/variables_object.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/object/object.h"
#include "runtime/object/object_services.h"
#include "runtime/script/script_core.h"
#include "runtime/value/value.h"

namespace {

// The same numbers as gc_frame.lua.
constexpr int32_t kFanout = 4;
constexpr int32_t kTemporaries = 1000;  // short-lived objects per frame
constexpr int32_t kLinkWrites = 100;    // nodes whose link gets a new object per frame
constexpr int32_t kLeafSwaps = 10;      // leaves replaced by new nodes per frame

// The same generator as the Lua side (MINSTD), so both walk the same nodes.
struct Minstd {
    int64_t state = 1;
    int32_t Below(int32_t n) {
        state = state * 48271 % 2147483647;
        return static_cast<int32_t>(state % n);
    }
};

double Seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The CPU clock of thread `tid` of this process (the kernel's encoding of a per-thread
// scheduler clock). Read for a thread running on another core, it is exact; the process clock
// adds such a thread's time only at its next tick or switch, so a frame read with it could
// gain or lose a few milliseconds of the collector thread's work.
clockid_t ThreadClock(pid_t tid) { return static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u); }

// Every thread of the process but the calling one (the collector's thread, once started).
std::vector<clockid_t> OtherThreadClocks() {
    std::vector<clockid_t> clocks;
    const pid_t self = static_cast<pid_t>(gettid());
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir)) {
            const pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
            if (tid > 0 && tid != self) clocks.push_back(ThreadClock(tid));
        }
        closedir(dir);
    }
    return clocks;
}

double OtherThreadsSeconds(const std::vector<clockid_t>& clocks) {
    double sum = 0;
    for (clockid_t c : clocks) sum += Seconds(c);
    return sum;
}

// Minor page faults of the calling thread so far.
long ThreadFaults() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

struct Members {
    int32_t x, y, link, kids, ref;
};

class FrameProbe {
public:
    explicit FrameProbe(int32_t live) : m_live(live) {}

    void Start() {
        GC_Init();
        ObjectModel_Init();
        Variable_InstallObjectModel();
        ScriptCore_Init();
        GC_SetTorture(false);
        GC_SetGenerational(true);
        GC_StartThread();
        Value_InitUndefined(&m_protoValue);
        Value_InitUndefined(&m_rootValue);
        // One prototype with a few members, as Object.prototype would be: every "dispose"
        // lookup walks to it.
        m_proto = JS_NewOrdinaryObject(&m_protoValue);
        JS_MakeOrdinary(m_proto, nullptr, "[[Object]]");
        m_proto->generation = GC_GENERATION_COUNT - 1;
        GC_Generation(GC_GENERATION_COUNT - 1)->Remember(m_proto);
        m_proto->AddReal("toString", 1, 0);
        m_proto->AddReal("valueOf", 2, 0);
        m_ids = Members{Id("x"), Id("y"), Id("link"), Id("kids"), Id("ref")};
        m_rootSource = GCRootSource{CollectRoot, MarkRoot, nullptr, this};
        GC_AddRootSource(&m_rootSource);
        BuildTree();
    }

    void Stop() {
        GC_RemoveRootSource(&m_rootSource);
        Value_Free(&m_rootValue);
        Value_Free(&m_protoValue);
        GC_Reset();
        GC_FreeAllObjects();
        ScriptCore_Shutdown();
        ObjectModel_Shutdown();
        GC_Shutdown();
    }

    // One frame: the script's work, then the frame's collection.
    void Frame(int32_t frame) {
        const double start = Seconds(CLOCK_THREAD_CPUTIME_ID);
        for (int32_t i = 0; i < kTemporaries; ++i) {
            RValue tmp;
            Value_InitUndefined(&tmp);
            JXObjectBase* o = NewNode(&tmp, i, frame);
            SetObject(o, m_ids.ref, NodeAt(m_rng.Below(m_live)));
            Value_Free(&tmp);
        }
        for (int32_t i = 0; i < kLinkWrites; ++i) {
            JXObjectBase* node = NodeAt(m_rng.Below(m_live));
            RValue fresh;
            Value_InitUndefined(&fresh);
            NewNode(&fresh, frame, i);
            SetValue(node, m_ids.link, &fresh);
            Value_Free(&fresh);
        }
        for (int32_t i = 0; i < kLeafSwaps; ++i) {
            int32_t leaf = m_firstLeaf + m_rng.Below(m_live - m_firstLeaf);
            JXObjectBase* parent = NodeAt((leaf - 1) / kFanout);
            RValue fresh;
            Value_InitUndefined(&fresh);
            NewNode(&fresh, leaf, frame);
            GC_PushContext(parent);
            Value_AssignIndexed(parent->GetVariableSlot(m_ids.kids), &fresh, (leaf - 1) % kFanout);
            GC_PopContext();
            Value_Free(&fresh);
        }
        m_scriptMs = (Seconds(CLOCK_THREAD_CPUTIME_ID) - start) * 1000.0;
        GC_FrameCollect();
    }

    // The main thread's CPU time of the last frame's script work (the frame without its collection).
    double ScriptMs() const { return m_scriptMs; }

private:
    static void CollectRoot(void* self, CGCGeneration* gen) {
        gen->PushRoot(static_cast<FrameProbe*>(self)->m_root, true);
    }
    static void MarkRoot(void* self, uint32_t* bits, int32_t limit) {
        GC_Mark(static_cast<FrameProbe*>(self)->m_root, bits, limit);
    }

    int32_t Id(const char* name) { return Object_Services().slotFor(m_proto, name); }

    JXObjectBase* NewNode(RValue* holder, int32_t x, int32_t y) {
        JXScriptObject* o = Value_SetNewObject(holder);
        JS_MakeOrdinary(o, m_proto, "Object");
        Value_SetReal(o->GetVariableSlot(m_ids.x), x);
        Value_SetReal(o->GetVariableSlot(m_ids.y), y);
        return o;
    }

    void SetValue(JXObjectBase* obj, int32_t id, const RValue* v) {
        GC_PushContext(obj);
        Value_Assign(obj->GetVariableSlot(id), v);
        GC_PopContext();
    }

    void SetObject(JXObjectBase* obj, int32_t id, JXObjectBase* target) {
        RValue v;
        Value_InitUndefined(&v);
        v.kind = KIND_OBJECT;
        v.obj = target;
        SetValue(obj, id, &v);
    }

    // Node i of the heap-ordered tree: its children are kFanout * i + 1 .. kFanout * i + kFanout.
    JXObjectBase* NodeAt(int32_t index) {
        int32_t path[32];
        int32_t depth = 0;
        for (int32_t i = index; i > 0; i = (i - 1) / kFanout) path[depth++] = (i - 1) % kFanout;
        JXObjectBase* node = m_root;
        while (depth > 0) {
            RValue* kids = node->GetVariableSlot(m_ids.kids);
            node = kids->arr->rows[0].values[path[--depth]].obj;
        }
        return node;
    }

    void BuildTree() {
        m_firstLeaf = (m_live - 2) / kFanout + 1;
        m_root = NewNode(&m_rootValue, 0, 0);
        std::vector<JXObjectBase*> nodes(static_cast<size_t>(m_live));
        nodes[0] = m_root;
        for (int32_t i = 1; i < m_live; ++i) {
            JXObjectBase* parent = nodes[static_cast<size_t>((i - 1) / kFanout)];
            RValue fresh;
            Value_InitUndefined(&fresh);
            nodes[static_cast<size_t>(i)] = NewNode(&fresh, i, -i);
            GC_PushContext(parent);
            Value_AssignIndexed(parent->GetVariableSlot(m_ids.kids), &fresh, (i - 1) % kFanout);
            GC_PopContext();
            Value_Free(&fresh);
        }
    }

    int32_t m_live;
    int32_t m_firstLeaf = 0;
    double m_scriptMs = 0;
    Minstd m_rng;
    Members m_ids{};
    RValue m_protoValue{};
    RValue m_rootValue{};
    JXScriptObject* m_proto = nullptr;
    JXObjectBase* m_root = nullptr;
    GCRootSource m_rootSource{};
};

// A measured frame, in a function of its own so that a profiler can take the measured frames
// without the warm-up (valgrind --tool=callgrind --toggle-collect='*MeasuredFrame*').
__attribute__((noinline)) void MeasuredFrame(FrameProbe& probe, int32_t frame) { probe.Frame(frame); }

// One benchmark iteration is one frame. The first frames settle the generations (the tree is
// young when built): warm-up frames run before the measured ones.
void BM_GCFrame(benchmark::State& state) {
    const int32_t live = static_cast<int32_t>(state.range(0));
    const int32_t warmup = static_cast<int32_t>(state.range(1));
    FrameProbe probe(live);
    probe.Start();
    int32_t frame = 0;
    for (; frame < warmup; ++frame) probe.Frame(frame);
    // The warm-up moves the tree to the oldest generation, which takes one collection of it.
    const double fullMs = static_cast<double>(GC_Generation(GC_GENERATION_COUNT - 1)->duration) / 1000.0;

    std::vector<double> frameMs, gcMs, youngMs;
    double threadCpu = 0;
    int32_t byGeneration[GC_GENERATION_COUNT] = {};
    std::vector<double> mainMs, processMs, wallMs;
    const std::vector<clockid_t> others = OtherThreadClocks();
    // RUNNER_GC_FRAME_DUMP=1 prints every measured frame to stderr, to see what the slow ones did.
    const bool dump = std::getenv("RUNNER_GC_FRAME_DUMP") != nullptr;
    for (auto _ : state) {
        const double process0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        const double other0 = OtherThreadsSeconds(others);
        const double main0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
        const double t0 = Seconds(CLOCK_MONOTONIC);
        const int32_t scheduled = GC_GetStatus().scheduledGeneration;
        const long faults0 = dump ? ThreadFaults() : 0;
        MeasuredFrame(probe, frame++);
        const long faults = dump ? ThreadFaults() - faults0 : 0;
        const double t1 = Seconds(CLOCK_MONOTONIC);
        const double main1 = Seconds(CLOCK_THREAD_CPUTIME_ID);
        const double other1 = OtherThreadsSeconds(others);
        const double process1 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        const double gc = static_cast<double>(GC_Generation(scheduled)->duration) / 1000.0;
        // The whole frame is the CPU time of every thread over it (the main thread and the
        // collector's), as os.clock measures the Lua side; each thread's clock is read on its
        // own, which stays exact while the other thread runs. The main thread's share, the
        // process clock and the wall time are reported beside it.
        const double other = other1 - other0;
        frameMs.push_back((main1 - main0 + other) * 1000.0);
        mainMs.push_back((main1 - main0) * 1000.0);
        processMs.push_back((process1 - process0) * 1000.0);
        wallMs.push_back((t1 - t0) * 1000.0);
        gcMs.push_back(gc);
        if (scheduled == 0) youngMs.push_back(gc);
        ++byGeneration[scheduled];
        threadCpu += other;
        if (dump)
            std::fprintf(stderr, "frame live=%d gen=%d frame=%.3f main=%.3f script=%.3f thread=%.3f process=%.3f gc=%.3f marked=%d freed=%d faults=%ld\n",
                         live, scheduled, frameMs.back(), mainMs.back(), probe.ScriptMs(), other * 1000.0, processMs.back(), gc,
                         GC_Generation(scheduled)->latestMarked, GC_Generation(scheduled)->freed, faults);
    }
    // Let the thread's last batch finish, so the next size starts clean.
    GC_WaitForThread();
    const double n = static_cast<double>(frameMs.size());
    state.counters["frame_p50_ms"] = Percentile(frameMs, 0.50);
    state.counters["frame_p99_ms"] = Percentile(frameMs, 0.99);
    state.counters["frame_max_ms"] = Percentile(frameMs, 1.0);
    state.counters["main_p99_ms"] = Percentile(mainMs, 0.99);
    state.counters["process_p99_ms"] = Percentile(processMs, 0.99);
    state.counters["wall_p99_ms"] = Percentile(wallMs, 0.99);
    state.counters["gc_p50_ms"] = Percentile(gcMs, 0.50);
    state.counters["gc_p99_ms"] = Percentile(gcMs, 0.99);
    state.counters["young_p50_ms"] = Percentile(youngMs, 0.50);
    state.counters["full_ms"] = fullMs;
    state.counters["thread_ms_per_frame"] = n > 0 ? threadCpu * 1000.0 / n : 0;
    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g)
        state.counters["gen" + std::to_string(g)] = byGeneration[g];
    probe.Stop();
}

}  // namespace

// live objects, warm-up frames; iterations are measured frames.
BENCHMARK(BM_GCFrame)->ArgNames({"live", "warmup"})->Args({10000, 60})->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GCFrame)->ArgNames({"live", "warmup"})->Args({100000, 60})->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GCFrame)->ArgNames({"live", "warmup"})->Args({1000000, 20})->Iterations(200)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
