// A whole headless run of runner-bytecode that records from SDL's disk driver (a file of known
// samples) while one step stalls for about three seconds, longer than the capture ring holds:
// what is captured during the stall beyond the ring is dropped, and every sample the game gets,
// before and after the stall, is one of the input's, whole and in order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

enum RecordingRunCode : int32_t { kRecordingInit, kRecordingCreate, kRecordingStep, kRecordingAsync };

constexpr int32_t kRecordedEvent = 73;  // the asynchronous "Audio Recording" event
// The input's samples count up from kFirstValue and wrap after kPeriod: each is the one before it
// plus one, so a sample taken apart across two bytes never continues the run.
constexpr int32_t kFirstValue = 1000;
constexpr int32_t kPeriod = 30000;
constexpr int kStallStep = 30;
constexpr int kStallMicroseconds = 3000000;
constexpr int kStepsAfterStall = 40;
constexpr int32_t kCollectBytes = 4 << 20;

int16_t InputSample(size_t i) { return static_cast<int16_t>(kFirstValue + static_cast<int32_t>(i % kPeriod)); }

// The disk driver reads 32-bit floats; each lands on its 16-bit value after the capture's scaling.
void WriteInput(const std::string& path, size_t samples) {
    std::vector<float> input(samples);
    for (size_t i = 0; i < samples; ++i) input[i] = (static_cast<float>(InputSample(i)) + 0.5f) / 32767.0f;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size() * sizeof(float)));
}

std::vector<int16_t> ReadSamples(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<int16_t> samples;
    for (int16_t v; in.read(reinterpret_cast<char*>(&v), sizeof v);) samples.push_back(v);
    return samples;
}

// The game records from the create event on; every recording event's buffer is appended to
// global.all. Step 30 busy-waits three seconds (global.mark keeps how much had arrived by then);
// 40 steps later the recording stops, what arrived is saved as "recorded.raw" and the game ends.
std::string RecordingProgram() {
    const Code since = Sub(Call("get_timer"), Get("global.stallStart"));
    const Code stall = Put("global.stallStart", Call("get_timer")) + While(Cmp(since, "lt", Num(kStallMicroseconds)), "") +
                       Put("global.mark", Get("global.used")) +
                       Do(Call("show_debug_message", {Add(Str("stalled "), Call("string", {since}))}));
    const Code finish = Do(Call("audio_stop_recording", {Get("global.recorder")})) +
                        Do(Call("buffer_save_ext", {Get("global.all"), Str("recorded.raw"), Num(0), Get("global.used")})) +
                        Do(Call("show_debug_message", {Add(Str("mark "), Call("string", {Get("global.mark")}))})) +
                        Do(Call("game_end", {Num(0)}));
    const Code load = Get("self.@async_load");
    const Code length = Call("ds_map_find_value", {load, Str("data_len")});
    const Code append = Do(Call("buffer_copy", {Call("ds_map_find_value", {load, Str("buffer_id")}), Num(0), length,
                                                Get("global.all"), Get("global.used")})) +
                        Put("global.used", Add(Get("global.used"), length));
    return ".code init\n.glob\n" + Put("global.steps", Num(0)) + Put("global.used", Num(0)) + Put("global.mark", Num(-1)) +
           Put("global.all", Call("buffer_create", {Num(kCollectBytes), Num(0), Num(1)})) + ".code create\n" +
           Do(Call("audio_get_recorder_count")) + Put("global.recorder", Call("audio_start_recording", {Num(0)})) +
           ".code step\n" + Inc("global.steps", 1) + If(Cmp(Get("global.steps"), "eq", Num(kStallStep)), stall) +
           If(Cmp(Get("global.steps"), "eq", Num(kStallStep + kStepsAfterStall)), finish) + ".code async\n" +
           If(Cmp(Add(Get("global.used"), length), "le", Num(kCollectBytes)), append);
}

TEST(AudioRecordingRun, SamplesRecordedAfterAStallThatFillsTheRingAreTheInputs) {
    const ScratchFolder dir("audio_recording_run");
    const std::string input = dir / "input.raw";
    // The driver delivers at twice real time (512 samples every 16 ms): the stall captures about
    // 96000 samples, three times what the ring holds; the file outlasts the run.
    WriteInput(input, 400000);
    bytecode::GameParts parts = OneRoomGameParts(
        [](datafile::Writer& w) {
            WriteOneObjectWorld(w, "obj_recorder",
                                {{EVENT_CREATE, 0, kRecordingCreate},
                                 {EVENT_STEP, 0, kRecordingStep},
                                 {EVENT_OTHER, kRecordedEvent, kRecordingAsync}},
                                NamedRoom("rm_recorder"));
        },
        60);
    parts.afterHeader = [](datafile::Writer& w) { WriteAudioOption(w); };
    BytecodeRunOptions options = SealedHeadlessRun();
    options.timeoutSeconds = 60;
    options.dataHome = dir / "data";
    options.env = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILEIN", input},
                   {"SDL_DISKAUDIOFILE", dir / "output.raw"}, {"SDL_DISKAUDIODELAY", "16"}};
    const BytecodeRun run = RunBytecodeGame(RecordingProgram(), parts, options);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(LinesStartingWith(run.output, "stalled ").size(), 1u) << run.output;
    const std::vector<std::string> marks = LinesStartingWith(run.output, "mark ");
    ASSERT_EQ(marks.size(), 1u) << run.output;
    const size_t markSample = std::stoul(marks[0].substr(5)) / 2;

    const std::vector<int16_t> got = ReadSamples(dir.Path() / "data" / "Test" / "recorded.raw");
    // Silence until the device was started; the recording itself never is.
    size_t first = 0;
    while (first < got.size() && got[first] == 0) ++first;
    ASSERT_LT(first, markSample) << "nothing recorded before the stall";
    // What arrived after the stall: the full ring, then a few more steps' worth.
    ASSERT_GT(got.size(), markSample + 32000 + 4000) << run.output;
    // Every sample is the input's and follows the one before it, but once: where the stall had
    // filled the ring and what came next was dropped.
    size_t foreign = 0, breaks = 0, firstBreak = 0;
    for (size_t i = first; i < got.size(); ++i) {
        if (got[i] < kFirstValue || got[i] >= kFirstValue + kPeriod) ++foreign;
        if (i > first && got[i] != InputSample(static_cast<size_t>(got[i - 1] - kFirstValue) + 1) && !breaks++)
            firstBreak = i;
    }
    const std::string where = std::to_string(got.size()) + " samples, the first at " + std::to_string(first) +
                              ", the stall's end at " + std::to_string(markSample) + ", the first break at " +
                              std::to_string(firstBreak);
    EXPECT_EQ(foreign, 0u) << where;
    EXPECT_EQ(breaks, 1u) << where;
}

}  // namespace
