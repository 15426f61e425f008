// The debug overlay's menu in a whole run: runner-bytecode plays clicks from a -playback file on an
// offscreen 100 x 100 window; the hidden sequence of corner clicks opens the menu (a dark band
// over the frame), a wrong click on the way starts the sequence over, and "CLOSE" hides it again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "gamedata/asm_text.h"
#include "input/io_record.h"
#include "support/bytecode_game_run.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

struct Click {
    int x, y;
};

// One record per step; a click is a left-button release at its window position on that step.
std::string WritePlayback(const std::vector<std::pair<int, Click>>& clicks, int steps) {
    const std::string path = ::testing::TempDir() + "overlay_menu_" + std::to_string(getpid()) + ".rec";
    std::vector<uint8_t> file(IO_RECORD_SIZE * size_t(steps), 0);
    for (const auto& [step, click] : clicks) {
        uint8_t* r = file.data() + IO_RECORD_SIZE * size_t(step - 1);
        r[IO_REC_MOUSE_RELEASED] = 1;
        for (int i = 0; i < 4; ++i) {
            r[IO_REC_WINDOW_MOUSE_X + i] = uint8_t(uint32_t(click.x) >> (8 * i));
            r[IO_REC_WINDOW_MOUSE_Y + i] = uint8_t(uint32_t(click.y) >> (8 * i));
        }
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return path;
}

// Saves the screen as "open.png" on step 10 (the frame after the ninth step's clicks) and ends on
// step 14.
BytecodeRun MenuRun(const std::vector<std::pair<int, Click>>& clicks, const char* screenshot) {
    const std::string step = Inc("global.steps", 1) +
                             If(Cmp(Get("global.steps"), "eq", Num(10)), Do(Call("screen_save", {Str("open.png")}))) +
                             If(Cmp(Get("global.steps"), "eq", Num(14)),
                                Do(Call("screen_save", {Str("closed.png")})) + Do(Call("game_end")));
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.windowWidth = h.windowHeight = 100;
        h.lastInstanceId = 100001;
    };
    parts.chunks = [](datafile::Writer& w) {
        datafile::ObjectRecord o;
        o.name = "obj_clock";
        o.events = {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}};
        datafile::WriteObjects(w, {o}, 17);
        datafile::RoomRecord r;
        r.name = "rm_menu";
        r.width = r.height = 100;
        r.backgroundColour = 0xFFFFFF;
        datafile::RoomInstanceRecordInfo placed;
        placed.object = 0;
        placed.id = 100001;
        r.instances = {placed};
        datafile::WriteRooms(w, {r});
    };
    const std::string playback = WritePlayback(clicks, 20);
    BytecodeRunOptions options;
    options.draw = true;
    options.screenshot = screenshot;
    options.args = {"-playback", playback};
    BytecodeRun run = RunBytecodeGame(".code clock_create\n" + Put("global.steps", Num(0)) + ".code clock_step\n" + step,
                                      parts, options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::filesystem::remove(playback);
    return run;
}

bool Darkened(const BytecodeRun& run) { return run.width == 100 && (run.Rgb(95, 20) & 0xFF) < 0x80; }

// The corners (5 pixels in) in the order the menu's sequence asks.
constexpr Click kTopLeft{5, 5}, kTopRight{95, 5}, kBottomRight{95, 95}, kBottomLeft{5, 95};

TEST(OverlayMenuRun, TheHiddenSequenceOpensTheMenuAWrongClickStartsOverAndCloseHidesIt) {
    const std::vector<std::pair<int, Click>> sequence = {{2, kTopLeft},     {3, kTopRight},   {4, kBottomRight},
                                                         {5, kBottomLeft},  {6, kTopLeft},    {7, kTopRight},
                                                         {8, kBottomRight}};
    const BytecodeRun opened = MenuRun(sequence, "open.png");
    EXPECT_TRUE(Darkened(opened)) << opened.output;

    // The fourth click misses: the seven that follow it complete no sequence.
    const std::vector<std::pair<int, Click>> wrong = {{2, kTopLeft},     {3, kTopRight},    {4, kBottomRight},
                                                      {5, Click{50, 50}}, {6, kBottomLeft}, {7, kTopLeft},
                                                      {8, kTopRight},    {9, kBottomRight}};
    const BytecodeRun restarted = MenuRun(wrong, "open.png");
    EXPECT_FALSE(Darkened(restarted)) << restarted.output;

    std::vector<std::pair<int, Click>> closing = sequence;
    closing.push_back({11, Click{50, 88}});  // "CLOSE"
    const BytecodeRun closed = MenuRun(closing, "closed.png");
    EXPECT_EQ(closed.width, 100) << closed.output;
    EXPECT_FALSE(Darkened(closed));
}

}  // namespace
