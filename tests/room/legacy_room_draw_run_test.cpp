// A room without layers in a whole run: runner-bytecode draws its background slots (tiled or once,
// behind everything or in front as a foreground) and its tiles merged with the instances by
// depth, offscreen; the frame is saved from a later step.
#include <gtest/gtest.h>

#include "datafile/background_chunk.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "datafile/texture_chunks.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

constexpr uint32_t kLegacyRed = 0xFF0000, kLegacyBlue = 0x0000FF, kLegacyWhite = 0xFFFFFF, kLegacyGrey = 0x404040;

// One 16 x 8 page: red on the left half, blue on the right. Background 0 is the red half,
// background 1 the blue half, background 2 the whole page (the tiles' set).
void LegacyWorld(datafile::Writer& w) {
    using namespace datafile;
    std::vector<uint32_t> texels(16 * 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x) texels[size_t(y * 16 + x)] = x < 8 ? 0xFF0000FFu : 0xFFFF0000u;
    const std::vector<Label> items = WriteTpag(w, {TexturePageItem({0, 0, 8, 8, 0, 0, 8, 8, 8, 8}, 0),
                                                   TexturePageItem({8, 0, 8, 8, 0, 0, 8, 8, 8, 8}, 0),
                                                   TexturePageItem({0, 0, 16, 8, 0, 0, 16, 8, 16, 8}, 0)});
    std::vector<BackgroundInfo> backgrounds(3);
    for (size_t i = 0; i < 3; ++i) {
        backgrounds[i].name = "bg_" + std::to_string(i);
        backgrounds[i].item = items[i];
    }
    WriteBgnd(w, backgrounds);
    WriteTxtr(w, {TexturePage(0, 0, MakePngImage(16, 8, texels))}, false);

    ObjectRecord painter;
    painter.name = "obj_painter";
    painter.events = {{EVENT_CREATE, 0, 0}, {EVENT_DRAW, 0, 1}, {EVENT_STEP, 0, 2}};
    WriteObjects(w, {painter}, 17);

    RoomRecord room;
    room.name = "rm_legacy";
    room.width = room.height = 64;
    room.backgroundColour = kLegacyGrey;
    // Behind: red along the top, repeated across; a hidden slot draws nothing.
    room.backgrounds[0].visible = true;
    room.backgrounds[0].index = 0;
    room.backgrounds[0].tileVertically = false;
    room.backgrounds[1].index = 1;
    room.backgrounds[1].tileHorizontally = room.backgrounds[1].tileVertically = false;
    room.backgrounds[1].x = room.backgrounds[1].y = 56;
    // In front of the instance: blue once at (40, 40).
    room.backgrounds[2].visible = room.backgrounds[2].foreground = true;
    room.backgrounds[2].index = 1;
    room.backgrounds[2].tileHorizontally = room.backgrounds[2].tileVertically = false;
    room.backgrounds[2].x = room.backgrounds[2].y = 40;
    // A red tile behind the instance (depth 100) and a blue one in front of it (depth -100),
    // listed front first; a tile of a missing background draws nothing.
    RoomTileRecordInfo front, behind, missing;
    front.x = 20, front.y = 16, front.background = 2, front.sourceLeft = 8, front.width = front.height = 8;
    front.depth = -100, front.id = 10000001;
    behind.x = 16, behind.y = 16, behind.background = 2, behind.width = behind.height = 8;
    behind.depth = 100, behind.id = 10000002;
    missing.x = 2, missing.y = 50, missing.background = 9, missing.id = 10000003;
    room.tiles = {front, behind, missing};
    RoomInstanceRecordInfo placed;
    placed.object = 0;
    placed.id = 100001;
    room.instances = {placed};
    WriteRooms(w, {room});
}

TEST(LegacyRoomDrawRun, BackgroundsTilesAndInstancesAreDrawnInDepthOrder) {
    const std::string draw = Do(Call("draw_set_colour", {Num(kLegacyWhite)})) +
                             Do(Call("draw_rectangle", {Num(12), Num(20), Num(30), Num(30), Num(0)})) +
                             Do(Call("draw_rectangle", {Num(36), Num(36), Num(50), Num(50), Num(0)}));
    const std::string step = Inc("self.steps", 1) + If(Cmp(Get("self.steps"), "eq", Num(4)),
                                                       Do(Call("screen_save", {Str("legacy.png")})) + Do(Call("game_end")));
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.majorVersion = 1;
        h.roomOrder = {0};
        h.windowWidth = h.windowHeight = 64;
        h.lastInstanceId = 100001;
    };
    parts.chunks = LegacyWorld;
    BytecodeRunOptions options;
    options.draw = true;
    options.screenshot = "legacy.png";
    const BytecodeRun run = RunBytecodeGame(".code painter_create\n" + Put("self.steps", Num(0)) + ".code painter_draw\n" + draw +
                                                ".code painter_step\n" + step,
                                            parts, options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(run.width, 64) << run.output;
    const struct {
        int x, y;
        uint32_t rgb;
        const char* what;
    } cases[] = {
        {2, 2, kLegacyRed, "background"},
        {60, 5, kLegacyRed, "background repeated across"},
        {2, 12, kLegacyGrey, "background not repeated down"},
        {58, 58, kLegacyGrey, "hidden slot"},
        {17, 17, kLegacyRed, "tile behind, uncovered"},
        {17, 22, kLegacyWhite, "instance over the tile behind"},
        {23, 22, kLegacyBlue, "tile in front of the instance"},
        {29, 25, kLegacyWhite, "instance alone"},
        {38, 38, kLegacyWhite, "instance beside the foreground"},
        {42, 42, kLegacyBlue, "foreground over the instance"},
        {4, 54, kLegacyGrey, "tile of a missing background"},
    };
    for (const auto& c : cases) EXPECT_EQ(run.Rgb(c.x, c.y), c.rgb) << c.what << " at " << c.x << "," << c.y;
}

}  // namespace
