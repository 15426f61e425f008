// screen_read.cpp - back-buffer pixels for draw_getpixel and screen_save.
#include "draw/screen_read.h"

#include <algorithm>
#include <cmath>

#include "draw/image/png_codec.h"
#include "gfx/device/device.h"
#include "gfx/texture/texture.h"
#include "gfx/batch/vertex_builder.h"
#include "runtime/support/seam_registry.h"

namespace {

// Reads rectangles of the back buffer and hands them out as single pixels or PNG files. Both uses
// go through Screen_ReadBackBuffer, which flushes the batch, clips the request and pads what was
// cut off. The service pointers kept here decide where to read; each is tested where it is used,
// so a null one falls back to its own default while the others stay in force.
Seam<ScreenServices> g_services{"Screen_SetServices"};

CTexture* BackBuffer() { return GR_D3D_IsReady() ? GR_D3D_GetBackBufferTexture() : nullptr; }

void DefaultRoomToWindow(float x, float y, int32_t* outX, int32_t* outY) {
    // NaN fails the comparison just as huge values do, so both become 0 and the cast only sees
    // numbers that fit an int32_t.
    auto nearest = [](float f) { return std::fabs(f) < 2.0e9f ? static_cast<int32_t>(std::lrint(f)) : 0; };
    *outX = nearest(x);
    *outY = nearest(y);
}

void DefaultDrawRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    CTexture* back = BackBuffer();
    *left = *top = 0;
    *right = back ? back->width : 0;
    *bottom = back ? back->height : 0;
}

void DefaultClientSize(int32_t* width, int32_t* height) { GR_D3D_GetWindowSize(width, height); }

// Every pixel opaque, then written as a PNG under the script's name (inside the save area).
bool SaveOpaque(const char* name, std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
    // Padding texels are 0, so this turns them into opaque black.
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    return write_png_file(name, reinterpret_cast<const uint8_t*>(pixels.data()), width, height);
}

}  // namespace

void Screen_SetServices(const ScreenServices& services) { g_services = services; }

bool Screen_ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, std::vector<uint32_t>* out) {
    CTexture* back = BackBuffer();
    if (!back || width <= 0 || height <= 0) return false;
    VertexBuilder_Flush();
    // The block keeps the size asked for; what lies outside the back buffer stays 0.
    int64_t skipColumns = 0, skipRows = 0;
    // In 64 bits, negating the smallest int32_t cannot overflow. With x = -2 and width = 5,
    // skipColumns becomes 2, cw 3 and cx 0: three columns are read and land at columns 2 to 4 of
    // each output row.
    int64_t cx = x, cy = y, cw = width, ch = height;
    if (cx < 0) { skipColumns = -cx; cw += cx; cx = 0; }
    if (cy < 0) { skipRows = -cy; ch += cy; cy = 0; }
    cw = std::min<int64_t>(cw, back->width - cx);
    ch = std::min<int64_t>(ch, back->height - cy);
    if (cw <= 0 || ch <= 0) return false;
    std::vector<uint32_t> clipped(static_cast<size_t>(cw * ch));
    if (!GR_D3D_ReadTexturePixels(back, static_cast<int32_t>(cx), static_cast<int32_t>(cy), static_cast<int32_t>(cw),
                                  static_cast<int32_t>(ch), clipped.data())) {
        return false;
    }
    // The output is sized only after the read has worked, so a failed call leaves the caller's
    // vector unchanged.
    out->assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
    for (int64_t row = 0; row < ch; ++row) {
        std::copy_n(&clipped[static_cast<size_t>(row * cw)], cw,
                    &(*out)[static_cast<size_t>((row + skipRows) * width + skipColumns)]);
    }
    return true;
}

uint32_t Screen_GetPixel(int32_t x, int32_t y) {
    std::vector<uint32_t> pixel;
    return Screen_ReadBackBuffer(x, y, 1, 1, &pixel) ? pixel[0] : 0u;
}

uint32_t Screen_GetPixelAtRoom(float x, float y) {
    int32_t wx = 0, wy = 0;
    (g_services.roomToWindow ? g_services.roomToWindow : DefaultRoomToWindow)(x, y, &wx, &wy);
    return Screen_GetPixel(wx, wy);
}

bool Screen_Save(const char* name) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    (g_services.drawRect ? g_services.drawRect : DefaultDrawRect)(&left, &top, &right, &bottom);
    int32_t width = right - left, height = bottom - top;
    std::vector<uint32_t> pixels;
    if (!Screen_ReadBackBuffer(left, top, width, height, &pixels)) return false;
    return SaveOpaque(name, pixels, width, height);
}

bool Screen_SavePart(const char* name, int32_t x, int32_t y, int32_t width, int32_t height) {
    int32_t clientWidth = 0, clientHeight = 0;
    (g_services.clientSize ? g_services.clientSize : DefaultClientSize)(&clientWidth, &clientHeight);
    // The part is trimmed to the client area instead of padded, so the PNG can be smaller than
    // asked for: x = -10 with width 100 saves 90 columns starting at 0.
    int64_t w = width, h = height;
    if (x < 0) { w += x; x = 0; }
    if (y < 0) { h += y; y = 0; }
    w = std::min<int64_t>(w, static_cast<int64_t>(clientWidth) - x);
    h = std::min<int64_t>(h, static_cast<int64_t>(clientHeight) - y);
    if (w <= 0 || h <= 0) return false;
    std::vector<uint32_t> pixels;
    if (!Screen_ReadBackBuffer(x, y, static_cast<int32_t>(w), static_cast<int32_t>(h), &pixels)) return false;
    return SaveOpaque(name, pixels, static_cast<int32_t>(w), static_cast<int32_t>(h));
}
