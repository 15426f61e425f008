// draw_highscore on a real device with the runner's own font: ten rows a tenth of the height
// apart, each score ending at the right edge.
#include <gtest/gtest.h>

#include "datafile/game_header.h"
#include "data/file/highscore.h"
#include "draw/text/font_table.h"
#include "draw/text/text.h"
#include "gfx/draw_fixture.h"
#include "input/builtins_interaction.h"
#include "runtime/code/function_registry.h"
#include "runtime/value/value.h"

namespace {

class DrawHighscore : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        Font_Init();
        Text_InitModule();
        Function_Interaction_Register();
        Highscore_SetDefaultName("");
        Highscore_Clear();
        // The batcher's staging area grown once, so that the rows are not split across batches.
        VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, GR_GetWhiteTexture(), 24, 6 * 400);
        VertexBuilder_ReleaseVerts(6 * 400);
        NewBatch();
    }
    void TearDown() override {
        Highscore_SetDefaultName("<nobody>");
        Highscore_Clear();
        Code_Function_Free();
        Text_ResetState();
        Font_Init();
        DrawFixture::TearDown();
    }
};

TEST_F(DrawHighscore, TenRowsATenthApartScoresEndingAtTheRight) {
    int id = -1;
    ASSERT_TRUE(Code_Function_Find("draw_highscore", &id));
    TRoutine routine = nullptr;
    Code_Function_Get(id, nullptr, &routine, nullptr);
    RValue args[4];
    const double values[] = {0, 0, 60, 95};
    for (int i = 0; i < 4; ++i) {
        Value_InitUndefined(&args[i]);
        Value_SetReal(&args[i], values[i]);
    }
    NewBatch();
    RValue result;
    Value_InitUndefined(&result);
    Value_SetReal(&result, 0);
    routine(&result, nullptr, nullptr, 4, args);
    // Empty names draw nothing: the quads are the ten scores "0".
    const Pending p = PendingBatch();
    ASSERT_EQ(p.v24.size(), 6u * 10);
    const float top = p.v24[0].y, right = p.v24[2].x;
    // Row 1's score is the text drawn where its width makes it end at x2.
    NewBatch();
    Text_Draw(float(60 - Text_GetWidth("0", -1)), 0, "0", -1, -1);
    const Pending alone = PendingBatch();
    ASSERT_EQ(alone.v24.size(), 6u);
    for (size_t v = 0; v < 6; ++v) {
        EXPECT_FLOAT_EQ(alone.v24[v].x, p.v24[v].x) << v;
        EXPECT_FLOAT_EQ(alone.v24[v].y, p.v24[v].y) << v;
    }
    for (size_t row = 0; row < 10; ++row) {
        EXPECT_FLOAT_EQ(p.v24[6 * row].y - top, 9.0f * float(row)) << row;  // (95 - 0) / 10 is 9
        EXPECT_FLOAT_EQ(p.v24[6 * row + 2].x, right) << row;
    }
}

}  // namespace
