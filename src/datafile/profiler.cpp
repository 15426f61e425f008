// profiler.cpp - CProfiler: the marker tree, frame and step totals, the dump text and the
// per-frame stream.
#include "datafile/profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>

#include "data/buffer/buffer.h"
#include "data/file/file_names.h"
#include "runtime/code/code.h"
#include "runtime/code/function_registry.h"
#include "runtime/instance/instance.h"
#include "runtime/support/console.h"
#include "runtime/support/timing.h"
#include "runtime/value/value.h"
#include "runtime/vm/vm.h"

// Measures time in nested markers and keeps it as a tree whose nodes are linked by vector index. A
// frame opens with BeginFrame, markers and the step nest inside it, and EndFrame adds the totals
// and either streams the nodes or writes a timed dump. The free functions at the end, which the
// instance services also call, pass work on only while the active flag is set, and BeginFrame is
// what sets it. Time spent opening markers is collected as overhead and taken out of the marker
// and frame times.
CProfiler g_Profiler;

namespace {

// The kind takes the top 4 bits and the id the low 28: kind 1 with id 5 gives 0x10000005. A kind
// above 15 would lose bits.
constexpr uint32_t KeyOf(int32_t kind, int32_t id) { return uint32_t(kind) << 28 | (uint32_t(id) & 0x0FFFFFFF); }

// Indexed by phase id, so the order must match the phase constants.
const char* const kPhaseNames[] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame",
};

// Treated as microseconds throughout: the dump divides by 1000 for milliseconds and the interval
// multiplies seconds by 1000000.
uint64_t Now() { return Timing_Time(); }

// One dump line: formatted into at most 1022 bytes, then a newline.
[[gnu::format(printf, 2, 3)]] void Print(std::string* out, const char* format, ...) {
    char line[1023];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    *out += line;
    *out += '\n';
}

// Walks the whole code list for each name, which is acceptable because only the dump asks for
// names.
std::string CodeName(int32_t index) {
    for (CCode* c = Code_ListHead(); c; c = c->next)
        if (c->index == index && c->name) return c->name;
    return "<?>";
}

// Undoes KeyOf, then looks the id up according to its kind. A built-in id past the function count
// leaves the record null and prints as "<?>".
std::string RowName(uint32_t key) {
    const int32_t kind = int32_t(key >> 28), id = int32_t(key & 0x0FFFFFFF);
    if (kind == PROFILER_KIND_PHASE) return std::string("[") + Profiler_PhaseName(id) + "]";
    if (kind == PROFILER_KIND_CODE) return CodeName(id);
    if (kind == PROFILER_KIND_BUILTIN) {
        RFunction* record = nullptr;
        TRoutine routine = nullptr;
        int argc = 0;
        if (id < Code_Function_Count()) Code_Function_Get(id, &record, &routine, &argc);
        return record ? record->Name() : "<?>";
    }
    return "<?>";
}

// Init installs this pair in the instance services. They go through the gated functions, so they
// do nothing between Init and the first measured frame.
void InstanceMarkBegin(int32_t kind, int32_t id) { Profiler_BeginMarker(kind, id); }
void InstanceMarkEnd() { Profiler_EndMarker(); }

}  // namespace

const char* Profiler_PhaseName(int32_t id) {
    constexpr int32_t count = int32_t(sizeof kPhaseNames / sizeof kPhaseNames[0]);
    return id >= 0 && id < count ? kPhaseNames[id] : "?";
}

void CProfiler::Init(const char* name, int32_t intervalSeconds, bool version2, const char* gameFileName) {
    initialised = true;
    dumpToFile = name && *name;
    // Streaming is chosen only without a dump name and outside version-2 mode. Only a dump name
    // enables measuring at once; otherwise it waits for SetEnabled.
    stream = !dumpToFile && !version2;
    enabled = dumpToFile;
    paused = false;
    interval = intervalSeconds;
    gameFile = gameFileName ? gameFileName : "";
    dumpName.clear();
    if (dumpToFile) {
        // A bare name goes to the save area.
        std::string resolved;
        // If the save area gives no usable path, the name is used as it was given.
        if (std::string(name).find('/') == std::string::npos && LoadSave_ResolveSaveName(&resolved, name) == 0 &&
            !resolved.empty())
            dumpName = resolved;
        else
            dumpName = name;
    }
    streamWords.clear();
    if (stream) streamWords.reserve(0x8000);
    m_stack.reserve(10);
    Reset();
    g_ProfilerActive = false;
    // Instance work (boxes, collisions, passes) and the interpreter's code entries and built-in
    // calls report through the instance services.
    InstanceServices services = Instance_Services();
    // The services were fetched as a whole and are written back whole, so the other callbacks
    // survive.
    services.profileBegin = InstanceMarkBegin;
    services.profileEnd = InstanceMarkEnd;
    Instance_SetServices(services);
}

void CProfiler::Shutdown() {
    if (initialised) {
        // Done only after Init, so a profiler that was never set up does not clear callbacks it
        // did not install.
        InstanceServices services = Instance_Services();
        services.profileBegin = nullptr;
        services.profileEnd = nullptr;
        Instance_SetServices(services);
    }
    *this = CProfiler();
    g_ProfilerActive = false;
}

void CProfiler::SetEnabled(bool on) {
    enabled = on;
    // Switching off takes effect at once, while switching on waits for the next BeginFrame, so
    // measuring never starts in the middle of a frame.
    if (!on) g_ProfilerActive = false;
}

void CProfiler::SetPaused(bool on) {
    paused = on;
    if (on) g_ProfilerActive = false;
}

// Drops all measurements but keeps the mode and the enabled state. Markers still open lose their
// stack entries, and their later ends are ignored.
void CProfiler::Reset() {
    frames = 0;
    totalFrame = totalStep = totalBetween = 0;
    frameStart = 0;
    m_overhead = 0;
    m_stack.clear();
    nodes.clear();
    nodes.reserve(128);
    // Node 0 is the root. It stands for no marker, and top-level markers become its children.
    nodes.push_back(ProfilerNode{0, 0, 0, -1, -1, 0});
    m_current = 0;
}

void CProfiler::BeginFrame() {
    if (!enabled || paused) {
        g_ProfilerActive = false;
        // A zero start tells the next measured frame that there is no previous one, so a pause is
        // not added to the time between frames.
        frameStart = 0;
        return;
    }
    // The interpreter's calls the loop enters in place go the routines' way while it measures.
    if (!g_ProfilerActive) VM_ProfilingStarted();
    g_ProfilerActive = true;
    inFrame = true;
    // The finished frame's overhead is kept for Profiler_LastOverhead before counting starts
    // again.
    lastOverhead = m_overhead;
    m_overhead = 0;
    m_stack.clear();
    m_current = 0;
    const uint64_t now = Now();
    // Runs from one frame start to the next, so it includes waiting outside the frame.
    if (frameStart) totalBetween += now - frameStart;
    frameStart = now;
}

// Looks only among the children of the current node, so the same marker under two parents gets two
// nodes. New children go to the end of the sibling chain, and indexes are used because growing the
// vector may move the nodes.
int32_t CProfiler::FindOrAddChild(uint32_t key) {
    int32_t last = -1;
    for (int32_t n = nodes[m_current].firstChild; n >= 0; n = nodes[n].nextSibling) {
        if (nodes[n].key == key) return n;
        last = n;
    }
    const int32_t added = int32_t(nodes.size());
    nodes.push_back(ProfilerNode{key, 0, 0, -1, -1, 0});
    if (last < 0) nodes[m_current].firstChild = added;
    else nodes[last].nextSibling = added;
    return added;
}

void CProfiler::BeginMarker(int32_t kind, int32_t id) {
    const uint64_t t0 = Now();
    m_current = FindOrAddChild(KeyOf(kind, id));
    // Pushed with a start of 0, because the push itself belongs to the overhead; the real start is
    // set once that is known.
    m_stack.push_back(Entry{kind, id, m_current, 0});
    const uint64_t t1 = Now();
    m_overhead += t1 - t0;
    // The overhead so far is taken off the start, so that EndMarker can take off the total at its
    // own time and only what was added in between counts.
    m_stack.back().start = t1 - m_overhead;
}

void CProfiler::EndMarker() {
    // An end without a begin is ignored, as happens when the stack was cleared while a marker was
    // open.
    if (m_stack.empty()) return;
    const Entry top = m_stack.back();
    m_stack.pop_back();
    // With a start of 990 (clock 1003, overhead 13), an end at clock 1103 with overhead 20 gives
    // 1103 - 20 - 990 = 93: the 100 that passed less 7 spent opening nested markers. The time of
    // nested markers themselves is included.
    const uint64_t elapsed = Now() - m_overhead - top.start;
    ProfilerNode& node = nodes[top.node];
    node.calls += 1;
    node.time += elapsed;
    node.timeThisFrame += uint32_t(elapsed);
    // Returns to the enclosing marker, or to the root when none is open.
    m_current = m_stack.empty() ? 0 : m_stack.back().node;
}

void CProfiler::BeginStep() {
    // Kept relative to the frame start, so EndStep must run in the same frame.
    stepOffset = Now() - frameStart;
    BeginMarker(PROFILER_KIND_PHASE, PROFILER_PHASE_DO_A_STEP);
}

void CProfiler::EndStep() {
    EndMarker();
    lastStep = uint32_t(Now() - frameStart - stepOffset);
    totalStep += lastStep;
}

void CProfiler::EndFrame() {
    // Cleared before the active test, so that switching off within a frame does not leave
    // WriteToBuffer believing one is still open.
    inFrame = false;
    if (!g_ProfilerActive) return;
    const uint64_t now = Now();
    ++frames;
    const uint64_t frameTime = now - m_overhead - frameStart;
    totalFrame += frameTime;
    if (stream) {
        streamWords.push_back(uint32_t(frameTime));
        streamWords.push_back(lastStep);
        // The node count is written even when it is 1; the root alone is then not followed by node
        // words.
        streamWords.push_back(uint32_t(nodes.size()));
        if (nodes.size() > 1) {
            for (ProfilerNode& n : nodes) {
                // The id plus 100000 times the kind: kind 2 with id 7 becomes 200007.
                streamWords.push_back((n.key & 0x0FFFFFFF) + (n.key >> 28) * 100000);
                streamWords.push_back(n.timeThisFrame);
                n.timeThisFrame = 0;
                // Two indexes share one word, the sibling above and the child below, and -1
                // becomes 0xFFFF: sibling 5 without a child gives 0x0005FFFF.
                streamWords.push_back(uint32_t(n.nextSibling) << 16 | (uint32_t(n.firstChild) & 0xFFFF));
            }
        }
    } else if (dumpToFile && interval > 0) {
        // The first measured frame only starts the clock, so the first dump comes after a full
        // interval.
        if (!intervalStart) intervalStart = now;
        if (now - intervalStart > uint64_t(interval) * 1000000) {
            Dump();
            intervalStart = now;
        }
    }
}

// Merges nodes by key wherever they sit in the tree: a marker with 300 under one parent and 200
// under another prints as one row of 500. The root is skipped.
std::string CProfiler::DumpText() {
    struct Row {
        uint32_t key;
        uint64_t calls = 0, time = 0;
    };
    std::map<uint32_t, Row> byKey;
    for (size_t i = 1; i < nodes.size(); ++i) {
        Row& r = byKey[nodes[i].key];
        r.key = nodes[i].key;
        r.calls += nodes[i].calls;
        r.time += nodes[i].time;
    }
    std::vector<Row> rows;
    for (auto& [key, row] : byKey) rows.push_back(row);
    // The map yields rows in key order, and the stable sort keeps that order for equal times.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.time > b.time; });

    // Empty averages (no frame yet) print 0 rather than a division by zero.
    const double f = frames > 0 ? double(frames) : 1.0;
    std::string out;
    Print(&out, "%s (%s)\n", gameFile.c_str(), "Linux");
    Print(&out, "%-30s %d", "Frame Count:", frames);
    Print(&out, "%-30s %d", "Frame total ms:", int32_t(totalFrame / 1000));
    // The total is cut to whole milliseconds before averaging: 2500 microseconds over 2 frames
    // prints 1.00.
    Print(&out, "%-30s %.2f", "Average frame time(ms):", double(totalFrame / 1000) / f);
    Print(&out, "%-30s %.2f", "Average step time(ms):", double(totalStep / 1000) / f);
    Print(&out, "%s", "");
    Print(&out, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const Row& r : rows) {
        const double calls = r.calls > 0 ? double(r.calls) : 1.0;
        // A row of 3000 microseconds and 4 calls over 2 frames prints 1.500, 0.750 and 2.000.
        Print(&out, "%-50s %-12.3f %-12.3f %.3f", RowName(r.key).c_str(), double(r.time) / f * 0.001,
              double(r.time) / calls * 0.001, double(r.calls) / f);
    }
    return out;
}

bool CProfiler::Dump() {
    DebugConsole->Output("Dumping profile data to %s\n", dumpName.c_str());
    // Mode "w" replaces the previous dump. The totals are not reset, so each dump covers
    // everything since the last Reset.
    std::FILE* file = std::fopen(dumpName.c_str(), "w");
    if (!file) {
        DebugConsole->Output("...FAILED to open file\n");
        return false;
    }
    const std::string text = DumpText();
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return true;
}

void CProfiler::WriteToBuffer(IBuffer* buffer) {
    auto write = [buffer](int32_t type, double value) {
        RValue v;
        Value_InitUndefined(&v);
        Value_SetReal(&v, value);
        buffer->Write(type, &v);
    };
    if (!buffer) return;
    // Within a frame, or before any is counted, the reader gets a single 0 and the measurements
    // are kept for a later call.
    if (inFrame || frames <= 0) {
        write(eBuffer_S32, 0);
        return;
    }
    write(eBuffer_S32, frames);
    write(eBuffer_F32, double(totalFrame) / 1000.0);
    write(eBuffer_F32, double(totalStep) / 1000.0);
    write(eBuffer_F32, double(totalBetween) / 1000.0);
    write(eBuffer_S32, double(nodes.size()));
    if (nodes.size() > 1) {
        // Nodes are written in index order with the root first, so the child and sibling values
        // are positions in this list and -1 means none.
        for (const ProfilerNode& n : nodes) {
            write(eBuffer_U32, double((n.key & 0x0FFFFFFF) + (n.key >> 28) * 100000));
            write(eBuffer_U32, double(uint32_t(n.calls)));
            write(eBuffer_U32, double(uint32_t(n.time)));
            write(eBuffer_S32, n.firstChild);
            write(eBuffer_S32, n.nextSibling);
        }
    }
    if (stream && !streamWords.empty()) {
        // This word tells the reader whether raw stream words follow. They are copied as they lie
        // in memory and then dropped.
        write(eBuffer_U32, 1);
        buffer->WriteBlock(eBuffer_U8, reinterpret_cast<const uint8_t*>(streamWords.data()),
                           int32_t(streamWords.size() * sizeof(uint32_t)));
        streamWords.clear();
    } else {
        write(eBuffer_U32, 0);
    }
    // Each successful write starts a new measurement, so consecutive writes do not overlap.
    Reset();
}

void CProfiler::DumpAtExit() {
    if (initialised && dumpToFile && !dumpName.empty()) Dump();
}

void Profiler_BeginFrame() { g_Profiler.BeginFrame(); }
void Profiler_EndFrame() { g_Profiler.EndFrame(); }
void Profiler_BeginStep() {
    if (g_ProfilerActive) g_Profiler.BeginStep();
}
void Profiler_EndStep() {
    if (g_ProfilerActive) g_Profiler.EndStep();
}
void Profiler_BeginMarker(int32_t kind, int32_t id) {
    if (g_ProfilerActive) g_Profiler.BeginMarker(kind, id);
}
void Profiler_EndMarker() {
    if (g_ProfilerActive) g_Profiler.EndMarker();
}
void Profiler_EndScope() {
    if (g_ProfilerActive) g_Profiler.EndMarker();
}
uint64_t Profiler_LastOverhead() { return g_ProfilerActive ? g_Profiler.lastOverhead : 0; }
