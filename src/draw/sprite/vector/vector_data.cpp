// vector_data.cpp - the vector data's own helpers: matrices, item look-up, gradient texels,
// run-length masks and the textures the items own.
#include <cmath>

#include "draw/sprite/vector/vector_data.h"
#include "gfx/texture/texture_table.h"

// Supplies the arithmetic and upkeep behind vector sprites: it chains affine transforms, finds
// items by id, and turns gradient stops and run-length masks into pixel arrays. The gradient and
// mask functions return plain data and create no textures. Texture ids sit on the items and their
// fills, where -1 means none, and are released together when the sprite is destroyed or on
// request.
VectorAffine VectorAffine_Then(const VectorAffine& f, const VectorAffine& t) {
    VectorAffine r;
    r.a = t.a * f.a + t.c * f.b;
    r.b = t.b * f.a + t.d * f.b;
    r.c = t.a * f.c + t.c * f.d;
    r.d = t.b * f.c + t.d * f.d;
    // The first transform's offset passes through the second's matrix before the second's offset
    // is added: offset 10, scale 2, then offset 5 gives 25.
    r.tx = t.a * f.tx + t.c * f.ty + t.tx;
    r.ty = t.b * f.tx + t.d * f.ty + t.ty;
    return r;
}

VectorSprite::~VectorSprite() { FreeTextures(); }

// Resetting each id to -1 makes a repeated call harmless, which matters because the destructor
// calls this again.
void VectorSprite::FreeTextures() const {
    for (const VectorItem& item : items) {
        if (item.texture >= 0) GR_Texture_Free(item.texture);
        item.texture = -1;
        for (const VectorStyleGroup& g : item.groups)
            for (const VectorFill& f : g.fills) {
                if (f.texture >= 0) GR_Texture_Free(f.texture);
                f.texture = -1;
            }
    }
}

// With duplicate ids the first item wins. The pointer leads into `items`, so changing that list
// can invalidate it.
const VectorItem* VectorSprite::FindItem(int32_t id) const {
    for (const VectorItem& item : items)
        if (item.id == id) return &item;
    return nullptr;
}

namespace {

// Needs at least one stop, which VectorGradient_Texels checks. Positions before the first stop or
// from the last one on take that stop's colour.
uint32_t GradientColourAt(const std::vector<VectorGradientStop>& stops, int32_t t) {
    t = t < 0 ? 0 : (t > 255 ? 255 : t);
    if (t < stops.front().ratio) return stops.front().colour;
    if (t >= stops.back().ratio) return stops.back().colour;
    size_t b = 1;
    while (b < stops.size() - 1 && stops[b].ratio < t) ++b;
    const VectorGradientStop& sa = stops[b - 1];
    const VectorGradientStop& sb = stops[b];
    const int32_t span = sb.ratio - sa.ratio;
    // The weight is in 256ths: between stops at 0 and 255, t = 128 gives 32768 / 255 = 128. Two
    // stops at one ratio would divide by zero, hence the test.
    const int32_t w = span == 0 ? 0 : ((t - sa.ratio) * 256) / span;
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const int32_t ca = (sa.colour >> (8 * k)) & 0xFF, cb = (sb.colour >> (8 * k)) & 0xFF;
        const int32_t v = (w * cb) / 256 + ((256 - w) * ca) / 256;
        // Stops out of order give weights outside 0..256: the byte still stays a byte.
        out |= static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)) << (8 * k);
    }
    return out;
}

}  // namespace

std::vector<uint32_t> VectorGradient_Texels(const VectorFill& fill, int32_t* width, int32_t* height) {
    *width = *height = 0;
    if (fill.type != VECTOR_FILL_GRADIENT || fill.stops.empty()) return {};
    std::vector<uint32_t> texels;
    if (fill.kind == VECTOR_GRADIENT_LINEAR) {
        *width = 256;
        *height = 1;
        for (int32_t i = 0; i < 256; ++i) texels.push_back(GradientColourAt(fill.stops, i));
    } else if (fill.kind == VECTOR_GRADIENT_RADIAL) {
        *width = *height = 64;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                // The distance from (31, 31) is scaled so that 31 texels reach 255; farther
                // texels, such as a corner at about 360, are clamped to the last position.
                const double d = std::sqrt(double((x - 31) * (x - 31) + (y - 31) * (y - 31))) / 31.0 * 255.0;
                texels.push_back(GradientColourAt(fill.stops, static_cast<int32_t>(d)));
            }
    }
    return texels;
}

std::vector<uint8_t> VectorMask_Decode(const std::vector<uint8_t>& runs, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return {};
    std::vector<uint8_t> mask(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    size_t at = 0;
    for (uint8_t b : runs) {
        // The low seven bits hold the length less one and the top bit the value: 0x83 sets four
        // pixels, 0x03 skips four. The minimum stops a run at the end of the mask.
        const size_t n = std::min<size_t>((b & 0x7F) + 1u, mask.size() - at);
        if (b >> 7) std::fill(mask.begin() + static_cast<std::ptrdiff_t>(at), mask.begin() + static_cast<std::ptrdiff_t>(at + n), 1);
        at += n;
        if (at == mask.size()) break;
    }
    // If the runs end early, the remaining pixels stay 0.
    return mask;
}
