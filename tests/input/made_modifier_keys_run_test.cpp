// Whole headless runs of runner-bytecode in which a script presses and releases the keys of Shift,
// Ctrl and Alt with keyboard_key_press and keyboard_key_release, named by their generic or their
// side code: the next step shows the key held under both codes, as the keyboard's own key would
// be, and the step after the release shows neither.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace made_modifier_keys_run {

using namespace gamedata::zasm;
using Code = gamedata::zasm::Code;

// The codes whose held state each step prints.
const std::vector<int> kWatched = {16, 17, 18, 160, 161, 162, 163, 164, 165};

// "held <step>:" and the watched codes held in that step, each after a blank.
Code HeldLine() {
    Code text = Add(Str("held "), Add(Call("string", {Get("global.steps")}), Str(":")));
    for (int code : kWatched)
        text = Add(text, Call("string_copy", {Str(" " + std::to_string(code)), Num(1),
                                              Mul(Call("keyboard_check", {Num(code)}), Num(100))}));
    return Do(Call("show_debug_message", {text}));
}

struct MadeKeyCase {
    int key;             // the code the script presses and releases
    std::string pressed;  // the held codes of the step after the press
};

TEST(MadeModifierKeysRun, AMadeShiftCtrlOrAltKeyIsHeldUnderItsGenericAndSideCodes) {
    const std::vector<MadeKeyCase> cases = {
        {16, " 16 160"},  {160, " 16 160"}, {161, " 16 161"}, {17, " 17 162"}, {162, " 17 162"},
        {163, " 17 163"}, {18, " 18 164"},  {164, " 18 164"}, {165, " 18 165"},
    };
    for (const MadeKeyCase& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key));
        // Step 1 presses, step 2 prints and releases, step 3 prints and ends the game.
        const Code step = Inc("global.steps", 1) +
                          If(Cmp(Get("global.steps"), "eq", Num(1)), Do(Call("keyboard_key_press", {Num(c.key)}))) +
                          If(Cmp(Get("global.steps"), "eq", Num(2)), HeldLine() + Do(Call("keyboard_key_release", {Num(c.key)}))) +
                          If(Cmp(Get("global.steps"), "eq", Num(3)), HeldLine() + Do(Call("game_end")));
        const std::string program = ".code init\n.glob\n" + Put("global.steps", Num(0)) + ".code step\n" + step;
        BytecodeRunOptions options = SealedHeadlessRun();
        options.timeoutSeconds = 60;
        const BytecodeRun run = RunBytecodeGame(program, OneRoomGameParts([](datafile::Writer& w) {
            WriteOneObjectWorld(w, "obj_keys", {{EVENT_STEP, 0, 1}}, NamedRoom("rm_keys"));
        }), options);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(LinesStartingWith(run.output, "held "), (std::vector<std::string>{"held 2:" + c.pressed, "held 3:"}))
            << run.output;
    }
}

}  // namespace made_modifier_keys_run
