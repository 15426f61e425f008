// Whole headless runs of runner-bytecode on a game of the newer audio system that plays an Ogg
// file beside it as a stream: seeks of the playing and the paused voice leave no engine error for
// the next play to report, and a stream the game never destroys is not lost when the run ends in
// the next room's creation code, straight out of the game (the sanitizer build's leak check
// fails the run otherwise). A gain fade asked of a stream moves its gain like any sound's. A sound
// asset of a kind that streams from its own file plays that file. A stream whose folder became a
// link to outside is refused where it is read, with the refusal line of any other file use.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "audio/ogg_encode.h"
#include "datafile/game_options.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "datafile/sound_chunks.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

enum StreamRunCode : int32_t { kStreamRunInit, kStreamRunCreate, kStreamRunStep, kStreamRunLastRoom };

// One second of a 440 Hz tone, mono.
std::vector<uint8_t> ToneOgg() {
    constexpr int32_t kRate = 22050;
    std::vector<int16_t> samples(kRate);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / kRate));
    return OggEncode(samples, 1, kRate);
}

// Code that runs at step `step` of the game.
Code AtStep(int step, const Code& body) { return If(Cmp(Get("global.steps"), "eq", Num(step)), body); }

// Runs the game with the newer audio system and the Ogg file `ogg` beside it as "tone.ogg"; leaks
// fail the run, and a run that never ends is stopped after a minute.
BytecodeRun RunWithToneBeside(const std::string& program, bytecode::GameParts parts, const std::string& ogg) {
    parts.afterHeader = [](datafile::Writer& w) { WriteAudioOption(w); };
    BytecodeRunOptions options = SealedHeadlessRun();
    options.besideGame = {{ogg, "tone.ogg"}};
    options.timeoutSeconds = 60;
    return RunBytecodeGame(program, parts, options);
}

TEST(AudioStreamRun, SeeksOfAStreamLeaveNoErrorAndItsRecordIsNotLostAtTheEnd) {
    const ScratchFolder dir("audio_stream_run");
    const std::string ogg = dir / "tone.ogg";
    WriteBytesFile(ogg, ToneOgg());
    const Code seek = Do(Call("audio_sound_set_track_position", {Get("global.voice"), Num(0.5)}));
    const Code play = Put("global.voice", Call("audio_play_sound", {Get("global.stream"), Num(0), Num(1)}));
    // The stream plays and is moved, paused and moved again, then played a second time; the
    // steps between give the streaming thread time to act and the audio tick time to look.
    const std::string program =
        ".code init\n.glob\n" + Put("global.steps", Num(0)) + ".code create\n" +
        Put("global.stream", Call("audio_create_stream", {Str("tone.ogg")})) + play + ".code step\n" +
        Inc("global.steps", 1) + AtStep(5, seek) + AtStep(10, Do(Call("audio_pause_sound", {Get("global.voice")})) + seek) +
        AtStep(20, play + Do(Call("show_debug_message", {Add(Str("played again "), Call("string", {Get("global.voice")}))}))) +
        AtStep(25, Do(Call("room_goto_next"))) + ".code last_room\n" + Do(Call("show_debug_message", {Str("last room")}));
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0, 1};
        h.lastInstanceId = kOneObjectInstanceId;
    };
    // The second room has creation code: a headless run ends once it has run.
    parts.chunks = [](datafile::Writer& w) {
        datafile::ObjectRecord object;
        object.name = "obj_stream";
        object.events = {{EVENT_CREATE, 0, kStreamRunCreate}, {EVENT_STEP, 0, kStreamRunStep}};
        datafile::WriteObjects(w, {object}, 17);
        datafile::RoomRecord first = NamedRoom("rm_stream"), last = NamedRoom("rm_last");
        datafile::RoomInstanceRecordInfo placed;
        placed.id = kOneObjectInstanceId;
        first.instances = {placed};
        last.creationCode = kStreamRunLastRoom;
        datafile::WriteRooms(w, {first, last});
    };
    const BytecodeRun run = RunWithToneBeside(program, parts, ogg);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("create stream 300000"), std::string::npos) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "played again ").size(), 1u) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "last room").size(), 1u) << run.output;
    EXPECT_EQ(run.output.find("OpenAL error"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Error before playing"), std::string::npos) << run.output;
}

enum StreamFadeRunCode : int32_t { kStreamFadeInit, kStreamFadeCreate, kStreamFadeStep };

void StreamFadeWriteWorld(datafile::Writer& w) {
    WriteOneObjectWorld(w, "obj_fade", {{EVENT_CREATE, 0, kStreamFadeCreate}, {EVENT_STEP, 0, kStreamFadeStep}},
                        NamedRoom("rm_fade"));
}

TEST(AudioStreamRun, AGainFadeOnAStreamReachesItsTarget) {
    const ScratchFolder dir("audio_stream_fade_run");
    const std::string ogg = dir / "tone.ogg";
    WriteBytesFile(ogg, ToneOgg());
    // The stream plays while its own gain fades to a quarter over 100 ms; well after that the
    // gain is read back.
    const Code gain = Call("audio_sound_get_gain", {Get("global.stream")});
    const Code create = Put("global.stream", Call("audio_create_stream", {Str("tone.ogg")})) +
                        Do(Call("audio_play_sound", {Get("global.stream"), Num(0), Num(1)})) +
                        Do(Call("audio_sound_gain", {Get("global.stream"), Num(0.25), Num(100)})) +
                        Put("global.started", Call("get_timer"));
    const Code report = Do(Call("show_debug_message", {Add(Str("stream gain "), Call("string", {gain}))})) +
                        Do(Call("game_end", {Num(0)}));
    const Code step = If(Cmp(Sub(Call("get_timer"), Get("global.started")), "gt", Num(400000)), report);
    const std::string program = ".code init\n.glob\n" + Put("global.started", Num(0)) + ".code create\n" + create +
                                ".code step\n" + step;
    const BytecodeRun run = RunWithToneBeside(program, OneRoomGameParts(StreamFadeWriteWorld, 60), ogg);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "stream gain "), std::vector<std::string>{"stream gain 0.25"}) << run.output;
}

enum FileSoundRunCode : int32_t { kFileSoundInit, kFileSoundCreate, kFileSoundStep };

// A sound asset of a kind that streams from its own file (SOND kinds 1 to 100), named "tone.ogg".
void FileSoundWriteWorld(datafile::Writer& w) {
    datafile::SoundRecord sound;
    sound.name = "snd_file";
    sound.kind = 5;
    sound.type = ".ogg";
    sound.fileName = "tone.ogg";
    datafile::WriteSounds(w, {sound});
    datafile::WriteAudio(w, {std::nullopt});
    WriteOneObjectWorld(w, "obj_file", {{EVENT_CREATE, 0, kFileSoundCreate}, {EVENT_STEP, 0, kFileSoundStep}},
                        NamedRoom("rm_file"));
}

TEST(AudioStreamRun, ASoundAssetThatStreamsFromItsOwnFilePlaysThatFile) {
    const ScratchFolder dir("audio_file_sound_run");
    const std::string ogg = dir / "tone.ogg";
    WriteBytesFile(ogg, ToneOgg());
    // The asset's length comes from its file; its voice moves through the second of sound and
    // then ends by itself.
    const Code voice = Get("global.voice");
    const Code since = Sub(Call("get_timer"), Get("global.started"));
    auto print = [](const std::string& label, const Code& value) {
        return Do(Call("show_debug_message", {Add(Str(label + " "), Call("string", {value}))}));
    };
    const Code create = print("length", Call("audio_sound_length", {Num(0)})) +
                        Put("global.voice", Call("audio_play_sound", {Num(0), Num(0), Num(0)})) +
                        Put("global.started", Call("get_timer"));
    const Code step =
        If(And(Cmp(Get("global.phase"), "eq", Num(0)), Cmp(since, "gt", Num(500000))),
           If(Cmp(Call("audio_sound_get_track_position", {voice}), "gt", Num(0.2)), print("moved", Num(1)), print("moved", Num(0))) +
               Put("global.phase", Num(1))) +
        If(And(Cmp(Get("global.phase"), "eq", Num(1)), Cmp(since, "gt", Num(2000000))),
           print("playing at the end", Call("audio_is_playing", {voice})) + Do(Call("game_end", {Num(0)})));
    const std::string program = ".code init\n.glob\n" + Put("global.started", Num(0)) + Put("global.phase", Num(0)) +
                                ".code create\n" + create + ".code step\n" + step;
    const BytecodeRun run = RunWithToneBeside(program, OneRoomGameParts(FileSoundWriteWorld, 60), ogg);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "length "), std::vector<std::string>{"length 1"}) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "moved "), std::vector<std::string>{"moved 1"}) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "playing at the end "), std::vector<std::string>{"playing at the end 0"})
        << run.output;
    EXPECT_EQ(run.output.find("ov_open_callbacks error"), std::string::npos) << run.output;
}

// A stream made from music/tone.ogg in the game's folder, whose folder is then swapped for a link
// to an outside folder holding a file of the same name (by another process, while the game waits
// for the test's go). The play reads the file on the streaming thread: refused there, and said on
// the console as every refused file use is, naming the path.
TEST(AudioStreamRun, AStreamWhoseFolderBecameALinkToOutsideIsRefusedWithTheRefusalLine) {
    namespace fs = std::filesystem;
    const ScratchFolder scratch("audio_stream_link_run");
    const fs::path save = scratch.Path() / "data" / "Test";
    const fs::path outside = scratch.Path() / "outside";
    fs::create_directories(save);
    fs::create_directories(outside);
    const std::string tone = (outside / "tone.ogg").string();
    WriteBytesFile(tone, ToneOgg());
    BytecodeRunOptions options = SealedHeadlessRun();
    options.timeoutSeconds = 60;
    options.dataHome = (scratch.Path() / "data").string();
    options.besideGame = {{tone, "music/tone.ogg"}};
    // The mark the game leaves in the save area once its stream is made: the game folder's name,
    // written whole at once.
    const Code create = Put("global.stream", Call("audio_create_stream", {Str("music/tone.ogg")})) +
                        Put("self.m", Call("buffer_create", {Num(1), Num(1), Num(1)})) +
                        Do(Call("buffer_write", {Get("self.m"), Num(11), Get("self.@working_directory")})) +
                        Do(Call("buffer_save", {Get("self.m"), Str("ready.txt")}));
    // Once the go is there the stream plays; half a second later the game ends.
    const Code play = Do(Call("audio_play_sound", {Get("global.stream"), Num(0), Num(0)})) +
                      Put("global.started", Call("get_timer"));
    const Code step =
        If(Cmp(Get("global.started"), "eq", Num(0)), If(Truth(Call("file_exists", {Str("go.txt")})), play),
           If(Cmp(Sub(Call("get_timer"), Get("global.started")), "gt", Num(500000)), Do(Call("game_end", {Num(0)}))));
    const std::string program =
        ".code init\n.glob\n" + Put("global.started", Num(0)) + ".code create\n" + create + ".code step\n" + step;
    bytecode::GameParts parts = OneRoomGameParts(StreamFadeWriteWorld, 60);
    parts.afterHeader = [](datafile::Writer& w) { WriteAudioOption(w); };
    std::future<BytecodeRun> running = std::async(std::launch::async, [&] { return RunBytecodeGame(program, parts, options); });
    while (!fs::exists(save / "ready.txt") && running.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    }
    std::string gameFolder;
    if (fs::exists(save / "ready.txt")) {
        std::ifstream mark(save / "ready.txt");
        std::getline(mark, gameFolder, '\0');
        const fs::path music = fs::path(gameFolder) / "music";
        fs::rename(music, music.string() + "_before");
        fs::create_directory_symlink(outside, music);
        std::ofstream(save / "go.txt") << "go";
    }
    const BytecodeRun run = running.get();
    ASSERT_FALSE(gameFolder.empty()) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("create stream 300000"), std::string::npos) << run.output;
    const std::string refused = (fs::path(gameFolder) / "music" / "tone.ogg").string();
    EXPECT_EQ(LinesStartingWith(run.output, "Error! not allowing file operation with filename"),
              std::vector<std::string>{"Error! not allowing file operation with filename '" + refused + "'."})
        << run.output;
}

}  // namespace
