// Skeleton constraints worked out by hand: IK with one and two bones (bend direction, mix,
// stretch, compress, softness, under a turned parent), transform constraints in world and local
// space, absolute and relative, path constraints along a straight path, their timelines, the
// order constraints run in, constraints bound to a skin, and damaged constraint descriptions
// refused with a message.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "datafile/skeleton_fixture.h"
#include "draw/skeleton/kit/animation.h"
#include "draw/skeleton/kit/json_reader.h"

namespace {

using namespace skel;

// A rig that can't be read comes back as null, and the reader's message is copied out before the
// reader goes away. Tests therefore assert on the pointer first and print the message with it.
std::unique_ptr<SkeletonData> ReadRig(const std::string& json, std::string* error = nullptr) {
    SkeletonJson reader(nullptr);
    auto data = reader.Read(json.data(), json.size());
    if (error) *error = reader.Error();
    return data;
}

struct Point {
    float x = 0, y = 0;
};

// Takes the point at the bone's full length along its own x axis into the world. It reads the
// world transform as it stands, so UpdateWorldTransform has to run first.
Point Tip(const Bone& b) {
    Point p;
    b.LocalToWorld(b.Data().length, 0, &p.x, &p.y);
    return p;
}

// An arm of two bones of length 10 along x, and a target bone placed by each case.
std::string IkRig(const std::string& root, Point target, const std::string& ik) {
    // The root text is spliced into the root bone's object, so it must start with a comma. The
    // target's x and y are local to the root: with the root turned by 90, a target of (10, 10)
    // lies at (-10, 10) in the world. The text must end in "]}", because the skin test inserts
    // another section just before the last brace.
    return R"({"skeleton": {"spine": "4.1.0"}, "bones": [{"name": "root")" + root + R"(},
        {"name": "upper", "parent": "root", "length": 10},
        {"name": "lower", "parent": "upper", "x": 10, "length": 10},
        {"name": "t", "parent": "root", "x": )" + std::to_string(target.x) + R"(, "y": )" + std::to_string(target.y) + R"(}],
        "ik": [)" + ik + "]}";
}

TEST(SkeletonConstraints, IkReachesTheTarget) {
    // In numbers: 15 + 5 * (1 - 0.368) is about 18.16, so the tip stops short of a target at 20
    // although the arm could just reach it.
    const float soft = 15 + 5 * (1 - std::exp(-1.0f));  // softness 5 eases a reach of 20 to this
    // NAN in an expected value means that the case does not check it. For the tip only x is looked
    // at, so a case gives both coordinates or neither.
    struct Case {
        const char* what;
        std::string root;
        Point target;
        std::string ik;
        // Two answers reach (10, 10). With upper at 0 the elbow is at (10, 0) and lower turns by
        // 90; with upper at 90 the elbow is at (0, 10) and lower turns by -90. Half mix keeps
        // upper at 0 and turns lower by 45, which puts the tip at 10 + 7.07 and 7.07.
        float upper, lower;  // local rotations after the constraint
        Point tip;           // the lower bone's (or the single bone's) tip in the world
    } cases[] = {
        {"two bones, bend positive", "", {10, 10}, R"("bones": ["upper", "lower"])", 0, 90, {10, 10}},
        {"two bones, bend negative", "", {10, 10}, R"("bones": ["upper", "lower"], "bendPositive": false)", 90, -90, {10, 10}},
        {"half mix", "", {10, 10}, R"("bones": ["upper", "lower"], "mix": 0.5)", 0, 45, {17.0711f, 7.0711f}},
        {"straight down", "", {0, -20}, R"("bones": ["upper", "lower"])", -90, 0, {0, -20}},
        {"out of reach, stretched", "", {30, 0}, R"("bones": ["upper", "lower"], "stretch": true)", 0, 0, {30, 0}},
        {"out of reach, not stretched", "", {30, 0}, R"("bones": ["upper", "lower"])", 0, 0, {20, 0}},
        {"softness eases full reach", "", {20, 0}, R"("bones": ["upper", "lower"], "softness": 5)", NAN, NAN, {soft, 0}},
        {"under a turned root", R"(, "rotation": 90)", {10, 10}, R"("bones": ["upper", "lower"])", 0, 90, {-10, 10}},
        {"one bone below another", "", {0, 10}, R"("bones": ["lower"])", 0, 135, {2.9289f, 7.0711f}},
        {"one bone, half mix", "", {-10, 10}, R"("bones": ["upper"], "mix": 0.5)", 67.5f, 0, {NAN, NAN}},
        {"one bone compressed", "", {5, 0}, R"("bones": ["upper"], "compress": true)", 0, 0, {5, 0}},
        {"one bone stretched", "", {0, 20}, R"("bones": ["upper"], "stretch": true)", 90, 0, {0, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto data = ReadRig(IkRig(c.root, c.target, R"({"name": "ik", "target": "t", )" + c.ik + "}"), &error);
        ASSERT_TRUE(data) << error;
        // The skeleton gets only a raw pointer to the data, so data is declared before it and is
        // destroyed after it.
        Skeleton s(data.get());
        s.UpdateWorldTransform();
        const Bone& upper = *s.FindBone("upper");
        const Bone& lower = *s.FindBone("lower");
        // arotation is the local rotation after constraints, while rotation is the animated input,
        // which the last check of the loop expects to be still 0.
        if (!std::isnan(c.upper)) {
            EXPECT_NEAR(upper.arotation, c.upper, 1e-2);
        }
        if (!std::isnan(c.lower)) {
            EXPECT_NEAR(lower.arotation, c.lower, 1e-2);
        }
        // The bone list in the JSON text decides which tip is measured. The case that constrains
        // "lower" alone also counts as a lower tip: that bone starts at (10, 0), turns by 135 and
        // ends at 10 - 7.07 and 7.07.
        const bool upperOnly = c.ik.find("\"lower\"") == std::string::npos;
        const Point tip = Tip(upperOnly ? upper : lower);
        if (!std::isnan(c.tip.x)) {
            EXPECT_NEAR(tip.x, c.tip.x, 1e-2);
            EXPECT_NEAR(tip.y, c.tip.y, 1e-2);
        }
        // The pose a constraint gives is not written back into the animated values.
        EXPECT_EQ(upper.rotation, 0);
    }
}

// The bone text goes inside the object of "b" and must start with a comma; the constraint text
// completes an object that already has its name, bones and target. The child sits 10 along b's x
// axis, so its world position shows b's rotation and scale together.
std::string TransformRig(const std::string& bone, const std::string& constraint) {
    return R"({"skeleton": {"spine": "4.1.0"}, "bones": [{"name": "root"},
        {"name": "t", "parent": "root", "x": 30, "y": 40, "rotation": 60, "scaleX": 2},
        {"name": "b", "parent": "root")" + bone + R"(},
        {"name": "child", "parent": "b", "x": 10}],
        "transform": [{"name": "tc", "bones": ["b"], "target": "t", )" + constraint + "}]}";
}

TEST(SkeletonConstraints, TransformFollowsTheTarget) {
    // Cosine and sine of the target's 60 degrees. With its x scale of 2, 10 units along its x axis
    // become 20 in the world, or (10, 17.32). That gives both the child in the first case and the
    // shifted point in the second.
    const float c60 = 0.5f, s60 = 0.8660254f;
    struct Case {
        const char* what;
        std::string bone, constraint;
        Point world;
        // Relative cases add the target's values to the bone's own: 10 + 60 gives 70, and x is 5 +
        // 30. Absolute ones blend towards the target: at half mix x goes from 5 to 17.5, rotation
        // from 0 to 30 and scale from 1 to 1.5. An offset is added before mixing, so (60 + 10) *
        // 0.5 gives 35.
        float rotation, scaleX;
        Point child;  // the child is posed again after the constraint
    } cases[] = {
        {"world, absolute", "", R"("mixRotate": 1)", {30, 40}, 60, 2, {30 + 20 * c60, 40 + 20 * s60}},
        {"world, offset point", "", R"("x": 10)", {40, 40 + 20 * s60}, 60, 2, {NAN, NAN}},
        {"world, half a turn with an offset", R"(, "x": 5)",
         R"("rotation": 10, "mixRotate": 0.5, "mixX": 0, "mixScaleX": 0, "mixShearY": 0)", {5, 0}, 35, 1,
         {5 + 10 * std::cos(35 * 3.14159265f / 180), 10 * std::sin(35 * 3.14159265f / 180)}},
        {"world, relative", R"(, "x": 5)", R"("relative": true, "mixX": 0, "mixScaleX": 0)", {5, 0}, 60, 1, {NAN, NAN}},
        {"local, relative", R"(, "x": 5, "rotation": 10)", R"("local": true, "relative": true)", {35, 40}, 70, 2, {NAN, NAN}},
        {"local, absolute, half mix", R"(, "x": 5)",
         R"("local": true, "mixRotate": 0.5, "mixX": 0.5, "mixScaleX": 0.5, "mixShearY": 0.5)", {17.5f, 20}, 30, 1.5f,
         {NAN, NAN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto data = ReadRig(TransformRig(c.bone, c.constraint), &error);
        ASSERT_TRUE(data) << error;
        Skeleton s(data.get());
        s.UpdateWorldTransform();
        const Bone& b = *s.FindBone("b");
        EXPECT_NEAR(b.worldX, c.world.x, 1e-3);
        EXPECT_NEAR(b.worldY, c.world.y, 1e-3);
        EXPECT_NEAR(b.WorldRotationX(), c.rotation, 1e-3);
        EXPECT_NEAR(b.WorldScaleX(), c.scaleX, 1e-4);
        if (!std::isnan(c.child.x)) {
            EXPECT_NEAR(s.FindBone("child")->worldX, c.child.x, 1e-3);
            EXPECT_NEAR(s.FindBone("child")->worldY, c.child.y, 1e-3);
        }
    }
}

// A straight path from (0, 0) up to (0, 100) (handles a third of the way), and two bones of 20.
std::string PathRig(const std::string& constraint) {
    // The six vertices are two path points, each between its incoming and outgoing handle. With
    // the inner handles at one and two thirds of the line, distance along the curve grows evenly,
    // so a position of 0.5 is exactly y = 50. The slot, its attachment and the skin entry share
    // the name "p", and the constraint targets the slot.
    return R"({"skeleton": {"spine": "4.1.0"}, "bones": [{"name": "root"},
        {"name": "b1", "parent": "root", "length": 20},
        {"name": "b2", "parent": "b1", "x": 20, "length": 20}],
        "slots": [{"name": "p", "bone": "root", "attachment": "p"}],
        "skins": [{"name": "default", "attachments": {"p": {"p": {"type": "path", "vertexCount": 6, "lengths": [100],
          "vertices": [0, -10, 0, 0, 0, 33.3333, 0, 66.6667, 0, 100, 0, 110]}}}}],
        "path": [{"name": "pc", "bones": ["b1", "b2"], "target": "p", )" + constraint + "}]}";
}

TEST(SkeletonConstraints, PathPlacesTheBones) {
    struct Case {
        const char* what;
        std::string constraint;
        // b1 sits at the position and b2 one spacing further. By default the spacing is the bone
        // length, so 10 leads to 30; a fixed spacing of 5 leads to 15, and a quarter of the path's
        // 100 leads to 25. Past the end, 95 + 20 gives 115.
        Point b1, b2;
        // The path runs straight up, so a full mix turns b1 to 90 and half a mix to 45. Chain
        // scale stretches the bone of 20 over a spacing of 40, hence 2.
        float rotation, scaleX;  // of b1 in the world
    } cases[] = {
        {"fixed position, bone lengths", R"("positionMode": "fixed", "position": 10)", {0, 10}, {0, 30}, 90, 1},
        {"half way", R"("position": 0.5)", {0, 50}, {0, 70}, 90, 1},
        {"fixed spacing", R"("positionMode": "fixed", "position": 10, "spacingMode": "fixed", "spacing": 5)", {0, 10}, {0, 15}, 90, 1},
        {"percent spacing", R"("spacingMode": "percent", "spacing": 0.25)", {0, 0}, {0, 25}, 90, 1},
        {"past the end goes on straight", R"("positionMode": "fixed", "position": 95)", {0, 95}, {0, 115}, 90, 1},
        {"half the turn", R"("mixRotate": 0.5)", {0, 0}, {0, 20}, 45, 1},
        {"chain scale stretches to the next point",
         R"("rotateMode": "chainScale", "spacingMode": "fixed", "spacing": 40)", {0, 0}, {0, 40}, 90, 2},
        {"no translation", R"("mixX": 0, "mixY": 1, "position": 0.5)", {0, 50}, {NAN, NAN}, 90, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto data = ReadRig(PathRig(c.constraint), &error);
        ASSERT_TRUE(data) << error;
        Skeleton s(data.get());
        s.UpdateWorldTransform();
        const Bone& b1 = *s.FindBone("b1");
        const Bone& b2 = *s.FindBone("b2");
        // The branch is picked by the case's text, so the two strings must stay the same. In the
        // other branch the NAN expected for b2 would fail, as a comparison with NAN is never near.
        if (std::string(c.what) == "no translation") {
            EXPECT_NEAR(b1.worldX, 0, 1e-3);  // x stays at the bone's own, y follows the path
        } else {
            EXPECT_NEAR(b1.worldX, c.b1.x, 1e-2);
            EXPECT_NEAR(b2.worldX, c.b2.x, 1e-2);
            EXPECT_NEAR(b2.worldY, c.b2.y, 1e-2);
        }
        EXPECT_NEAR(b1.worldY, c.b1.y, 1e-2);
        EXPECT_NEAR(b1.WorldRotationX(), c.rotation, 1e-2);
        EXPECT_NEAR(b1.WorldScaleX(), c.scaleX, 1e-3);
    }
}

TEST(SkeletonConstraints, ConstraintsRunInTheirOrder) {
    // A transform constraint moves the IK target onto "m"; the IK reaches it only when it runs after.
    for (const bool transformFirst : {true, false}) {
        SCOPED_TRACE(transformFirst ? "transform first" : "IK first");
        // The IK stands first in the text both times, and only the transform's order changes, from
        // 0 to 2 around the IK's 1. The outcome therefore depends on the order field and not on
        // the place in the JSON.
        const std::string json = R"({"skeleton": {"spine": "4.1.0"}, "bones": [{"name": "root"},
            {"name": "upper", "parent": "root", "length": 10},
            {"name": "lower", "parent": "upper", "x": 10, "length": 10},
            {"name": "t", "parent": "root", "x": 10, "y": 10},
            {"name": "m", "parent": "root", "y": -20}],
            "ik": [{"name": "ik", "order": 1, "bones": ["upper", "lower"], "target": "t"}],
            "transform": [{"name": "tc", "order": )" + std::string(transformFirst ? "0" : "2") +
                                 R"(, "bones": ["t"], "target": "m"}]})";
        std::string error;
        auto data = ReadRig(json, &error);
        ASSERT_TRUE(data) << error;
        Skeleton s(data.get());
        s.UpdateWorldTransform();
        const Point tip = Tip(*s.FindBone("lower"));
        // When the transform runs first, the target is already at (0, -20), just within the arm's
        // reach of 20. When it runs last, the IK has aimed at the old place, (10, 10).
        EXPECT_NEAR(tip.x, transformFirst ? 0 : 10, 1e-2);
        EXPECT_NEAR(tip.y, transformFirst ? -20 : 10, 1e-2);
        // The target ends on "m" in both orders, which shows that the transform constraint ran
        // each time and only the moment differed.
        EXPECT_NEAR(s.FindBone("t")->worldY, -20, 1e-4);
    }
}

TEST(SkeletonConstraints, ASkinBoundConstraintRunsOnlyWithItsSkin) {
    std::string json = IkRig("", {10, 10}, R"({"name": "ik", "skin": true, "target": "t", "bones": ["upper", "lower"]})");
    // size() - 1 is the place of the closing brace, so the skins become one more section of the
    // top object. The "arm" skin lists the constraint by name, and the constraint itself is marked
    // as needing a skin.
    json.insert(json.size() - 1, R"(, "skins": [{"name": "default", "attachments": {}}, {"name": "arm", "ik": ["ik"]}])");
    std::string error;
    auto data = ReadRig(json, &error);
    ASSERT_TRUE(data) << error;
    Skeleton s(data.get());
    // One skeleton goes through all three passes, so the last one shows that the constraint stops
    // again once "arm" is taken off.
    for (const char* skin : {"", "arm", ""}) {
        SCOPED_TRACE(skin);
        ASSERT_TRUE(s.SetSkin(skin));
        s.UpdateWorldTransform();
        const Point tip = Tip(*s.FindBone("lower"));
        // Without the constraint the arm keeps its setup pose, straight along x with the tip at 10
        // + 10 = 20.
        EXPECT_NEAR(tip.x, *skin ? 10 : 20, 1e-2);
        EXPECT_NEAR(tip.y, *skin ? 10 : 0, 1e-2);
    }
}

TEST(SkeletonConstraints, TimelinesKeyTheConstraintsAndInheritance) {
    // The constraints' own mixes are 0, so any effect comes from the timelines. The root's x scale
    // of 2 serves two checks: it puts the target at (10, 5) in the world, and it shows in g's
    // scale for as long as g inherits it.
    const std::string json = R"({"skeleton": {"spine": "4.2.0"}, "bones": [{"name": "root", "scaleX": 2},
        {"name": "upper", "parent": "root", "length": 10},
        {"name": "lower", "parent": "upper", "x": 10, "length": 10},
        {"name": "t", "parent": "root", "x": 5, "y": 5},
        {"name": "f", "parent": "root", "x": 3},
        {"name": "g", "parent": "root"}],
        "ik": [{"name": "ik", "bones": ["upper", "lower"], "target": "t", "mix": 0}],
        "transform": [{"name": "tc", "bones": ["f"], "target": "g", "mixRotate": 0, "mixX": 0, "mixScaleX": 0, "mixShearY": 0}],
        "animations": {"a": {
          "ik": {"ik": [{"time": 0, "mix": 0}, {"time": 1, "mix": 1, "bendPositive": false}]},
          "transform": {"tc": [{"time": 0, "mixRotate": 0, "mixX": 0, "mixScaleX": 0, "mixShearY": 0},
                               {"time": 1, "mixRotate": 1, "mixX": 0, "mixScaleX": 0, "mixShearY": 0}]},
          "bones": {"g": {"inherit": [{"time": 0, "inherit": "normal"}, {"time": 0.5, "inherit": "onlyTranslation"}]}}}}})";
    std::string error;
    auto data = ReadRig(json, &error);
    ASSERT_TRUE(data) << error;
    Skeleton s(data.get());
    const Animation& a = *data->animations[0];
    struct Case {
        float time;
        // The mixes run evenly from 0 to 1 over one second, so they equal the time. Inheritance
        // can't be blended: it switches at its key at 0.5, and g's world scale drops from 2 to 1.
        float ikMix, rotateMix, gScale;
    } cases[] = {{0.25f, 0.25f, 0.25f, 2}, {0.75f, 0.75f, 0.75f, 1}, {1, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        // Each pass starts from the setup pose, then applies the animation, then computes the
        // world transforms. Constraints run in that last step, so it has to come after the
        // timelines have set their mixes.
        s.SetToSetupPose();
        a.Apply(s, -1, c.time, false, nullptr, 1, MixBlend::Setup, true);
        s.UpdateWorldTransform();
        EXPECT_NEAR(s.IkConstraints()[0].mix, c.ikMix, 1e-5);
        // The bend direction is stepped too: it holds the first key's value up to time 1 and flips
        // only there.
        EXPECT_EQ(s.IkConstraints()[0].bendDirection, c.time >= 1 ? -1 : 1);
        EXPECT_NEAR(s.TransformConstraints()[0].mixRotate, c.rotateMix, 1e-5);
        EXPECT_NEAR(s.FindBone("g")->WorldScaleX(), c.gScale, 1e-4);
    }
    // The full keyed mix reaches the target, bent the other way.
    const Point tip = Tip(*s.FindBone("lower"));
    // This reads the pose left by the last case, so the case at time 1 must stay at the end of the
    // table.
    EXPECT_NEAR(tip.x, 10, 1e-2);
    EXPECT_NEAR(tip.y, 5, 1e-2);
    // Back to setup: the constraint's own values return.
    a.Reset(s);
    EXPECT_EQ(s.IkConstraints()[0].mix, 0);
    EXPECT_EQ(s.FindBone("g")->inherit, Inherit::Normal);
}

TEST(SkeletonConstraints, TheWritersRigPosesEveryKindTogether) {
    std::string error;
    auto data = ReadRig(datafile::SkeletonConstraintRigJson(), &error);
    ASSERT_TRUE(data) << error;
    Skeleton s(data.get());
    for (const float t : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(t);
        s.SetToSetupPose();
        data->animations[0]->Apply(s, -1, t, false, nullptr, 1, MixBlend::Setup, true);
        s.UpdateWorldTransform();
        for (const Bone& b : s.Bones()) {
            // During the sweep only finite numbers are required, which catches a division by zero
            // or a NAN spreading from one bone to the next. Exact values are checked after the
            // loop, on the pose left by the pass at 1.
            EXPECT_TRUE(std::isfinite(b.worldX) && std::isfinite(b.worldY) && std::isfinite(b.a) && std::isfinite(b.d))
                << b.Data().name;
        }
    }
    // At the end the IK is fully mixed in and bends the other way to its target.
    const Point tip = Tip(*s.FindBone("lower"));
    EXPECT_NEAR(tip.x, 10, 1e-2);
    EXPECT_NEAR(tip.y, 10, 1e-2);
    // The same solution as the negative bend in the IK table: upper at 90 with the tip at (10,
    // 10).
    EXPECT_NEAR(s.FindBone("upper")->arotation, 90, 1e-2);
    EXPECT_EQ(s.FindBone("f")->inherit, Inherit::OnlyTranslation);
}

TEST(SkeletonConstraints, DamagedConstraintsFailWithAClearMessage) {
    // Shared by all the cases: a and b are siblings, so listing them as an IK pair breaks the rule
    // that the second bone is a child of the first. Slot "s" exists so that the spacing mode case
    // gets past its target lookup and fails on the mode itself.
    const std::string bones = R"("bones": [{"name": "root"}, {"name": "a", "parent": "root"}, {"name": "b", "parent": "root"}],
        "slots": [{"name": "s", "bone": "root"}])";
    struct Case {
        // The message is only a part of the expected text, looked up inside the full error. Each
        // body should hold a single fault, or another message could come first; the last one, for
        // example, declares a valid path constraint so that only the timeline name is wrong.
        std::string body, message;
    } cases[] = {
        {R"("ik": [{"name": "k", "bones": ["a", "b"], "target": "root"}])", "second IK bone is not a child"},
        {R"("ik": [{"name": "k", "bones": ["a"], "target": "nowhere"}])", "Bone not found: nowhere"},
        {R"("ik": [{"name": "k", "bones": [], "target": "a"}])", "without bones"},
        {R"("transform": [{"name": "k", "bones": ["a", 7], "target": "b"}])", "not a name"},
        {R"("path": [{"name": "k", "bones": ["a"], "target": "no-slot"}])", "Slot not found: no-slot"},
        {R"("path": [{"name": "k", "bones": ["a"], "target": "s", "spacingMode": "wide"}])", "Unknown path spacing mode"},
        {R"("animations": {"x": {"ik": {"k": [{"time": 0}]}}})", "IK constraint not found: k"},
        {R"("skins": [{"name": "x", "transform": ["k"]}])", "Skin constraint not found: k"},
        {R"("path": [{"name": "k", "bones": ["a"], "target": "s"}], "animations": {"x": {"path": {"k": {"angle": [{}]}}}})",
         "Unknown path constraint timeline"},
    };
    for (const Case& c : cases) {
        std::string error;
        // Both halves count: no data may come back, and the error must name the cause, so a rig
        // refused for some other reason still fails the test.
        EXPECT_FALSE(ReadRig("{" + bones + ", " + c.body + "}", &error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
