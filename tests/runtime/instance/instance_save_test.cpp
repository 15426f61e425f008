// instance_save_test.cpp - an instance's saved record: field widths and order, round trips with
// and without a path, and what loading keeps of the instance it loads into.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "runtime/support/console.h"
#include "runtime/instance/instance_doubles.h"
#include "runtime/object/object_registry.h"
#include "runtime/instance/save_buffer_double.h"

using doubles::MemorySaveBuffer;
using doubles::World;

namespace {

class InstanceSaveTest : public ::testing::Test {
protected:
    World world;
    void SetUp() override {
        doubles::TestSprite s;
        s.frames = 8;
        world.sprites.sprites[1] = s;
        world.objects.objects[5].traits = {OBJECT_FLAG_VISIBLE, 1, -1, 3, false, "obj_a"};
    }
    // Fields from the start of the record up to and including the path-present word.
    static constexpr size_t kFixedBytes = 4 * (4 + 6 + 1 + 1 + 1 + 13 + 4 + 1 + 12 + 1);
};

CInstance* Filled(CInstance* i) {
    i->SetSpriteIndex(1);
    i->image_index = 2.5f;
    i->SetImageXScale(-2);
    i->SetImageBlend(0x123456);
    i->SetSpeed(3);
    i->SetDirection(30);
    i->SetFriction(0.25f);
    i->SetGravity(0.5f);
    i->SetAlarm(0, 7);
    i->SetAlarm(11, 99);
    i->layer = 4;
    i->instanceFlags |= INSTANCE_FLAG_PERSISTENT;
    return i;
}

TEST_F(InstanceSaveTest, RoundTripWithAndWithoutPath) {
    for (bool withPath : {false, true}) {
        SCOPED_TRACE(withPath);
        CInstance src(12.5f, -4, 100003, 5, true);
        Filled(&src);
        if (withPath) {
            CInstancePathState* p = src.PathState();
            p->path_index = 2, p->path_position = 0.5f, p->path_speed = -3, p->path_scale = 2;
            p->path_orientation = 90, p->path_endaction = 3, p->path_xstart = 8, p->path_ystart = 9;
            p->timeline_index = 1, p->timeline_position = 4, p->timeline_speed = 2;
        }
        MemorySaveBuffer buf;
        src.Serialise(&buf);
        EXPECT_FALSE(src.instanceFlags & INSTANCE_FLAG_BBOX_DIRTY);  // the box is made current first
        EXPECT_EQ(buf.bytes.size(), kFixedBytes + (withPath ? 13 * 4 : 0) + 4);

        CInstance dst(0, 0, 0, 42, true);
        buf.SeekTo(0);
        dst.Deserialise(&buf, true);
        EXPECT_EQ(buf.Remaining(), 0);
        EXPECT_EQ(dst.id, 100003);
        EXPECT_EQ(dst.instanceFlags & ~INSTANCE_FLAG_BBOX_DIRTY, src.instanceFlags);  // binding marks the box stale
        EXPECT_EQ(dst.object_index, 5);
        EXPECT_TRUE(world.objects.Holds(5, &dst));
        EXPECT_EQ(dst.sprite_index, 1);
        EXPECT_EQ(dst.image_index, 2.5f);
        EXPECT_EQ(dst.ImageXScale(), -2.0f);
        EXPECT_EQ(dst.ImageBlend(), 0x123456u);
        EXPECT_EQ(dst.depth, 3.0f);
        EXPECT_EQ(dst.x, 12.5f);
        EXPECT_EQ(dst.Direction(), 30.0f);
        EXPECT_EQ(dst.HSpeed(), src.HSpeed());
        EXPECT_EQ(dst.Gravity(), 0.5f);
        EXPECT_EQ(dst.bbox_left, src.bbox_left);
        EXPECT_EQ(dst.bbox_bottom, src.bbox_bottom);
        EXPECT_EQ(dst.GetAlarm(11), 99);
        EXPECT_EQ(dst.layer, 4);
        EXPECT_EQ(dst.PathStateIfAny() != nullptr, withPath);
        if (withPath) {
            EXPECT_EQ(dst.PathStateIfAny()->path_index, 2);
            EXPECT_EQ(dst.PathStateIfAny()->path_speed, -3.0f);
            EXPECT_EQ(dst.PathStateIfAny()->path_endaction, 3);
            EXPECT_EQ(dst.PathStateIfAny()->path_ystart, 9.0f);
            EXPECT_EQ(dst.PathStateIfAny()->timeline_index, 1);
            EXPECT_EQ(dst.PathStateIfAny()->timeline_speed, 2.0f);
        }
    }
}

TEST_F(InstanceSaveTest, RecordLayoutIsFixed) {
    CInstance src(1, 2, 100009, 5, false);
    src.SetAlarm(3, -77);
    MemorySaveBuffer buf;
    src.Serialise(&buf);
    auto s32At = [&](size_t word) {
        int32_t v;
        std::memcpy(&v, buf.bytes.data() + word * 4, 4);
        return v;
    };
    auto f32At = [&](size_t word) {
        float v;
        std::memcpy(&v, buf.bytes.data() + word * 4, 4);
        return v;
    };
    EXPECT_EQ(s32At(0), 100009);
    EXPECT_EQ(s32At(2), 5);     // object_index
    EXPECT_EQ(s32At(3), 1);     // sprite_index
    EXPECT_EQ(f32At(5), 1.0f);  // image_speed
    EXPECT_EQ(s32At(10), 0xFFFFFF);
    EXPECT_EQ(s32At(11), -1);    // mask_index
    EXPECT_EQ(f32At(12), 3.0f);  // depth
    EXPECT_EQ(f32At(13), 1.0f);  // x
    EXPECT_EQ(f32At(22), 270.0f);  // gravity_direction
    EXPECT_EQ(s32At(26), src.bbox_left);
    EXPECT_EQ(s32At(27), src.bbox_right);
    EXPECT_EQ(s32At(28), src.bbox_top);
    EXPECT_EQ(s32At(30), 0);  // not persistent
    EXPECT_EQ(s32At(31 + 3), -77);
    EXPECT_EQ(s32At(43), 0);  // no path
    EXPECT_EQ(s32At(44), -1);  // layer
}

TEST_F(InstanceSaveTest, LoadingClampsKeepsOwnLayerBitAndSkipsListsWhenDeactivated) {
    CInstance src(0, 0, 100003, 5, false);
    src.PathState()->path_position = 1;
    src.instanceFlags |= INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_ON_LAYER;
    MemorySaveBuffer buf;
    src.Serialise(&buf);
    // Patch the saved path position to 1.5 and the previous position to -2.
    const float big = 1.5f, low = -2;
    std::memcpy(buf.bytes.data() + kFixedBytes + 4, &big, 4);
    std::memcpy(buf.bytes.data() + kFixedBytes + 8, &low, 4);

    CInstance dst(0, 0, 0, 42, true);
    buf.SeekTo(0);
    dst.Deserialise(&buf, true);
    EXPECT_FALSE(world.objects.Holds(5, &dst));
    EXPECT_TRUE(dst.instanceFlags & INSTANCE_FLAG_DEACTIVATED);
    EXPECT_FALSE(dst.instanceFlags & INSTANCE_FLAG_ON_LAYER);
    EXPECT_EQ(dst.PathStateIfAny()->path_position, 1.0f);
    EXPECT_EQ(dst.PathStateIfAny()->path_positionprevious, 0.0f);

    // A target that is on a layer stays on it whatever the record says; an existing path state
    // survives a record without one.
    CInstance plain(0, 0, 100004, 5, false);
    MemorySaveBuffer buf2;
    plain.Serialise(&buf2);
    CInstance onLayer(0, 0, 0, 42, true);
    onLayer.instanceFlags |= INSTANCE_FLAG_ON_LAYER;
    onLayer.PathState()->path_index = 6;
    buf2.SeekTo(0);
    onLayer.Deserialise(&buf2, true);
    EXPECT_TRUE(onLayer.instanceFlags & INSTANCE_FLAG_ON_LAYER);
    EXPECT_TRUE(world.objects.Holds(5, &onLayer));
    ASSERT_NE(onLayer.PathStateIfAny(), nullptr);
    EXPECT_EQ(onLayer.PathStateIfAny()->path_index, 6);
}

// Whether the instance is filed in the id table and its mouse hover state belong to the record,
// not to the game: a save leaves them out, and a load or a copy keeps the target's own (a record
// that took a filed one's bit would be looked for in the table; one that lost it would stay there
// after its deletion).
TEST_F(InstanceSaveTest, FilingAndHoverStayWithTheRecordThroughSavesLoadsAndCopies) {
    auto* filed = new CInstance(0, 0, 100011, 5, false);
    CInstance_Register(filed);
    filed->SetHoverState(5);
    filed->instanceFlags |= INSTANCE_FLAG_PERSISTENT;
    MemorySaveBuffer buf;
    filed->Serialise(&buf);
    uint32_t savedFlags;
    std::memcpy(&savedFlags, buf.bytes.data() + 4, 4);
    EXPECT_EQ(savedFlags, filed->instanceFlags & ~INSTANCE_FLAGS_OWN);
    EXPECT_TRUE(savedFlags & INSTANCE_FLAG_PERSISTENT);

    auto* loaded = new CInstance(0, 0, 0, 42, false);
    buf.SeekTo(0);
    loaded->Deserialise(&buf, false);
    auto* copy = new CInstance(0, 0, 0, 42, false);
    copy->CopyFrom(filed, false);
    for (CInstance* fresh : {loaded, copy}) {
        EXPECT_EQ(fresh->id, 100011);
        EXPECT_EQ(fresh->HoverState(), 0);
        EXPECT_FALSE(fresh->instanceFlags & INSTANCE_FLAG_ID_FILED);
        EXPECT_TRUE(fresh->instanceFlags & INSTANCE_FLAG_PERSISTENT);
    }
    // The filed record loaded over and copied onto stays filed, with its own hover state.
    buf.SeekTo(0);
    filed->Deserialise(&buf, false);
    filed->CopyFrom(copy, false);
    EXPECT_EQ(filed->HoverState(), 5);
    EXPECT_EQ(CInstance_FindById(100011), filed);
    delete loaded;
    delete copy;
    EXPECT_EQ(CInstance_FindById(100011), filed);
    delete filed;
    EXPECT_EQ(CInstance_FindById(100011), nullptr);
}

}  // namespace

namespace {

std::vector<std::string> g_console;
void CaptureConsole(const char* text) { g_console.emplace_back(text); }

class InstanceMemberSaveTest : public InstanceSaveTest {
protected:
    void SetUp() override {
        InstanceSaveTest::SetUp();
        Console_Init();
        g_console.clear();
        Console_SetDebuggerHook(CaptureConsole);
    }
    void TearDown() override {
        Console_SetDebuggerHook(nullptr);
        InstanceSaveTest::TearDown();
    }
    static void SetMember(CInstance* i, int32_t slot, double v) { Value_SetReal(i->GetOrAddVariableDirect(slot), v); }
    static bool Warned() {
        for (const std::string& t : g_console)
            if (t == "WARNING! game_load variable mismatch - unpredictable results!") return true;
        return false;
    }
};

TEST_F(InstanceMemberSaveTest, MembersRoundTripAndMissingOnesAreWrittenUnset) {
    Object_SetInstanceVariableCount(3);
    CInstance src(0, 0, 100003, 5, false);
    SetMember(&src, 1, 42);
    MemorySaveBuffer buf;
    src.Serialise(&buf);
    // Saving made the two members the instance lacked, as unset slots.
    ASSERT_NE(src.FindVariableSlot(0), nullptr);
    EXPECT_EQ(src.FindVariableSlot(0)->Kind(), KIND_UNSET);
    EXPECT_EQ(src.FindVariableSlot(2)->Kind(), KIND_UNSET);

    CInstance dst(0, 0, 0, 42, true);
    buf.SeekTo(0);
    dst.Deserialise(&buf, true);
    EXPECT_FALSE(Warned());
    EXPECT_EQ(buf.Remaining(), 0);
    EXPECT_EQ(dst.GetOrAddVariableDirect(1)->Kind(), KIND_NUMBER);
    EXPECT_EQ(dst.GetOrAddVariableDirect(1)->val, 42.0);
    EXPECT_EQ(dst.GetOrAddVariableDirect(0)->Kind(), KIND_UNSET);
}

TEST_F(InstanceMemberSaveTest, VariableCountMismatch) {
    struct Case { int32_t savedCount, loadCount; };
    const Case cases[] = {{2, 3}, {4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.savedCount << " -> " << c.loadCount);
        g_console.clear();
        Object_SetInstanceVariableCount(c.savedCount);
        CInstance src(0, 0, 100003, 5, false);
        for (int32_t i = 0; i < c.savedCount; ++i) SetMember(&src, i, 10 + i);
        MemorySaveBuffer buf;
        src.Serialise(&buf);

        Object_SetInstanceVariableCount(c.loadCount);
        CInstance dst(0, 0, 0, 42, true);
        for (int32_t i = 0; i < 4; ++i) SetMember(&dst, i, -1);
        buf.SeekTo(0);
        dst.Deserialise(&buf, true);
        EXPECT_TRUE(Warned());
        EXPECT_EQ(buf.Remaining(), 0);
        // Read members take the saved values, slots beyond the saved count keep theirs.
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_EQ(dst.GetOrAddVariableDirect(i)->val, i < c.savedCount ? 10 + i : -1) << i;
    }
}

TEST_F(InstanceMemberSaveTest, ACountTheBufferCannotHoldReadsNoMembers) {
    Object_SetInstanceVariableCount(1);
    CInstance src(0, 0, 100003, 5, false);
    SetMember(&src, 0, 5);
    MemorySaveBuffer buf;
    src.Serialise(&buf);
    const int32_t huge = 0x7fffffff;
    std::memcpy(buf.bytes.data() + kFixedBytes + 4, &huge, 4);  // after the layer word
    CInstance dst(0, 0, 0, 42, true);
    buf.SeekTo(0);
    dst.Deserialise(&buf, true);
    EXPECT_TRUE(Warned());
    EXPECT_EQ(dst.FindVariableSlot(0), nullptr);
}

TEST_F(InstanceMemberSaveTest, InstancesAreRegisteredObjectsAndCopiesGetTheirOwnMembers) {
    Object_SetInstanceVariableCount(2);
    auto* a = new CInstance(0, 0, 100003, 5, false);
    EXPECT_EQ(a->objectKind, OBJECT_KIND_INSTANCE);
    ASSERT_GE(a->registrySlot, 0);
    const int32_t slot = a->registrySlot;
    EXPECT_EQ(ObjectRegistry.objects[slot], a);
    JXScriptObject* plain = JXObjectBase_Alloc(0, KIND_UNSET, false);
    SetMember(a, 0, 1.5);
    Value_SetObject(a->GetOrAddVariableDirect(1), plain);

    CInstance b(0, 0, 100004, 5, false);
    SetMember(&b, 1, 99);
    b.CopyFrom(a, false);
    RValue* m0 = b.GetOrAddVariableDirect(0);
    EXPECT_NE(m0, a->GetOrAddVariableDirect(0));
    EXPECT_EQ(m0->val, 1.5);
    EXPECT_EQ(b.GetOrAddVariableDirect(1)->Kind(), KIND_OBJECT);
    EXPECT_EQ(b.GetOrAddVariableDirect(1)->obj, plain);  // the same object, not a copy of it

    delete a;
    EXPECT_EQ(ObjectRegistry.objects[slot], nullptr);
}

// An instance record carries none of the script-object words: asked for a prototype, an outer
// scope, a slot array or a compiled pattern it answers "none", and its slot count is the game's
// instance-variable count. The plain records beside it keep their own.
TEST_F(InstanceMemberSaveTest, AnInstanceAnswersNoneForTheScriptObjectWords) {
    Object_SetInstanceVariableCount(4);
    CInstance inst(0, 0, 100005, 5, false);
    JXScriptObject* proto = JXObjectBase_Alloc(0, KIND_UNSET, false);
    JXScriptObject* plain = JXObjectBase_Alloc(4, KIND_UNSET, false);
    plain->prototype = proto;
    plain->outerScope = proto;
    JXScriptObject* store = JXObjectBase_Alloc(3, KIND_UNDEFINED, true);
    const struct {
        const char* what;
        JXObjectBase* obj;
        JXObjectBase* prototype;
        JXObjectBase* outerScope;
        bool slotArray;
        int32_t slotCount;
        uint32_t newSlotKind;
    } rows[] = {
        {"instance", &inst, nullptr, nullptr, false, 4, KIND_UNSET},
        {"plain object", plain, proto, proto, false, 4, KIND_UNSET},
        {"element store", store, nullptr, nullptr, true, 3, KIND_UNDEFINED},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.obj->AsScriptObject() == nullptr, r.obj == &inst);
        EXPECT_EQ(r.obj->Prototype(), r.prototype);
        EXPECT_EQ(r.obj->OuterScope(), r.outerScope);
        EXPECT_EQ(r.obj->Slots() != nullptr, r.slotArray);
        EXPECT_EQ(r.obj->SlotCount(), r.slotCount);
        EXPECT_EQ(r.obj->Regex(), nullptr);
        EXPECT_EQ(r.obj->NewSlotKind(), r.newSlotKind);
        EXPECT_EQ(r.obj->GetVariableSlot(5)->Kind(), r.newSlotKind);  // past any slot array: a new member
    }
    // Every member of the instance lives in its map, whatever its number.
    SetMember(&inst, 2, 7);
    EXPECT_EQ(inst.GetVariableSlot(2), inst.variableMap->FindEntry(2));
    EXPECT_EQ(inst.GetVariableSlot(2)->val, 7);
    Object_SetInstanceVariableCount(6);
    EXPECT_EQ(inst.SlotCount(), 6);
    // Emptying it (what a copy does first) leaves an instance without members.
    JXObjectBase_FreeContents(&inst, false, nullptr);
    EXPECT_EQ(inst.variableMap, nullptr);
    EXPECT_EQ(inst.objectKind, OBJECT_KIND_INSTANCE);
    EXPECT_EQ(inst.Prototype(), nullptr);
}

}  // namespace

namespace {

TEST_F(InstanceSaveTest, DebuggerRoomInstanceIds) {
    CInstance a(0, 0, 100010, 5, false), b(0, 0, 100011, 42, false);
    b.depth = -1;
    CRoomInstanceList room;
    room.InsertByDepth(&a);
    room.InsertByDepth(&b);
    MemorySaveBuffer buf;
    buf.WriteS32(-9);  // something before the record
    Debug_WriteRoomInstanceIds(&buf, &room);
    EXPECT_EQ(buf.Position(), 4 + 4 + 2 * 8);
    buf.SeekTo(4);
    const uint32_t expected[] = {2, 100011, 42, 100010, 5};
    for (uint32_t e : expected) EXPECT_EQ(buf.ReadU32(), e);
    Debug_WriteRoomInstanceIds(&buf, nullptr);
    buf.SeekTo(buf.Position() - 4);
    EXPECT_EQ(buf.ReadU32(), 0u);
    room.Remove(&a);
    room.Remove(&b);
}

}  // namespace

namespace {

// A damaged save's coordinates: not finite or beyond any room. They are clamped on load, and the
// box and mask code never turns such a float into an integer as it is.
TEST_F(InstanceSaveTest, DamagedCoordinatesAreClampedAndBoxesStaySane) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float saved, loaded;
    };
    for (const Case& c : {Case{std::nanf(""), 0.0f}, Case{inf, 1.0e9f}, Case{-inf, -1.0e9f}, Case{3.0e38f, 1.0e9f},
                          Case{-12.5f, -12.5f}}) {
        SCOPED_TRACE(c.saved);
        CInstance src(0, 0, 100003, 5, false);
        src.x = src.y = src.xprevious = src.ystart = c.saved;
        MemorySaveBuffer buf;
        src.Serialise(&buf);
        CInstance dst(0, 0, 0, 42, true);
        buf.SeekTo(0);
        dst.Deserialise(&buf, true);
        EXPECT_EQ(dst.x, c.loaded);
        EXPECT_EQ(dst.y, c.loaded);
        EXPECT_EQ(dst.xprevious, c.loaded);
        EXPECT_EQ(dst.ystart, c.loaded);
    }
    // Scales and positions reached by game code: the box is computed from a clamped value.
    CInstance inst(0, 0, 100004, 5, false);  // sprite 1: a 32 x 32 box
    for (float bad : {std::nanf(""), inf, -inf, 3.0e38f}) {
        SCOPED_TRACE(bad);
        inst.x = 0;
        inst.SetImageXScale(bad);
        inst.ComputeBoundingBox(false);
        EXPECT_LE(std::abs(static_cast<double>(inst.bbox_left)), 1.0e9 + 64);
        EXPECT_LE(std::abs(static_cast<double>(inst.bbox_right)), 1.0e9 + 64);
        inst.SetImageXScale(1);
        inst.x = bad;
        inst.SetSpriteIndex(-1);
        inst.ComputeBoundingBox(false);
        EXPECT_EQ(inst.bbox_left, Instance_TruncateCoordinate(bad));
        EXPECT_LE(std::abs(static_cast<double>(inst.bbox_left)), 1.0e9);
        inst.SetSpriteIndex(1);
    }
}

}  // namespace
