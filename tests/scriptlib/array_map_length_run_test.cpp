// Array.prototype.map in a whole run of runner-bytecode whose callback shortens the array it walks:
// the walk keeps the length it read at the start, and map writes every element the callback cut off
// as absent, so that its result keeps that length, as it keeps a hole. The other walks, which build
// nothing of that length, stop calling at the cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "support/script_value_calls.h"

// A named namespace: the assembler builders stay out of the other files of this unity batch, whose
// own helpers share their names.
namespace array_map_length_run {

using namespace gamedata::zasm;
using script_value_calls::CallMethod;
using script_value_calls::ScriptRef;
using script_value_calls::Show;

// Script 0, the callback (element, index, array): on index 0 it sets the array's length to 2; it
// counts its calls in global.calls and answers the element times 10.
const char* const kCallback = R"(
.code scr_cut args=3
.script scr_cut
    push.v arg.1
    push.d 0
    conv.d.v
    set.v.v eq
    bf cut_done
    push.d 2
    conv.d.v
    push.v arg.2
    pop.v.v stacktop.length
cut_done:
    push.v global.calls
    push.d 1
    conv.d.v
    add.v.v
    pop.v.v global.calls
    push.v arg.0
    push.d 10
    conv.d.v
    mul.v.v
    ret.v
)";

// A new array [0, 1, ..., 9].
Code TenElements() {
    std::vector<Code> items;
    for (int i = 0; i < 10; ++i) items.push_back(Num(i));
    return Call("@@NewArray@@", items);
}

TEST(ArrayMapLengthRun, MapKeepsTheLengthWhenTheCallbackShortensTheArray) {
    const Code a = Get("global.a"), r = Get("global.r");
    const auto length = [](const Code& array) { return array + Line("push.v stacktop.length"); };
    // array[i]: the index, the array, then the indexed read (its name unused).
    const auto element = [](const Code& array, int i) { return Num(i) + array + Line("push.v indexed.x"); };
    Code code = ".code room_code\n" + Put("global.calls", Num(0));
    // map: ten places, the first two mapped, the eight cut off absent.
    code += Put("global.a", TenElements()) + Put("global.r", CallMethod(a, "map", {ScriptRef(0)}));
    code += Show("map length", length(r)) + Show("map calls", Get("global.calls")) + Show("array length", length(a)) +
            Show("map 1", element(r, 1)) + Show("map 5", Call("@@typeof@@", {element(r, 5)}));
    // filter and forEach call only for the elements still there.
    code += Put("global.calls", Num(0)) + Put("global.a", TenElements()) +
            Put("global.r", CallMethod(a, "filter", {ScriptRef(0)})) + Show("filter length", length(r)) +
            Show("filter calls", Get("global.calls"));
    code += Put("global.calls", Num(0)) + Put("global.a", TenElements()) + Do(CallMethod(a, "forEach", {ScriptRef(0)})) +
            Show("forEach calls", Get("global.calls"));
    code += Do(Call("game_end"));
    const BytecodeRun run = RunBytecodeGame(code + kCallback, RoomCodeGameParts("rm_map"), SealedHeadlessRun());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::pair<std::string, std::string>> want = {
        {"map length", "10"},   {"map calls", "2"},    {"array length", "2"},   {"map 1", "10"},
        {"map 5", "undefined"}, {"filter length", "1"}, {"filter calls", "2"}, {"forEach calls", "2"},
    };
    for (const auto& [label, value] : want)
        EXPECT_EQ(LinesStartingWith(run.output, label + " "), std::vector<std::string>{label + " " + value}) << run.output;
}

}  // namespace array_map_length_run
