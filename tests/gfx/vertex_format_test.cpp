// vertex_format_test.cpp - vertex format records: element offsets, strides and usage masks, ids
// that are never reused, input descriptions, and the table's lookups.
#include <gtest/gtest.h>

#include "gfx/batch/vertex_format.h"
#include "gfx/batch/vertex_builder.h"

namespace {

// Builds vertex formats through the public calls and checks the records the table keeps for them.
// Each test starts from freshly initialised batcher and format modules, so ids count from
// 0x1000000 whatever ran before. Formats go in through Make, which registers them, and come back
// by id through VertexFormat_Find; the tests then read the record's fields directly, or delete ids
// and look them up again.
class VertexFormats : public ::testing::Test {
protected:
    void SetUp() override {
        VertexBuilder_InitModule();
        VertexFormat_InitModule();
    }
    void TearDown() override { VertexFormat_ShutdownModule(); }

    // Gives the elements the bits 1, 2, 4 and so on in list order, so six elements leave an
    // elementMask of 0x3F. The caller keeps just the id: after registering, the record is reached
    // through the table and is not deleted here.
    static int32_t Make(std::initializer_list<std::pair<int32_t, int32_t>> elements) {
        auto* format = new CVertexFormat();
        uint32_t bit = 1;
        for (auto [type, usage] : elements) {
            format->AddElement(type, usage, bit);
            bit <<= 1;
        }
        return VertexFormat_Register(format);
    }
};

TEST_F(VertexFormats, ElementsArePackedAndDescribed) {
    const int32_t id = Make({{VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION},
                             {VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR},
                             {VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD},
                             {VERTEX_TYPE_FLOAT4, VERTEX_USAGE_TEXCOORD},
                             {VERTEX_TYPE_UBYTE4, VERTEX_USAGE_BLENDINDICES},
                             {9, VERTEX_USAGE_FOG}});  // no such type: no bytes
    CVertexFormat* format = VertexFormat_Find(id);
    ASSERT_NE(format, nullptr);
    struct Want {
        int32_t offset, semanticIndex, deviceFormat;
    };
    // Each offset is the sum of the sizes before it: 8 + 4 + 8 + 16 + 4 = 40. The semantic index
    // counts earlier elements of the same usage, so the second texture coordinate gets 1 while the
    // others stay at 0.
    const Want want[] = {{0, 0, 16}, {8, 0, 28}, {12, 0, 16}, {20, 1, 2}, {36, 0, 30}, {40, 0, 0}};
    ASSERT_EQ(format->ElementCount(), 6);
    ASSERT_EQ(format->inputs.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(format->elements[i].offset, want[i].offset) << i;
        EXPECT_EQ(format->inputs[i].offset, want[i].offset) << i;
        EXPECT_EQ(format->inputs[i].semanticIndex, want[i].semanticIndex) << i;
        EXPECT_EQ(format->inputs[i].deviceFormat, want[i].deviceFormat) << i;
        EXPECT_EQ(format->inputs[i].inputSlot, 0) << i;
    }
    // The element of unknown type sits at offset 40 and adds nothing, so the stride is 40 as well.
    EXPECT_EQ(format->stride, 40);
    EXPECT_EQ(format->elementMask, 0x3Fu);
    // Six elements give five bits, because both texture coordinates share one. The element without
    // bytes still counts towards its usage.
    EXPECT_EQ(format->usageMask, (1u << 1) | (1u << 2) | (1u << 4) | (1u << 6) | (1u << 12));

    // The batcher's usual trio: offsets 0, 8, 12, stride 20, mask 0x16.
    CVertexFormat* trio = VertexFormat_Find(Make({{VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION},
                                                  {VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR},
                                                  {VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD}}));
    EXPECT_EQ(trio->stride, 20);
    EXPECT_EQ(trio->usageMask, VERTEX_MASK_POSITION_COLOUR_TEXCOORD);
    EXPECT_EQ(VertexBuilder_LayoutStride(static_cast<uint32_t>(trio->id)), 20);
}

TEST_F(VertexFormats, IdsOnlyGrowWithinAGameAndDeletedFormatsAreGone) {
    const int32_t first = Make({});
    const int32_t second = Make({{VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION}});
    EXPECT_EQ(first, 0x1000000);
    EXPECT_EQ(second, 0x1000001);
    EXPECT_EQ(VertexFormat_Find(first)->stride, 0);  // no elements
    EXPECT_EQ(VertexFormat_Find(second), VertexFormat_Find(second));  // the cached answer
    VertexFormat_Delete(second);
    EXPECT_EQ(VertexFormat_Find(second), nullptr);
    VertexFormat_Delete(second);  // unknown now: nothing
    // Lies below the first id given out, so it matches no format.
    VertexFormat_Delete(0x1234);
    // The deleted 0x1000001 leaves a gap: a stale id held by a script must not come to mean
    // another format.
    EXPECT_EQ(Make({}), 0x1000002);
    // The game's end frees them all, and the next game numbers its own from the start.
    VertexFormat_FreeAll();
    // This id was not deleted above, so its absence is the work of VertexFormat_FreeAll.
    EXPECT_EQ(VertexFormat_Find(first), nullptr);
    EXPECT_EQ(VertexFormat_Find(0x1000002), nullptr);
    EXPECT_EQ(Make({}), 0x1000000);
}

}  // namespace
