// draw_state.cpp - the draw colour and alpha, corner colours, circle tables, draw depth and the
// white texture.
#include "gfx/state/draw_state.h"

#include <algorithm>
#include <cmath>

#include "gfx/device/device_links.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"

namespace {

// Keeps the state that drawing calls share and turns colours and alphas into 32-bit words with
// alpha in the top byte, then blue, green and red. Setting the colour keeps the alpha, and setting
// the alpha keeps the colour. Quad corner words, circle tables and the white texture are cached in
// g_draw and remade when their alpha, precision or texture no longer fits. GR_DrawState_InitModule
// has to run before quad colours are asked for, because it fills the white corner blocks.
constexpr uint32_t kStartColour = 0xFF000000u;
constexpr int32_t kMaxPrecision = 64;

// Both white blocks are built for the one `alpha` stored here. `other` has no such key and is
// refilled on each request for a colour that isn't white.
struct CornerCache {
    float alpha = 1.0f;
    uint32_t white[4];
    uint32_t whiteIds[4];
    uint32_t other[4];
};

struct DrawState {
    uint32_t colour = kStartColour;
    int32_t alpha = 255;
    bool cornerIds = false;
    CornerCache corners;
    int32_t precision = 24;
    int32_t tablesFor = 0;  // the precision the tables hold (0: none yet)
    float cosTable[kMaxPrecision + 1] = {};
    float sinTable[kMaxPrecision + 1] = {};
    float depth = 0.0f;
    int32_t whiteId = -1;
    CTexture* white = nullptr;
};
DrawState g_draw;

// Alpha x 255 truncated toward zero, kept in 0..255 (NaN reads as 0).
uint32_t TruncatedAlphaByte(float alpha) {
    float scaled = alpha * 255.0f;
    // Written as a negated test so that NaN also leaves here, before the cast. An alpha of 0.5
    // scales to 127.5 and gives 127.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 256.0f) return 255;
    return static_cast<uint32_t>(scaled);
}

// Numbers the corners 0 to 3 in the lowest bits of red (bit 0) and blue (bit 16), changing each by
// at most one step. 0xFF808080 becomes 0xFF808080, 0xFF808081, 0xFF818080 and 0xFF818081.
void CornerPattern(uint32_t c, uint32_t out[4]) {
    uint32_t cleared = c & ~0x10001u;
    out[0] = cleared;
    out[1] = cleared | 0x1u;
    out[2] = cleared | 0x10000u;
    out[3] = c | 0x10001u;
}

void BuildWhiteBlocks(float alpha) {
    CornerCache& cache = g_draw.corners;
    cache.alpha = alpha;
    uint32_t c = GR_ColourWithAlpha(0xFFFFFF, alpha);
    for (uint32_t& word : cache.white) word = c;
    CornerPattern(c, cache.whiteIds);
}

}  // namespace

void GR_DrawState_InitModule() {
    g_draw.colour = kStartColour;
    g_draw.alpha = 255;
    g_draw.cornerIds = false;
    BuildWhiteBlocks(1.0f);
    g_draw.depth = 0.0f;
    g_draw.whiteId = -1;
    g_draw.white = nullptr;
    GR_InitCirclePrecision();
}

// The top byte of the argument is ignored; the alpha comes from the last GR_SetAlpha.
void GR_SetColour(uint32_t colour) {
    g_draw.colour = (colour & 0xFFFFFFu) | (static_cast<uint32_t>(g_draw.alpha) << 24);
}

void GR_SetAlpha(float alpha) {
    float a = alpha > 1.0f ? 1.0f : alpha;
    a = a < 0.0f ? 0.0f : a;
    // A NaN passes both bounds: it stores 0 rather than an undefined conversion.
    int32_t byte = std::isnan(a) ? 0 : static_cast<int32_t>(a * 255.0f);
    g_draw.alpha = byte;
    g_draw.colour = (g_draw.colour & 0xFFFFFFu) | (static_cast<uint32_t>(byte) << 24);
}

uint32_t GR_GetColour() { return g_draw.colour; }
// Returns the stored byte, not the float that was set: 0.5 is kept as 127 and reads back as about
// 0.498.
float GR_GetAlpha() { return static_cast<float>(g_draw.alpha) / 255.0f; }
// Stores the word whole, alpha byte included, but leaves g_draw.alpha alone. GR_GetAlpha and the
// next GR_SetColour still use the earlier alpha.
void GR_SetColourWord(uint32_t word) { g_draw.colour = word; }

// Components wrap instead of clamping: 256 becomes 0 and -1 becomes 255.
uint32_t GR_MakeColour(int32_t r, int32_t g, int32_t b) {
    return (static_cast<uint32_t>(b & 0xFF) << 16) | (static_cast<uint32_t>(g & 0xFF) << 8) |
           static_cast<uint32_t>(r & 0xFF);
}

uint32_t GR_ColourWithAlpha(uint32_t colour, float alpha) {
    return (colour & 0xFFFFFFu) | (TruncatedAlphaByte(alpha) << 24);
}

uint32_t GR_ColourWithRoundedAlpha(uint32_t colour, float alpha) {
    // The clamp lets NaN through, so it is tested before the cast. In the default rounding mode
    // 0.5 gives 128 here, against 127 from GR_ColourWithAlpha.
    float scaled = std::clamp(alpha * 255.0f, 0.0f, 255.0f);
    uint32_t byte = std::isnan(scaled) ? 0 : static_cast<uint32_t>(std::nearbyint(scaled));
    return (colour & 0xFFFFFFu) | (byte << 24);
}

uint32_t GR_ColourWithDrawAlpha(uint32_t colour) {
    return (colour & 0xFFFFFFu) | (static_cast<uint32_t>(g_draw.alpha) << 24);
}

// The pointer leads into the shared cache, so its four words hold only until a later call refills
// that block. Callers that need them longer have to copy them.
const uint32_t* GR_QuadCornerColours(uint32_t colour, float alpha) {
    CornerCache& cache = g_draw.corners;
    if ((colour & 0xFFFFFFu) == 0xFFFFFFu) {
        if (std::fabs(static_cast<double>(alpha) - static_cast<double>(cache.alpha)) > 0.0001) BuildWhiteBlocks(alpha);
        return g_draw.cornerIds ? cache.whiteIds : cache.white;
    }
    uint32_t c = GR_ColourWithAlpha(colour, alpha);
    if (g_draw.cornerIds) {
        CornerPattern(c, cache.other);
    } else {
        for (uint32_t& word : cache.other) word = c;
    }
    return cache.other;
}

// Applies the CornerPattern bits to four colours that may differ, and does nothing while corner
// ids are off.
void GR_ApplyCornerIds(uint32_t colours[4]) {
    if (!g_draw.cornerIds) return;
    colours[0] &= ~0x10001u;
    colours[1] = (colours[1] & ~0x10001u) | 0x1u;
    colours[2] = (colours[2] & ~0x10001u) | 0x10000u;
    colours[3] |= 0x10001u;
}

void GR_SetCornerIds(bool on) { g_draw.cornerIds = on; }
bool GR_GetCornerIds() { return g_draw.cornerIds; }

// Mixes the three colour bytes and leaves the top byte 0. Mixing 0 and 255 by 0.5 gives 127.5,
// stored as 128.
uint32_t Colour_Merge(uint32_t colour1, uint32_t colour2, float amount) {
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        float a = static_cast<float>((colour1 >> shift) & 0xFF);
        float b = static_cast<float>((colour2 >> shift) & 0xFF);
        float mixed = a * (1.0f - amount) + b * amount;
        // Only the low 8 bits are kept: any whole number wraps, a value beyond the range reads as 0.
        double rounded = std::nearbyint(static_cast<double>(mixed));
        int64_t whole = std::fabs(rounded) < 9.0e18 ? static_cast<int64_t>(rounded) : 0;
        result |= (static_cast<uint32_t>(whole) & 0xFFu) << shift;
    }
    return result;
}

void GR_SetCirclePrecision(int32_t n) {
    n = std::clamp(n, 4, kMaxPrecision);
    // Rounds down to a multiple of 4, so 30 becomes 28. Clamping first keeps the result at 4 or
    // more.
    n -= n % 4;
    g_draw.precision = n;
}

namespace {

// The tables are made by the first circle drawn at a precision: a run that draws none (every
// headless one) computes no sines.
void MakeCircleTables() {
    const int32_t n = g_draw.precision;
    if (g_draw.tablesFor == n) return;
    // Runs through n inclusive, so the last entry is a full turn and closes the circle on entry 0.
    // That is why the tables have one entry more than the highest precision.
    for (int32_t i = 0; i <= n; ++i) {
        float angle = static_cast<float>(2 * i) * 3.1415927f / static_cast<float>(n);
        g_draw.cosTable[i] = static_cast<float>(std::cos(static_cast<double>(angle)));
        g_draw.sinTable[i] = static_cast<float>(std::sin(static_cast<double>(angle)));
    }
    g_draw.tablesFor = n;
}

}  // namespace

int32_t GR_GetCirclePrecision() { return g_draw.precision; }
void GR_InitCirclePrecision() { GR_SetCirclePrecision(24); }
const float* GR_CircleCos() {
    MakeCircleTables();
    return g_draw.cosTable;
}
const float* GR_CircleSin() {
    MakeCircleTables();
    return g_draw.sinTable;
}

void GR_SetDepth(float z) {
    // Other combinations force the depth to 0, whatever value was passed.
    if (g_GfxShell.dataMajorVersion >= 2 || g_GfxShell.drawing3D) {
        if (z < -16000.0f) z = -16000.0f;
        if (z > 16000.0f) z = 16000.0f;
        g_draw.depth = z;
    } else {
        g_draw.depth = 0.0f;
    }
}

float GR_GetDepth() { return g_draw.depth; }

CTexture* GR_GetWhiteTexture() {
    // The table may have been cleared (a device start) and the id handed to another texture.
    if (g_draw.white && GR_Texture_GetTexture(g_draw.whiteId) == g_draw.white) return g_draw.white;
    GR_WhiteTexture_Create();
    return g_draw.white;
}

void GR_WhiteTexture_Create() {
    // A second call while the texture still stands creates nothing, so the id isn't lost.
    if (g_draw.white && GR_Texture_GetTexture(g_draw.whiteId) == g_draw.white) return;
    const uint32_t pixel = 0xFFFFFFFFu;
    g_draw.whiteId = GR_Texture_CreateFromData(1, 1, reinterpret_cast<const uint8_t*>(&pixel), 4);
    g_draw.white = GR_Texture_GetTexture(g_draw.whiteId);
}

void GR_WhiteTexture_Free() {
    // Frees the id only if it still leads to this texture; otherwise it could free one that has
    // since taken the same id.
    if (g_draw.white && GR_Texture_GetTexture(g_draw.whiteId) == g_draw.white) GR_Texture_Free(g_draw.whiteId);
    g_draw.white = nullptr;
    g_draw.whiteId = -1;
}
