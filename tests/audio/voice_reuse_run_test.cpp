// A whole headless run of runner-bytecode on a game of the newer audio system: a voice record
// that comes back from the allocator after a voice whose pitch the script changed starts the
// next voice at pitch 1, whatever way that voice is played (plainly, at a place, on an emitter,
// or as a play queue's voice). The run also checks for leaks: emitter records live to the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "datafile/game_options.h"
#include "datafile/header_chunks.h"
#include "datafile/sound_chunks.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

enum VoiceReuseRunCode : int32_t { kReuseRunInit, kReuseRunCreate, kReuseRunStep };

constexpr int32_t kReuseToneRate = 4000;
constexpr int32_t kReuseQueueBytes = 4000;
// Steps each kind takes: the first voice is stopped (released two ticks later), then the next
// voice takes its record.
constexpr int kReuseStepsPerKind = 10;
constexpr int kReusePlayAfter = 4;

Code ReusePrint(const Code& text) { return Do(Call("show_debug_message", {text})); }
Code ReuseText(const Code& value) { return Call("string", {value}); }
Code ReuseAtStep(int step, const Code& body) { return If(Cmp(Get("global.steps"), "eq", Num(step)), body); }

void VoiceReuseRunWriteWorld(datafile::Writer& w) {
    datafile::SoundRecord tone;
    tone.name = "snd_tone";
    datafile::WriteSounds(w, {tone});
    const std::vector<int16_t> samples = datafile::ToneSamples(kReuseToneRate, 1, kReuseToneRate, 440.0f, 0.5f);
    datafile::WriteAudio(w, {datafile::AudioEntry{datafile::WaveImage(samples, 1, kReuseToneRate), std::nullopt, 0}});
    WriteOneObjectWorld(w, "obj_reuse", {{EVENT_CREATE, 0, kReuseRunCreate}, {EVENT_STEP, 0, kReuseRunStep}},
                        NamedRoom("rm_reuse"));
}

struct ReuseKind {
    const char* name;
    Code play;  // puts the new voice's id into global.next
};

TEST(VoiceReuseRun, AReusedVoiceRecordStartsAtPitchOneForEveryKindOfVoice) {
    const std::vector<ReuseKind> kinds = {
        {"plain", Put("global.next", Call("audio_play_sound", {Num(0), Num(0), Num(1)}))},
        {"at", Put("global.next", Call("audio_play_sound_at", {Num(0), Num(0), Num(0), Num(0), Num(100), Num(1000), Num(1),
                                                               Num(1), Num(0)}))},
        {"emitter", Put("global.next", Call("audio_play_sound_on", {Get("global.emitter"), Num(0), Num(1), Num(0)}))},
        {"queue", Do(Call("audio_queue_sound", {Get("global.queue"), Get("global.buf"), Num(0), Num(kReuseQueueBytes)})) +
                      Put("global.next", Call("audio_play_sound", {Get("global.queue"), Num(0), Num(0)}))},
    };
    Code step = Inc("global.steps", 1);
    for (size_t i = 0; i < kinds.size(); ++i) {
        const int base = 1 + int(i) * kReuseStepsPerKind;
        const std::string name = kinds[i].name;
        // The first voice plays at pitch 2 and is stopped; its record goes back to the allocator.
        step += ReuseAtStep(base, Put("global.first", Call("audio_play_sound", {Num(0), Num(0), Num(1)})) +
                                 Do(Call("audio_sound_pitch", {Get("global.first"), Num(2)})) +
                                 ReusePrint(Add(Str(name + " first pitch "),
                                           ReuseText(Call("audio_sound_get_pitch", {Get("global.first")})))) +
                                 Do(Call("audio_stop_sound", {Get("global.first")})));
        step += ReuseAtStep(base + kReusePlayAfter,
                       kinds[i].play +
                           ReusePrint(Add(Str(name + " next pitch "), ReuseText(Call("audio_sound_get_pitch", {Get("global.next")})))) +
                           Do(Call("audio_stop_sound", {Get("global.next")})));
    }
    step += ReuseAtStep(1 + int(kinds.size()) * kReuseStepsPerKind, Do(Call("audio_free_play_queue", {Get("global.queue")})) +
                                                              Do(Call("buffer_delete", {Get("global.buf")})) +
                                                              Do(Call("game_end", {Num(0)})));
    const Code create =
        Put("global.emitter", Call("audio_emitter_create")) +
        Put("global.buf", Call("buffer_create", {Num(kReuseQueueBytes), Num(0), Num(1)})) +
        Do(Call("buffer_fill", {Get("global.buf"), Num(0), Num(4), Num(1000), Num(kReuseQueueBytes)})) +
        Put("global.queue", Call("audio_create_play_queue", {Num(4), Num(kReuseToneRate), Num(0)}));
    const std::string program = ".code init\n.glob\n" + Put("global.steps", Num(0)) + ".code create\n" + create +
                                ".code step\n" + step;
    bytecode::GameParts parts = OneRoomGameParts(VoiceReuseRunWriteWorld, 60);
    parts.afterHeader = [](datafile::Writer& w) { WriteAudioOption(w); };
    BytecodeRunOptions options = SealedHeadlessRun();
    options.timeoutSeconds = 60;
    const BytecodeRun run = RunBytecodeGame(program, parts, options);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const ReuseKind& kind : kinds) {
        const std::string name = kind.name;
        EXPECT_EQ(LinesStartingWith(run.output, name + " first pitch "), std::vector<std::string>{name + " first pitch 2"})
            << run.output;
        EXPECT_EQ(LinesStartingWith(run.output, name + " next pitch "), std::vector<std::string>{name + " next pitch 1"})
            << run.output;
    }
    EXPECT_EQ(run.output.find("OpenAL error"), std::string::npos) << run.output;
}

// The mix a drawing run sends to SDL's disk driver while a plain voice plays on a record last used
// at a place under an unclamped falloff (reference 100, factor 0.5): at the listener that
// falloff would double the gain. The plain voice sounds as one on a fresh record does: the sound's
// gain 0.25 times the tone's 0.5, half the power to each side.
TEST(VoiceReuseRun, APlainVoiceOnARecordLastPlayedAtAPlaceTakesNoFalloff) {
    Code step = Inc("global.steps", 1);
    // Far away, nearly silent, and stopped at once: its record comes back to the allocator.
    step += ReuseAtStep(1, Put("global.first", Call("audio_play_sound_at", {Num(0), Num(100000), Num(0), Num(0), Num(100), Num(200000),
                                                                            Num(0.5), Num(0), Num(0)})) +
                               Do(Call("audio_stop_sound", {Get("global.first")})));
    step += ReuseAtStep(1 + kReusePlayAfter, Do(Call("audio_play_sound", {Num(0), Num(0), Num(0)})));
    step += ReuseAtStep(1 + kReusePlayAfter + 30, Do(Call("game_end", {Num(0)})));
    const Code create = Do(Call("audio_falloff_set_model", {Num(1)})) + Do(Call("audio_sound_gain", {Num(0), Num(0.25), Num(0)}));
    const std::string program = ".code init\n.glob\n" + Put("global.steps", Num(0)) + ".code create\n" + create +
                                ".code step\n" + step;
    bytecode::GameParts parts = OneRoomGameParts(VoiceReuseRunWriteWorld, 60);
    parts.afterHeader = [](datafile::Writer& w) { WriteAudioOption(w); };
    const ScratchFolder dir("plain_voice_mix");
    const std::string mix = dir / "mix.raw";
    BytecodeRunOptions options;
    options.draw = true;  // a headless run mixes on a silent output
    options.env = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", mix}};
    options.timeoutSeconds = 60;
    const BytecodeRun run = RunBytecodeGame(program, parts, options);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The disk driver writes the device's stereo float frames.
    std::ifstream in(mix, std::ios::binary);
    float peak = 0.0f;
    size_t samples = 0;
    for (float v; in.read(reinterpret_cast<char*>(&v), sizeof v); ++samples) peak = std::max(peak, std::fabs(v));
    ASSERT_GT(samples, 0u) << run.output;
    EXPECT_NEAR(peak, 0.25f * 0.5f * 0.70710677f, 0.005f) << run.output;
}

}  // namespace
