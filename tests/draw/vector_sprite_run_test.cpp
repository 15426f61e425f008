// Vector sprites in a whole run: runner-bytecode loads a data file whose SPRT chunk holds a
// vector sprite with its own bitmap and one drawing its bitmap from a texture page, adds a ".jxs"
// file beside the game with sprite_add, and draws them offscreen
// with draw_sprite, draw_sprite_ext and a draw_shape run; collision_shape answers for a point
// inside and one outside a placed shape. The saved screen shows every one where it belongs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "datafile/sprite_chunk.h"
#include "datafile/texture_chunks.h"
#include "gamedata/asm_text.h"
#include "sprite/vector_fixtures.h"
#include "support/bytecode_game_run.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

// Sprite 0 carries its bitmap's texels (data version 6); sprite 1 (version 8) draws it from a page
// entry: the checker at (2, 0) on a 4 x 4 page of black.
void VectorWorld(datafile::Writer& w) {
    std::vector<uint32_t> page(16, 0xFF000000u);
    const std::vector<uint32_t> checker = vectorfix::Checker();
    for (int i = 0; i < 4; ++i) page[size_t(i / 2) * 4 + 2 + size_t(i % 2)] = checker[size_t(i)];
    const std::vector<datafile::Label> items = datafile::WriteTpag(w, {datafile::TexturePageItem({2, 0, 2, 2, 0, 0, 2, 2, 2, 2}, 0)});
    datafile::SpriteInfo s;
    s.name = "spr_vector";
    s.extended = true;
    s.kind = 1;
    s.vectorRecordVersion = 1;
    s.vectorData = datafile::WriteVectorData(vectorfix::Sample(6));
    datafile::SpriteInfo paged = s;
    paged.name = "spr_paged";
    paged.vectorRecordVersion = 8;
    paged.frames = {items[0]};
    paged.vectorData = datafile::WriteVectorData(vectorfix::Sample(8));
    datafile::WriteSprt(w, {s, paged}, true);
    datafile::WriteTxtr(w, {datafile::TexturePage(0, 0, datafile::MakePngImage(4, 4, page))}, true);
    datafile::ObjectRecord painter;
    painter.name = "obj_painter";
    painter.events = {{EVENT_DRAW, 0, 0}, {EVENT_DRAW, 75, 1}, {EVENT_CREATE, 0, 2}};
    datafile::WriteObjects(w, {painter}, 17);
    datafile::RoomRecord room;
    room.name = "rm_vector";
    room.width = room.height = 64;
    room.backgroundColour = 0x404040;
    datafile::RoomInstanceRecordInfo placed;
    placed.object = 0;
    placed.id = 100001;
    room.instances = {placed};
    datafile::WriteRooms(w, {room});
}

Code Shape(double id, double depth, double clip, double x, double y, double colour) {
    return Do(Call("draw_shape", {Num(0), Num(id), Num(depth), Num(clip), Num(x), Num(y), Num(1), Num(1), Num(0), Num(colour), Num(1)}));
}

TEST(VectorSpriteRun, DataFileAndJxsSpritesAreDrawnAndShapesCollide) {
    namespace fs = std::filesystem;
    const fs::path jxs = fs::path(::testing::TempDir()) / ("vector_run_" + std::to_string(getpid()) + ".jxs");
    {
        const std::vector<uint8_t> bytes =
            datafile::WriteVectorData(vectorfix::OneShape(datafile::VectorSquare(1, 0, 0, 4, datafile::VectorSolid(0xFFFFFFFFu)), 4, 4));
        std::ofstream(jxs, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const std::string create =
        Put("global.added", Call("sprite_add", {Str("shape.jxs"), Num(1), Num(0), Num(0), Num(0), Num(0)})) +
        Do(Call("show_debug_message", {Call("string", {Get("global.added")})})) +
        If(Truth(Call("collision_shape", {Num(0), Num(1), Num(40), Num(40), Num(0), Num(1), Num(1), Num(44), Num(44)})),
           Do(Call("show_debug_message", {Str("inside hits")}))) +
        If(Not(Truth(Call("collision_shape", {Num(0), Num(1), Num(40), Num(40), Num(0), Num(1), Num(1), Num(49), Num(44)}))),
           Do(Call("show_debug_message", {Str("outside misses")})));
    const std::string draw =
        Do(Call("draw_sprite", {Num(0), Num(0), Num(4), Num(4)})) +
        Do(Call("draw_sprite_ext", {Num(0), Num(1), Num(4), Num(20), Num(1), Num(1), Num(0), Num(0xFFFFFF), Num(1)})) +
        Do(Call("draw_sprite", {Get("global.added"), Num(0), Num(56), Num(4)})) +
        Do(Call("draw_sprite", {Num(1), Num(1), Num(4), Num(40)})) +
        Shape(-1, 0, 0, 0, 0, 0) + Shape(1, 1, 0, 40, 40, 0x000080) + Shape(-2, 0, 0, 0, 0, 0) +
        Do(Call("draw_shape_string", {Num(0), Num(0), Str("text"), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(0)}));
    const std::string guiEnd = Do(Call("screen_save", {Str("vector.png")})) + Do(Call("game_end"));
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.windowWidth = h.windowHeight = 64;
    };
    parts.chunks = VectorWorld;
    BytecodeRunOptions options;
    options.draw = true;
    options.screenshot = "vector.png";
    options.besideGame = {{jxs.string(), "shape.jxs"}};
    const BytecodeRun run = RunBytecodeGame(".code painter_draw\n" + draw + ".code painter_gui_end\n" + guiEnd +
                                                ".code painter_create\n" + create,
                                            parts, options);
    fs::remove(jxs);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("inside hits"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("outside misses"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\n2\n"), std::string::npos) << run.output;  // the added sprite's index
    ASSERT_EQ(run.width, 64) << run.output;
    const auto near = [](uint32_t got, uint32_t want) {
        for (int k = 0; k < 3; ++k)
            if (std::abs(int((got >> (8 * k)) & 0xFF) - int((want >> (8 * k)) & 0xFF)) > 3) return false;
        return true;
    };
    // Frame 0: the red square at (4, 4); frame 1: the gradient from (4, 20) and the bitmap fill at
    // x 24..32 (its first texel red); the ".jxs" square at (56, 4); draw_shape's red square at (40, 40) in the half-red draw colour.
    EXPECT_TRUE(near(run.Rgb(8, 8), 0xFF0000)) << std::hex << run.Rgb(8, 8);
    EXPECT_LT(run.Rgb(5, 28) >> 16, 0x30u);
    EXPECT_GT(run.Rgb(18, 28) >> 16, 0xD0u);
    EXPECT_TRUE(near(run.Rgb(25, 21), 0xFF0000)) << std::hex << run.Rgb(25, 21);
    EXPECT_TRUE(near(run.Rgb(58, 6), 0xFFFFFF)) << std::hex << run.Rgb(58, 6);
    EXPECT_TRUE(near(run.Rgb(44, 44), 0x7F0000)) << std::hex << run.Rgb(44, 44);
    // The page-based bitmap fill of sprite 1's frame 1 at x 24..32, y 40..48: the checker's four
    // texels, nothing of the black around it on the page.
    const auto dominant = [&](int x, int y, uint32_t want) {
        const uint32_t got = run.Rgb(x, y);
        for (int k = 0; k < 3; ++k)
            if ((((got >> (8 * k)) & 0xFF) > 0x80) != (((want >> (8 * k)) & 0xFF) > 0x80)) return false;
        return true;
    };
    EXPECT_TRUE(dominant(25, 41, 0xFF0000)) << std::hex << run.Rgb(25, 41);
    EXPECT_TRUE(dominant(30, 41, 0x00FF00)) << std::hex << run.Rgb(30, 41);
    EXPECT_TRUE(dominant(25, 46, 0x0000FF)) << std::hex << run.Rgb(25, 46);
    EXPECT_TRUE(dominant(30, 46, 0xFFFFFF)) << std::hex << run.Rgb(30, 46);
    EXPECT_EQ(run.Rgb(2, 2), 0x404040u);
    EXPECT_EQ(run.Rgb(50, 44), 0x404040u);
}

// A damaged ".jxs" file through sprite_add answers -1 and names its damage on the console, as the
// same bytes in a data file's record would.
TEST(VectorSpriteRun, ADamagedJxsFileNamesItsDamage) {
    namespace fs = std::filesystem;
    const ScratchFolder files("vector_damaged");
    const std::vector<uint8_t> bytes = datafile::WriteVectorData(vectorfix::Sample(6));
    WriteBytesFile(files / "cut.jxs", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40));
    WriteBytesFile(files / "empty.jxs", {});
    const std::string create =
        Do(Call("show_debug_message", {Call("string", {Call("sprite_add", {Str("cut.jxs"), Num(1), Num(0), Num(0), Num(0), Num(0)})})})) +
        Do(Call("show_debug_message", {Call("string", {Call("sprite_add", {Str("empty.jxs"), Num(1), Num(0), Num(0), Num(0), Num(0)})})})) +
        Do(Call("game_end"));
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) { h.roomOrder = {0}; };
    parts.chunks = VectorWorld;
    BytecodeRunOptions options = SealedHeadlessRun();
    options.besideGame = {{files / "cut.jxs", "cut.jxs"}, {files / "empty.jxs", "empty.jxs"}};
    const BytecodeRun run = RunBytecodeGame(".code painter_draw\n.code painter_gui_end\n.code painter_create\n" + create, parts, options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "-1"), (std::vector<std::string>{"-1", "-1"})) << run.output;
    const std::vector<std::string> errors = LinesStartingWith(run.output, "Error loading vector sprite ");
    ASSERT_EQ(errors.size(), 2u) << run.output;
    EXPECT_NE(errors[0].find("cut.jxs: "), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("empty.jxs: no vector sprite data"), std::string::npos) << errors[1];
}

}  // namespace
