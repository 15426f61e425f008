// The legacy resource-replacing and platform actions in whole headless runs of runner-bytecode:
// each reaches the built-in it stands for (none reports that it is not available), the replace
// actions check the resource and then the file and keep the sprite's origin, the message goes to
// the console with '#' as a new line, and the web page action reports a refused address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/header_chunks.h"
#include "datafile/sprite_chunk.h"
#include "datafile/texture_chunks.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

using namespace gamedata::zasm;

// Runs small bytecode programs in a one-object headless game and judges them by console output and
// exit code. WriteSpriteWorld supplies the sprite and the object whose create event holds the
// test's code. The fixture's Run writes the replacement strip, puts it beside the game, appends
// the call that ends the game and starts the run. Values come back only as text, so ShowAction
// prints each one behind a label and the tests pick out lines by that label.
constexpr uint32_t kReplaceRed = 0xFF0000FFu;

// Sprite 0: one 4 x 4 red frame with its origin at (1, 2); object 0 placed once.
void WriteSpriteWorld(datafile::Writer& w) {
    const std::vector<uint32_t> red(16, kReplaceRed);
    const datafile::PackedFrames frames = datafile::PackFrames({red}, 4, 4, 0);
    // The texture items go first because the sprite refers to its frame by the label this returns.
    const std::vector<datafile::Label> labels = datafile::WriteTpag(w, frames.items);
    datafile::SpriteInfo sprite;
    sprite.name = "spr_box";
    sprite.width = sprite.height = 4;
    // The box edges are inclusive: a 4-pixel side ends at 3.
    sprite.bboxRight = sprite.bboxBottom = 3;
    // Two different non-zero values, so an origin that was reset or had its axes swapped would
    // show in the output.
    sprite.xorigin = 1;
    sprite.yorigin = 2;
    sprite.frames = {labels[0]};
    datafile::WriteSprt(w, {sprite}, true);
    datafile::WriteTxtr(w, {datafile::TexturePage(0, 0, datafile::MakePngImage(frames.pageWidth, frames.pageHeight, frames.texels))},
                        true);
    WriteOneObjectWorld(w, "obj_actions", {{EVENT_CREATE, 0, 0}}, NamedRoom("rm_actions"));
}

Code ShowAction(const std::string& label, const Code& value) {
    // The value is turned into text before it is joined to the label, so numbers and strings both
    // work.
    return Do(Call("show_debug_message", {Add(Str(label + " "), Call("string", {value}))}));
}

class ActionPlatformRun : public ::testing::Test {
protected:
    const ScratchFolder dir{"action_platform"};

    BytecodeRun Run(const Code& create) {
        // A strip of two 3 x 5 frames beside the game, for the sprite replacement.
        const std::string strip = dir / "strip.png";
        // The strip has the same colour as the sprite's own frame but another size: 6 x 5 is 30
        // texels, and cut in two it gives frames 3 wide.
        WriteBytesFile(strip, datafile::MakePngImage(6, 5, std::vector<uint32_t>(30, kReplaceRed)));
        BytecodeRunOptions options = SealedHeadlessRun();
        options.besideGame = {{strip, "strip.png"}};
        options.timeoutSeconds = 60;
        // The create code ends the game itself, after the test's actions, so the run need not wait
        // for the timeout.
        return RunBytecodeGame(".code create\n" + create + Do(Call("game_end", {Num(0)})),
                               OneRoomGameParts(WriteSpriteWorld), options);
    }
};

TEST_F(ActionPlatformRun, ReplaceActionsCheckTheResourceThenTheFileAndKeepTheOrigin) {
    // Each call fails for one reason at most: sprite 7, background 3 and sound 3 are missing
    // though the file is there, while sprite 0 exists but missing.png does not. Only the last
    // replacement succeeds, and the values shown after it describe the new sprite.
    const Code create =
        Do(Call("action_replace_sprite", {Num(7), Str("strip.png"), Num(2)})) +
        Do(Call("action_replace_sprite", {Num(0), Str("missing.png"), Num(2)})) +
        Do(Call("action_replace_background", {Num(3), Str("strip.png")})) +
        Do(Call("action_replace_sound", {Num(3), Str("strip.png")})) +
        Do(Call("action_replace_sprite", {Num(0), Str("strip.png"), Num(2)})) +
        ShowAction("size", Add(Add(Call("string", {Call("sprite_get_width", {Num(0)})}), Str("x")),
                         Call("string", {Call("sprite_get_number", {Num(0)})}))) +
        ShowAction("origin", Add(Add(Call("string", {Call("sprite_get_xoffset", {Num(0)})}), Str(",")),
                           Call("string", {Call("sprite_get_yoffset", {Num(0)})})));
    const BytecodeRun run = Run(create);
    // The reports of missing resources and files do not make the run fail.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("not available"), std::string::npos) << run.output;
    // Three missing resources, then one missing file, in the order the actions ran.
    const std::string resource = "Trying to replace non-existing resource.", file = "File does not exist.";
    const size_t first = run.output.find(resource);
    ASSERT_NE(first, std::string::npos) << run.output;
    const size_t missingFile = run.output.find(file);
    ASSERT_NE(missingFile, std::string::npos) << run.output;
    EXPECT_LT(first, missingFile);
    // Searching on from the file report skips the one for sprite 7, so a match must come from a
    // later call.
    EXPECT_NE(run.output.find(resource, missingFile), std::string::npos) << "background and sound are checked too\n" << run.output;
    // Width, then frame count: 6 / 2 = 3 and 2 frames. An unreplaced sprite would print 4x1.
    EXPECT_EQ(LinesStartingWith(run.output, "size "), std::vector<std::string>{"size 3x2"}) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "origin "), std::vector<std::string>{"origin 1,2"}) << run.output;
}

TEST_F(ActionPlatformRun, PlatformActionsReachTheirBuiltIns) {
    const Code create =
        Do(Call("action_message", {Str("first#second")})) + Do(Call("action_show_info")) +
        Do(Call("action_show_video", {Str("intro.mp4"), Num(1), Num(0)})) +
        ShowAction("question", Call("action_if_question", {Str("really?")})) +
        ShowAction("no button", Call("action_if_mouse", {Num(0)})) + ShowAction("left", Call("action_if_mouse", {Num(1)})) +
        Do(Call("action_set_cursor", {Num(0), Num(0)})) + ShowAction("cursor", Get("self.@cursor_sprite")) +
        Do(Call("action_fullscreen", {Num(1)})) + ShowAction("full", Call("window_get_fullscreen")) +
        Do(Call("action_webpage", {Str("ftp://example.invalid/")}));
    const BytecodeRun run = Run(create);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("not available"), std::string::npos) << run.output;
    // The match needs a real line break, so a '#' passed through unchanged would fail.
    EXPECT_NE(run.output.find("first\nsecond"), std::string::npos) << run.output;
    // No button is held in the headless run, so asking for button 0 answers true and asking for
    // the left one answers false.
    EXPECT_EQ(LinesStartingWith(run.output, "no button "), std::vector<std::string>{"no button 1"}) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "left "), std::vector<std::string>{"left 0"}) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "cursor "), std::vector<std::string>{"cursor 0"}) << run.output;
    // The window still reads as not fullscreen after the action in a headless run.
    EXPECT_EQ(LinesStartingWith(run.output, "full "), std::vector<std::string>{"full 0"}) << run.output;
    // Only the presence of the line is checked, which shows that the question returned without a
    // user; its answer is left open.
    EXPECT_EQ(LinesStartingWith(run.output, "question ").size(), 1u) << run.output;
    // The refused address is reported in the output while the exit code stays 0.
    EXPECT_NE(run.output.find("Failed to open the webpage."), std::string::npos) << run.output;
}

}  // namespace
