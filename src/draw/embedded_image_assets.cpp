// embedded_image_assets.cpp - drawing the runner's own images and laying out their table.
#include "draw/embedded_image_assets.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <mutex>

#include "draw/image/png_codec.h"
#include "draw/image/raw_image.h"
#include "gfx/texture/embedded_images.h"

namespace {

constexpr int32_t kShapeSize = 64;
// The white block and the 14 particle shapes come first.
constexpr int32_t kShapeBlocks = 15;
static_assert(kShapeBlocks + 3 == EMBEDDED_IMAGE_COUNT);
constexpr float kPi = 3.14159265f;

// Smooth value noise in 0..1 from a hashed lattice, for the cloudy shapes.
float Hash(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

float Noise(float x, float y, uint32_t seed) {
    const int32_t ix = static_cast<int32_t>(std::floor(x)), iy = static_cast<int32_t>(std::floor(y));
    const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = Hash(ix, iy, seed) + (Hash(ix + 1, iy, seed) - Hash(ix, iy, seed)) * sx;
    const float bottom = Hash(ix, iy + 1, seed) + (Hash(ix + 1, iy + 1, seed) - Hash(ix, iy + 1, seed)) * sx;
    return top + (bottom - top) * sy;
}

float Turbulence(float x, float y, uint32_t seed) {
    return (Noise(x, y, seed) * 4 + Noise(x * 2, y * 2, seed + 1) * 2 + Noise(x * 4, y * 4, seed + 2)) / 7.0f;
}

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Coverage (0..1) of a shape at (x, y) in -1..1, with r the distance from the centre.
using ShapeFn = std::function<float(float x, float y, float r)>;

std::vector<uint8_t> ShapeBlock(const ShapeFn& shape) {
    std::vector<uint32_t> texels(static_cast<size_t>(kShapeSize) * kShapeSize);
    for (int32_t j = 0; j < kShapeSize; ++j) {
        for (int32_t i = 0; i < kShapeSize; ++i) {
            const float x = (static_cast<float>(i) + 0.5f) / (kShapeSize / 2.0f) - 1.0f;
            const float y = (static_cast<float>(j) + 0.5f) / (kShapeSize / 2.0f) - 1.0f;
            const float alpha = Clamp01(shape(x, y, std::sqrt(x * x + y * y)));
            texels[static_cast<size_t>(j) * kShapeSize + i] =
                0x00FFFFFFu | static_cast<uint32_t>(std::lround(alpha * 255.0f)) << 24;
        }
    }
    return RawImage_Make(kShapeSize, kShapeSize, texels);
}

// An edge one texel wide, so shapes are smooth when drawn large.
float Edge(float distanceInside) { return Clamp01(distanceInside * kShapeSize / 2.0f); }

std::vector<ShapeFn> Shapes() {
    return {
        [](float, float, float) { return 1.0f; },                                         // block 0: white
        [](float, float, float) { return 1.0f; },                                         // pixel
        [](float, float, float r) { return Edge(0.95f - r); },                            // disk
        [](float x, float y, float) { return Edge(0.9f - std::max(std::fabs(x), std::fabs(y))); },  // square
        [](float x, float y, float) { return Edge(0.08f - std::fabs(y)) * Clamp01(1.0f - std::fabs(x)); },  // line
        [](float x, float y, float r) {  // star: five points
            const float a = std::atan2(y, x);
            const float reach = 0.38f + 0.57f * std::pow(std::fabs(std::cos(2.5f * a + kPi / 2)), 3.0f);
            return Edge(reach - r);
        },
        [](float, float, float r) { return Edge(0.06f - std::fabs(r - 0.85f)); },         // circle
        [](float, float, float r) { return std::exp(-std::pow((r - 0.65f) / 0.18f, 2.0f)); },  // ring
        [](float, float, float r) { return r < 1.0f ? std::sqrt(1.0f - r * r) : 0.0f; },  // sphere
        [](float x, float y, float r) {  // flare: a bright core and four rays
            const float core = std::pow(Clamp01(1.0f - r), 3.0f);
            const float rays = Clamp01(1.0f - r) * std::max(Clamp01(1.0f - std::fabs(x) * 12), Clamp01(1.0f - std::fabs(y) * 12));
            return core + rays;
        },
        [](float x, float y, float) {  // spark: a thin four-pointed cross
            const float ax = std::fabs(x), ay = std::fabs(y);
            return Clamp01(1.0f - (ax * ay) * 60.0f - (ax + ay) * 0.9f);
        },
        [](float x, float y, float r) {  // explosion: a ragged burst
            return Clamp01((1.0f - r) * 2.2f * Turbulence(x * 3 + 8, y * 3 + 8, 11) - 0.15f);
        },
        [](float x, float y, float r) {  // cloud: a soft lumpy puff
            return Clamp01((1.0f - r) * 1.8f * Turbulence(x * 2 + 3, y * 2 + 3, 23));
        },
        [](float x, float y, float r) {  // smoke: thinner and wispier
            return Clamp01((1.0f - r) * 1.3f * Turbulence(x * 4 + 5, y * 4 + 5, 37) - 0.05f);
        },
        [](float x, float y, float r) {  // snow: six arms with side branches
            const float a = std::atan2(y, x);
            const float arm = std::fabs(std::sin(3.0f * a)) * r;
            const float branch = std::fabs(std::sin(3.0f * a + kPi / 6)) * std::fabs(r - 0.55f) * 4;
            return r > 0.95f ? 0.0f : std::max(Edge(0.05f - arm), Edge(0.06f - branch) * (r < 0.8f ? 1.0f : 0.0f));
        },
    };
}

// A calm picture for the splash and particle use: a dark vertical gradient with a soft light in
// the middle.
std::vector<uint8_t> PictureBlock(int32_t width, int32_t height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    const float cx = width / 2.0f, cy = height / 2.0f, radius = std::min(width, height) * 0.35f;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const float t = static_cast<float>(y) / static_cast<float>(height);
            const float d = std::hypot(static_cast<float>(x) - cx, static_cast<float>(y) - cy) / radius;
            const float glow = std::exp(-d * d);
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(std::lround(Clamp01(0.08f + 0.10f * t + 0.85f * glow) * 255));
            p[1] = static_cast<uint8_t>(std::lround(Clamp01(0.10f + 0.12f * t + 0.75f * glow) * 255));
            p[2] = static_cast<uint8_t>(std::lround(Clamp01(0.18f + 0.20f * t + 0.55f * glow) * 255));
            p[3] = 255;
        }
    }
    std::vector<uint8_t> png;
    PNG_Encode(pixels.data(), width, height, 1, &png);
    return png;
}

// Block n of the table: the 15 shapes (block 0 the white block), the overlay's texture, then the
// two pictures.
std::vector<uint8_t> MakeBlock(int32_t n) {
    const int32_t shapes = kShapeBlocks;
    if (n < shapes) return ShapeBlock(Shapes()[static_cast<size_t>(n)]);
    // The overlay's texture starts clear; the overlay draws its glyphs into it.
    if (n == shapes) return RawImage_Make(256, 128, std::vector<uint32_t>(256 * 128, 0x00FFFFFFu));
    if (n == shapes + 1) return PictureBlock(1024, 1024);
    return PictureBlock(1920, 1080);
}

// Each block is drawn once, at its first use, and stays for the process as data carried by the
// program would.
const uint8_t* BlockSource(int32_t n, size_t* size) {
    static std::array<std::vector<uint8_t>, EMBEDDED_IMAGE_COUNT> blocks;
    static std::array<std::once_flag, EMBEDDED_IMAGE_COUNT> made;
    if (n < 0 || n >= EMBEDDED_IMAGE_COUNT) return nullptr;
    const size_t i = static_cast<size_t>(n);
    std::call_once(made[i], [&] { blocks[i] = MakeBlock(n); });
    *size = blocks[i].size();
    return blocks[i].data();
}

}  // namespace

void EmbeddedImageAssets_Register() { GR_RegisterEmbeddedImageSource(EMBEDDED_IMAGE_COUNT, BlockSource); }
