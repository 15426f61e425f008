// Input recording and playback: a recorded run's file, byte for byte at the record's offsets; the
// run played back step for step while the window's own input is ignored; and files that end
// early or hold a damaged record.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "input/input_fixture.h"

namespace {

constexpr size_t kRecord = 5086;

class InputRecording : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        char pattern[] = "/tmp/input_record_XXXXXX";
        m_dir = mkdtemp(pattern);
    }
    void TearDown() override {
        InputFixture::TearDown();
        std::filesystem::remove_all(m_dir);
    }

    std::string Path(const char* name) const { return (m_dir / name).string(); }

    static void StartWith(bool record, bool playback, const std::string& file) {
        g_RunnerOptions.recording = record;
        g_RunnerOptions.playback = playback;
        g_RunnerOptions.inputFile = file;
        g_IOInput = IOInputState{};
        g_IOWindow = IOWindowState{};
        SdlEvents_ResetShift();
        IO_Init();
    }

    static std::vector<uint8_t> ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static int32_t Le32(const uint8_t* p) {
        return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    }

    // What the window does before step i of the scripted run: keys, typing, buttons, the wheel.
    static void ScriptedInput(int i) {
        switch (i % 6) {
            case 0: Feed(Key(SDL_SCANCODE_A, true)); break;
            case 1:
                Feed(Text("x\xC3\xA9"));
                Feed(Key(SDL_SCANCODE_A, false));
                break;
            case 2: Feed(Button(SDL_BUTTON_LEFT, true, i, 2 * i)); break;
            case 3:
                Feed(Button(SDL_BUTTON_LEFT, false, i, 2 * i));
                Feed(Wheel(1));
                break;
            case 4: Feed(Key(SDL_SCANCODE_BACKSPACE, true)); break;
            case 5:
                Feed(Key(SDL_SCANCODE_LSHIFT, true));
                Feed(Key(SDL_SCANCODE_D, true));
                Feed(Key(SDL_SCANCODE_D, false));
                Feed(Key(SDL_SCANCODE_LSHIFT, false));
                Feed(Button(SDL_BUTTON_RIGHT, true, 1, 1));
                Feed(Button(SDL_BUTTON_RIGHT, false, 1, 1));
                break;
        }
        Feed(Motion(3 * i, 5 * i));
    }

    // The recorded fields of two states agree.
    static void ExpectSameRecordedState(const IOInputState& a, const IOInputState& b) {
        EXPECT_EQ(a.lastChar, b.lastChar);
        EXPECT_EQ(0, std::memcmp(a.keyboardString, b.keyboardString, sizeof a.keyboardString));
        EXPECT_EQ(a.lastKey, b.lastKey);
        EXPECT_EQ(a.currentKey, b.currentKey);
        EXPECT_EQ(0, std::memcmp(a.keyDown, b.keyDown, sizeof a.keyDown));
        EXPECT_EQ(0, std::memcmp(a.keyPressed, b.keyPressed, sizeof a.keyPressed));
        EXPECT_EQ(0, std::memcmp(a.keyReleased, b.keyReleased, sizeof a.keyReleased));
        EXPECT_EQ(0, std::memcmp(a.mouseDown, b.mouseDown, sizeof a.mouseDown));
        EXPECT_EQ(0, std::memcmp(a.mousePressed, b.mousePressed, sizeof a.mousePressed));
        EXPECT_EQ(0, std::memcmp(a.mouseReleased, b.mouseReleased, sizeof a.mouseReleased));
        EXPECT_EQ(a.mouseButton[0], b.mouseButton[0]);
        EXPECT_EQ(a.mouseLastButton[0], b.mouseLastButton[0]);
        EXPECT_EQ(a.wheelUp[0], b.wheelUp[0]);
        EXPECT_EQ(a.windowMouseX, b.windowMouseX);
        EXPECT_EQ(a.windowMouseY, b.windowMouseY);
    }

    std::filesystem::path m_dir;
};

TEST_F(InputRecording, SixtyStepsRecordedAndPlayedBack) {
    const std::string file = Path("run.rec");
    StartWith(true, false, file);
    std::vector<IOInputState> steps;
    std::vector<std::string> strings;
    for (int i = 0; i < 60; ++i) {
        ScriptedInput(i);
        Step();
        steps.push_back(g_IOInput);
        strings.push_back(IO_GetKeyboardString());
    }
    IO_End();

    const std::vector<uint8_t> bytes = ReadAll(file);
    ASSERT_EQ(bytes.size(), 60u * 5086u);
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        const uint8_t* r = bytes.data() + i * kRecord;
        const IOInputState& s = steps[i];
        EXPECT_EQ(Le32(r + 0), s.lastChar);
        for (int c = 0; c < 1025; ++c) ASSERT_EQ(static_cast<uint32_t>(Le32(r + 4 + 4 * c)), s.keyboardString[c]);
        EXPECT_EQ(Le32(r + 4104), s.lastKey);
        EXPECT_EQ(Le32(r + 4108), s.currentKey);
        EXPECT_EQ(0, std::memcmp(r + 4112, s.keyDown, 256));
        EXPECT_EQ(0, std::memcmp(r + 4368, s.keyReleased, 256));
        EXPECT_EQ(0, std::memcmp(r + 4624, s.keyPressed, 256));
        EXPECT_EQ(Le32(r + 4880), s.mouseLastButton[0]);
        EXPECT_EQ(Le32(r + 4920), s.mouseButton[0]);
        EXPECT_EQ(0, std::memcmp(r + 4960, s.mouseDown, 30));
        EXPECT_EQ(0, std::memcmp(r + 4990, s.mouseReleased, 30));
        EXPECT_EQ(0, std::memcmp(r + 5020, s.mousePressed, 30));
        EXPECT_EQ(r[5050], s.wheelUp[0]);
        EXPECT_EQ(r[5060], s.wheelDown[0]);
        EXPECT_EQ(Le32(r + 5070), s.cursorX);
        EXPECT_EQ(Le32(r + 5074), s.cursorY);
        EXPECT_EQ(Le32(r + 5078), 3 * static_cast<int32_t>(i));
        EXPECT_EQ(Le32(r + 5082), 5 * static_cast<int32_t>(i));
    }
    // The first take-over drops what came before it; after that the run did press, type and click: the file is not a record of nothing.
    EXPECT_EQ(steps[6].keyPressed[65], 1);
    EXPECT_EQ(steps[5].keyPressed[16], 1);
    EXPECT_EQ(steps[5].mouseReleased[1], 1);
    EXPECT_NE(strings[59], "");

    // Played back, every step is the recorded one, whatever the window does meanwhile; the
    // device positions are not recorded and keep their value.
    StartWith(false, true, file);
    g_IOInput.mouseX[0] = 7;
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        Feed(Key(SDL_SCANCODE_Z, true));
        Feed(Text("q"));
        Step();
        ExpectSameRecordedState(g_IOInput, steps[i]);
        EXPECT_EQ(IO_GetKeyboardString(), strings[i]);
        EXPECT_FALSE(IO_KeyDown('Z'));
        EXPECT_EQ(g_IOInput.mouseX[0], 7);
    }
    // After the end the held state stays and the per-step flags clear.
    Step();
    EXPECT_FALSE(IO_PlaybackReading());
    EXPECT_EQ(0, std::memcmp(g_IOInput.keyDown, steps.back().keyDown, 256));
    for (int k = 0; k < 256; ++k) ASSERT_FALSE(IO_KeyPressed(k) || IO_KeyReleased(k));
    EXPECT_FALSE(IO_KeyDown('Z'));
}

TEST_F(InputRecording, EmptyShortAndDamagedFilesEndPlayback) {
    // A file of no bytes: no input at all, the window's included.
    const std::string empty = Path("empty.rec");
    WriteAll(empty, {});
    StartWith(false, true, empty);
    for (int i = 0; i < 3; ++i) {
        Feed(Key(SDL_SCANCODE_A, true));
        Feed(Text("a"));
        Step();
    }
    EXPECT_FALSE(IO_KeyDown('A'));
    EXPECT_STREQ(IO_GetKeyboardString(), "");

    IOInputState first;
    first.keyDown[uint8_t('A')] = 1;
    first.lastKey = 'A';
    first.keyboardString[0] = 'h';
    first.keyboardString[1] = 'i';
    IOInputState second;
    second.keyDown[uint8_t('B')] = 1;
    second.lastKey = 'B';
    second.mouseButton[0] = 3;
    second.keyboardString[0] = 'o';
    std::vector<uint8_t> bytes(2 * kRecord);
    IO_EncodeRecord(first, bytes.data());
    IO_EncodeRecord(second, bytes.data() + kRecord);

    // Cut inside the second record's key-released flags: the fields before them are taken.
    const std::string shortFile = Path("short.rec");
    WriteAll(shortFile, std::vector<uint8_t>(bytes.begin(), bytes.begin() + kRecord + 4400));
    StartWith(false, true, shortFile);
    Step();
    EXPECT_TRUE(IO_KeyDown('A'));
    EXPECT_STREQ(IO_GetKeyboardString(), "hi");
    Step();
    EXPECT_TRUE(IO_KeyDown('B'));
    EXPECT_FALSE(IO_KeyDown('A'));
    EXPECT_EQ(IO_GetLastKey(), 'B');
    EXPECT_STREQ(IO_GetKeyboardString(), "o");
    EXPECT_EQ(IO_GetMouseButton(0), 0);  // past the cut
    EXPECT_FALSE(IO_PlaybackReading());
    Step();
    EXPECT_TRUE(IO_KeyDown('B'));

    // A record whose string never ends stops playback before anything of it is taken.
    for (int c = 0; c < 1025; ++c) std::memcpy(bytes.data() + kRecord + 4 + 4 * c, "A\0\0\0", 4);
    IOInputState third;
    third.keyDown[uint8_t('C')] = 1;
    bytes.resize(3 * kRecord);
    IO_EncodeRecord(third, bytes.data() + 2 * kRecord);
    const std::string damaged = Path("damaged.rec");
    WriteAll(damaged, bytes);
    StartWith(false, true, damaged);
    Step();
    Step();
    EXPECT_FALSE(IO_PlaybackReading());
    EXPECT_TRUE(IO_KeyDown('A'));
    EXPECT_FALSE(IO_KeyDown('B'));
    EXPECT_STREQ(IO_GetKeyboardString(), "hi");
    Step();
    EXPECT_FALSE(IO_KeyDown('C'));
}

TEST_F(InputRecording, PlaybackNamedLastWinsOverRecording) {
    IOInputState held;
    held.keyDown[uint8_t('K')] = 1;
    std::vector<uint8_t> record(kRecord);
    IO_EncodeRecord(held, record.data());
    const std::string play = Path("play.rec"), rec = Path("rec.rec");
    WriteAll(play, record);
    CommandLineGame game;
    CommandLine_Parse({"runner", "-record", rec, "-playback", play}, &game);
    g_IOInput = IOInputState{};
    IO_Init();
    EXPECT_TRUE(IO_PlaybackOn());
    EXPECT_FALSE(IO_RecordingOn());
    Step();
    EXPECT_TRUE(IO_KeyDown('K'));
    IO_End();
    EXPECT_FALSE(std::filesystem::exists(rec));

    // A file that cannot be opened: no playback file, and still no window input.
    StartWith(false, true, Path("missing.rec"));
    Feed(Key(SDL_SCANCODE_A, true));
    Step();
    EXPECT_FALSE(IO_KeyDown('A'));
}

}  // namespace
