// Shown virtual keys in a whole run: runner-bytecode draws them white over the finished frame, in
// GUI coordinates mapped into the window; a hidden or deleted key leaves the room's colour. The
// frame after is saved from the step, before the room is drawn again.
#include <gtest/gtest.h>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

constexpr uint32_t kWhite = 0xFFFFFF, kGrey = 0x404040;

// The object's create event adds three keys (8,8 16x16 shown; 40,8 8x8 shown then hidden; 40,40
// 8x8 shown then deleted) after `gui` (code run first); the second step saves the screen.
BytecodeRun KeysRun(const std::string& gui) {
    const std::string create =
        gui + Put("self.a", Call("virtual_key_add", {Num(8), Num(8), Num(16), Num(16), Num(65)})) +
        Put("self.b", Call("virtual_key_add", {Num(40), Num(8), Num(8), Num(8), Num(66)})) +
        Put("self.c", Call("virtual_key_add", {Num(40), Num(40), Num(8), Num(8), Num(67)})) +
        Do(Call("virtual_key_show", {Get("self.a")})) + Do(Call("virtual_key_show", {Get("self.b")})) +
        Do(Call("virtual_key_show", {Get("self.c")})) + Do(Call("virtual_key_hide", {Get("self.b")})) +
        Do(Call("virtual_key_delete", {Get("self.c")})) + Put("self.steps", Num(0));
    const std::string step = Inc("self.steps", 1) +
                             If(Cmp(Get("self.steps"), "eq", Num(2)),
                                Do(Call("screen_save", {Str("keys.png")})) + Do(Call("game_end")));
    const bytecode::GameParts parts =
        SquareRoomGameParts("rm_keys", 64, kGrey, "obj_keys", {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}});
    BytecodeRunOptions options;
    options.draw = true;
    options.screenshot = "keys.png";
    BytecodeRun run = RunBytecodeGame(".code keys_create\n" + create + ".code keys_step\n" + step, parts, options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return run;
}

TEST(VirtualKeyDrawRun, ShownKeysAreDrawnInGuiCoordinatesAndHiddenOrDeletedOnesAreNot) {
    const BytecodeRun plain = KeysRun("");
    ASSERT_EQ(plain.width, 64) << plain.output;
    for (auto [x, y] : {std::pair{8, 8}, {23, 23}, {15, 15}}) EXPECT_EQ(plain.Rgb(x, y), kWhite) << x << "," << y;
    for (auto [x, y] : {std::pair{24, 15}, {15, 24}, {7, 7}, {43, 11}, {43, 43}})
        EXPECT_EQ(plain.Rgb(x, y), kGrey) << x << "," << y;

    // A GUI half the window's size: the key's 16 GUI pixels cover 32 of the window.
    const BytecodeRun halved = KeysRun(Do(Call("display_set_gui_size", {Num(32), Num(32)})));
    ASSERT_EQ(halved.width, 64) << halved.output;
    for (auto [x, y] : {std::pair{16, 16}, {47, 47}}) EXPECT_EQ(halved.Rgb(x, y), kWhite) << x << "," << y;
    for (auto [x, y] : {std::pair{15, 16}, {48, 30}}) EXPECT_EQ(halved.Rgb(x, y), kGrey) << x << "," << y;
}

}  // namespace
