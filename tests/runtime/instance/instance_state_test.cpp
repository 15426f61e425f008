// instance_state_test.cpp - the built-in values kept in the instance's state block: each reads its
// default while there is no block, storing a default makes none, other values read back, and
// copies, saves and loads carry them in the record format of old.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/instance/instance_doubles.h"
#include "runtime/instance/save_buffer_double.h"

using doubles::MemorySaveBuffer;
using doubles::World;

namespace {

// One built-in value of the state block, read and written as the built-in variables do.
struct StateField {
    std::string name;
    std::function<double(const CInstance&)> read;
    std::function<void(CInstance&, double)> write;
    double byDefault;
    double other;
    int32_t saveWord;  // its 4-byte word in the saved record
    bool savedAsInteger;
    // Storing the default makes a block all the same: turning a still instance to direction 0
    // leaves its vertical speed at -0, which must read and save as such.
    bool defaultWriteMakesBlock = false;
};

const std::vector<StateField>& Fields() {
    static const std::vector<StateField> fields = {
        {"direction", [](const CInstance& i) { return i.Direction(); }, [](CInstance& i, double v) { i.SetDirection(float(v)); }, 0, 135, 19, false, true},
        {"speed", [](const CInstance& i) { return i.Speed(); }, [](CInstance& i, double v) { i.SetSpeed(float(v)); }, 0, 4, 20, false},
        {"hspeed", [](const CInstance& i) { return i.HSpeed(); }, [](CInstance& i, double v) { i.SetHSpeed(float(v)); }, 0, -3, 24, false},
        {"vspeed", [](const CInstance& i) { return i.VSpeed(); }, [](CInstance& i, double v) { i.SetVSpeed(float(v)); }, 0, 2.5, 25, false},
        {"friction", [](const CInstance& i) { return i.Friction(); }, [](CInstance& i, double v) { i.SetFriction(float(v)); }, 0, 0.25, 21, false},
        {"gravity", [](const CInstance& i) { return i.Gravity(); }, [](CInstance& i, double v) { i.SetGravity(float(v)); }, 0, 0.5, 23, false},
        {"gravity_direction", [](const CInstance& i) { return i.GravityDirection(); }, [](CInstance& i, double v) { i.SetGravityDirection(float(v)); }, 270, 90, 22, false},
        {"image_xscale", [](const CInstance& i) { return i.ImageXScale(); }, [](CInstance& i, double v) { i.SetImageXScale(float(v)); }, 1, -2, 6, false},
        {"image_yscale", [](const CInstance& i) { return i.ImageYScale(); }, [](CInstance& i, double v) { i.SetImageYScale(float(v)); }, 1, 3, 7, false},
        {"image_angle", [](const CInstance& i) { return i.ImageAngle(); }, [](CInstance& i, double v) { i.SetImageAngle(float(v)); }, 0, 45, 8, false},
        {"image_alpha", [](const CInstance& i) { return i.ImageAlpha(); }, [](CInstance& i, double v) { i.SetImageAlpha(float(v)); }, 1, 0.5, 9, false},
        {"image_blend", [](const CInstance& i) { return i.ImageBlend(); }, [](CInstance& i, double v) { i.SetImageBlend(uint32_t(v)); }, 0xFFFFFF, 0x123456, 10, true},
        {"mask_index", [](const CInstance& i) { return i.MaskIndex(); }, [](CInstance& i, double v) { i.SetMaskIndex(int32_t(v)); }, -1, 1, 11, true},
        {"alarm[0]", [](const CInstance& i) { return i.GetAlarm(0); }, [](CInstance& i, double v) { i.SetAlarm(0, int32_t(v)); }, -1, 30, 31, true},
        {"alarm[11]", [](const CInstance& i) { return i.GetAlarm(11); }, [](CInstance& i, double v) { i.SetAlarm(11, int32_t(v)); }, -1, 7, 42, true},
    };
    return fields;
}

class InstanceStateTest : public ::testing::Test {
protected:
    World world;
    void SetUp() override {
        doubles::TestSprite s;
        s.frames = 4;
        world.sprites.sprites[1] = s;
        world.objects.objects[5].traits = {OBJECT_FLAG_VISIBLE, 1, -1, 3, false, "obj_a"};
    }
    static std::vector<uint8_t> Saved(CInstance& inst) {
        MemorySaveBuffer buf;
        inst.Serialise(&buf);
        return buf.bytes;
    }
    static double SavedWord(const std::vector<uint8_t>& bytes, const StateField& f) {
        uint32_t bits;
        std::memcpy(&bits, bytes.data() + size_t(f.saveWord) * 4, 4);
        return f.savedAsInteger ? double(int32_t(bits)) : double(std::bit_cast<float>(bits));
    }
};

TEST_F(InstanceStateTest, DefaultsNeedNoBlockAndOtherValuesReadBack) {
    for (const StateField& f : Fields()) {
        SCOPED_TRACE(f.name);
        CInstance inst(10, 20, 100001, 5, false);
        EXPECT_FALSE(inst.HasStateBlock());
        EXPECT_EQ(f.read(inst), f.byDefault);
        f.write(inst, f.byDefault);
        EXPECT_EQ(inst.HasStateBlock(), f.defaultWriteMakesBlock);
        EXPECT_EQ(f.read(inst), f.byDefault);
        f.write(inst, f.other);
        EXPECT_TRUE(inst.HasStateBlock());
        EXPECT_EQ(f.read(inst), f.other);
        // Back to the default with the block in place: the default is stored, not skipped.
        f.write(inst, f.byDefault);
        EXPECT_EQ(f.read(inst), f.byDefault);
    }
}

TEST_F(InstanceStateTest, CopiesCarryEveryValueAndDefaultsOverwrite) {
    for (const StateField& f : Fields()) {
        SCOPED_TRACE(f.name);
        CInstance src(10, 20, 100001, 5, false);
        f.write(src, f.other);
        CInstance copy(0, 0, 100002, 5, false);
        copy.CopyFrom(&src, false);
        EXPECT_EQ(f.read(copy), f.other);
        // A source without a block brings the defaults back into a copy that has one.
        CInstance plain(0, 0, 100003, 5, false);
        copy.CopyFrom(&plain, false);
        EXPECT_EQ(f.read(copy), f.byDefault);
    }
    CInstance plain(0, 0, 100003, 5, false), copy(0, 0, 100004, 5, false);
    copy.CopyFrom(&plain, false);
    EXPECT_FALSE(copy.HasStateBlock());
}

TEST_F(InstanceStateTest, SavesKeepTheRecordFormatAndLoadsRoundTrip) {
    CInstance plain(10, 20, 100001, 5, false);
    const std::vector<uint8_t> plainBytes = Saved(plain);
    for (const StateField& f : Fields()) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(SavedWord(plainBytes, f), f.byDefault);
        CInstance src(10, 20, 100001, 5, false);
        f.write(src, f.other);
        const std::vector<uint8_t> bytes = Saved(src);
        ASSERT_EQ(bytes.size(), plainBytes.size());
        EXPECT_EQ(SavedWord(bytes, f), f.other);

        CInstance dst(0, 0, 100002, 5, false);
        MemorySaveBuffer in;
        in.bytes = bytes;
        dst.Deserialise(&in, false);
        EXPECT_EQ(f.read(dst), f.other);
        EXPECT_EQ(Saved(dst), bytes);
    }
    // A record of defaults loads without making a block.
    CInstance dst(0, 0, 100002, 5, false);
    MemorySaveBuffer in;
    in.bytes = plainBytes;
    dst.Deserialise(&in, false);
    EXPECT_FALSE(dst.HasStateBlock());
    EXPECT_EQ(Saved(dst), plainBytes);
}

TEST_F(InstanceStateTest, NegativeZeroIsKeptBitForBit) {
    // Turning a still instance leaves -0 in its vertical speed; a copy and a load keep that sign.
    CInstance src(0, 0, 100001, 5, false);
    src.SetDirection(0);
    ASSERT_TRUE(std::signbit(src.VSpeed()));
    CInstance copy(0, 0, 100002, 5, false);
    copy.CopyFrom(&src, false);
    EXPECT_TRUE(std::signbit(copy.VSpeed()));
    MemorySaveBuffer buf;
    src.Serialise(&buf);
    buf.SeekTo(0);
    CInstance loaded(0, 0, 100003, 5, false);
    loaded.Deserialise(&buf, false);
    EXPECT_TRUE(std::signbit(loaded.VSpeed()));
}

}  // namespace
