// Media command strings: the interpreter's replies and the calls it makes on a recording
// backend, the music layer's command sequence, the CD operations against a drive without a disc
// and against a disc the test plays, and MP3 files decoded through mpg123 and heard in the mix.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/shell.h"
#include "audio/mci/mci.h"
#include "audio/mci/mci_cd.h"
#include "audio/mci/mci_music.h"
#include "audio_fixture.h"
#include "data/file/file_names.h"
#include "datafile/sound_chunks.h"
#include "mp3_encode.h"

namespace {

// Drives the media command interpreter with text commands and checks the error, the reply and the
// effect underneath. The Mci tests install a backend whose media only write their calls to this
// list, while the commands sent by the music and CD layers collect in g_mciSent, through the
// command log or through a scripted drive. Both lists are global and outlive a single command, so
// tests clear them before the part they want to compare. Mp3Playback goes without the recorder: it
// encodes real files, opens them by command and measures the mixed output block by block.
std::vector<std::string> g_calls;
// Full command texts in the order they were sent, filled by MciLogSent or by DiscDevice. A test
// installs one of the two, since with both a command could be entered twice.
std::vector<std::string> g_mciSent;

// A media file that says what it was asked.
class RecordingMedia : public IMciMedia {
public:
    // A play command without a "from" arrives here as -1, so "play MediaFile1 repeat" is recorded
    // as "play -1 repeat" and a start at 0 stays distinguishable from no start at all.
    void Play(int64_t fromMs, bool repeat) override {
        g_calls.push_back("play " + std::to_string(fromMs) + (repeat ? " repeat" : ""));
        mode = MciMode::Playing;
    }
    void Stop() override {
        g_calls.push_back("stop");
        mode = MciMode::Stopped;
    }
    void Pause() override {
        g_calls.push_back("pause");
        mode = MciMode::Paused;
    }
    void Resume() override {
        g_calls.push_back("resume");
        mode = MciMode::Playing;
    }
    // Leaves the mode alone, unlike the four calls above, so a status after a seek still shows the
    // last play, pause or stop.
    void Seek(int64_t ms) override { g_calls.push_back("seek " + std::to_string(ms)); }
    void SetVolume(int32_t perMille) override { g_calls.push_back("volume " + std::to_string(perMille)); }
    MciMode Mode() override { return mode; }
    // The fixed length is what the command table is built on: "seek to end" becomes seek 5000, and
    // "play from 9000" is out of range before it reaches Play.
    int64_t LengthMs() override { return 5000; }
    int64_t PositionMs() override { return 1234; }
    void Update() override {}
    // Destruction stands for closing: the entry appears when the interpreter lets go of the media,
    // which is how the table sees that "close" and "close all" really release it.
    ~RecordingMedia() override { g_calls.push_back("close"); }
    MciMode mode = MciMode::Stopped;
};

// Opens succeed for a path unless it contains "missing". A refused open sets the error, returns
// null and records nothing, so a failed command is expected to leave g_calls empty.
class RecordingBackend : public IMciBackend {
public:
    std::unique_ptr<IMciMedia> Open(const std::string& path, int32_t* error) override {
        if (path.find("missing") != std::string::npos) {
            *error = MCI_ERR_FILE_NOT_FOUND;
            return nullptr;
        }
        g_calls.push_back("open " + path);
        return std::make_unique<RecordingMedia>();
    }
};

// Keeps only the command text and ignores the other two arguments. Commands that fail are logged
// too, which the failing-music test relies on when it counts five.
void MciLogSent(const char* command, int32_t, const char*) { g_mciSent.push_back(command); }

// Fixture for tests that need no sound. It replaces the backend before each test and puts the
// global hooks back afterwards, because backend, log, CD device and music state all live outside
// the fixture object.
class Mci : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        g_mciSent.clear();
        MCI_SetBackend(std::make_unique<RecordingBackend>());
    }
    void TearDown() override {
        MCI_SetBackend(nullptr);
        MCI_SetCommandLog(nullptr);
        MCI_SetCdDevice(nullptr);
        // The failing-music test ends without Mp3_Stop, and the music test expects its first alias
        // to be MediaFile1, so the state of the music layer must not carry over from one test to
        // the next.
        Mp3_Reset();
    }
    // The reply and error of a command.
    static std::pair<int32_t, std::string> Send(const char* command) {
        // Starts with a visible text so that an empty expected reply proves something: a command
        // that left the buffer alone, even a failing one, would return "untouched" and not match
        // "".
        char reply[256] = "untouched";
        const int32_t error = MCI_SendString(command, reply, sizeof reply);
        return {error, reply};
    }
};

// The table is one session, not a set of independent cases. MediaFile1 stays open from the first
// row to its close, so a status row depends on the play, pause or volume rows above it, and moving
// or removing a row changes what later ones should answer. The second and seventh rows also show
// that aliases and keywords ignore case: mediafile1 collides with MediaFile1.
TEST_F(Mci, CommandStringsMakeTheirCallsAndReplies) {
    struct Case {
        const char* command;
        int32_t error;
        const char* reply;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"open \"/game dir/theme.mp3\" type mpegvideo alias MediaFile1", MCI_OK, "", {"open /game dir/theme.mp3"}},
        {"open \"/game dir/other.mp3\" type mpegvideo alias mediafile1", MCI_ERR_DUPLICATE_ALIAS, "", {}},
        {"set MediaFile1 time format milliseconds", MCI_OK, "", {}},
        {"set MediaFile1 time format frames", MCI_ERR_BAD_KEYWORD, "", {}},
        {"set MediaFile1 seek exactly on", MCI_OK, "", {}},
        {"play MediaFile1 repeat", MCI_OK, "", {"play -1 repeat"}},
        {"STATUS mediafile1 MODE", MCI_OK, "playing", {}},
        {"status MediaFile1 length", MCI_OK, "5000", {}},
        {"status MediaFile1 position wait", MCI_OK, "1234", {}},
        {"setaudio MediaFile1 volume to 250", MCI_OK, "", {"volume 250"}},
        {"status MediaFile1 volume", MCI_OK, "250", {}},
        {"setaudio MediaFile1 volume to 1001", MCI_ERR_OUT_OF_RANGE, "", {}},
        {"setaudio MediaFile1 volume to -5", MCI_ERR_OUT_OF_RANGE, "", {}},
        {"pause MediaFile1", MCI_OK, "", {"pause"}},
        {"status MediaFile1 mode", MCI_OK, "paused", {}},
        {"resume MediaFile1", MCI_OK, "", {"resume"}},
        {"play MediaFile1 from 2000", MCI_OK, "", {"play 2000"}},
        {"play MediaFile1 from 9000", MCI_ERR_OUT_OF_RANGE, "", {}},
        {"play MediaFile1 from", MCI_ERR_MISSING_PARAMETER, "", {}},
        {"play MediaFile1 backwards", MCI_ERR_BAD_KEYWORD, "", {}},
        {"seek MediaFile1 to start", MCI_OK, "", {"seek 0"}},
        {"seek MediaFile1 to end", MCI_OK, "", {"seek 5000"}},
        {"stop MediaFile1", MCI_OK, "", {"stop"}},
        {"status MediaFile1 mode", MCI_OK, "stopped", {}},
        {"close MediaFile1", MCI_OK, "", {"close"}},
        {"status MediaFile1 mode", MCI_ERR_INVALID_DEVICE_NAME, "", {}},
        {"open \"/game dir/missing.mp3\" alias m", MCI_ERR_FILE_NOT_FOUND, "", {}},
        {"open \"/game dir/x.mp3 alias m", MCI_ERR_UNTERMINATED_STRING, "", {}},
        {"open", MCI_ERR_MISSING_DEVICE_NAME, "", {}},
        {"format c:", MCI_ERR_UNRECOGNIZED_COMMAND, "", {}},
        {"", MCI_ERR_UNRECOGNIZED_COMMAND, "", {}},
        {"open music.mp3", MCI_OK, "", {"open music.mp3"}},
        {"play music.mp3", MCI_OK, "", {"play -1"}},
        {"close all", MCI_OK, "", {"close"}},
        // The CD device is a drive without a disc.
        {"open cdaudio", MCI_OK, "", {}},
        {"status cdaudio media present", MCI_OK, "false", {}},
        {"status cdaudio mode", MCI_OK, "not ready", {}},
        {"status cdaudio number of tracks", MCI_ERR_DEVICE_NOT_READY, "", {}},
        {"set cdaudio time format tmsf wait", MCI_OK, "", {}},
        {"set cdaudio door open", MCI_OK, "", {}},
        {"play cdaudio from 1", MCI_ERR_DEVICE_NOT_READY, "", {}},
    };
    for (const Case& c : cases) {
        // Cleared per command, so c.calls holds just what this one command caused, and a rejected
        // command must show no call.
        g_calls.clear();
        const auto [error, reply] = Send(c.command);
        EXPECT_EQ(error, c.error) << c.command;
        EXPECT_EQ(reply, c.reply) << c.command;
        EXPECT_EQ(g_calls, c.calls) << c.command;
        // An error code that the interpreter returns must also have a message, since callers print
        // it.
        if (error != MCI_OK) {
            char text[1024];
            EXPECT_TRUE(MCI_GetErrorString(error, text, sizeof text)) << c.command;
        }
    }
}

// With no disc the mode is "not ready". Given a size of 3, the interpreter may write two
// characters and the terminator, so the reply is "no" and the fourth byte, still inside the array
// but beyond the stated size, must keep its 'x'.
TEST_F(Mci, RepliesAreCutToTheBufferAndNeverOverrun) {
    ASSERT_EQ(Send("open cdaudio").first, MCI_OK);
    char reply[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(MCI_SendString("status cdaudio mode", reply, 3), MCI_OK);
    EXPECT_STREQ(reply, "no");
    EXPECT_EQ(reply[3], 'x');
    // A caller that does not want the reply may pass no buffer; the command still succeeds.
    EXPECT_EQ(MCI_SendString("status cdaudio mode", nullptr, 0), MCI_OK);
    char text[8];
    // An unknown code answers false but still writes a text, here cut to seven characters plus the
    // terminator in the eight-byte buffer.
    EXPECT_FALSE(MCI_GetErrorString(12345, text, sizeof text));
    EXPECT_EQ(std::string(text).size(), 7u);
}

TEST_F(Mci, MusicOpensNumberedAliasesInTheGameFolderAndStopsThem) {
    MCI_SetCommandLog(MciLogSent);
    // The shell is global, so its game file is saved here and put back at the end. The checks in
    // between are EXPECT, which carry on after a failure and so still reach the restore.
    const std::string savedFile = g_Shell.gameFile;
    g_Shell.gameFile = "/games/demo/game.win";
    // The directory is cached apart from the file name. Without dropping the flag, a directory
    // worked out earlier could be used instead of /games/demo/.
    g_Shell.gameDirectoryCached = false;
    Mp3_Play("theme.mp3", true, 0.5f);
    EXPECT_EQ(Mp3_AliasNumber(), 1);
    EXPECT_TRUE(Mp3_Status());
    // Played again without a stop: the first alias stays open and the next number is used.
    Mp3_Play("/music/abs.mp3", false, 1.0f);
    // The stop acts on the newest alias only. It asks for the mode first, then sends seek, stop
    // and close for MediaFile2; MediaFile1 gets none of these.
    Mp3_Stop();
    // Each Mp3_Play accounts for five commands, open to setaudio, with the volume scaled to
    // thousandths: 0.5 becomes 500 and 1.0 becomes 1000. The first status comes from Mp3_Status,
    // the second from Mp3_Stop. A relative name gets the game folder in front, an absolute one is
    // passed on as it is.
    const std::vector<std::string> want = {
        "open \"/games/demo/theme.mp3\" type mpegvideo alias MediaFile1",
        "set MediaFile1 time format milliseconds",
        "set MediaFile1 seek exactly on",
        "play MediaFile1 repeat",
        "setaudio MediaFile1 volume to 500",
        "status MediaFile1 mode",
        "open \"/music/abs.mp3\" type mpegvideo alias MediaFile2",
        "set MediaFile2 time format milliseconds",
        "set MediaFile2 seek exactly on",
        "play MediaFile2",
        "setaudio MediaFile2 volume to 1000",
        "status MediaFile2 mode",
        "seek MediaFile2 to start",
        "stop MediaFile2",
        "close MediaFile2",
    };
    EXPECT_EQ(g_mciSent, want);
    EXPECT_EQ(Mp3_AliasNumber(), 0);
    // Nothing is open: the volume sends nothing, and a stop sends nothing.
    g_mciSent.clear();
    Mp3_SetVolume(0.25f);
    Mp3_Stop();
    EXPECT_TRUE(g_mciSent.empty());
    g_Shell.gameFile = savedFile;
    g_Shell.gameDirectoryCached = false;
}

// The open fails because the path contains "missing", yet the other four commands are still sent
// and fail in turn against an alias that does not exist. The volume message shows both forms of
// the value, 2 and the scaled 2000.
TEST_F(Mci, FailingMusicCommandsPrintTheirMessagesAndTheRestIsSent) {
    ConsoleCapture console;
    MCI_SetCommandLog(MciLogSent);
    Mp3_Play("/music/missing.mp3", false, 2.0f);
    EXPECT_EQ(g_mciSent.size(), 5u);
    char text[1024];
    MCI_GetErrorString(MCI_ERR_FILE_NOT_FOUND, text, sizeof text);
    const std::string out = console.main.Take();
    EXPECT_NE(out.find(std::string("error opening mp3 file /music/missing.mp3 - ") + text), std::string::npos) << out;
    EXPECT_NE(out.find("error playing file for /music/missing.mp3 - "), std::string::npos) << out;
    EXPECT_NE(out.find("error setting mp3 volume to 2(2000) - "), std::string::npos) << out;
    // A status that fails answers false and says so.
    EXPECT_FALSE(Mp3_Status());
    EXPECT_NE(console.main.Take().find("error getting mp3 status - "), std::string::npos);
}

// A five-track disc: the time format the operations set, the position it holds and the mode.
struct Disc {
    bool present = true;
    std::string mode = "stopped";
    std::string format = "tmsf";
    std::string tmsfPosition = "03:02:05:00";
};
Disc g_disc;

// Plays the CD drive: it records the command, then answers from g_disc. Commands it has no answer
// for succeed with an empty reply, and the only state it changes is the time format.
int32_t DiscDevice(const char* command, std::string* reply) {
    const std::string c = command;
    g_mciSent.push_back(c);
    reply->clear();
    // The prefix is 24 characters long, so the format is the word that follows it, up to the next
    // space. "milliseconds wait" gives "milliseconds"; with no further word, as in "tmsf" alone,
    // the rest of the string is taken.
    if (c.rfind("set cdaudio time format ", 0) == 0) g_disc.format = c.substr(24, c.find(' ', 24) - 24);
    if (c == "status cdaudio media present") *reply = g_disc.present ? "true" : "false";
    if (c == "status cdaudio number of tracks") *reply = "5";
    if (c == "status cdaudio mode") *reply = g_disc.mode;
    // The reply follows the format last set, so an operation that forgets to switch reads the
    // wrong kind of position. The padding, plus sign and trailing letters check that the reader
    // takes the number out of the middle: 73500.
    if (c == "status cdaudio position") *reply = g_disc.format == "tmsf" ? g_disc.tmsfPosition : "  +73500xyz";
    if (c == "status cdaudio length wait") *reply = "3600000";
    if (c == "status cdaudio length track 2") *reply = "245000";
    return MCI_OK;
}

// Compares the exact commands, repeated opens and presence checks included, so any change to how
// the CD operations call each other shows up here. The play rows pin the range rules: a last track
// before the first plays nothing, track 0 is raised to 1, and an end on the last of the five
// tracks sends no "to". An inner end is sent as the start of the next track, so 2..3 becomes "from
// 2 to 4".
TEST_F(Mci, CdOperationsSendTheirCommandsAndReadTheReplies) {
    MCI_SetCdDevice(DiscDevice);
    struct Case {
        const char* name;
        std::function<int32_t()> run;
        int32_t result;
        std::vector<std::string> sent;
    };
    const std::string open = "open cdaudio", present = "status cdaudio media present",
                      tmsf = "set cdaudio time format tmsf wait";
    const Case cases[] = {
        {"play 3..2", [] { Cd_Play(3, 2); return 0; }, 0, {open, present, tmsf}},
        {"play 0..5", [] { Cd_Play(0, 5); return 0; }, 0,
         {open, present, tmsf, open, open, present, "status cdaudio number of tracks", "play cdaudio from 1"}},
        {"play 2..3", [] { Cd_Play(2, 3); return 0; }, 0,
         {open, present, tmsf, open, open, present, "status cdaudio number of tracks", "play cdaudio from 2 to 4"}},
        {"set track position", [] { Cd_SetTrackPosition(125000); return 0; }, 0,
         {open, present, open, tmsf, open, present, "status cdaudio position", tmsf, open, open, present,
          "status cdaudio mode", "seek cdaudio to 3:2:5", "set cdaudio time format tmsf"}},
        {"track", [] { return Cd_Track(); }, 3, {open, tmsf, open, present, "status cdaudio position"}},
        {"track position", [] { return Cd_TrackPosition(); }, 125000,
         {open, tmsf, open, present, "status cdaudio position"}},
        {"position", [] { return Cd_Position(); }, 73500,
         {open, "set cdaudio time format milliseconds wait", open, present, "status cdaudio position", tmsf}},
        {"length", [] { return Cd_Length(); }, 3600000,
         {open, "set cdaudio time format ms wait", open, present, "status cdaudio length wait", tmsf}},
        {"track length 2", [] { return Cd_TrackLength(2); }, 245000,
         {open, open, open, present, "status cdaudio number of tracks", "set cdaudio time format milliseconds wait",
          open, present, "status cdaudio length track 2", tmsf}},
        {"track length 0", [] { return Cd_TrackLength(0); }, 0, {open}},
        {"track length 6", [] { return Cd_TrackLength(6); }, 0,
         {open, open, open, present, "status cdaudio number of tracks"}},
        {"paused while stopped", [] { return int32_t(Cd_Paused()); }, 1, {open, open, present, "status cdaudio mode"}},
        {"resume", [] { Cd_Resume(); return 0; }, 0, {open, present, "play cdaudio"}},
        {"init", [] { Cd_Init(); return 0; }, 0, {"close cdaudio", open}},
        {"close door", [] { Cd_CloseDoor(); return 0; }, 0, {open, "set cdaudio door closed"}},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh disc, because an earlier one may have left another time
        // format set.
        g_disc = Disc();
        g_mciSent.clear();
        EXPECT_EQ(c.run(), c.result) << c.name;
        EXPECT_EQ(g_mciSent, c.sent) << c.name;
    }
    // While the disc plays, a new position plays from there.
    g_disc = Disc();
    g_disc.mode = "playing";
    g_mciSent.clear();
    Cd_SetPosition(42000);
    // The play is looked for second to last, as one more command follows it.
    EXPECT_EQ(g_mciSent[g_mciSent.size() - 2], "play cdaudio from 42000");
}

// Runs against the interpreter's own drive, since no CD device is set. The counts and lengths come
// back as 0 rather than as errors, and Cd_Play and Cd_Stop each end after opening the device and
// asking for the disc, which gives the same pair of commands twice.
TEST_F(Mci, WithoutADiscTheCdOperationsAnswerNothing) {
    MCI_SetCommandLog(MciLogSent);
    EXPECT_FALSE(Cd_MediaPresent());
    EXPECT_EQ(Cd_NumberOfTracks(), 0);
    EXPECT_FALSE(Cd_Playing());
    EXPECT_EQ(Cd_Length(), 0);
    EXPECT_EQ(Cd_TrackLength(1), 0);
    g_mciSent.clear();
    Cd_Play(1, 3);
    Cd_Stop();
    EXPECT_EQ(g_mciSent, (std::vector<std::string>{"open cdaudio", "status cdaudio media present", "open cdaudio",
                                                "status cdaudio media present"}));
}

// Leading blanks and a sign are accepted, and reading stops at the first character that is not a
// digit, so "  -7:30" gives -7. Text without a number gives 0, and a value too large for 32 bits
// is held at INT32_MAX instead of wrapping.
TEST(CdReply, IntegersAreReadAsADecimalPrefix) {
    const std::pair<const char*, int32_t> cases[] = {{"42", 42},     {"  -7:30", -7}, {"+15abc", 15}, {"", 0},
                                                     {"true", 0},    {"03:02", 3},    {"99999999999", INT32_MAX}};
    for (const auto& [text, want] : cases) EXPECT_EQ(Cd_ReplyInt(text), want) << text;
}

// ----- MP3 files through the decoder and the mixer -----

constexpr int32_t kMciRate = 44100;

// Fixture for the real decoder: no recording backend, files encoded into a folder of their own,
// and the output rendered by AudioFixture.
class Mp3Playback : public AudioFixture {
protected:
    void SetUp() override {
        AudioFixture::SetUp();
        MCI_SetBackend(nullptr);
        // The process id keeps test processes running at the same time from sharing, and deleting,
        // each other's folder.
        folder_ = std::filesystem::temp_directory_path() / ("mci_mp3_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        // Files are opened only from inside the allowed folders, so without this the fixtures in
        // the temporary directory would be refused like /etc/hostname in the last test.
        LoadSave_SetGameFolder(folder_.c_str());
        LoadSave_SetWorkingFolder(folder_.c_str());
        // Half a second of a 440 Hz tone at half scale.
        WriteFileBytes(folder_ / "tone.mp3", Mp3Encode(datafile::ToneSamples(kMciRate / 2, 1, kMciRate, 440.0f, 0.5f), 1, kMciRate));
        WriteFileBytes(folder_ / "stereo.mp3",
                       Mp3Encode(datafile::ToneSamples(kMciRate / 4, 2, kMciRate, 220.0f, 0.5f), 2, kMciRate));
        // A file that exists but holds no MPEG frame, to tell "cannot load" apart from "not
        // found".
        WriteFileBytes(folder_ / "text.mp3", std::vector<uint8_t>(4000, 'a'));
    }
    void TearDown() override {
        // Open media are closed first, while their files and the audio fixture still exist.
        MCI_CloseAll();
        LoadSave_SetGameFolder("");
        LoadSave_SetWorkingFolder("");
        std::filesystem::remove_all(folder_);
        AudioFixture::TearDown();
    }
    std::string Path(const char* name) { return (folder_ / name).string(); }

    // Folds error and reply into one string. Commands that answer nothing return "" on success, so
    // comparing with "" checks that they worked, and a failure shows its code in the test output.
    std::string Ask(const std::string& command) {
        char reply[256] = {};
        const int32_t error = MCI_SendString(command.c_str(), reply, sizeof reply);
        return error == MCI_OK ? reply : "error " + std::to_string(error);
    }

    // Mixes `frames` frames in blocks, feeding the stream between them; the loudest sample and
    // the number of frames in which something was heard.
    std::pair<float, int32_t> Play(int32_t frames) {
        float peak = 0;
        int32_t audible = 0;
        // Works in whole blocks, so the count is rounded up: 44100 frames become 44 blocks, or
        // 45056 frames.
        for (int32_t done = 0; done < frames; done += kBlock) {
            // The tick comes before each render; it feeds the stream, and without it a long file
            // would run dry.
            MCI_Tick();
            const std::vector<float> out = Render(kBlock);
            for (int32_t f = 0; f < kBlock; ++f) {
                // The output is interleaved stereo, so frame f has its left sample at f * 2. Only
                // the left side is measured.
                const float left = std::fabs(out[size_t(f) * 2]);
                peak = std::max(peak, left);
                // The small threshold keeps near-silence at the edges of the sound from counting
                // as heard.
                if (left > 1e-4f) ++audible;
            }
        }
        return {peak, audible};
    }

    static constexpr int32_t kBlock = 1024;
    std::filesystem::path folder_;
};

TEST_F(Mp3Playback, AnMp3FilePlaysThroughTheMixerToItsEnd) {
    ASSERT_EQ(Ask("open \"" + Path("tone.mp3") + "\" type mpegvideo alias m"), "");
    const int64_t length = std::stoll(Ask("status m length"));
    // The encoder adds its delay and padding to the half second.
    EXPECT_GE(length, 500);
    // At this rate an MP3 frame is 1152 samples, about 26 ms, so the limit leaves room for roughly
    // three extra frames.
    EXPECT_LT(length, 600);
    ASSERT_EQ(Ask("play m"), "");
    EXPECT_EQ(Ask("status m mode"), "playing");
    // One second is rendered for a half-second file, so the end falls inside the run. About 22050
    // frames should be audible; the 3000 allowed either way are some 68 ms.
    const auto [peak, audible] = Play(kMciRate);
    EXPECT_NEAR(peak, 0.5f, 0.08f);
    EXPECT_GT(audible, kMciRate / 2 - 3000);
    EXPECT_LT(audible, kMciRate / 2 + 3000);
    EXPECT_EQ(Ask("status m mode"), "stopped");
    EXPECT_EQ(Ask("status m position"), std::to_string(length));
    // Played again from its end, it starts over.
    ASSERT_EQ(Ask("play m"), "");
    EXPECT_GT(Play(kBlock * 4).first, 0.3f);
}

TEST_F(Mp3Playback, RepeatVolumePauseAndStopActOnTheSound) {
    ASSERT_EQ(Ask("open \"" + Path("stereo.mp3") + "\" alias s"), "");
    ASSERT_EQ(Ask("play s repeat"), "");
    // A quarter-second file looped: still heard after a second.
    Play(kMciRate);
    EXPECT_EQ(Ask("status s mode"), "playing");
    // Lossy coding moves the peak a little, hence a tolerance around the 0.5 of the tone instead
    // of an exact match.
    EXPECT_NEAR(Play(kBlock * 8).first, 0.5f, 0.08f);
    ASSERT_EQ(Ask("setaudio s volume to 500"), "");
    Play(kBlock);  // the gain moves over the first block
    EXPECT_NEAR(Play(kBlock * 8).first, 0.25f, 0.05f);
    ASSERT_EQ(Ask("pause s"), "");
    // Two blocks are rendered unchecked, so that sound still fading out after the pause is not
    // measured; after that the output must be exactly zero.
    Play(kBlock * 2);
    EXPECT_EQ(Play(kBlock * 4).first, 0.0f);
    EXPECT_EQ(Ask("status s mode"), "paused");
    ASSERT_EQ(Ask("resume s"), "");
    // The volume of 500 is still in force after the pause, so the peak to expect is near 0.25, not
    // 0.5.
    EXPECT_GT(Play(kBlock * 4).first, 0.1f);
    ASSERT_EQ(Ask("seek s to start"), "");
    // Here a seek during playback ends it: the mode is stopped and the position is 0, and nothing
    // is heard until another play.
    EXPECT_EQ(Ask("status s mode"), "stopped");
    EXPECT_EQ(Ask("status s position"), "0");
    Play(kBlock * 2);
    EXPECT_EQ(Play(kBlock * 2).first, 0.0f);
}

// Each path fails at open, with an error that tells an unreadable format from a path that does not
// lead to a permitted file. The folder itself counts as not found.
TEST_F(Mp3Playback, FilesThatCannotBePlayedAreRefusedWithTheirErrors) {
    const struct {
        std::string path;
        int32_t error;
    } cases[] = {
        {Path("absent.mp3"), MCI_ERR_FILE_NOT_FOUND},
        {Path("text.mp3"), MCI_ERR_CANNOT_LOAD},
        {folder_.string(), MCI_ERR_FILE_NOT_FOUND},
        // Outside the game folder: refused like every file a script names.
        {"/etc/hostname", MCI_ERR_FILE_NOT_FOUND},
        {Path("../outside.mp3"), MCI_ERR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) EXPECT_EQ(Ask("open \"" + c.path + "\" alias x"), "error " + std::to_string(c.error)) << c.path;
}

}  // namespace
