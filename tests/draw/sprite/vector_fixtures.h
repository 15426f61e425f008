// vector_fixtures.h - vector sprite data the vector tests share, made by the writer: a sprite of
// every kind of item (a bitmap, a red square, a gradient square, a bitmap-filled square, an item
// of an unknown type) over two frames, at any data version.
#pragma once

#include <vector>

#include "datafile/vector_sprite.h"

namespace vectorfix {

using namespace datafile;

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kWhite = 0xFFFFFFFFu;

// 2 x 2 texels: red, green / blue, white.
inline std::vector<uint32_t> Checker() { return {kRed, kGreen, kBlue, kWhite}; }

// Items: 0 bitmap (id 10), 1 red square (id 1), 2 gradient square (id 2), 3 bitmap-filled square
// (id 3), 4 an unknown type (id 99). Frame 0 shows item 1; frame 1 items 2 and 3 side by side.
inline VectorSpriteInfo Sample(int32_t version) {
    VectorSpriteInfo s;
    s.version = version;
    VectorItemInfo bitmap = VectorDirectBitmap(10, 2, 2, Checker());
    if (version >= 8) bitmap.pageIndex = 0;
    s.items = {bitmap,
               VectorSquare(1, 0, 0, 8, VectorSolid(kRed)),
               VectorSquare(2, 0, 0, 16, VectorLinearGradient(0, 16, {{0, 0xFF000000u}, {255, kWhite}})),
               VectorSquare(3, 0, 0, 8, VectorBitmapFill(10, 1, 4)),
               VectorItemInfo{}};
    s.items[4].type = 7;
    s.items[4].id = 99;
    s.bounds = {0, 640, 0, 320};
    VectorFrameInfo f0, f1;
    f0.bounds = {0, 160, 0, 160};
    f0.objects = {VectorPlace(1, 1)};
    f1.bounds = {0, 640, 0, 320};
    f1.objects = {VectorPlace(2, 1), VectorPlace(3, 2, 0, 20, 0)};
    s.frames = {f0, f1};
    return s;
}

// One shape item (id 1) placed once by a one-frame timeline of the given bounds (pixels).
inline VectorSpriteInfo OneShape(const VectorItemInfo& shape, float width, float height) {
    VectorSpriteInfo s;
    s.items = {shape};
    s.bounds = {0, width * 20, 0, height * 20};
    VectorFrameInfo f;
    f.bounds = s.bounds;
    f.objects = {VectorPlace(0, 1)};
    s.frames = {f};
    return s;
}

}  // namespace vectorfix
