// The skeleton runtime kit on its own: atlas text in both syntaxes, the JSON reader's model, poses
// worked out by hand (parent chains, scale, shear, weighted meshes, curves), cross-fades at the mix
// point, keyed events across loops, bounds, clipping, and damaged input refused with a message.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "datafile/skeleton_fixture.h"
#include "draw/skeleton/kit/animation_state.h"
#include "draw/skeleton/kit/atlas.h"
#include "draw/skeleton/kit/bounds.h"
#include "draw/skeleton/kit/clipper.h"
#include "draw/skeleton/kit/json_reader.h"

namespace {

using namespace skel;

// Passes an empty page folder and default hooks, so a caller needs no texture code. The error
// pointer is optional: a caller that leaves it out gets a local string in its place, and the
// message is dropped on return.
std::unique_ptr<Atlas> ReadAtlas(const std::string& text, std::string* error = nullptr) {
    std::string e;
    return Atlas::Read(text.data(), text.size(), "", AtlasHooks{}, error ? error : &e);
}

// What one load produced. A null data means failure, with the reason in error. Members are
// destroyed in reverse order, so data goes before the atlas whose raw pointer its reader was
// given; keep atlas declared first.
struct Loaded {
    std::unique_ptr<Atlas> atlas;
    std::unique_ptr<SkeletonData> data;
    std::string error;
};

// Reads the atlas first, because the JSON reader needs it to look up regions. A bad atlas returns
// early with the atlas message still in error; otherwise error is overwritten with whatever the
// JSON reader reports, copied out before the reader goes out of scope.
Loaded Load(const std::string& json, const std::string& atlasText = datafile::SkeletonFixtureAtlas()) {
    Loaded l;
    l.atlas = ReadAtlas(atlasText, &l.error);
    if (!l.atlas) return l;
    SkeletonJson reader(l.atlas.get());
    l.data = reader.Read(json.data(), json.size());
    l.error = reader.Error();
    return l;
}

// Gives each test a freshly loaded fixture skeleton. The Y direction is set globally, not per
// skeleton, so it is reset on both sides of a test: the expected numbers here assume Y up, and the
// plain TEST cases never set it themselves.
class SkeletonKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        Skeleton_SetYDown(false);
        l = Load(datafile::SkeletonFixtureJson());
        // A fatal failure in SetUp makes googletest skip the test body, so the bodies can
        // dereference l.data without checking it again.
        ASSERT_TRUE(l.data) << l.error;
    }
    void TearDown() override { Skeleton_SetYDown(false); }
    Loaded l;
};

TEST(SkeletonKitAtlas, OldAndNewSyntaxLoadTheSamePageAndRegions) {
    const auto older = ReadAtlas(datafile::SkeletonFixtureAtlas(false));
    const auto newer = ReadAtlas(datafile::SkeletonFixtureAtlas(true));
    ASSERT_TRUE(older && newer);
    for (const Atlas* a : {older.get(), newer.get()}) {
        ASSERT_EQ(a->Pages().size(), 1u);
        EXPECT_EQ(a->Pages()[0]->name, "fixture.png");
        EXPECT_EQ(a->Pages()[0]->width, 128);
        EXPECT_EQ(a->Pages()[0]->magFilter, "Linear");
        const AtlasRegion* arm = a->FindRegion("arm");
        const AtlasRegion* hand = a->FindRegion("hand");
        ASSERT_TRUE(arm && hand);
        // Texture coordinates are pixels over the page size. With the page 128 wide, u = 2 / 128 =
        // 0.015625 and u2 = 62 / 128 = 0.484375, a region 60 pixels across.
        EXPECT_FLOAT_EQ(arm->u, 0.015625f);
        EXPECT_FLOAT_EQ(arm->v, 0.03125f);
        EXPECT_FLOAT_EQ(arm->u2, 0.484375f);
        EXPECT_FLOAT_EQ(arm->v2, 0.34375f);
        // The hand is packed turned by 90 degrees, so its own height runs across the page:
        // (0.65625 - 0.5) * 128 = 20 pixels, although its width is 30 as checked below.
        EXPECT_EQ(hand->degrees, 90);
        EXPECT_FLOAT_EQ(hand->u, 0.5f);
        EXPECT_FLOAT_EQ(hand->u2, 0.65625f);
        EXPECT_FLOAT_EQ(hand->v2, 0.5f);
        EXPECT_EQ(hand->originalWidth, 30);  // no "orig": the packed size
    }
}

TEST(SkeletonKitAtlas, PageHookSeesEveryPageInOrderAndDisposesThem) {
    // The hooks capture nothing and reach this record through the user pointer. It is declared
    // outside the block that holds the atlas, so it is still alive when the atlas is destroyed and
    // the dispose hook counts into it.
    struct Seen {
        std::vector<std::string> created;
        int disposed = 0;
    } seen;
    AtlasHooks hooks;
    hooks.user = &seen;
    hooks.createPage = [](AtlasPage* page, const std::string& path, void* user) {
        static_cast<Seen*>(user)->created.push_back(path);
        page->texture = 7;
    };
    hooks.disposePage = [](AtlasPage*, void* user) { ++static_cast<Seen*>(user)->disposed; };
    const std::string text = "a.png\nsize: 4,4\nr1\n xy: 0,0\n size: 2,2\n\nb.png\nsize: 8,8\nr2\n xy: 1,1\n size: 2,2\n";
    std::string error;
    {
        auto atlas = Atlas::Read(text.data(), text.size(), "dir/", hooks, &error);
        ASSERT_TRUE(atlas) << error;
        EXPECT_EQ(seen.created, (std::vector<std::string>{"dir/a.png", "dir/b.png"}));
        EXPECT_EQ(atlas->FindRegion("r2")->page->name, "b.png");
        // The region starts at x = 1 on the second page, which is 8 wide: 1 / 8 = 0.125. Dividing
        // by the first page's width of 4 would give 0.25.
        EXPECT_FLOAT_EQ(atlas->FindRegion("r2")->u, 0.125f);
    }
    // Checked only after the inner block has closed, because it is the atlas going out of scope
    // that disposes its pages, once for each of the two.
    EXPECT_EQ(seen.disposed, 2);
}

TEST(SkeletonKitAtlas, DamagedTextIsRefusedWithAMessage) {
    const char* cases[] = {
        "size: 4,4\n",                       // a property before a page
        "p.png\nsize: x,4\n",                // not a number
        "p.png\nr\n xy: 1\n",                // too few values
        "p.png\nr\n bounds: 0,0,-5,2\n",     // negative size
        "p.png\nr\n xy: 99999999999,0\n",    // beyond any page
    };
    for (const char* text : cases) {
        std::string error;
        EXPECT_FALSE(ReadAtlas(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST_F(SkeletonKitTest, TheJsonModel) {
    const SkeletonData& d = *l.data;
    ASSERT_EQ(d.bones.size(), 3u);
    EXPECT_EQ(d.bones[2].parent, 1);
    ASSERT_EQ(d.slots.size(), 2u);
    EXPECT_EQ(d.slots[1].attachmentName, "hand");
    ASSERT_TRUE(d.defaultSkin);
    const auto* mesh = dynamic_cast<const MeshAttachment*>(d.defaultSkin->GetAttachment(0, "arm"));
    ASSERT_TRUE(mesh);
    // A flat list, one run per vertex: the number of bones, then their indices. It reads as 1 bone
    // (1), 2 bones (1, 2), 2 bones (1, 2), 1 bone (1), which makes four vertices and so the 8
    // world floats checked next.
    EXPECT_EQ(mesh->bones, (std::vector<int32_t>{1, 1, 2, 1, 2, 2, 1, 2, 1, 1}));  // weighted
    EXPECT_EQ(mesh->worldVerticesLength, 8);
    ASSERT_EQ(d.animations.size(), 2u);
    EXPECT_EQ(d.animations[0]->Name(), "wave");  // document order
    EXPECT_FLOAT_EQ(d.animations[0]->Duration(), 1.0f);
    EXPECT_FLOAT_EQ(d.animations[1]->Duration(), 0.5f);
    ASSERT_EQ(d.events.size(), 1u);
    EXPECT_EQ(d.events[0]->intValue, 1);
}

// One row of the pose table. A null animation stands for the setup pose, in which case time is not
// used.
struct PoseCase {
    const char* animation;
    float time;
    const char* bone;
    float x, y, rotation;  // world position and world rotation of the bone's X axis
};

// In the setup pose the hand sits 50 along the arm's X axis: (10, 20) turned 90 degrees gives (10,
// 70). At 0.5 "wave" has moved the arm to x = 20 and turned it to 135 degrees, so the hand is at
// 20 - 35.3553 = -15.3553 and 20 + 35.3553 = 55.3553. At 1 the arm points to 180 degrees and the
// hand's own 60 make 240, written as -120.
TEST_F(SkeletonKitTest, PosesWorkedOutByHand) {
    const PoseCase cases[] = {
        {nullptr, 0, "arm", 10, 20, 90},
        {nullptr, 0, "hand", 10, 70, 90},
        {"wave", 0.5f, "arm", 20, 20, 135},
        {"wave", 0.5f, "hand", -15.3553f, 55.3553f, 135},  // stepped: the hand keeps 0 until 1
        {"wave", 1, "arm", 30, 20, 180},
        {"wave", 1, "hand", -20, 20, -120},
        {"swap", 0.25f, "arm", 10, 20, 67.5f},     // symmetric curve: exact
        {"swap", 0.125f, "arm", 10, 20, 81.794f},  // solved curve
        {"swap", 2, "arm", 10, 20, 45},            // held after the last key
    };
    for (const PoseCase& c : cases) {
        // Each row gets a new skeleton, so nothing an earlier row posed can leak into the next
        // one.
        Skeleton s(l.data.get());
        if (c.animation) l.data->FindAnimation(c.animation)->Apply(s, -1, c.time, false, nullptr, 1, MixBlend::Replace, true);
        // Applying an animation changes the bones' local values; the world values read below come
        // from this call, so it has to follow Apply.
        s.UpdateWorldTransform();
        const Bone* b = s.FindBone(c.bone);
        SCOPED_TRACE(std::string(c.animation ? c.animation : "setup") + " " + std::to_string(c.time) + " " + c.bone);
        EXPECT_NEAR(b->worldX, c.x, 1e-3);
        EXPECT_NEAR(b->worldY, c.y, 1e-3);
        // The remainder folds the difference into -180 to 180, so equal directions written a whole
        // turn apart, such as 240 and -120, compare as equal.
        EXPECT_NEAR(std::remainder(b->WorldRotationX() - c.rotation, 360.0f), 0, 0.01);
    }
}

// The arm is at (20, 20) and points to 135 degrees with Y up, so a point 80 along it lies at 20 -
// 56.5685 = -36.5685 and 20 + 56.5685 = 76.5685. With Y down, x stays and y changes sign.
TEST_F(SkeletonKitTest, TheHandTipInAYDownWorld) {
    Skeleton_SetYDown(true);
    Skeleton s(l.data.get());
    l.data->FindAnimation("wave")->Apply(s, -1, 0.5f, false, nullptr, 1, MixBlend::Replace, true);
    s.UpdateWorldTransform();
    float x, y;
    s.FindBone("arm")->LocalToWorld(80, 0, &x, &y);
    EXPECT_NEAR(x, -36.5685f, 1e-3);
    EXPECT_NEAR(y, -76.5685f, 1e-3);
}

TEST(SkeletonKitPose, ScaleShearAndInheritModes) {
    const std::string json = R"({"skeleton": {"spine": "3.8.99"}, "bones": [
        {"name": "root", "scaleX": 2},
        {"name": "a", "parent": "root", "x": 10},
        {"name": "s", "parent": "root", "shearY": 45},
        {"name": "sc", "parent": "s", "y": 10},
        {"name": "t", "parent": "root", "x": 5, "transform": "onlyTranslation", "rotation": 90},
        {"name": "u", "parent": "root", "x": 5, "transform": "noScale"}]})";
    Loaded l = Load(json);
    ASSERT_TRUE(l.data) << l.error;
    Skeleton s(l.data.get());
    s.UpdateWorldTransform();
    // Maps a point in a bone's own space to the world. (0, 0) gives the bone's origin, and the
    // difference to (1, 0) shows the length of its X axis: 22 - 20 = 2 for "a", the root's scale.
    const auto at = [&](const char* bone, float lx, float ly) {
        float x, y;
        s.FindBone(bone)->LocalToWorld(lx, ly, &x, &y);
        return std::pair<float, float>(x, y);
    };
    // The root's scale stretches its children's offsets and their X axes.
    EXPECT_NEAR(at("a", 0, 0).first, 20, 1e-4);
    EXPECT_NEAR(at("a", 1, 0).first, 22, 1e-4);
    // Shear turns the Y axis to 135 degrees; the root doubles its x.
    EXPECT_NEAR(at("sc", 0, 0).first, -14.1421f, 1e-3);
    // The sheared axis points to (-0.7071, 0.7071), and "sc" lies 10 along it. The root scales
    // only x, so y stays 7.0711 while x doubles from -7.0711.
    EXPECT_NEAR(at("sc", 0, 0).second, 7.0711f, 1e-3);
    // Only the translation: the root's scale is not applied to the axes.
    EXPECT_NEAR(s.FindBone("t")->worldX, 10, 1e-4);
    EXPECT_NEAR(s.FindBone("t")->WorldScaleY(), 1, 1e-4);
    EXPECT_NEAR(s.FindBone("t")->WorldRotationX(), 90, 1e-3);
    // No scale: unit axes.
    EXPECT_NEAR(s.FindBone("u")->WorldScaleX(), 1, 1e-4);
}

TEST_F(SkeletonKitTest, AttachmentsInTheWorld) {
    Skeleton s(l.data.get());
    s.UpdateWorldTransform();
    const Slot& arm = s.Slots()[0];
    const auto* mesh = static_cast<const MeshAttachment*>(arm.GetAttachment());
    float mv[8];
    // Asks for all 8 floats, packed as x, y pairs. The mesh is weighted, so it needs the whole
    // skeleton and not just the slot's bone. Its first vertex is bound to the arm alone at (0,
    // -10); turned by 90 degrees and moved by (10, 20), that is (20, 20).
    mesh->ComputeWorldVertices(s, arm, 0, 8, mv, 0, 2);
    const float wantMesh[8] = {20, 20, 20, 80, 0, 80, 0, 20};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(mv[i], wantMesh[i], 1e-3) << i;
    const Slot& hand = s.Slots()[1];
    const auto* region = static_cast<const RegionAttachment*>(hand.GetAttachment());
    float rv[8];
    // The region is 30 by 20 and centred 15 along the hand, so it spans 0 to 30 on x and -10 to 10
    // on y. Corner (0, -10), turned by 90 degrees around the hand at (10, 70), lands on (20, 70).
    region->ComputeWorldVertices(hand.GetBone(), rv, 0, 2);
    const float wantRegion[8] = {20, 70, 0, 70, 0, 100, 20, 100};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(rv[i], wantRegion[i], 1e-3) << i;
    // The turned region's corners take the turned texture coordinates.
    EXPECT_FLOAT_EQ(region->uvs[0], 0.5f);
    EXPECT_FLOAT_EQ(region->uvs[1], 0.03125f);
}

TEST_F(SkeletonKitTest, AttachmentKeysAndBounds) {
    Skeleton s(l.data.get());
    SkeletonBounds bounds;
    const Animation* swap = l.data->FindAnimation("swap");
    swap->Apply(s, -1, 0.25f, false, nullptr, 1, MixBlend::Setup, true);
    // Takes back the arm rotation "swap" just applied but leaves the slot's attachment, so the box
    // can be checked at setup coordinates.
    s.SetBonesToSetupPose();
    s.UpdateWorldTransform();
    EXPECT_EQ(s.Slots()[1].GetAttachment()->Name(), "hand-box");
    bounds.Update(s, true);
    ASSERT_EQ(bounds.Polygons().size(), 1u);
    EXPECT_NEAR(bounds.minX, 0, 1e-4);
    EXPECT_NEAR(bounds.maxY, 100, 1e-4);
    EXPECT_TRUE(bounds.ContainsPoint(10, 85));
    EXPECT_FALSE(bounds.ContainsPoint(30, 85));
    EXPECT_TRUE(bounds.IntersectsSegment(-5, 85, 5, 85));
    EXPECT_FALSE(bounds.IntersectsSegment(5, 80, 15, 90));  // inside, crossing no edge
    swap->Apply(s, 0.25f, 0.5f, false, nullptr, 1, MixBlend::Setup, true);
    EXPECT_EQ(s.Slots()[1].GetAttachment()->Name(), "hand");
    // The key at 0.5 has put the hand's region back in the slot. Regions are not bounding boxes,
    // so the update must also drop the polygon found earlier.
    bounds.Update(s, true);
    EXPECT_TRUE(bounds.Polygons().empty());
}

struct Heard {
    std::vector<std::pair<std::string, int32_t>> events;
};

// Keeps only keyed events and ignores the other kinds of notice. It finds the test's record
// through rendererObject, which therefore must be set before the first Apply that can raise an
// event.
void Listen(AnimationState* state, EventKind kind, TrackEntry*, const Event* e) {
    if (kind == EventKind::Event) static_cast<Heard*>(state->rendererObject)->events.push_back({e->data->name, e->intValue});
}

TEST_F(SkeletonKitTest, EventsFireOnceAtTheirTimeAndAgainAfterTheLoop) {
    Skeleton s(l.data.get());
    AnimationStateData mix(l.data.get());
    AnimationState state(&mix);
    Heard heard;
    state.rendererObject = &heard;
    state.listener = Listen;
    state.SetAnimation(0, "wave", true);
    // The running times are 0.25, 0.5, 0.75, 0.75, 1.25 and 2.0. The zero step applies the same
    // time twice, which must not repeat an event already raised.
    const float steps[] = {0.25f, 0.25f, 0.25f, 0.0f, 0.5f, 0.75f};
    std::vector<size_t> counts;
    for (float dt : steps) {
        state.Update(dt);
        state.Apply(s);
        counts.push_back(heard.events.size());
    }
    // 0.25: none; 0.5 (landing on the key): once; 0.75 and again at 0.75: no more; 1.25: none;
    // 2.0 (through 1.5 of the second loop): once more.
    EXPECT_EQ(counts, (std::vector<size_t>{0, 1, 1, 1, 1, 2}));
    ASSERT_FALSE(heard.events.empty());
    // The 7 comes from the key, which overrides the event's own default of 1 seen in TheJsonModel.
    EXPECT_EQ(heard.events[0], (std::pair<std::string, int32_t>{"step", 7}));
}

TEST_F(SkeletonKitTest, CrossFadeAtTheMixPoint) {
    Skeleton s(l.data.get());
    AnimationStateData mix(l.data.get());
    ASSERT_TRUE(mix.SetMix("wave", "swap", 0.5f));
    EXPECT_FALSE(mix.SetMix("wave", "nothing", 0.5f));
    AnimationState state(&mix);
    state.SetAnimation(0, "wave", true);
    state.Update(0.5f);
    state.Apply(s);
    state.SetAnimation(0, "swap", false);
    // The switch to "swap" is now 0.25 into a mix of 0.5, hence the weight of one half. The arm's
    // rotation becomes 90 + (67.5 - 22.5) / 2 = 112.5.
    state.Update(0.25f);
    state.Apply(s);
    // Half way: wave at 0.75 (+67.5 degrees, x + 15) and swap at 0.25 (-22.5 degrees) weigh one half each.
    EXPECT_NEAR(s.FindBone("arm")->rotation, 112.5f, 1e-3);
    // "swap" has no translation keys, so "wave" fades towards the setup value: 10 + 15 / 2 = 17.5.
    EXPECT_NEAR(s.FindBone("arm")->x, 17.5f, 1e-3);
    state.Update(0.25f);
    state.Apply(s);  // mix done: swap alone, held at its end
    EXPECT_NEAR(s.FindBone("arm")->rotation, 45, 1e-3);
    EXPECT_NEAR(s.FindBone("arm")->x, 10, 1e-3);
    state.Update(0.1f);
    EXPECT_EQ(state.GetCurrent(0)->mixingFrom, nullptr);
    // A second track overrides what it keys.
    state.SetAnimation(1, "wave", false);
    // A zero step leaves the new track at time 0, where "wave" adds no rotation. The arm reads 90
    // instead of the 45 that track 0 holds, which shows that the higher track wins.
    state.Update(0);
    state.Apply(s);
    EXPECT_NEAR(s.FindBone("arm")->rotation, 90, 1e-3);
    state.ClearTrack(1);
    EXPECT_EQ(state.GetCurrent(1), nullptr);
}

// No SetMix is called here, so there is no fade that could carry the translation back. Without a
// reset, x would stay at the 20 that "wave" left behind.
TEST_F(SkeletonKitTest, WhatTheReplacedAnimationKeyedReturnsToSetupWithoutAMix) {
    Skeleton s(l.data.get());
    AnimationStateData mix(l.data.get());
    AnimationState state(&mix);
    state.SetAnimation(0, "wave", true);
    state.Update(0.5f);
    state.Apply(s);
    EXPECT_NEAR(s.FindBone("arm")->x, 20, 1e-3);
    state.SetAnimation(0, "swap", true);  // no mix: wave is gone at the next update
    state.Update(0.1f);
    state.Apply(s);
    EXPECT_NEAR(s.FindBone("arm")->x, 10, 1e-3);  // only wave keyed the translation
}

TEST_F(SkeletonKitTest, ClippingCutsTrianglesToThePolygon) {
    const std::string json = R"({"bones": [{"name": "root"}], "slots": [{"name": "c", "bone": "root", "attachment": "clip"}],
        "skins": {"default": {"c": {"clip": {"type": "clipping", "end": "c", "vertexCount": 4,
        "vertices": [0,0, 10,0, 10,10, 0,10]}}}}})";
    Loaded c = Load(json);
    ASSERT_TRUE(c.data) << c.error;
    Skeleton s(c.data.get());
    s.UpdateWorldTransform();
    SkeletonClipping clipper;
    clipper.ClipStart(s, s.Slots()[0], static_cast<const ClippingAttachment*>(s.Slots()[0].GetAttachment()));
    ASSERT_TRUE(clipper.IsClipping());
    // The long side runs along x + y = 20 and just touches the square's corner (10, 10), so the
    // square lies wholly inside the triangle. The coordinates are chosen so that u = (x + 10) /
    // 40, the formula checked after clipping.
    const float verts[] = {-10, -10, 30, -10, -10, 30};
    const float uvs[] = {0, 0, 1, 0, 0, 1};
    const uint16_t tris[] = {0, 1, 2};
    clipper.ClipTriangles(verts, tris, 3, uvs);
    // The triangle covers the whole square: the clipped area is the square's.
    double area = 0;
    const auto& v = clipper.ClippedVertices();
    const auto& t = clipper.ClippedTriangles();
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        const float* a = &v[t[i] * 2u];
        const float* b = &v[t[i + 1] * 2u];
        const float* d = &v[t[i + 2] * 2u];
        // Half the cross product of two edges. The absolute value lets the output triangles wind
        // either way, and the sum would exceed 100 if they overlapped.
        area += std::fabs((b[0] - a[0]) * (d[1] - a[1]) - (d[0] - a[0]) * (b[1] - a[1])) / 2;
    }
    EXPECT_NEAR(area, 100, 1e-3);
    for (float x : v) EXPECT_TRUE(x >= -1e-4f && x <= 10.0001f);
    EXPECT_NEAR(clipper.ClippedUVs()[0], (v[0] + 10) / 40, 1e-4);
    // Passes the slot named as the attachment's "end", here the same slot "c" that started the
    // clip.
    clipper.ClipEnd(s.Slots()[0]);
    EXPECT_FALSE(clipper.IsClipping());
}

TEST(SkeletonKitDamage, BadDescriptionsFailWithAClearMessage) {
    const std::string fixture = datafile::SkeletonFixtureJson();
    // Swaps the first occurrence of a piece of the fixture text. If the piece is not there, find
    // returns npos and replace throws std::out_of_range, so a changed fixture fails loudly instead
    // of testing undamaged input.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = fixture;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // Each row pairs damaged input with a part of the message expected for it. The indices of 9
    // lie outside three bones and four vertices, and the huge counts claim far more data than the
    // text holds.
    struct Case {
        std::string json, message;
    } cases[] = {
        {fixture.substr(0, fixture.size() / 2), "Invalid JSON"},
        {"[1, 2]", "not a JSON object"},
        {replaced(R"("parent": "arm")", R"("parent": "elbow")"), "Parent bone not found: elbow"},
        {replaced(R"("bone": "hand")", R"("bone": "foot")"), "Slot bone not found: foot"},
        {replaced(R"("hand": {"x": 15)", R"("hand": {"path": "glove", "x": 15)"), "Region not found in atlas: glove"},
        {replaced(R"("name": "step", "int": 7)", R"("name": "jump")"), "Event not found: jump"},
        {replaced(R"("triangles": [0,1,2)", R"("triangles": [0,1,9)"), "triangle index out of range"},
        {replaced(R"([1, 1,0,-10,1,)", R"([1, 9,0,-10,1,)"), "bone out of range"},
        {replaced(R"([1, 1,0,-10,1,)", R"([100000000, 1,0,-10,1,)"), "Invalid weighted vertex"},
        {replaced(R"("vertexCount": 4)", R"("vertexCount": 400000000)"), "Invalid vertex count"},
        {replaced(R"("arm": {"rotate")", R"("elbow": {"rotate")"), "Bone not found: elbow"},
        {replaced(R"({"time": 1, "angle": 90})", R"({"time": -1, "angle": 90})"), "out of time order"},
    };
    for (const Case& c : cases) {
        const Loaded l = Load(c.json);
        EXPECT_FALSE(l.data) << c.message;
        // Looks for the message as a substring, so the reader may add context around it.
        EXPECT_NE(l.error.find(c.message), std::string::npos) << l.error;
    }
}

TEST(SkeletonKitVersions, NewerShapesLoadToTheSameModel) {
    // 4.x: rotate keys say "value", curves are in time/value units, the skins are a list.
    const std::string json = R"({"skeleton": {"spine": "4.1.20"}, "bones": [{"name": "root"},
        {"name": "arm", "parent": "root", "x": 10, "y": 20, "rotation": 90}],
        "slots": [{"name": "s", "bone": "arm", "color": "ff000080"}],
        "skins": [{"name": "default", "attachments": {}}],
        "animations": {"a": {"bones": {"arm": {"rotate": [{"value": 0, "curve": [0.125, 0, 0.375, -45]}, {"time": 0.5, "value": -45}]}},
                             "slots": {"s": {"alpha": [{"time": 0, "value": 1}, {"time": 1, "value": 0}]}}}}})";
    Loaded l = Load(json);
    ASSERT_TRUE(l.data) << l.error;
    Skeleton s(l.data.get());
    // The last two hex digits of "ff000080" are the alpha: 0x80 = 128, out of 255.
    EXPECT_NEAR(s.Slots()[0].color.a, 128 / 255.0f, 1e-6);
    l.data->animations[0]->Apply(s, -1, 0.25f, false, nullptr, 1, MixBlend::Replace, true);
    // The curve's control points mirror each other around its middle, so at 0.25 of 0.5 seconds
    // the value is exactly half of -45: 90 - 22.5 = 67.5, as "swap" gives at that time.
    EXPECT_NEAR(s.FindBone("arm")->rotation, 67.5f, 1e-3);
    // The alpha key runs straight from 1 to 0 in one second, giving 1 - 0.25 = 0.75. At full
    // weight it replaces the setup alpha instead of multiplying it.
    EXPECT_NEAR(s.Slots()[0].color.a, 0.75f, 1e-5);
    // The short way between 3.x angles: 350 to 10 turns 20 degrees, not 340.
    const std::string older = R"({"bones": [{"name": "root"}], "animations": {"a": {"bones": {"root": {"rotate": [
        {"time": 0, "angle": 350}, {"time": 1, "angle": 10}]}}}}})";
    Loaded o = Load(older);
    ASSERT_TRUE(o.data) << o.error;
    Skeleton so(o.data.get());
    o.data->animations[0]->Apply(so, -1, 0.5f, false, nullptr, 1, MixBlend::Replace, true);
    // Half way along the short turn is 350 + 10 = 360, which folds to 0; the long way round would
    // give 180.
    EXPECT_NEAR(std::remainder(so.Bones()[0].rotation, 360.0f), 0, 1e-3);
}

}  // namespace
