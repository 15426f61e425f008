// Text files read by handle in a whole run of runner-bytecode, on a file in the game's folder that
// holds the byte 0xFF: file_text_read_string never keeps that byte, while file_text_readln gives
// each line back byte for byte, its line end and any 0xFF included.
#include <gtest/gtest.h>

#include <string>

#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"

namespace {

using namespace gamedata::zasm;

// "label:" and the bytes of the text as decimal numbers, separated by blanks.
Code ShowBytes(const std::string& label, const Code& text) {
    const Code bytes =
        Put("global.t", text) + Put("global.out", Str(label + ":")) + Put("global.i", Num(1)) +
        While(Cmp(Get("global.i"), "le", Call("string_byte_length", {Get("global.t")})),
              Put("global.out", Add(Add(Get("global.out"), Str(" ")),
                                    Call("string", {Call("string_byte_at", {Get("global.t"), Get("global.i")})}))) +
                  Inc("global.i", 1));
    return bytes + Do(Call("show_debug_message", {Get("global.out")}));
}

TEST(TextFileBytesRun, ReadlnKeepsEveryByteOfALineWhileReadStringDropsFF) {
    const ScratchFolder folder("text_bytes");
    WriteBytesFile(folder / "ff.txt", {'a', 0xFF, 'b', '\r', '\n', 'c', 0xFF});
    const Code f = Get("global.f");
    const Code open = Put("global.f", Call("file_text_open_read", {Str("ff.txt")}));
    const Code close = Do(Call("file_text_close", {f}));
    struct Case {
        const char* label;
        Code reads;
        const char* line;
    };
    const Case cases[] = {
        {"string", ShowBytes("string", Call("file_text_read_string", {f})), "string: 97 98"},
        {"line 1", ShowBytes("line 1", Call("file_text_readln", {f})), "line 1: 97 255 98 13 10"},
        {"last line", Do(Call("file_text_readln", {f})) + ShowBytes("last line", Call("file_text_readln", {f})),
         "last line: 99 255"},
        {"after the end", Do(Call("file_text_readln", {f})) + Do(Call("file_text_readln", {f})) +
                              ShowBytes("after the end", Call("file_text_readln", {f})),
         "after the end:"},
    };
    std::string code = ".code room_code\n";
    for (const Case& c : cases) code += open + c.reads + close;
    code += Do(Call("game_end"));
    BytecodeRunOptions options = SealedHeadlessRun();
    options.besideGame = {{folder / "ff.txt", "ff.txt"}};
    const BytecodeRun run = RunBytecodeGame(code, RoomCodeGameParts("rm_text"), options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const Case& c : cases)
        EXPECT_NE(run.output.find(std::string(c.line) + "\n"), std::string::npos) << c.label << "\n" << run.output;
}

}  // namespace
