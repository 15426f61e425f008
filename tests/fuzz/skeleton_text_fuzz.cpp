// skeleton_text_fuzz.cpp - the skeleton kit's atlas and JSON readers over any bytes: the input's
// first two bytes say how long the atlas text is; what reads is posed, animated with events and
// cross-fades, bounded and clipped, which must neither crash nor leak.
#include <algorithm>
#include <string>
#include <vector>

#include "datafile/skeleton_fixture.h"
#include "draw/skeleton/kit/animation_state.h"
#include "draw/skeleton/kit/bounds.h"
#include "draw/skeleton/kit/clipper.h"
#include "draw/skeleton/kit/json_reader.h"
#include "fuzz/fuzz_harness.h"

namespace {

// The atlas length goes in front as two bytes, low byte first: 300 is stored as 0x2C, 0x01 and
// read back as 0x2C | 1 << 8. A longer atlas is cut to 65535 bytes, so the stored length still
// matches the text and the JSON starts where the reader expects it.
std::string SkeletonFuzzInput(const std::string& atlas, const std::string& json) {
    const size_t n = std::min<size_t>(atlas.size(), 65535);
    return std::string(1, char(n & 0xFF)) + std::string(1, char(n >> 8)) + atlas.substr(0, n) + json;
}

// Ignores what it is given; it is there so that the state has a listener to call.
void SkeletonFuzzListen(skel::AnimationState*, skel::EventKind, skel::TrackEntry*, const skel::Event*) {}

// The skeleton and the mix table keep working from the data passed in, so it must outlive this
// call.
void SkeletonFuzzPose(const skel::SkeletonData& data) {
    skel::Skeleton s(&data);
    skel::AnimationStateData mix(&data);
    mix.defaultMix = 0.1f;
    skel::AnimationState state(&mix);
    state.listener = SkeletonFuzzListen;
    skel::SkeletonBounds bounds;
    skel::SkeletonClipping clipper;
    for (size_t i = 0; i < data.animations.size() && i < 4; ++i) {
        // Tracks alternate, so animation 2 replaces animation 0 on track 0 and animation 3
        // replaces 1 on track 1; with the default mix of 0.1 set above, that gives the state
        // something to fade from.
        state.SetAnimation(int32_t(i % 2), data.animations[i].get(), i % 3 == 0);
        // The steps cover no time at all, a step longer than the 0.1 mix, and a step backwards.
        // Their order matters: the clock has advanced 0.76 before the -0.3 is applied.
        for (float dt : {0.0f, 0.26f, 0.5f, -0.3f, 1.7f}) {
            state.Update(dt);
            state.Apply(s);
            s.UpdateWorldTransform();
            // Bounds are taken after the world transforms, so they belong to the pose of this
            // step.
            bounds.Update(s, true);
            bounds.ContainsPoint(1, 1);
            bounds.IntersectsSegment(-5, -5, 5, 5);
        }
    }
    for (const skel::Slot& slot : s.Slots()) {
        const skel::Attachment* a = slot.GetAttachment();
        if (!a) continue;
        if (a->Type() == skel::AttachmentType::Clipping)
            clipper.ClipStart(s, slot, static_cast<const skel::ClippingAttachment*>(a));
        if (a->Type() == skel::AttachmentType::Mesh && clipper.IsClipping()) {
            const auto* m = static_cast<const skel::MeshAttachment*>(a);
            // Sized from the mesh's own length, which the call below also passes as its count;
            // with offset 0 and stride 2 the x, y pairs fill the buffer without gaps.
            std::vector<float> world(size_t(m->worldVerticesLength));
            m->ComputeWorldVertices(s, slot, 0, m->worldVerticesLength, world.data(), 0, 2);
            clipper.ClipTriangles(world.data(), m->triangles.data(), m->triangles.size(), m->uvs.data());
        }
        clipper.ClipEnd(slot);
    }
    // Clearing the skin first means the loop starts from none and then goes from each skin
    // straight to the next.
    s.SetSkin(nullptr);
    for (const auto& skin : data.skins) s.SetSkin(skin.get());
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    // The last seed is small and written by hand: a rotated region with offsets, a clipping
    // triangle whose end is its own slot, a curved rotate key and a draw order key.
    out = {SkeletonFuzzInput(datafile::SkeletonFixtureAtlas(false), datafile::SkeletonFixtureJson()),
           SkeletonFuzzInput(datafile::SkeletonFixtureAtlas(true), datafile::SkeletonFixtureJson()),
           SkeletonFuzzInput(datafile::SkeletonFixtureAtlas(false), datafile::SkeletonChainJson(4)),
           SkeletonFuzzInput(datafile::SkeletonFixtureAtlas(false), datafile::SkeletonConstraintRigJson()),
           SkeletonFuzzInput("p.png\nsize: 8,8\nr\n bounds: 0,0,4,4\n offsets: 1,1,6,6\n rotate: 90\n",
                             R"({"skeleton": {"spine": "4.1"}, "bones": [{"name": "b"}], "slots": [{"name": "s", "bone": "b", "attachment": "c"}],
                                 "skins": [{"name": "default", "attachments": {"s": {"c": {"type": "clipping", "end": "s", "vertexCount": 3, "vertices": [0,0, 4,0, 0,4]}}}}],
                                 "animations": {"a": {"bones": {"b": {"rotate": [{"value": 5, "curve": [0.1, 5, 0.2, 9]}, {"time": 0.3, "value": 9}]}},
                                                      "drawOrder": [{"time": 0.1, "offsets": [{"slot": "s", "offset": 0}]}]}}})")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The stored length is clamped to what is left: ten bytes starting FF FF ask for 65535, get 8,
    // and leave the JSON empty.
    const size_t atlasLength = std::min<size_t>(size_t(data[0]) | size_t(data[1]) << 8, size - 2);
    const std::string atlasText(reinterpret_cast<const char*>(data) + 2, atlasLength);
    const std::string json(reinterpret_cast<const char*>(data) + 2 + atlasLength, size - 2 - atlasLength);
    Fuzz_Guarded([&] {
        std::string error;
        auto atlas = skel::Atlas::Read(atlasText.data(), atlasText.size(), "", skel::AtlasHooks{}, &error);
        if (!atlas) return;
        // The reader holds a plain pointer to the atlas, which is declared first and so is
        // destroyed last, after the skeleton and the reader.
        skel::SkeletonJson reader(atlas.get());
        auto skeleton = reader.Read(json.data(), json.size());
        if (skeleton) SkeletonFuzzPose(*skeleton);
    });
    return 0;
}
