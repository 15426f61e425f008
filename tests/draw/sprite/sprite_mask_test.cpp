// Bounding boxes and collision masks of sprites made from images drawn in code: the radius, the
// automatic box, the mask shapes, tolerance and shared masks, and the precise tests of a point, a
// rectangle, a line, an ellipse and another sprite, scaled, mirrored and rotated.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "draw/sprite/sprite.h"

namespace {

constexpr uint32_t kSolid = 0xFF0000FFu;

// A sprite of `frames` frames of w x h with the listed solid pixels (x, y, frame), precise.
std::unique_ptr<CSprite> SpriteMaskMake(int32_t w, int32_t h, const std::vector<std::array<int32_t, 3>>& solid,
                              int32_t frames = 1, int32_t ox = 0, int32_t oy = 0) {
    std::vector<uint32_t> strip(static_cast<size_t>(w) * frames * h, 0);
    for (const auto& p : solid) strip[static_cast<size_t>(p[1]) * w * frames + p[2] * w + p[0]] = kSolid;
    auto s = std::make_unique<CSprite>();
    EXPECT_TRUE(s->SetFrameImages(strip.data(), w * frames, h, frames, true, true, ox, oy));
    return s;
}

std::unique_ptr<CSprite> Full(int32_t w, int32_t h, int32_t ox = 0, int32_t oy = 0) {
    std::vector<std::array<int32_t, 3>> all;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) all.push_back({x, y, 0});
    return SpriteMaskMake(w, h, all, 1, ox, oy);
}

const InstanceBox kWide{0, 0, 100, 100};

TEST(SpriteBox, RadiusAndAutomaticBox) {
    auto s = SpriteMaskMake(32, 32, {{5, 7, 0}, {20, 3, 0}}, 1, 16, 16);
    EXPECT_EQ(s->BoundingRadius(), 23);  // sqrt(512) = 22.63 rounded up
    EXPECT_EQ(s->Box().left, 5);
    EXPECT_EQ(s->Box().top, 3);
    EXPECT_EQ(s->Box().right, 20);
    EXPECT_EQ(s->Box().bottom, 7);
    s->SetBoundingBox({1, 1, 2, 2});  // ignored outside the manual mode
    EXPECT_EQ(s->Box().left, 5);
    s->SetBoundingBoxMode(SPRITE_BBOX_FULL);
    EXPECT_EQ(s->Box().right, 31);
    s->SetBoundingBoxMode(SPRITE_BBOX_MANUAL);
    s->SetBoundingBox({1, 1, 2, 2});
    EXPECT_EQ(s->Box().right, 2);
    s->SetBoundingBoxMode(7);  // ignored
    EXPECT_EQ(s->BoundingBoxMode(), SPRITE_BBOX_MANUAL);
}

TEST(SpriteMask, ShapesToleranceAndSharedMasks) {
    // An ellipse on the box (0, 0, 9, 9): centre (4, 4), radii 4.5.
    auto e = Full(10, 10);
    e->CollisionMask(true, SPRITE_BBOX_MANUAL, {0, 0, 9, 9}, SPRITE_SHAPE_ELLIPSE, 0);
    EXPECT_EQ(e->Mask(0)->data[4 * 10 + 0], 1);
    EXPECT_EQ(e->Mask(0)->data[0], 0);
    e->CollisionMask(true, SPRITE_BBOX_MANUAL, {0, 0, 9, 9}, SPRITE_SHAPE_DIAMOND, 0);
    EXPECT_EQ(e->Mask(0)->data[4 * 10 + 0], 1);
    EXPECT_EQ(e->Mask(0)->data[1 * 10 + 1], 0);
    // Rectangle over a clamped manual box.
    e->CollisionMask(true, SPRITE_BBOX_MANUAL, {-3, 2, 50, 3}, SPRITE_SHAPE_RECTANGLE, 0);
    EXPECT_EQ(e->Box().left, 0);
    EXPECT_EQ(e->Box().right, 9);
    EXPECT_EQ(e->Mask(0)->data[2 * 10 + 9], 1);
    EXPECT_EQ(e->Mask(0)->data[4 * 10 + 0], 0);

    // Without separate masks frame 2 takes frame 0's pixels, not frame 1's.
    auto three = SpriteMaskMake(2, 1, {{0, 0, 0}, {1, 0, 1}, {1, 0, 2}}, 3);
    three->CollisionMask(false, SPRITE_BBOX_FULL, {}, SPRITE_SHAPE_PRECISE, 0);
    EXPECT_EQ(three->Mask(1)->data, (std::vector<uint8_t>{1, 1}));
    EXPECT_EQ(three->Mask(2)->data, (std::vector<uint8_t>{1, 1}));
    auto frame1Only = SpriteMaskMake(3, 1, {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}}, 3);
    frame1Only->CollisionMask(false, SPRITE_BBOX_FULL, {}, SPRITE_SHAPE_PRECISE, 0);
    EXPECT_EQ(frame1Only->Mask(2)->data, (std::vector<uint8_t>{1, 0, 1}));
    frame1Only->CollisionMask(true, SPRITE_BBOX_AUTOMATIC, {}, SPRITE_SHAPE_PRECISE, 0);
    EXPECT_EQ(frame1Only->Mask(2)->data, (std::vector<uint8_t>{0, 0, 1}));

    // Tolerance 255 (alpha in the top byte) leaves every precise mask empty and the box at 0.
    frame1Only->CollisionMask(true, SPRITE_BBOX_AUTOMATIC, {}, SPRITE_SHAPE_PRECISE, 255u << 24);
    for (int32_t f = 0; f < 3; ++f) EXPECT_EQ(frame1Only->Mask(f)->data, (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(frame1Only->Box().right, 0);
    // Frame indexes wrap, negatives too.
    EXPECT_EQ(frame1Only->Mask(-1), frame1Only->Mask(2));
    EXPECT_EQ(frame1Only->Mask(4), frame1Only->Mask(1));
}

TEST(SpriteMask, PointTestsScaledMirroredAndRotated) {
    auto corner = SpriteMaskMake(32, 32, {{0, 0, 0}});
    EXPECT_TRUE(corner->PointInMask(0, kWide, 100, 100, 1, 1, 0, 100, 100));
    EXPECT_FALSE(corner->PointInMask(0, kWide, 100, 100, 1, 1, 0, 101, 100));

    // A 4 x 4 sprite solid only at its top-right pixel (3, 0), placed at (10, 10).
    auto s = SpriteMaskMake(4, 4, {{3, 0, 0}});
    struct Case {
        float xscale, yscale, angle;
        int32_t px, py;
        bool hit;
    };
    const Case cases[] = {
        {1, 1, 0, 13, 10, true},    {1, 1, 0, 10, 10, false},  {2, 2, 0, 17, 11, true},  {2, 2, 0, 15, 10, false},
        {-1, 1, 0, 6, 10, true},    {-1, 1, 0, 13, 10, false}, {1, -1, 0, 13, 9, true},  {1, 1, 90, 10, 6, true},
        {1, 1, 90, 13, 10, false},  {-1, 1, 90, 10, 13, true}, {1, 1, 180, 6, 9, true}, {1, 1, -90, 9, 13, true},
        {1, 1, 0, 14, 10, false},  // outside the frame
    };
    for (const Case& c : cases)
        EXPECT_EQ(s->PointInMask(0, kWide, 10, 10, c.xscale, c.yscale, c.angle, c.px, c.py), c.hit)
            << c.xscale << " " << c.yscale << " " << c.angle << " at " << c.px << "," << c.py;
}

TEST(SpriteMask, RectangleLineAndEllipseTests) {
    auto full = Full(4, 4);
    // The column just left of the frame stays outside (no folding of -0.5 into column 0).
    EXPECT_FALSE(full->RectInMask(0, kWide, 10, 10, 1, 1, 0, {9, 9, 9, 14}));
    EXPECT_TRUE(full->RectInMask(0, kWide, 10, 10, 1, 1, 0, {9, 9, 10, 9 + 1}));
    // Only the intersection with the instance's box is visited.
    EXPECT_FALSE(full->RectInMask(0, {0, 0, 5, 5}, 10, 10, 1, 1, 0, {10, 10, 13, 13}));
    EXPECT_TRUE(full->RectInMask(0, kWide, 10, 10, -1, 1, 0, {7, 10, 7, 10}));

    auto dot = SpriteMaskMake(4, 4, {{3, 3, 0}});
    EXPECT_TRUE(dot->LineInMask(0, kWide, 10, 10, 1, 1, 0, 10, 10, 13, 13));   // shallow diagonal
    EXPECT_FALSE(dot->LineInMask(0, kWide, 10, 10, 1, 1, 0, 10, 13, 13, 10));  // the other diagonal
    EXPECT_TRUE(dot->LineInMask(0, kWide, 10, 10, 1, 1, 0, 12, 10, 13, 13));   // steep
    EXPECT_TRUE(dot->LineInMask(0, kWide, 10, 10, 1, 1, 0, 10, 13, 20, 13));   // horizontal
    EXPECT_FALSE(dot->LineInMask(0, kWide, 10, 10, 1, 1, 0, 10, 12, 20, 12));

    auto origin = SpriteMaskMake(4, 4, {{0, 0, 0}});
    EXPECT_TRUE(origin->EllipseInMask(0, kWide, 10, 10, 1, 1, 0, {8, 8, 12, 12}));
    EXPECT_FALSE(origin->EllipseInMask(0, kWide, 10, 10, 1, 1, 0, {10, 10, 14, 14}));  // (10, 10) is outside it
    EXPECT_TRUE(origin->EllipseInMask(0, kWide, 10, 10, 1, 1, 0.5f, {8, 8, 12, 12}));

    // Without masks the bounding-box answer stands.
    CSprite bare;
    EXPECT_TRUE(bare.PointInMask(0, kWide, 0, 0, 1, 1, 0, 50, 50));
}

TEST(SpriteMask, SpriteAgainstSprite) {
    auto a = Full(4, 4), b = Full(4, 4);
    EXPECT_TRUE(a->SpriteInMask(0, {10, 10, 13, 13}, 10, 10, 1, 1, 0, b.get(), 0, {13, 10, 16, 13}, 13, 10, 1, 1, 0));
    EXPECT_FALSE(a->SpriteInMask(0, {10, 10, 13, 13}, 10, 10, 1, 1, 0, b.get(), 0, {14, 10, 17, 13}, 14, 10, 1, 1, 0));
    EXPECT_FALSE(a->SpriteInMask(0, {10, 10, 13, 13}, 10, 10, 0, 1, 0, b.get(), 0, {10, 10, 13, 13}, 10, 10, 1, 1, 0));
    EXPECT_FALSE(a->SpriteInMask(0, {10, 10, 13, 13}, 10, 10, 1, 1, 0, nullptr, 0, {}, 0, 0, 1, 1, 0));

    // Mirrored: a at (14, 10) with xscale -1 covers columns 10..13, its frame column 3 at room 10.
    auto rightEdge = SpriteMaskMake(4, 4, {{3, 0, 0}, {3, 1, 0}, {3, 2, 0}, {3, 3, 0}});
    auto leftEdge = SpriteMaskMake(4, 4, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}});
    auto column = SpriteMaskMake(1, 4, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}});
    EXPECT_TRUE(rightEdge->SpriteInMask(0, {10, 10, 13, 13}, 14, 10, -1, 1, 0, column.get(), 0, {10, 10, 10, 13}, 10, 10,
                                        1, 1, 0.0f + 0));
    EXPECT_FALSE(leftEdge->SpriteInMask(0, {10, 10, 13, 13}, 14, 10, -1, 1, 0, column.get(), 0, {10, 10, 10, 13}, 10,
                                        10, 1, 1, 0));
    EXPECT_TRUE(leftEdge->SpriteInMask(0, {10, 10, 13, 13}, 14, 10, -1, 1, 0, column.get(), 0, {13, 10, 13, 13}, 13,
                                       10, 1, 1, 0));

    // Rotated: a 4 x 1 bar at (20, 20) turned 90 degrees stands upward from its origin.
    auto bar = Full(4, 1), pixel = Full(1, 1);
    EXPECT_TRUE(bar->SpriteInMask(0, {20, 16, 23, 20}, 20, 20, 1, 1, 90, pixel.get(), 0, {20, 17, 20, 17}, 20, 17, 1, 1, 0));
    EXPECT_FALSE(bar->SpriteInMask(0, {20, 16, 23, 20}, 20, 20, 1, 1, 90, pixel.get(), 0, {23, 20, 23, 20}, 23, 20, 1, 1, 0));
}

}  // namespace
