// string_format in a whole run of runner-bytecode: the number printed with the width total + dec + 1
// (or total without decimals) and dec decimals, right-aligned with spaces, however long the text
// comes out: no width, precision or digit is cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"

namespace {

using namespace gamedata::zasm;

// "<length> <position of the point> <count of zeros> <first four characters>" of the text in
// global.t: the shape of a text too long to show.
Code Shape() {
    const Code t = Get("global.t");
    const auto text = [](const Code& value) { return Call("string", {value}); };
    return Add(Add(Add(Add(Add(Add(text(Call("string_length", {t})), Str(" ")), text(Call("string_pos", {Str("."), t}))),
                           Str(" ")),
                       text(Call("string_count", {Str("0"), t}))),
                   Str(" ")),
               Call("string_copy", {t, Num(1), Num(4)}));
}

TEST(StringFormatRun, WidthAndDecimalsAreKeptWhateverTheLength) {
    struct Case {
        const char* label;
        Code format;
        bool shape;  // show the shape of the text rather than the text
        const char* shown;
    };
    const auto format = [](const Code& x, double total, double dec) { return Call("string_format", {x, Num(total), Num(dec)}); };
    const Case cases[] = {
        {"pi", format(Num(3.14159), 3, 2), false, "|  3.14|"},
        {"negative", format(Num(-2.5), 0, 3), false, "|-2.500|"},
        {"no decimals", format(Num(7.6), 4, 0), false, "|   8|"},
        {"negatives read as 0", format(Num(7.2), -5, -1), false, "|7|"},
        {"text", format(Str("x"), 5, 5), false, "|x|"},
        // 200 + 50 + 1 wide with 50 decimals: "1." and its zeros after 199 spaces.
        {"wide", format(Num(1), 200, 50), true, "251 201 50     "},
        {"wide whole", format(Num(1), 300, 0), true, "300 0 0     "},
        // Every digit of a large number, past any fixed area.
        {"large", format(Num(1e300), 0, 0), true, "301 0 51 1000"},
        {"large with decimals", format(Num(1e300), 0, 2), true, "304 302 53 1000"},
    };
    std::string code = ".code room_code\n";
    for (const Case& c : cases) {
        code += Put("global.t", c.format);
        const Code shown = c.shape ? Shape() : Add(Add(Str("|"), Get("global.t")), Str("|"));
        code += Do(Call("show_debug_message", {Add(Str(std::string(c.label) + ":"), shown)}));
    }
    code += Do(Call("game_end"));
    const BytecodeRun run = RunBytecodeGame(code, RoomCodeGameParts("rm_format"), SealedHeadlessRun());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const Case& c : cases) ExpectLabelledLine(run.output, c.label, c.shown, ":");
}

}  // namespace
