// sprite_chunk_fuzz.cpp - the SPRT chunk reader over any bytes: sprite records of every form, their
// frame lists and packed masks; each loaded sprite's masks are decoded and probed, and the table
// is freed after each input.
#include <string>
#include <vector>

#include "datafile/header_chunks.h"
#include "datafile/sprite_chunk.h"
#include "datafile/writer.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "datafile/skeleton_fixture.h"
#include "fuzz/fuzz_harness.h"
#include "runtime/code/data_image.h"

using namespace datafile;

namespace {

std::string Sprites(bool version2) {
    Writer w;
    std::vector<std::vector<uint32_t>> frames(2, std::vector<uint32_t>(6, 0xFF00FF00u));
    const PackedFrames packed = PackFrames(frames, 3, 2, 0);
    const std::vector<Label> items = WriteTpag(w, packed.items);
    SpriteInfo classic;
    classic.name = "spr_a";
    classic.width = 3;
    classic.height = 2;
    classic.collisionKind = 1;
    classic.frames = items;
    classic.masks = {MaskFromAlpha(frames[0]), MaskFromAlpha(frames[1])};
    SpriteInfo extended = classic;
    extended.name = "spr_b";
    extended.extended = true;
    extended.masks = {MaskFromAlpha(frames[0])};
    SpriteInfo absent;
    absent.absent = true;
    // A skeleton record (the hand-made skeleton; its page image left out, so no texture is made).
    SpriteInfo skeleton;
    skeleton.name = "spr_skel";
    skeleton.extended = true;
    skeleton.kind = 2;
    skeleton.skeleton = SkeletonFixtureRecord();
    skeleton.skeleton->textures.clear();
    WriteSprt(w, {classic, absent, extended, skeleton}, version2);
    const std::vector<uint8_t> bytes = w.Finish();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) { out = {Sprites(true), Sprites(false)}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Guarded([&] {
        DataImage image(std::vector<uint8_t>(data, data + size));
        std::vector<DataChunk> chunks;
        std::string error;
        if (!image.ParseFrame(&chunks, &error)) return;
        for (const DataChunk& c : chunks) {
            if (c.tag != DataTag("SPRT")) continue;
            if (!Sprite_Load(image, c, size % 2 == 0)) break;
            for (int32_t i = 0; i < Sprite_Count(); ++i) {
                const CSprite* s = Sprite_Get(i);
                if (!s || s->FrameCount() <= 0 || s->FrameCount() > 4096) continue;
                const InstanceBox box{0, 0, 15, 15};
                s->PointInMask(0, box, 2, 2, 1, 1, 0, 3, 3);
                s->RectInMask(-1, box, 2, 2, -1, 2, 33, {0, 0, 15, 15});
                for (int32_t f = 0; f < s->FrameCount() && f < 8; ++f) s->Entry(f);
            }
        }
    });
    Sprite_Free();
    return 0;
}
