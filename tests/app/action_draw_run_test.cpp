// The legacy draw actions in whole runs of runner-bytecode: one frame of an old-style game (no
// layers) draws every action with the relative switch on and is saved; each action's pixels are
// checked where it drew, the text actions against the same text drawn by the text built-ins. The
// redraw of action_sleep shows a frame before the step ends; asked for from the draw event it
// only sleeps. Headless, the same game runs without a device and the missing sprite and
// background get their own reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/background_chunk.h"
#include "datafile/font_chunk.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "datafile/sprite_chunk.h"
#include "datafile/texture_chunks.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "world/objects/object_definition.h"

// Named apart, as the test files are compiled together.
namespace action_draw_run {

using namespace gamedata::zasm;

// The instance's position: every action's coordinates are given less it, the relative switch on.
constexpr int kInstX = 3, kInstY = 2;
constexpr int kSize = 192;
// 0xRRGGBB as the screenshot reads them.
constexpr uint32_t kBlack = 0x000000, kFloor = 0x404040, kRed = 0xFF0000, kBlue = 0x0000FF, kYellow = 0xFFFF00,
                   kWhite = 0xFFFFFF, kGreen = 0x00FF00;
// Texels 0xAABBGGRR.
constexpr uint32_t kTexRed = 0xFF0000FFu, kTexBlue = 0xFFFF0000u, kTexFloor = 0xFF404040u, kTexYellow = 0xFF00FFFFu,
                   kTexWhite = 0xFFFFFFFFu;

// Sprite 0: two 8 x 8 frames, red then blue. Background 0 grey (the floor, tiled), background 1
// yellow, both 8 x 8. Font 0: "A" a solid 8 x 8 white block. The object has create, step, draw
// events (code 0, 1, 2); its instance stands at (kInstX, kInstY).
void ActionDrawWorld(datafile::Writer& w) {
    using namespace datafile;
    const PackedFrames frames = PackFrames({std::vector<uint32_t>(64, kTexRed), std::vector<uint32_t>(64, kTexBlue)}, 8, 8, 0);
    std::vector<GlyphInfo> glyphs(1);
    glyphs[0].ch = 'A';
    glyphs[0].shift = 8;
    const PackedGlyphs face = PackGlyphs({std::vector<uint32_t>(64, kTexWhite)}, 8, 8, &glyphs, 1);
    std::vector<uint32_t> plain(16 * 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x) plain[size_t(y * 16 + x)] = x < 8 ? kTexFloor : kTexYellow;
    std::vector<TexturePageItem> items = frames.items;
    items.push_back(face.item);
    items.push_back(TexturePageItem({0, 0, 8, 8, 0, 0, 8, 8, 8, 8}, 2));
    items.push_back(TexturePageItem({8, 0, 8, 8, 0, 0, 8, 8, 8, 8}, 2));
    const std::vector<Label> labels = WriteTpag(w, items);
    SpriteInfo sprite;
    sprite.name = "spr_pair";
    sprite.width = sprite.height = 8;
    sprite.bboxRight = sprite.bboxBottom = 7;
    sprite.frames = {labels[0], labels[1]};
    WriteSprt(w, {sprite}, true);
    std::vector<BackgroundInfo> backgrounds(2);
    backgrounds[0].name = "bg_floor";
    backgrounds[0].item = labels[3];
    backgrounds[1].name = "bg_yellow";
    backgrounds[1].item = labels[4];
    WriteBgnd(w, backgrounds);
    FontInfo font;
    font.name = "fnt_block";
    font.page = labels[2];
    font.first = font.last = 'A';
    font.glyphs = glyphs;
    WriteFont(w, {font}, Gen8Info{}.formatVersion);
    WriteTxtr(w,
              {TexturePage(0, 0, MakePngImage(frames.pageWidth, frames.pageHeight, frames.texels)),
               TexturePage(0, 0, MakePngImage(face.pageWidth, face.pageHeight, face.texels)),
               TexturePage(0, 0, MakePngImage(16, 8, plain))},
              false);
    ObjectRecord painter;
    painter.name = "obj_painter";
    painter.events = {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}, {EVENT_DRAW, 0, 2}};
    WriteObjects(w, {painter}, 17);
    RoomRecord room;
    room.name = "rm_actions";
    room.width = room.height = kSize;
    room.backgroundColour = kBlack;
    RoomInstanceRecordInfo placed;
    placed.object = 0;
    placed.id = 100001;
    placed.x = kInstX;
    placed.y = kInstY;
    room.instances = {placed};
    WriteRooms(w, {room});
}

Code Act(const std::string& action, std::vector<Code> args) { return Do(Call("action_" + action, std::move(args))); }
// An action's x or y: the point meant, less the instance's position (the switch adds it back).
Code X(int x) { return Num(x - kInstX); }
Code Y(int y) { return Num(y - kInstY); }
Code NewLine() { return Call("chr", {Num(10)}); }

// The text rows: the action on the left at x 4, the same text drawn by the text built-ins on the
// right at x 100; each row is 24 pixels high from its top.
constexpr int kTextLeft = 4, kTextRight = 100, kRowHeight = 24;
constexpr int kTransformedTop = 36, kVariableTop = 72, kScoreTop = 96, kLifeTop = 120;

Code DrawEvent() {
    const Code relative =
        // The floor: background 0 tiled over the whole room from any point.
        Act("color", {Num(0xFFFFFF)}) + Act("draw_background", {Num(0), X(50), Y(50), Num(1)}) +
        // Frame 0, and the instance's own frame (1) for a negative one; opaque whatever the alpha.
        Do(Call("draw_set_alpha", {Num(0.5)})) + Act("draw_sprite", {Num(0), X(4), Y(4), Num(0)}) +
        Put("self.@image_index", Num(1)) + Act("draw_sprite", {Num(0), X(16), Y(4), Num(-1)}) +
        Do(Call("draw_set_alpha", {Num(1)})) + Act("draw_background", {Num(1), X(28), Y(4), Num(0)}) +
        // Three lives: three copies of frame 0 side by side.
        Act("draw_life_images", {X(44), Y(4), Num(0)}) +
        // Health 50: the left half of the bar in the bar colours (menu 5: white), the back (menu 5: 128).
        Act("draw_health", {X(8), Y(20), X(40), Y(30), Num(5), Num(5)}) +
        Act("draw_text_transformed", {Str("H#I"), X(kTextLeft), Y(kTransformedTop), Num(2), Num(1), Num(10)}) +
        Act("draw_variable", {Num(12.5), X(kTextLeft), Y(kVariableTop)}) +
        Act("draw_score", {X(kTextLeft), Y(kScoreTop), Str("S:")}) +
        Act("draw_life", {X(kTextLeft), Y(kLifeTop), Str("L")}) +
        // Right-aligned block font: "AA" ends at x 40.
        Act("font", {Num(0), Num(2)}) + Act("draw_text", {Str("AA"), X(40), Y(144)}) +
        // Above the instance the effect shows; below it, the floor the instance drew hides it.
        Act("effect", {Num(6), X(60), Y(176), Num(0), Num(0xFF), Num(1)}) +
        Act("effect", {Num(6), X(140), Y(176), Num(0), Num(0xFF), Num(0)});
    const Code plain =
        Do(Call("draw_set_font", {Num(-1)})) + Do(Call("draw_set_halign", {Num(0)})) +
        Do(Call("draw_text_transformed",
                {Num(kTextRight), Num(kTransformedTop), Add(Add(Str("H"), NewLine()), Str("I")), Num(2), Num(1), Num(10)})) +
        Do(Call("draw_text", {Num(kTextRight), Num(kVariableTop), Call("string", {Num(12.5)})})) +
        Do(Call("draw_text", {Num(kTextRight), Num(kScoreTop), Str("S:1234")})) +
        Do(Call("draw_text", {Num(kTextRight), Num(kLifeTop), Str("L3")})) +
        // The mark whose colour the step sets before its redraw.
        Do(Call("draw_set_colour", {Get("global.mark")})) +
        Do(Call("draw_rectangle", {Num(182), Num(0), Num(189), Num(7), Num(0)}));
    // A redraw asked for while the room is drawn only sleeps: the room is not drawn inside itself.
    return Act("set_relative", {Num(1)}) + relative + Act("set_relative", {Num(0)}) + plain + Act("sleep", {Num(1), Num(1)});
}

std::string Program(const Code& createExtra) {
    const Code create = Put("global.mark", Num(0xFF)) + Put("self.steps", Num(0)) + Act("set_score", {Num(1234)}) +
                        Act("set_life", {Num(3)}) + Act("set_health", {Num(50)}) + createExtra;
    // Step 1 draws the room in its own frame before any frame of the loop; step 2 saves the frame
    // drawn at the end of step 1.
    const Code step =
        Inc("self.steps", 1) +
        If(Cmp(Get("self.steps"), "eq", Num(1)),
           Put("global.mark", Num(0xFF00)) + Act("sleep", {Num(10), Num(1)}) +
               Do(Call("show_debug_message", {Add(Str("@mark "), Call("string", {Call("draw_getpixel", {Num(185), Num(3)})}))}))) +
        If(Cmp(Get("self.steps"), "eq", Num(2)), Do(Call("screen_save", {Str("actions.png")})) + Do(Call("game_end")));
    return ".code painter_create\n" + create + ".code painter_step\n" + step + ".code painter_draw\n" + DrawEvent();
}

bytecode::GameParts Parts() {
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.majorVersion = 1;
        h.roomOrder = {0};
        h.windowWidth = h.windowHeight = kSize;
        h.lastInstanceId = 100001;
    };
    parts.chunks = ActionDrawWorld;
    return parts;
}

// The block of the screenshot at (x, y), w x h, as rows of colours.
std::vector<uint32_t> Block(const BytecodeRun& run, int x, int y, int w, int h) {
    std::vector<uint32_t> block;
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col) block.push_back(run.Rgb(col, row));
    return block;
}
int Lit(const std::vector<uint32_t>& block) {
    int n = 0;
    for (uint32_t c : block) n += c != kFloor;
    return n;
}

TEST(ActionDrawRun, EachDrawActionDrawsWhereItsRelativeCoordinatesSay) {
    BytecodeRunOptions options;
    options.draw = true;
    options.screenshot = "actions.png";
    options.timeoutSeconds = 60;
    const BytecodeRun run = RunBytecodeGame(Program(""), Parts(), options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
    ASSERT_EQ(run.width, kSize) << run.output;

    // The redraw of action_sleep put the mark's new colour on the screen before the step ended.
    EXPECT_EQ(LinesStartingWith(run.output, "@mark "), std::vector<std::string>{"@mark 65280"}) << run.output;

    const struct {
        int x, y;
        uint32_t rgb;
        const char* what;
    } points[] = {
        {2, 160, kFloor, "tiled background far from its point"},
        {189, 189, kFloor, "tiled background in the far corner"},
        {5, 5, kRed, "sprite frame 0, top-left"},
        {11, 11, kRed, "sprite frame 0, bottom-right"},
        {3, 3, kFloor, "sprite frame 0 starts at its point"},
        {12, 8, kFloor, "sprite frame 0 is 8 wide"},
        {20, 8, kBlue, "the instance's own frame"},
        {31, 8, kYellow, "background once"},
        {37, 8, kFloor, "background once is 8 wide"},
        {46, 8, kRed, "first life"},
        {63, 8, kRed, "third life"},
        {69, 8, kFloor, "no fourth life"},
        {14, 25, kWhite, "health bar filled half"},
        {34, 25, 0x800000, "health bar back"},
        {24, 20, kBlack, "health bar border"},
        {28, 148, kWhite, "right-aligned block font, first A"},
        {37, 148, kWhite, "right-aligned block font, second A"},
        {43, 148, kFloor, "right-aligned text ends at its point"},
        {21, 148, kFloor, "right-aligned text starts two glyphs before"},
        {185, 3, kGreen, "the mark as the step left it"},
    };
    for (const auto& p : points) EXPECT_EQ(run.Rgb(p.x, p.y), p.rgb) << p.what << " at " << p.x << "," << p.y;

    // The star above shows red at its point; the one below is hidden.
    const uint32_t star = run.Rgb(60, 176);
    EXPECT_GT(star >> 16, (star >> 8) & 0xFF) << std::hex << star;
    EXPECT_EQ(run.Rgb(140, 176), kFloor);

    // Each text action matches the text the text built-ins draw.
    for (const auto& [top, what] : {std::pair{kTransformedTop, "transformed text"}, std::pair{kVariableTop, "variable"},
                                    std::pair{kScoreTop, "score"}, std::pair{kLifeTop, "lives"}}) {
        const std::vector<uint32_t> action = Block(run, kTextLeft - 4, top - 4, 88, kRowHeight + (top == kTransformedTop ? 12 : 0));
        const std::vector<uint32_t> plain = Block(run, kTextRight - 4, top - 4, 88, kRowHeight + (top == kTransformedTop ? 12 : 0));
        int differing = 0;
        for (size_t i = 0; i < action.size(); ++i) differing += action[i] != plain[i];
        EXPECT_GT(Lit(action), 0) << what;
        EXPECT_EQ(differing, 0) << what;
    }
}

TEST(ActionDrawRun, HeadlessTheActionsDrawNothingAndMissingResourcesAreReported) {
    BytecodeRunOptions options = SealedHeadlessRun();
    options.timeoutSeconds = 60;
    const Code missing = Act("draw_sprite", {Num(9), Num(0), Num(0), Num(0)}) +
                         Act("draw_background", {Num(9), Num(0), Num(0), Num(0)}) +
                         Act("draw_life_images", {Num(0), Num(0), Num(9)});
    const BytecodeRun run = RunBytecodeGame(Program(missing), Parts(), options);
    // The two reports, and nothing else, make the exit code 1.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "ERROR!!!").size(), 2u) << run.output;
    const std::string sprite = "Trying to draw a non-existing sprite.", background = "Trying to draw a non-existing background.";
    const size_t first = run.output.find(sprite);
    ASSERT_NE(first, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(sprite, first + 1), std::string::npos) << "life images of a missing sprite draw nothing\n" << run.output;
    EXPECT_NE(run.output.find(background), std::string::npos) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "@mark "), std::vector<std::string>{"@mark 0"}) << run.output;
}

}  // namespace action_draw_run
