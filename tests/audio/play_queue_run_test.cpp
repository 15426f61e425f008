// A whole headless run of runner-bytecode on a game of the newer audio system: a play queue whose
// voice takes the record of a voice that played to its end on an emitter plays its own samples
// (the record's source must not keep the emitter sound's buffer) and reports its own buffer.
#include <gtest/gtest.h>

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

enum PlayQueueRunCode : int32_t { kQueueRunInit, kQueueRunCreate, kQueueRunStep, kQueueRunPlayed };

constexpr int32_t kToneRate = 4000;
constexpr double kToneSeconds = 4.0;
constexpr int32_t kQueueRate = 48000, kQueueSamples = 9600;  // 0.2 s
constexpr int32_t kPlaybackEvent = 74;
constexpr double kDeadlineMs = 2000;  // the queue's 0.2 s, with room to spare; the tone lasts 4 s

Code Print(const Code& text) { return Do(Call("show_debug_message", {text})); }
Code Text(const Code& value) { return Call("string", {value}); }
Code Found(const char* key) { return Call("ds_map_find_value", {Get("self.@async_load"), Str(key)}); }
Code Since(const char* ref) { return Div(Sub(Call("get_timer"), Get(ref)), Num(1000)); }

void PlayQueueRunWriteWorld(datafile::Writer& w) {
    datafile::SoundRecord tone;
    tone.name = "snd_tone";
    datafile::WriteSounds(w, {tone});
    const std::vector<int16_t> samples =
        datafile::ToneSamples(int32_t(kToneRate * kToneSeconds), 1, kToneRate, 440.0f, 0.5f);
    datafile::WriteAudio(w, {datafile::AudioEntry{datafile::WaveImage(samples, 1, kToneRate), std::nullopt, 0}});
    WriteOneObjectWorld(w, "obj_queue",
                        {{EVENT_CREATE, 0, kQueueRunCreate},
                         {EVENT_STEP, 0, kQueueRunStep},
                         {EVENT_OTHER, kPlaybackEvent, kQueueRunPlayed}},
                        NamedRoom("rm_queue"));
}

TEST(PlayQueueRun, AQueueOnTheRecordOfAnEndedEmitterVoicePlaysItsOwnBuffer) {
    // The tone starts on an emitter just before its end and plays out by itself; a few frames
    // later (the emitter step has dropped its voice) the queue is filled and played.
    const Code create =
        Put("global.phase", Num(0)) + Put("global.wait", Num(0)) + Put("global.emitter", Call("audio_emitter_create")) +
        Put("global.voice", Call("audio_play_sound_on", {Get("global.emitter"), Num(0), Num(0), Num(1)})) +
        Do(Call("audio_sound_set_track_position", {Get("global.voice"), Num(kToneSeconds - 0.05)}));
    const Code queue =
        Put("global.buf", Call("buffer_create", {Num(kQueueSamples * 2), Num(0), Num(1)})) +
        Do(Call("buffer_fill", {Get("global.buf"), Num(0), Num(4), Num(1000), Num(kQueueSamples * 2)})) +
        Put("global.queue", Call("audio_create_play_queue", {Num(4), Num(kQueueRate), Num(0)})) +
        Do(Call("audio_queue_sound", {Get("global.queue"), Get("global.buf"), Num(0), Num(kQueueSamples * 2)})) +
        Put("global.started", Call("get_timer")) +
        Print(Add(Str("queue voice "), Text(Call("audio_play_sound", {Get("global.queue"), Num(0), Num(0)})))) +
        Put("global.phase", Num(2));
    const Code ended = Put("global.phase", Num(1)) + Put("global.wait", Num(0));
    const Code finish = Print(Add(Str("queue playing "), Text(Call("audio_is_playing", {Get("global.queue")})))) +
                        Do(Call("game_end", {Num(0)}));
    const Code step =
        If(And(Cmp(Get("global.phase"), "eq", Num(0)), Not(Truth(Call("audio_is_playing", {Get("global.voice")})))),
           ended) +
        If(Cmp(Get("global.phase"), "eq", Num(1)),
           Inc("global.wait", 1) + If(Cmp(Get("global.wait"), "eq", Num(5)), queue)) +
        If(And(Cmp(Get("global.phase"), "eq", Num(2)), Cmp(Since("global.started"), "gt", Num(kDeadlineMs))), finish) +
        If(Cmp(Get("global.phase"), "eq", Num(3)), Inc("global.wait", 1) + If(Cmp(Get("global.wait"), "eq", Num(3)), finish));
    const Code played =
        Print(Add(Add(Add(Add(Add(Str("played buffer "), Text(Found("buffer_id"))), Str(" queue ")), Text(Found("queue_id"))),
                      Str(" shutdown ")),
                  Text(Found("queue_shutdown")))) +
        If(Cmp(Since("global.started"), "lt", Num(kDeadlineMs)), Print(Str("played in time"))) +
        Put("global.phase", Num(3)) + Put("global.wait", Num(0));
    const std::string program = ".code init\n.glob\n" + Put("global.buf", Num(-1)) + Put("global.started", Num(0)) + ".code create\n" + create +
                                ".code step\n" + step + ".code played\n" + played;
    bytecode::GameParts parts = OneRoomGameParts(PlayQueueRunWriteWorld, 60);
    parts.afterHeader = [](datafile::Writer& w) { WriteAudioOption(w); };
    BytecodeRunOptions options = SealedHeadlessRun();
    options.timeoutSeconds = 60;
    const BytecodeRun run = RunBytecodeGame(program, parts, options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "queue voice ").size(), 1u) << run.output;
    // The queue's one buffer (the game's first, index 0) was played from its own samples: within
    // the deadline, where the emitter's tone would have taken four seconds.
    EXPECT_EQ(LinesStartingWith(run.output, "played buffer "),
              std::vector<std::string>{"played buffer 0 queue 200000 shutdown 0"})
        << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "played in time").size(), 1u) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "queue playing "), std::vector<std::string>{"queue playing 0"}) << run.output;
    EXPECT_EQ(run.output.find("OpenAL error"), std::string::npos) << run.output;
}

}  // namespace
