// colour.cpp - hue-saturation-value conversions in single precision.
#include "draw/colour.h"

#include <algorithm>
#include <cmath>

namespace {

// A NaN fails both comparisons and comes back unchanged, so Colour_FromHSV guards its own
// conversions.
float Clamp255(float x) { return x < 0.0f ? 0.0f : (x > 255.0f ? 255.0f : x); }

// x in 0..1 to a channel byte: x x 255 + 0.5 truncated, kept in 0..255.
uint32_t ChannelByte(float x) {
    float scaled = x * 255.0f + 0.5f;
    // The negated test sends NaN, which fails the comparison, to 0 along with the negatives.
    if (!(scaled >= 0.0f)) return 0;
    // The cap at 1000 keeps a huge or infinite value within int32_t range for the cast; the clamp
    // below then brings it to 255.
    int32_t byte = static_cast<int32_t>(std::min(scaled, 1000.0f));
    return static_cast<uint32_t>(std::clamp(byte, 0, 255));
}

}  // namespace

ColourHSV Colour_ToHSV(uint32_t colour) {
    float r = static_cast<float>(colour & 0xFF) / 255.0f;
    float g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    float b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    float max = std::max(r, std::max(g, b));
    float min = std::min(r, std::min(g, b));
    float delta = max - min;
    float h = 0.0f, s = 0.0f;
    if (max != 0.0f) {
        s = delta / max;
        if (s != 0.0f) {
            if (r == max) {
                h = (g - b) * 60.0f / delta;
            } else if (g == max) {
                h = (b - r) * 60.0f / delta + 120.0f;
            } else {
                h = (r - g) * 60.0f / delta + 240.0f;
            }
            // Red largest with blue above green gives a negative angle: 0x8000FF has r = 1, g = 0
            // and b about 0.5, so h is about -30 and becomes 330.
            if (h < 0.0f) h += 360.0f;
        }
    }
    return {Clamp255(h * 255.0f / 360.0f), Clamp255(s * 255.0f), Clamp255(max * 255.0f)};
}

ColourHSV Colour_ClampHSV(float hue, float saturation, float value) {
    return {Clamp255(hue), Clamp255(saturation), Clamp255(value)};
}

uint32_t Colour_FromHSV(ColourHSV hsv) {
    float s = hsv.saturation / 255.0f, v = hsv.value / 255.0f;
    float red, green, blue;
    if (s == 0.0f) {
        red = green = blue = v;
    } else {
        float h = hsv.hue * 360.0f / 255.0f;
        // Hue 255 is a full turn and has to become 0: left at 360 it would reach the default case
        // with f = 0, and pure red would come out as magenta.
        if (h == 360.0f) h = 0.0f;
        h /= 60.0f;
        // NaN (a NaN hue) takes sector 0: converting it would be undefined.
        int32_t i = std::isnan(h) ? 0 : static_cast<int32_t>(std::clamp(h, -1.0f, 7.0f));
        float f = h - static_cast<float>(i);
        float p = (1.0f - s) * v;
        float q = (1.0f - s * f) * v;
        float t = (1.0f - s * (1.0f - f)) * v;
        switch (i) {
            case 0: red = v; green = t; blue = p; break;
            case 1: red = q; green = v; blue = p; break;
            case 2: red = p; green = v; blue = t; break;
            case 3: red = p; green = q; blue = v; break;
            case 4: red = t; green = p; blue = v; break;
            default: red = v; green = p; blue = q; break;
        }
    }
    return (ChannelByte(blue) << 16) | (ChannelByte(green) << 8) | ChannelByte(red);
}

int32_t Colour_MakeRGB(int32_t red, int32_t green, int32_t blue) {
    // Unsigned arithmetic makes the wrapping well defined: red = 256 carries into green and gives
    // 0x000100.
    uint32_t sum = static_cast<uint32_t>(blue) * 65536u + static_cast<uint32_t>(green) * 256u + static_cast<uint32_t>(red);
    return static_cast<int32_t>(sum);
}

int32_t Inline_ColourGetRed(int32_t colour) { return Colour_Red(colour); }
int32_t Inline_ColourGetGreen(int32_t colour) { return Colour_Green(colour); }
int32_t Inline_ColourGetBlue(int32_t colour) { return Colour_Blue(colour); }
int32_t Inline_MakeColourRGB(int32_t red, int32_t green, int32_t blue) {
    // The mask drops only bits that the multiplication by 256 pushes out of 32 bits anyway, so the
    // result equals that of Colour_MakeRGB.
    return Colour_MakeRGB(red, green & 0xFFFFFF, blue);
}
