// save_buffer_adapter_test.cpp - an instance saved into and loaded from a real grow buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "data/buffer/save_buffer_adapter.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/instance/instance_doubles.h"

namespace {

// Saves an instance through the adapter into a growing buffer, checks some raw bytes, then loads
// them into a second instance. Writing and reading share the buffer's one position, so the rewind
// with Seek must come between them. The second test takes bare texts and an integer along the same
// path.
TEST(SaveBufferAdapterTest, InstanceRoundTripThroughAGrowBuffer) {
    doubles::World world;
    world.objects.objects[5].traits = {OBJECT_FLAG_VISIBLE, -1, -1, 3, false, "obj_a"};
    Object_SetInstanceVariableCount(2);

    CInstance src(1.25f, -2, 100003, 5, false);
    src.SetAlarm(4, 30);
    src.PathState()->path_speed = -0.5f;
    src.SetImageBlend(0xFF00FF);
    Value_AssignString(src.GetOrAddVariableDirect(0), "hello");
    Value_SetReal(src.GetOrAddVariableDirect(1), 2.5);

    Buffer_Standard buffer(16, eBuffer_Grow, 1);
    Buffer_SaveAdapter save(&buffer);
    src.Serialise(&save);
    // Little-endian, designed widths: the id first, then the flags word.
    int32_t id;
    std::memcpy(&id, buffer.m_data, 4);
    EXPECT_EQ(id, 100003);
    float x;
    // Thirteen four-byte words precede x, so it starts at byte 52; a field added ahead of it moves
    // this offset.
    std::memcpy(&x, buffer.m_data + 13 * 4, 4);
    EXPECT_EQ(x, 1.25f);

    buffer.Seek(0, 0);
    // Starts with a different id and x, so the matches below come from the loaded data.
    CInstance dst(0, 0, 0, 42, true);
    dst.Deserialise(&save, true);
    // Nothing left over means the load consumed exactly what the save wrote.
    EXPECT_EQ(save.Remaining(), 0);
    EXPECT_EQ(dst.id, 100003);
    EXPECT_EQ(dst.x, 1.25f);
    EXPECT_EQ(dst.ImageBlend(), 0xFF00FFu);
    EXPECT_EQ(dst.GetAlarm(4), 30);
    ASSERT_NE(dst.PathStateIfAny(), nullptr);
    EXPECT_EQ(dst.PathStateIfAny()->path_speed, -0.5f);
    RValue* text = dst.GetOrAddVariableDirect(0);
    ASSERT_EQ(text->Kind(), KIND_STRING);
    EXPECT_STREQ(Value_StringTextOrNull(text), "hello");
    EXPECT_EQ(dst.GetOrAddVariableDirect(1)->val, 2.5);
}

// Texts are zero-terminated in the buffer; a null text goes in as the empty one.
TEST(SaveBufferAdapterTest, TextsRoundTripZeroTerminated) {
    doubles::World world;
    Buffer_Standard buffer(16, eBuffer_Grow, 1);
    Buffer_SaveAdapter save(&buffer);
    save.WriteString("Layer");
    save.WriteString(nullptr);
    save.WriteS32(7);
    // Five letters, their terminator and the lone terminator of the null text make 7 bytes; a
    // string compare would stop at the first zero.
    EXPECT_EQ(std::memcmp(buffer.m_data, "Layer\0\0", 7), 0);
    buffer.Seek(0, 0);
    char* first = save.ReadString();
    char* second = save.ReadString();
    EXPECT_STREQ(first, "Layer");
    EXPECT_STREQ(second, "");
    EXPECT_EQ(save.ReadS32(), 7);
    // The caller owns both texts, the empty one included.
    MM_FREE(first);
    MM_FREE(second);
}

}  // namespace
