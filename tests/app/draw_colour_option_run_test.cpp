// The data file's draw colour option in a whole run of runner-bytecode: the game starts drawing in
// the colour its options name, whatever the header's major version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/header_chunks.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"

namespace {

using namespace gamedata::zasm;

TEST(DrawColourOptionRun, TheGameStartsInTheOptionsDrawColourInEitherMajorVersion) {
    struct Case {
        uint32_t majorVersion;
        const char* colour;  // the option's text: hexadecimal, octal or decimal
        const char* expected;
    } const cases[] = {
        {1, "0x00FF00", "65280"},
        {2, "0x00FF00", "65280"},
        {1, "0377", "255"},
    };
    for (const Case& c : cases) {
        bytecode::GameParts parts = TwoInstancesRoomCodeGameParts("rm_colour");
        parts.header = [&c](datafile::Gen8Info& h) {
            h.roomOrder = {0};
            h.lastInstanceId = kOneObjectInstanceId + 1;
            h.majorVersion = c.majorVersion;
        };
        parts.afterHeader = [&c](datafile::Writer& w) {
            datafile::OptnInfo options;
            options.constants = {{"@@DrawColour", c.colour}};
            datafile::WriteOptn(w, options);
        };
        const std::string code = ".code room_code\n" +
                                 Do(Call("show_debug_message", {Add(Str("colour "), Call("string", {Call("draw_get_colour")}))}));
        const BytecodeRun run = RunBytecodeGame(code, parts, SealedHeadlessRun());
        EXPECT_EQ(LinesStartingWith(run.output, "colour "), std::vector<std::string>{std::string("colour ") + c.expected})
            << "major " << c.majorVersion << " option " << c.colour << "\n" << run.output;
    }
}

}  // namespace
