// Steps the runner takes at set moments, in whole runs of runner-bytecode drawing offscreen: the
// legacy snapshot action saves the whole back buffer as it stands (and reports an empty name),
// and the shutdown frees every texture left, also when the game ended with a surface still set
// as the target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/header_chunks.h"
#include "datafile/sprite_chunk.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

// Named apart, as the test files are compiled together.
namespace runner_steps_run {

using namespace gamedata::zasm;

enum CodeIndex : int32_t { kInit, kCreate, kStep, kDraw };

// Sprite 0 (a red 4 x 4 frame on page 0) and one object with create, step and draw events,
// placed once in the only room.
void StepsWorld(datafile::Writer& w) {
    WriteBoxSprites(w, 4, {[](datafile::SpriteInfo& s) { s.name = "spr_red"; }});
    WriteOneObjectWorld(w, "obj_steps", {{EVENT_CREATE, 0, kCreate}, {EVENT_STEP, 0, kStep}, {EVENT_DRAW, 0, kDraw}},
                        NamedRoom("rm_steps"));
}

// A program of create, step and draw code; the step ends the game with exit code 3 after 30
// steps, so that a lost end fails instead of hanging.
std::string Program(const Code& create, const Code& step, const Code& draw) {
    return ".code init\n.glob\n" + Put("global.steps", Num(0)) + ".code create\n" + create + ".code step\n" +
           Inc("global.steps", 1) + If(Cmp(Get("global.steps"), "gt", Num(30)), Do(Call("game_end", {Num(3)}))) + step +
           ".code draw\n" + draw;
}

BytecodeRun PlayGame(const std::string& program, const std::string& screenshot = "") {
    BytecodeRunOptions options;
    options.draw = true;
    options.noDisplay = options.leakCheck = true;
    options.timeoutSeconds = 60;
    options.screenshot = screenshot;
    return RunBytecodeGame(program, OneRoomGameParts(StepsWorld, 1000), options);
}

TEST(RunnerSteps, TheSnapshotActionSavesTheBackBufferAndReportsAnEmptyName) {
    const Code draw = Do(Call("draw_clear_alpha", {Num(0xFF), Num(0)})) + Do(Call("draw_sprite", {Num(0), Num(0), Num(0), Num(0)})) +
                      If(Cmp(Get("global.steps"), "eq", Num(2)),
                         Do(Call("action_snapshot", {Str("")})) + Do(Call("action_snapshot", {Str("snap.png")})) +
                             Do(Call("game_end", {Num(0)})));
    const BytecodeRun run = PlayGame(Program("", "", draw), "snap.png");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Trying to save screen to empty image file name."), std::string::npos) << run.output;
    ASSERT_GT(run.width, 4) << run.output;
    ASSERT_GT(run.height, 4) << run.output;
    // The red sprite at the corner and the red clear around it (0xRRGGBB here).
    EXPECT_EQ(run.Rgb(1, 1), 0xFF0000u);
    EXPECT_EQ(run.Rgb(run.width - 1, run.height - 1), 0xFF0000u);
    // The back buffer as it stands, its alpha kept (screen_save would have made it opaque).
    auto alpha = [&run](int x, int y) { return run.rgba[(size_t(y) * size_t(run.width) + size_t(x)) * 4 + 3]; };
    EXPECT_EQ(alpha(1, 1), 255);
    EXPECT_EQ(alpha(run.width - 1, run.height - 1), 0);
}

// Textures of every kind are left at the end (the data file's page, a sprite made from a
// surface, surfaces, one of them still the target): the shutdown frees them all, and a target
// left set does not stop the free.
TEST(RunnerSteps, TheShutdownFreesEveryTextureLeftAndATargetLeftSet) {
    const Code create = Put("self.s", Call("surface_create", {Num(8), Num(8)})) +
                        Put("self.t", Call("surface_create", {Num(8), Num(8)}));
    const Code draw =
        Do(Call("draw_sprite", {Num(0), Num(0), Num(0), Num(0)})) +
        If(Cmp(Get("global.steps"), "eq", Num(2)),
           Do(Call("surface_set_target", {Get("self.t")})) + Do(Call("draw_clear", {Num(0xFF00)})) +
               Do(Call("surface_reset_target")) +
               Put("self.made", Call("sprite_create_from_surface",
                                     {Get("self.t"), Num(0), Num(0), Num(8), Num(8), Num(0), Num(0), Num(0), Num(0)})) +
               Do(Call("show_debug_message", {Add(Str("made "), Call("string", {Call("sprite_exists", {Get("self.made")})}))})) +
               Do(Call("surface_set_target", {Get("self.s")})) + Do(Call("game_end", {Num(0)})));
    const BytecodeRun run = PlayGame(Program(create, "", draw));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("made 1"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Cannot free this surface"), std::string::npos) << run.output;
}

}  // namespace runner_steps_run
