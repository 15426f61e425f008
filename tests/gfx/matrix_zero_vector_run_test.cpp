// A headless run of runner-bytecode on a game outside the version-2 mode (where the legacy
// transforms exist) that builds transforms from vectors of no length: an axis rotation about the
// zero axis and a look-at whose view direction or side vector has no length give matrices of NaNs,
// as the plain normalisation gives them, where a zero vector left as it was used to give a
// matrix of plain numbers. Well-formed vectors beside them keep their usual matrices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/header_chunks.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"

namespace {

using namespace gamedata::zasm;

// "label:<a> <b> <c>": the given elements of the array, each "nan" for a NaN, else its value
// rounded to a whole number.
Code ShowElements(const std::string& label, const Code& array, const std::vector<int>& at) {
    Code s = Put("global.v", array);
    Code line = Str(label + ":");
    for (size_t i = 0; i < at.size(); ++i) {
        const Code e = At("global.v", Num(at[i]));
        const std::string shown = "global.shown" + std::to_string(i);
        s += If(Truth(Call("is_nan", {e})), Put(shown, Str("nan")), Put(shown, Call("string", {Call("round", {e})})));
        line = Add(i > 0 ? Add(line, Str(" ")) : line, Get(shown));
    }
    return s + Do(Call("show_debug_message", {line}));
}

bytecode::GameParts LegacyRoomCodeParts() {
    bytecode::GameParts parts = RoomCodeGameParts("rm_matrix");
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.majorVersion = 1;  // outside the version-2 mode: the legacy transforms exist
    };
    return parts;
}

TEST(MatrixZeroVectorRun, ZeroAxisAndDegenerateLookAtGiveNaNs) {
    struct Case {
        const char* label;
        Code setUp;
        Code array;
        std::vector<int> at;
        const char* shown;
    };
    const Code vertex = Call("d3d_transform_vertex", {Num(1), Num(1), Num(1)});
    const Code view = Call("matrix_get", {Num(0)});
    const Case cases[] = {
        {"set zero axis", Do(Call("d3d_transform_set_rotation_axis", {Num(0), Num(0), Num(0), Num(30)})), vertex, {0, 1, 2},
         "nan nan nan"},
        {"add zero axis",
         Do(Call("d3d_transform_set_identity")) + Do(Call("d3d_transform_add_rotation_axis", {Num(0), Num(0), Num(0), Num(30)})),
         vertex, {0, 1, 2}, "nan nan nan"},
        // About a z axis of length 2 by 180 degrees: x and y turn over.
        {"set long z axis", Do(Call("d3d_transform_set_rotation_axis", {Num(0), Num(0), Num(2), Num(180)})), vertex, {0, 1, 2},
         "-1 -1 1"},
        // Eye on the target: no view direction (m02, m12, m22).
        {"lookat eye on target", "", Call("matrix_build_lookat", {Num(1), Num(2), Num(3), Num(1), Num(2), Num(3), Num(0), Num(1), Num(0)}),
         {2, 6, 10}, "nan nan nan"},
        // Up along the view direction: no side vector (m00, m10, m20).
        {"lookat up along view", "",
         Call("matrix_build_lookat", {Num(0), Num(0), Num(-10), Num(0), Num(0), Num(0), Num(0), Num(0), Num(1)}), {0, 4, 8},
         "nan nan nan"},
        {"lookat", "", Call("matrix_build_lookat", {Num(0), Num(0), Num(-16000), Num(0), Num(0), Num(0), Num(0), Num(1), Num(0)}),
         {0, 5, 14}, "1 1 16000"},
        // The legacy projection builds its view with the same look-at.
        {"projection eye on target",
         Do(Call("d3d_set_projection", {Num(4), Num(4), Num(4), Num(4), Num(4), Num(4), Num(0), Num(1), Num(0)})), view,
         {2, 6, 10}, "nan nan nan"},
    };
    std::string code = ".code room_code\n";
    for (const Case& c : cases) code += c.setUp + ShowElements(c.label, c.array, c.at);
    code += Do(Call("game_end"));
    BytecodeRunOptions options = SealedHeadlessRun();
    options.draw = true;  // the device that keeps the matrices
    const BytecodeRun run = RunBytecodeGame(code, LegacyRoomCodeParts(), options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const Case& c : cases) ExpectLabelledLine(run.output, c.label, c.shown, ":");
}

}  // namespace
