// profiler.h - the profiler: nested (kind, id) markers form a call tree counting calls and
// microseconds with the profiler's own overhead left out; a text dump written at an interval
// (-profiledump) or a per-frame stream kept for the remote debugger. Marker sites test the
// active flag (g_ProfilerActive, owned by the script runtime, which opens markers of its own),
// which is on only inside a profiled frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/support/profile_marks.h"

class IBuffer;

constexpr int32_t PROFILER_KIND_PHASE = 6;
constexpr int32_t PROFILER_PHASE_DO_A_STEP = 21;

struct ProfilerNode {
    uint32_t key;  // kind << 28 | id & 0x0FFFFFFF
    uint64_t calls;
    uint64_t time;
    int32_t firstChild;
    int32_t nextSibling;
    uint32_t timeThisFrame;
};

class CProfiler {
public:
    // dumpName null: no dump; stream mode unless version 2. The game file name heads the dump.
    void Init(const char* dumpName, int32_t intervalSeconds, bool version2, const char* gameFile);
    void Shutdown();
    void SetEnabled(bool on);
    void SetPaused(bool on);
    void Reset();
    void BeginFrame();
    void EndFrame();
    void BeginStep();
    void EndStep();
    void BeginMarker(int32_t kind, int32_t id);
    void EndMarker();
    // Writes the dump file; false when it cannot be opened.
    bool Dump();
    void DumpAtExit();
    // The text of the dump (the file's content).
    std::string DumpText();
    // The tree and totals for the remote debugger, then a reset; only s32 0 inside a frame or
    // before any profiled frame.
    void WriteToBuffer(IBuffer* buffer);

    uint64_t lastOverhead = 0;  // published for the frame wait
    bool initialised = false, enabled = false, paused = false, inFrame = false, dumpToFile = false, stream = false;
    std::string dumpName, gameFile;
    int32_t interval = 0;
    uint64_t intervalStart = 0;
    int32_t frames = 0;
    uint64_t frameStart = 0, totalFrame = 0, totalStep = 0, totalBetween = 0;
    uint64_t stepOffset = 0;
    uint32_t lastStep = 0;
    std::vector<ProfilerNode> nodes;
    std::vector<uint32_t> streamWords;

private:
    struct Entry {
        int32_t kind, id, node;
        uint64_t start;
    };
    int32_t FindOrAddChild(uint32_t key);
    uint64_t m_overhead = 0;
    std::vector<Entry> m_stack;
    int32_t m_current = 0;
};

extern CProfiler g_Profiler;

// The frame loop's and the step's entry points (do nothing while inactive).
void Profiler_BeginFrame();
void Profiler_EndFrame();
void Profiler_BeginStep();
void Profiler_EndStep();
void Profiler_BeginMarker(int32_t kind, int32_t id);
void Profiler_EndMarker();
// The exit of a profiled runtime function: closes its marker while the profiler is active.
void Profiler_EndScope();
uint64_t Profiler_LastOverhead();
// The name a runner phase prints in the dump ("?" beyond the table).
const char* Profiler_PhaseName(int32_t id);
