// Sprites read from data files made by the writer (frames on texture pages, packed masks, the
// classic and extended record forms, version-2 speed words), damaged records ending the load with
// their message, and the sprite table: names, look-ups, deletion, index reuse, the name hash.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "datafile/game_data.h"
#include "datafile/game_header.h"
#include "datafile/header_chunks.h"
#include "datafile/sprite_chunk.h"
#include "datafile/vector_sprite.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "runtime/instance/instance_services.h"
#include "support/code_load_fixture.h"

using namespace datafile;

namespace {

class SpriteLoad : public CodeLoadFixture {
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

    // A file with three 4 x 2 frames on one page and the given sprites; `items` receives the
    // page-item labels.
    static std::vector<uint8_t> File(const std::vector<SpriteInfo>& sprites, uint32_t major = 2,
                                     std::vector<Label>* items = nullptr, Writer* into = nullptr) {
        Writer local;
        Writer& w = into ? *into : local;
        Gen8Info h;
        h.majorVersion = major;
        WriteGen8(w, h);
        std::vector<std::vector<uint32_t>> frames(3, std::vector<uint32_t>(8, 0xFF0000FFu));
        const PackedFrames packed = PackFrames(frames, 4, 2, 0);
        std::vector<Label> labels = WriteTpag(w, packed.items);
        if (items) *items = labels;
        std::vector<SpriteInfo> filled = sprites;
        for (SpriteInfo& s : filled)
            for (Label& f : s.frames)
                if (f.id >= 1000) f = labels[static_cast<size_t>(f.id - 1000)];
        WriteSprt(w, filled, major >= 2);
        return w.Finish();
    }
    // A stand-in for page item i, swapped for the real label by File.
    static Label Item(int i) { return Label{1000 + i}; }
};

SpriteInfo Basic(const std::string& name) {
    SpriteInfo s;
    s.name = name;
    s.width = 4;
    s.height = 2;
    s.bboxLeft = 1, s.bboxRight = 2, s.bboxBottom = 1, s.bboxTop = 0;
    s.xorigin = 2, s.yorigin = 1;
    return s;
}

TEST_F(SpriteLoad, RecordFormsAndTheirFields) {
    SpriteInfo classic = Basic("spr_classic");
    classic.frames = {Item(0), Item(1), Item(2)};
    classic.collisionKind = 1;
    classic.masks = {std::vector<uint8_t>(8, 1), std::vector<uint8_t>(8, 0), std::vector<uint8_t>(8, 1)};
    SpriteInfo extended = Basic("spr_extended");
    extended.extended = true;
    extended.frames = {Item(2), Label{}};
    extended.speed = 12.5f;
    extended.speedType = 1;
    extended.collisionKind = 2;
    extended.masks = {std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 1}};
    SpriteInfo gap;
    gap.absent = true;
    ASSERT_TRUE(Load(File({classic, gap, extended})));

    ASSERT_EQ(Sprite_Count(), 3);
    EXPECT_EQ(Sprite_CountDefined(), 2);
    const CSprite* a = Sprite_Get(0);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->Name(), "spr_classic");
    EXPECT_EQ(a->FrameCount(), 3);
    EXPECT_EQ(a->Width(), 4);
    EXPECT_EQ(a->Height(), 2);
    // File order left, right, bottom, top becomes left, top, right, bottom.
    EXPECT_EQ(a->Box().left, 1);
    EXPECT_EQ(a->Box().top, 0);
    EXPECT_EQ(a->Box().right, 2);
    EXPECT_EQ(a->Box().bottom, 1);
    EXPECT_EQ(a->CollisionKind(), SPRITE_COLLISION_PRECISE);
    EXPECT_FLOAT_EQ(a->PlaybackSpeed(), 30.0f);
    ASSERT_NE(a->Entry(1), nullptr);
    EXPECT_EQ(a->Entry(1)->sourceX, 4);
    EXPECT_EQ(a->Entry(2)->sourceX, 8);
    // Masks stay packed until the first precise test; then one per frame.
    EXPECT_EQ(a->MaskCount(), 0);
    a->DecodeStoredMasks();
    EXPECT_EQ(a->MaskCount(), 3);
    EXPECT_EQ(a->Mask(1)->data, std::vector<uint8_t>(8, 0));
    EXPECT_EQ(a->Mask(-1)->data, std::vector<uint8_t>(8, 1));

    EXPECT_EQ(Sprite_Get(1), nullptr);
    EXPECT_STREQ(Sprite_GetName(1), "<undefined>");

    const CSprite* b = Sprite_Get(2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->FrameCount(), 2);
    EXPECT_FLOAT_EQ(b->PlaybackSpeed(), 12.5f);
    EXPECT_EQ(b->PlaybackSpeedType(), 1);
    EXPECT_EQ(b->CollisionKind(), SPRITE_COLLISION_ROTATED_RECTANGLE);
    EXPECT_EQ(b->Entry(1), nullptr);  // a frame without an entry
    // One mask serves every frame.
    b->DecodeStoredMasks();
    EXPECT_EQ(b->MaskCount(), 1);
    EXPECT_EQ(b->Mask(1)->data, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(Sprite_Find("spr_extended"), 2);
    EXPECT_EQ(Sprite_Find("spr_missing"), -1);
    // Instances reach the table as their sprite library.
    ASSERT_NE(Instance_Services().sprites, nullptr);
    EXPECT_EQ(Instance_Services().sprites->Get(2), b);
    EXPECT_EQ(Instance_Services().sprites->Get(1), nullptr);
}

TEST_F(SpriteLoad, ExtendedBitmapOutsideVersion2HasNoFramesAndOtherKindsLoadEmpty) {
    SpriteInfo old = Basic("spr_old");
    old.extended = true;
    old.masks = {std::vector<uint8_t>(8, 1)};
    SpriteInfo vec = Basic("spr_vector");
    vec.extended = true;
    vec.kind = 1;
    vec.vectorRecordVersion = 1;
    vec.vectorData = WriteVectorData(VectorSpriteInfo{});
    SpriteInfo skel = Basic("spr_skeleton");
    skel.extended = true;
    skel.kind = 2;
    ASSERT_TRUE(Load(File({old, vec, skel}, 1)));
    EXPECT_EQ(Sprite_Get(0)->FrameCount(), 0);
    EXPECT_EQ(Sprite_Get(1)->Type(), SPRITE_KIND_VECTOR);
    EXPECT_EQ(Sprite_Get(1)->FrameCount(), 0);  // vector data without frames
    EXPECT_EQ(Sprite_Get(2)->Type(), SPRITE_KIND_SKELETON);
    EXPECT_EQ(Sprite_Get(2)->FrameCount(), SPRITE_SKELETON_FRAMES);
}

TEST_F(SpriteLoad, DamagedRecordsEndTheLoadWithTheirMessage) {
    struct Case {
        const char* name;
        std::function<void(SpriteInfo&)> damage;
        const char* expect;
    };
    const std::vector<Case> cases = {
        {"frame count past the chunk", [](SpriteInfo& s) { s.frameCountOverride = 0x3fffffff; }, "SPRT: a sprite's frame list runs past"},
        {"negative frame count", [](SpriteInfo& s) { s.frameCountOverride = -5; }, "SPRT: a sprite's frame count is negative"},
        {"frame entry outside the file",
         [](SpriteInfo& s) { s.frameOffsetOverrides = {std::nullopt, 0x7ffffff0u}; }, "SPRT: a sprite frame's texture-page entry"},
        {"mask count past the chunk", [](SpriteInfo& s) { s.maskCountOverride = 100000; }, "SPRT: a sprite's masks run past"},
        {"masks shorter than declared", [](SpriteInfo& s) { s.maskBytesShort = 3; }, "SPRT: a sprite's masks run past"},
        // A row's byte count is rounded up before it is multiplied: at the top of the integer range
        // that rounding must not wrap.
        {"width at the top of the range", [](SpriteInfo& s) {
             s.width = 0x7ffffffe;
             s.masks.clear();
             s.maskCountOverride = 1;
         }, "SPRT: a sprite's masks run past"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteInfo s = Basic("spr_bad");
        s.frames = {Item(0), Item(1)};
        s.masks = {std::vector<uint8_t>(8, 1), std::vector<uint8_t>(8, 1)};
        c.damage(s);
        // The damaged sprite is last in the chunk, so that what it claims runs past the end.
        const std::string message = LoadExpectingExit(File({Basic("spr_good"), s}));
        EXPECT_NE(message.find("Data file is damaged: "), std::string::npos) << message;
        EXPECT_NE(message.find(c.expect), std::string::npos) << message;
        TearDown();
        SetUp();
    }
    // A sprite list longer than the chunk, and a record cut short.
    {
        Writer w;
        WriteGen8(w, Gen8Info{});
        WriteSprt(w, {Basic("a")}, true, 5000);
        const std::string message = LoadExpectingExit(w.Finish());
        EXPECT_NE(message.find("SPRT: the sprite list runs past"), std::string::npos) << message;
    }
    TearDown();
    SetUp();
    {
        Writer w;
        WriteGen8(w, Gen8Info{});
        std::vector<uint8_t> payload;
        PutU32(payload, 1);
        PutU32(payload, 0);  // patched below to point at the short record
        for (int i = 0; i < 5; ++i) PutU32(payload, 1);
        w.BeginChunk("SPRT");
        const size_t start = w.Position();
        w.Bytes(payload);
        w.EndChunk();
        std::vector<uint8_t> bytes = w.Finish();
        const uint32_t record = static_cast<uint32_t>(start + 8);
        std::memcpy(&bytes[start + 4], &record, 4);
        const std::string message = LoadExpectingExit(bytes);
        EXPECT_NE(message.find("SPRT: a sprite record runs past the chunk"), std::string::npos) << message;
    }
}

TEST_F(SpriteLoad, TableAddsDeletesAndReusesIndexes) {
    ASSERT_TRUE(Load(File({Basic("spr_a"), Basic("spr_b")})));
    ASSERT_EQ(Sprite_Count(), 2);
    // Deleting leaves an empty slot; the name is gone from the map.
    EXPECT_TRUE(Sprite_Delete(0));
    EXPECT_FALSE(Sprite_Delete(0));
    EXPECT_FALSE(Sprite_Delete(7));
    EXPECT_EQ(Sprite_Get(0), nullptr);
    EXPECT_FALSE(Sprite_Exists(0));
    EXPECT_STREQ(Sprite_GetName(0), "<undefined>");
    EXPECT_EQ(Sprite_Find("spr_a"), -1);
    EXPECT_EQ(Sprite_Find("spr_b"), 1);
    EXPECT_EQ(Sprite_Count(), 2);
    // A failed add gives its index back: the next one takes it.
    EXPECT_EQ(Sprite_Add("no_such_file.png", 1, false, false, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_Count(), 2);
    // Without an HTTP client a URL add fails cleanly.
    EXPECT_EQ(Sprite_Add("https://example.invalid/a.png", 1, false, false, false, false, 0, 0), -1);
    EXPECT_EQ(Sprite_Count(), 2);
    const int32_t made = Sprite_Create();
    EXPECT_EQ(made, 2);
    EXPECT_STREQ(Sprite_GetName(made), "__newsprite2");
    EXPECT_EQ(Sprite_Find("__newsprite2"), 2);
    EXPECT_EQ(Sprite_Get(made)->FrameCount(), 0);
    // A new sprite's defaults.
    const CSprite fresh;
    EXPECT_EQ(fresh.Width(), 1);
    EXPECT_EQ(fresh.Height(), 1);
    EXPECT_TRUE(fresh.Precise());
    EXPECT_FLOAT_EQ(fresh.PlaybackSpeed(), 30.0f);
}

TEST_F(SpriteLoad, UrlAddsStartAFetchAndReturnAtOnce) {
    static std::string seenUrl;
    static int32_t seenIndex = -1;
    Sprite_SetUrlFetcher([](const char* url, int32_t index, int32_t, int32_t, int32_t, uint32_t) {
        seenUrl = url;
        seenIndex = index;
        return true;
    });
    const int32_t index = Sprite_Add("https://example.invalid/a.png", 2, true, false, false, false, 0, 0);
    Sprite_SetUrlFetcher(nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(seenIndex, 0);
    EXPECT_EQ(seenUrl, "https://example.invalid/a.png");
    EXPECT_TRUE(Sprite_Exists(index));
    EXPECT_EQ(Sprite_Get(index)->FrameCount(), 0);
}

TEST(SpriteNameHash, PublishedVectors) {
    struct Vector {
        const char* text;
        size_t length;
        uint32_t seed, hash;
    };
    const Vector vectors[] = {
        {"", 0, 0, 0},
        {"", 0, 1, 0x514E28B7u},
        {"", 0, 0xffffffffu, 0x81F16F39u},
        {"\0\0\0\0", 4, 0, 0x2362F9DEu},
        {"aaaa", 4, 0x9747b28cu, 0x5A97808Au},
        {"Hello, world!", 13, 0x9747b28cu, 0x24884CBAu},
        {"The quick brown fox jumps over the lazy dog", 43, 0x9747b28cu, 0x2FA826CDu},
        {"\x21\x43\x65\x87", 4, 0, 0xF55B516Bu},
        {"\x21\x43\x65", 3, 0, 0x7E4A8634u},
        {"\x21\x43", 2, 0, 0xA0F7B07Au},
        {"\x21", 1, 0, 0x72661CF4u},
    };
    for (const Vector& v : vectors) EXPECT_EQ(MurmurHash3_32(v.text, v.length, v.seed), v.hash) << '"' << v.text << '"';
}

}  // namespace
