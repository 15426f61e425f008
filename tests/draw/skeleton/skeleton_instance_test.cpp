// An instance's skeleton state on its own (no device): the engine frames it is given become the
// kit's seconds by the frame-step rule (wraps, direction, backwards play), a repeated update poses
// nothing again, the skeleton record's text is read back from its scrambled form, and the mix and
// attachment edits of scripts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datafile/skeleton_fixture.h"
#include "datafile/skeleton_text.h"
#include "draw/skeleton/skeleton_instance.h"
#include "draw/skeleton/skeleton_sprite.h"

namespace {

// A version-2 record body without page images (pages then have no texture).
std::unique_ptr<CSkeletonSprite> LoadFixture(std::string json = datafile::SkeletonFixtureJson()) {
    const std::string atlas = datafile::SkeletonFixtureAtlas();
    std::vector<uint8_t> body(json.begin(), json.end());
    body.insert(body.end(), atlas.begin(), atlas.end());
    SkeletonText_Scramble(body.data(), json.size());
    SkeletonText_Scramble(body.data() + json.size(), atlas.size());
    auto sprite = std::make_unique<CSkeletonSprite>();
    EXPECT_TRUE(sprite->LoadFromData(body.data(), body.size(), uint32_t(json.size()), uint32_t(atlas.size()), 0))
        << sprite->LastError();
    return sprite;
}

struct StepCase {
    std::vector<float> before;  // frames applied first (from 0)
    float to;
    float frames;  // how far the animation moves, in frames (30 frames a second, "wave" 30 long)
};

TEST(SkeletonInstance, EngineFramesBecomeSecondsByTheFrameStepRule) {
    const auto sprite = LoadFixture();
    const StepCase cases[] = {
        {{28, 29}, 31, 2},   // moving forward, 31 is read past the wrap: 2 frames
        {{29}, 0, 1},        // direction 0, 29 to 0: one frame on, through the wrap
        {{20, 5}, 3, -2},    // direction 0, a small step back plays backwards
        {{}, 20, 20},        // a big step from 0 is taken as it is
        {{5}, 3, 28},        // moving forward, a step back is read as a wrap
    };
    for (const StepCase& c : cases) {
        CSkeletonInstance state(sprite.get());
        for (float f : c.before) state.Update(f, 0, 0, 1, 1, 0, nullptr, nullptr);
        const float before = state.State()->GetCurrent(0)->trackTime;
        state.Update(c.to, 0, 0, 1, 1, 0, nullptr, nullptr);
        EXPECT_NEAR((state.State()->GetCurrent(0)->trackTime - before) * 30, c.frames, 1e-3) << c.to;
    }
}

TEST(SkeletonInstance, ARepeatedUpdatePosesNothingAgain) {
    const auto sprite = LoadFixture();
    CSkeletonInstance state(sprite.get());
    state.Update(10, 5, 6, 1, 1, 0, nullptr, nullptr);
    const float time = state.State()->GetCurrent(0)->trackTime;
    state.Skeleton()->Bones()[1].worldX = -1000;  // a world update would put it back
    state.Update(10, 5, 6, 1, 1, 0, nullptr, nullptr);
    EXPECT_FLOAT_EQ(state.State()->GetCurrent(0)->trackTime, time);
    EXPECT_FLOAT_EQ(state.Skeleton()->Bones()[1].worldX, -1000);
    state.SetFrame(0, 10);  // forces the next one
    state.Update(10, 5, 6, 1, 1, 0, nullptr, nullptr);
    EXPECT_NE(state.Skeleton()->Bones()[1].worldX, -1000);
}

TEST(SkeletonInstance, CreationCopiesAndScriptEdits) {
    const auto sprite = LoadFixture();
    CSkeletonInstance a(sprite.get());
    EXPECT_EQ(a.GetAnimationName(0), "wave");  // the first animation, looping
    EXPECT_EQ(a.GetSkinName(), "default");
    EXPECT_EQ(a.GetAttachmentName("hand"), "hand");
    EXPECT_TRUE(a.SetAttachment("hand", "hand-box", false));
    EXPECT_FALSE(a.SetAttachment("nope", "hand", false));
    EXPECT_TRUE(a.SetAttachment("hand", "hand", true));  // custom only: no skin is searched
    EXPECT_EQ(a.GetAttachmentName("hand"), "hand-box");
    EXPECT_EQ(a.HasAttachment("arm", "hand"), nullptr);  // the hand region belongs to the hand slot
    a.SetMix("wave", "swap", 0.25f);
    a.SetSlotColourRGB("arm", 0x0000FF);
    EXPECT_EQ(a.GetSlotColour("arm"), 0xFF0000FFll);
    a.SetAnimation("swap");
    a.Update(3, 10, 20, 2, -1, 30, nullptr, nullptr);
    CSkeletonInstance b(nullptr);
    b.CopyFrom(a);
    EXPECT_EQ(b.GetAnimationName(0), "swap");
    EXPECT_EQ(b.GetAttachmentName("hand"), "hand-box");
    ASSERT_EQ(b.State()->Data().Entries().size(), 1u);
    EXPECT_FLOAT_EQ(b.State()->Data().Entries().begin()->second, 0.25f);
    EXPECT_FLOAT_EQ(b.Skeleton()->x, 10);
    EXPECT_FLOAT_EQ(b.Skeleton()->scaleY, -1);
    EXPECT_FLOAT_EQ(b.Skeleton()->Bones()[0].scaleX, 2);
}

TEST(SkeletonInstance, DamagedRecordBodiesAreRefused) {
    const std::string json = datafile::SkeletonFixtureJson(), atlas = datafile::SkeletonFixtureAtlas();
    std::vector<uint8_t> body(json.begin(), json.end());
    body.insert(body.end(), atlas.begin(), atlas.end());
    CSkeletonSprite a;
    EXPECT_FALSE(a.LoadFromData(body.data(), body.size(), uint32_t(json.size()), uint32_t(atlas.size() + 1), 0));
    EXPECT_NE(a.LastError().find("run past the record"), std::string::npos);
    CSkeletonSprite b;  // a page image list longer than the record
    EXPECT_FALSE(b.LoadFromData(body.data(), body.size(), uint32_t(json.size()), uint32_t(atlas.size()), 3));
    CSkeletonSprite c;  // texts not scrambled: the reader sees noise
    EXPECT_FALSE(c.LoadFromData(body.data(), body.size(), uint32_t(json.size()), uint32_t(atlas.size()), 0));
    EXPECT_FALSE(c.IsLoaded());
    EXPECT_EQ(c.GetPageTexture(0), -1);
}

}  // namespace
