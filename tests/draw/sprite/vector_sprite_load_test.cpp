// Vector sprite data read from SPRT records and ".jxs" files: every data version, what the
// sprite takes from it (size, box, origin, radius, frames, masks), gradient texels, run-length
// masks, bitmap item images, point-in-shape, and damaged data of every kind ending the load with
// its message instead of a crash.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "data/file/file_area_fixture.h"
#include "datafile/game_header.h"
#include "datafile/header_chunks.h"
#include "datafile/sprite_chunk.h"
#include "datafile/texture_chunks.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "draw/sprite/vector/vector_bitmap.h"
#include "draw/sprite/vector/vector_data.h"
#include "support/image_encoders.h"
#include "support/code_load_fixture.h"
#include "vector_fixtures.h"

using namespace datafile;
using namespace vectorfix;

namespace {

class VectorLoad : public CodeLoadFixture {
protected:
    void SetUp() override {
        CodeLoadFixture::SetUp();
        Sprite_InstallModule();
    }
    void TearDown() override {
        Sprite_Free();
        GameHeader_Reset();
        CodeLoadFixture::TearDown();
    }

    // A data file with one page entry and the sprite `data` as an SPRT vector record (the record
    // lists the entry when its version word is 8 or more).
    static std::vector<uint8_t> File(const std::vector<uint8_t>& data, uint32_t recordVersion, int32_t collisionKind = 0,
                                     uint32_t major = 2) {
        Writer w;
        Gen8Info h;
        h.majorVersion = major;
        WriteGen8(w, h);
        std::vector<Label> items = WriteTpag(w, {TexturePageItem({0, 0, 2, 2, 0, 0, 2, 2, 2, 2}, 0)});
        SpriteInfo s;
        s.name = "spr_vector";
        s.extended = true;
        s.kind = 1;
        s.collisionKind = collisionKind;
        s.xorigin = 3;
        s.yorigin = 4;
        s.width = 99;
        s.bboxLeft = 7;
        s.vectorRecordVersion = recordVersion;
        s.frames = {items[0]};
        s.vectorData = data;
        WriteSprt(w, {s}, major >= 2);
        return w.Finish();
    }
};

TEST_F(VectorLoad, EveryDataVersionLoadsIntoTheSprite) {
    for (int32_t version : {4, 5, 6, 8}) {
        SCOPED_TRACE(version);
        for (uint32_t major : {1u, 2u}) {
            ASSERT_TRUE(Load(File(WriteVectorData(Sample(version)), version >= 8 ? 8 : 1, 0, major)));
            const CSprite* s = Sprite_Get(0);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->Type(), SPRITE_KIND_VECTOR);
            EXPECT_EQ(s->FrameCount(), 2);
            const VectorSprite* v = s->Vector();
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->version, version);
            ASSERT_EQ(v->items.size(), 5u);
            EXPECT_EQ(v->items[0].type, VECTOR_ITEM_BITMAP);
            EXPECT_EQ(v->items[4].type, VECTOR_ITEM_OTHER);
            // Version 8 draws the bitmap from the record's page entry; earlier ones carry texels.
            EXPECT_EQ(v->items[0].pageIndex, version >= 8 ? 0 : -1);
            EXPECT_EQ(v->items[0].texels, version >= 8 ? std::vector<uint32_t>{} : Checker());
            EXPECT_EQ(s->HasEntries(), version >= 8);
            // The bitmap fill found the earlier item with its id.
            EXPECT_EQ(v->items[3].groups[0].fills[0].bitmapItem, 0);
            EXPECT_EQ(v->items[2].groups[0].fills[0].stops.size(), 2u);
            // Fringe arrays from version 5 on.
            const VectorMesh& m = v->items[1].groups[0].meshes[0];
            EXPECT_EQ(m.fillEdges.size(), version >= 5 ? 8u : 0u);
            EXPECT_EQ(m.fillOffsets.size(), version >= 5 ? 8u : 0u);
            EXPECT_EQ(m.fillTriangles, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
            // No masks: the size is the timeline's extent; from an SPRT record that is not precise,
            // the record's box and origin stay.
            EXPECT_EQ(s->Width(), 32);
            EXPECT_EQ(s->Height(), 16);
            EXPECT_EQ(s->Box().left, 7);
            EXPECT_EQ(s->XOrigin(), 3);
            const SpriteRect f1 = s->GetFrameBounds(1);
            EXPECT_EQ(f1.right, 32);
            EXPECT_EQ(f1.bottom, 16);
            TearDown();
            SetUp();
        }
    }
}

TEST_F(VectorLoad, PreciseRecordsAndFilesTakeTheTimelineBoxMasksAndColourTransform) {
    VectorSpriteInfo info = Sample(8);
    info.bounds = {-40, 200, 20, 100};  // x -2..10, y 1..5
    info.width = 4;
    info.height = 2;
    // Runs: 0x85 is six solid pixels, 0x01 two empty ones.
    info.masks = {{0x85, 0x01}, {0x00, 0x86}};
    info.frames[0].objects[0].multiply = {10, 20, 30, 40};
    info.frames[0].objects[0].add = {1, 2, 3, 4};
    ASSERT_TRUE(Load(File(WriteVectorData(info), 8, 1)));
    const CSprite* s = Sprite_Get(0);
    EXPECT_EQ(s->Width(), 4);
    EXPECT_EQ(s->Height(), 2);
    EXPECT_EQ(s->Box().left, -2);
    EXPECT_EQ(s->Box().top, 1);
    EXPECT_EQ(s->Box().right, 10);
    EXPECT_EQ(s->Box().bottom, 5);
    EXPECT_EQ(s->XOrigin(), 3);
    // The farthest corner (10, 1) or (10, 5) from (3, 4): sqrt(49 + 9) = 7.6, truncated.
    EXPECT_EQ(s->BoundingRadius(), 7);
    ASSERT_EQ(s->MaskCount(), 2);
    EXPECT_EQ(s->Mask(0)->data, (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(s->Mask(1)->data, (std::vector<uint8_t>{0, 1, 1, 1, 1, 1, 1, 1}));
    // Colour byte k takes multiply words (6, 5, 4, 7)[k] and add words (10, 9, 8, 11)[k].
    const VectorObject& o = s->Vector()->timeline.frames[0].objects[0];
    EXPECT_EQ(std::vector<int32_t>(o.multiply, o.multiply + 4), (std::vector<int32_t>{30, 20, 10, 40}));
    EXPECT_EQ(std::vector<int32_t>(o.add, o.add + 4), (std::vector<int32_t>{3, 2, 1, 4}));

    // The same data as a ".jxs" file (any case of the extension) through sprite_add: precise
    // with masks, the box and the given origin.
    FileArea area;
    area.Create();
    const std::vector<uint8_t> bytes = WriteVectorData(info);
    FileArea::Put(area.game + "shape.JXS", std::string(bytes.begin(), bytes.end()));
    VectorSpriteInfo plain = Sample(6);
    const std::vector<uint8_t> plainBytes = WriteVectorData(plain);
    FileArea::Put(area.game + "plain.jxs", std::string(plainBytes.begin(), plainBytes.end()));
    FileArea::Put(area.game + "cut.jxs", std::string(bytes.begin(), bytes.begin() + 40));
    const int32_t added = Sprite_Add("shape.JXS", 1, false, false, false, false, 5, 6);
    ASSERT_GE(added, 0);
    const CSprite* file = Sprite_Get(added);
    EXPECT_EQ(file->Type(), SPRITE_KIND_VECTOR);
    EXPECT_TRUE(file->Precise());
    EXPECT_EQ(file->MaskCount(), 2);
    EXPECT_EQ(file->XOrigin(), 5);
    EXPECT_EQ(file->Box().right, 10);
    EXPECT_EQ(file->BoundingBoxMode(), SPRITE_BBOX_AUTOMATIC);
    const int32_t plainIndex = Sprite_Add("plain.jxs", 1, true, false, false, false, 0, 0);
    ASSERT_GE(plainIndex, 0);
    EXPECT_FALSE(Sprite_Get(plainIndex)->Precise());
    EXPECT_EQ(Sprite_Get(plainIndex)->FrameCount(), 2);
    // A damaged file adds nothing.
    const int32_t before = Sprite_Count();
    EXPECT_EQ(Sprite_Add("cut.jxs", 1, false, false, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_Count(), before);
    area.Destroy();
}

TEST_F(VectorLoad, GradientTexels) {
    VectorFill f;
    f.type = VECTOR_FILL_GRADIENT;
    f.stops = {{0, 0xFF000000u}, {255, 0xFFFFFFFFu}};
    int32_t w, h;
    std::vector<uint32_t> t = VectorGradient_Texels(f, &w, &h);
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 1);
    // (128 x 255) / 256 + (128 x 0) / 256 = 127 in each colour byte; alpha 255 at both ends
    // gives 127 + 127.
    EXPECT_EQ(t[128], 0xFE7F7F7Fu);
    EXPECT_EQ(t[0], 0xFF000000u);
    EXPECT_EQ(t[255], 0xFFFFFFFFu);
    // Outside the stops the end colours hold; equal ratios take the first colour.
    f.stops = {{64, 0xFF0000FFu}, {64, 0xFF00FF00u}, {192, 0xFFFF0000u}};
    t = VectorGradient_Texels(f, &w, &h);
    EXPECT_EQ(t[10], 0xFF0000FFu);
    EXPECT_EQ(t[250], 0xFFFF0000u);
    f.kind = VECTOR_GRADIENT_RADIAL;
    t = VectorGradient_Texels(f, &w, &h);
    ASSERT_EQ(w, 64);
    EXPECT_EQ(t[31 * 64 + 31], 0xFF0000FFu);  // the centre is ratio 0
    EXPECT_EQ(t[0], 0xFFFF0000u);             // the corner is past the last stop
    f.kind = 5;
    EXPECT_TRUE(VectorGradient_Texels(f, &w, &h).empty());
}

TEST_F(VectorLoad, BitmapItemImagesOfEveryFormat) {
    // A 4 x 4 JPEG of one colour, whole and as a tables stream plus an abbreviated image.
    const std::vector<uint8_t> samples(4 * 4 * 3, 200);
    const std::vector<uint8_t> jpeg = test_images::EncodeJpeg(4, 4, 3, samples);
    const std::vector<uint8_t> split = test_images::EncodeJpeg(4, 4, 3, samples, 100, true);
    size_t image = 2;
    while (image + 1 < split.size() && !(split[image] == 0xFF && split[image + 1] == 0xD8)) ++image;
    const std::vector<uint8_t> tables(split.begin(), split.begin() + static_cast<std::ptrdiff_t>(image));
    const std::vector<uint8_t> abbreviated(split.begin() + static_cast<std::ptrdiff_t>(image), split.end());
    std::vector<uint8_t> alpha(16, 0x40), zipped(64);
    uLongf zippedSize = zipped.size();
    ASSERT_EQ(compress(zipped.data(), &zippedSize, alpha.data(), alpha.size()), Z_OK);
    zipped.resize(zippedSize);
    const std::vector<uint8_t> png = MakePngImage(2, 1, {0xFF0000FFu, 0x8000FF00u});
    const std::vector<uint8_t> gif = test_images::EncodeGif(2, 1, {{255, 0, 0}, {0, 0, 255}}, {{0, 0, 2, 1, {1, 0}, -1, {}}});
    // Colour-mapped: 3 wide, rows padded to 4; palette entries are stored bytes 2, 1, 0, 3.
    const std::vector<uint8_t> mapped = {0, 1, 7, 9, 1, 0, 0, 9}, palette = {0x30, 0x20, 0x10, 0xFF, 0x03, 0x02, 0x01, 0x80};
    const std::vector<uint8_t> direct = {0x30, 0x20, 0x10, 0xFF};
    struct Case {
        const char* name;
        int32_t format, width, height;
        std::vector<uint8_t> tables, a, b, c;
        std::vector<uint32_t> want;  // empty: no image; one texel 0xAABBGGRR per pixel (JPEG: near)
    };
    const uint32_t grey = 0xFFC8C8C8u;
    const std::vector<Case> cases = {
        {"jpeg with shared tables", 0, 4, 4, tables, abbreviated, {}, {}, std::vector<uint32_t>(16, grey)},
        {"jpeg without shared tables", 0, 4, 4, {}, jpeg, {}, {}, std::vector<uint32_t>(16, grey)},
        {"jpeg", 1, 4, 4, {}, jpeg, {}, {}, std::vector<uint32_t>(16, grey)},
        {"jpeg with alpha", 2, 4, 4, {}, jpeg, zipped, {}, std::vector<uint32_t>(16, 0x40C8C8C8u)},
        {"jpeg with a short alpha plane", 2, 4, 4, {}, jpeg, {zipped.begin(), zipped.begin() + 4}, {}, {}},
        {"png", 3, 2, 1, {}, png, {}, {}, {0xFF0000FFu, 0x8000FF00u}},
        {"gif", 4, 2, 1, {}, gif, {}, {}, {0xFFFF0000u, 0xFF0000FFu}},
        {"colour-mapped", 5, 3, 2, {}, mapped, {}, palette, {0xFF302010u, 0x80030201u, 0, 0x80030201u, 0xFF302010u, 0xFF302010u}},
        {"colour-mapped rows cut short", 8, 3, 2, {}, {0, 1, 0, 0, 1}, {}, palette, {}},
        {"direct", 9, 1, 1, {}, direct, {}, {}, {0xFF302010u}},
        {"direct too large", 6, 20000, 1, {}, direct, {}, {}, {}},
        {"broken jpeg", 1, 4, 4, {}, {0xFF, 0xD8, 0xFF, 0x00}, {}, {}, {}},
        {"no such format", 10, 1, 1, {}, direct, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VectorBitmapParts parts{c.format, c.width, c.height, c.tables.data(), c.tables.size(), c.a.data(), c.a.size(),
                                      c.b.data(), c.b.size(), c.c.data(), c.c.size()};
        int32_t w = -1, h = -1;
        const std::vector<uint32_t> texels = VectorBitmap_Decode(parts, &w, &h);
        ASSERT_EQ(texels.size(), c.want.size());
        if (c.want.empty()) continue;
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        for (size_t i = 0; i < texels.size(); ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(int((texels[i] >> (8 * k)) & 0xFF), int((c.want[i] >> (8 * k)) & 0xFF), c.format <= 2 ? 3 : 0) << i;
    }
}

TEST_F(VectorLoad, PointInShapeOfARotatedScaledShape) {
    CSprite s;
    VectorSpriteInfo info = OneShape(VectorSquare(1, 0, 0, 8, VectorSolid(kWhite)), 8, 8);
    info.items.push_back(VectorDirectBitmap(2, 1, 1, {kWhite}));
    const std::vector<uint8_t> bytes = WriteVectorData(info);
    ASSERT_TRUE(s.LoadVector(bytes.data(), bytes.size(), 0, 0));
    // Placed at (20, 30), scaled (2, -1), turned by the angle: the frame point (u, v) lands at
    // (20, 30) + R(angle) (2u, -v), with R turning the x axis up the screen.
    struct Case {
        float angle;
        double u, v;
        bool hit;
    };
    const std::vector<Case> cases = {
        {0, 4, 4, true},     {0, 0.5, 7.5, true}, {0, 0, 4, true},     {0, 8, 8, true},    {0, 4, 0, true},
        {0, -0.25, 4, false}, {0, 8.25, 4, false}, {0, 4, 8.25, false}, {0, 4, -0.25, false},
        {30, 4, 4, true},    {30, 7.8, 0.2, true}, {30, 0.2, 7.8, true}, {30, 8.3, 4, false}, {30, 4, -0.3, false},
        {-135, 1, 1, true},  {-135, -0.3, 1, false}, {-135, 4, 8.3, false}};
    for (const Case& c : cases) {
        const double a = c.angle * 3.14159265358979 / 180.0, lx = 2 * c.u, ly = -c.v;
        const double px = 20 + lx * std::cos(a) + ly * std::sin(a), py = 30 - lx * std::sin(a) + ly * std::cos(a);
        EXPECT_EQ(s.PointInShape(1, 20, 30, c.angle, 2, -1, static_cast<float>(px), static_cast<float>(py)), c.hit)
            << c.angle << " " << c.u << "," << c.v;
    }
    // Not a shape, or no item with the id.
    EXPECT_FALSE(s.PointInShape(2, 0, 0, 0, 1, 1, 0, 0));
    EXPECT_FALSE(s.PointInShape(5, 0, 0, 0, 1, 1, 0, 0));
    CSprite empty;
    EXPECT_FALSE(empty.PointInShape(1, 0, 0, 0, 1, 1, 0, 0));
}

TEST_F(VectorLoad, DamagedDataEndsTheLoadWithItsMessage) {
    struct Case {
        const char* name;
        std::function<void(VectorSpriteInfo&)> damage;
        const char* expect;
    };
    const auto mesh = [](VectorSpriteInfo& s) -> VectorMeshInfo& { return s.items[1].groups[0].meshes[0]; };
    const std::vector<Case> cases = {
        {"item count", [](VectorSpriteInfo& s) { s.itemCountOverride = 0x40000000u; }, "items run past"},
        {"frame count", [](VectorSpriteInfo& s) { s.frameCountOverride = 0x7fffffffu; }, "timeline's frames run past"},
        {"cut short", [](VectorSpriteInfo& s) { s.cutBytes = 30; }, "vector"},
        {"triangle index", [&](VectorSpriteInfo& s) { mesh(s).fillTriangles[4] = 4; }, "triangle names a point"},
        {"fringe edge past the offsets", [&](VectorSpriteInfo& s) { mesh(s).fillOffsets.resize(4); }, "fringe edge names a point"},
        {"fill style", [&](VectorSpriteInfo& s) { mesh(s).fillStyle = 1; }, "fill style its group does not have"},
        {"line style", [&](VectorSpriteInfo& s) { mesh(s).lineStyle = 0; }, "line style its group does not have"},
        {"point count", [&](VectorSpriteInfo& s) { mesh(s).headerOverride = {{3, 0x20000000u}}; }, "point list runs past"},
        {"triangle count", [&](VectorSpriteInfo& s) { mesh(s).headerOverride = {{5, 0xFFFFFFFFu}}; }, "index list runs past"},
        {"placed item", [](VectorSpriteInfo& s) { s.frames[1].objects[1].item = 5; }, "places an item"},
        {"negative item", [](VectorSpriteInfo& s) { s.frames[0].objects[0].item = -1; }, "places an item"},
        {"bitmap parts", [](VectorSpriteInfo& s) { s.items[0].a.resize(1 << 20); s.cutBytes = (1 << 20) - 64; }, "bitmap's image runs past"},
        {"mask length", [](VectorSpriteInfo& s) { s.width = s.height = 2; s.masks = {{0x83}}; s.cutBytes = 4; }, "vector"},
        {"mask size", [](VectorSpriteInfo& s) { s.width = 0x10000; s.height = 0x10000; s.masks = {{0x83}}; }, "masks have no size or are too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VectorSpriteInfo info = Sample(6);
        c.damage(info);
        const std::vector<uint8_t> data = WriteVectorData(info);
        const std::string message = LoadExpectingExit(File(data, 1, 1));
        EXPECT_NE(message.find("Data file is damaged: "), std::string::npos) << message;
        EXPECT_NE(message.find("SPRT: "), std::string::npos) << message;
        EXPECT_NE(message.find(c.expect), std::string::npos) << message;
        // The same bytes loaded directly: refused with the same message, the sprite left without data.
        CSprite direct;
        std::string error;
        EXPECT_FALSE(direct.LoadVector(data.data(), data.size(), 0, 0, &error));
        EXPECT_NE(error.find(c.expect), std::string::npos) << error;
        EXPECT_EQ(direct.Vector(), nullptr);
        TearDown();
        SetUp();
    }
    // A record that ends after its page entries.
    const std::string message = LoadExpectingExit(File({}, 8));
    EXPECT_NE(message.find("vector sprite data ends early"), std::string::npos) << message;
    CSprite none;
    EXPECT_FALSE(none.LoadVector(nullptr, 0, 0, 0));
}

}  // namespace
