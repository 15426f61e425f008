// screen_read.h - reading the back buffer for scripts: one pixel at a room position, and
// rectangles saved as PNG files. Where the window shows the application surface and how room
// positions map to window pixels come from the window and view code through these services;
// without them the back buffer is the window and room positions are window pixels.
#pragma once

#include <cstdint>
#include <vector>

struct ScreenServices {
    // Room position to window pixel through view 0 (rounded to the nearest integers).
    void (*roomToWindow)(float x, float y, int32_t* outX, int32_t* outY) = nullptr;
    // The rectangle (left, top, right, bottom) the application surface is drawn into.
    void (*drawRect)(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) = nullptr;
    void (*clientSize)(int32_t* width, int32_t* height) = nullptr;
};
void Screen_SetServices(const ScreenServices& services);

// Flushes the batch and reads (x, y, width, height) of the back buffer, texels 0xAABBGGRR; texels
// outside it read as 0. False when nothing could be read.
bool Screen_ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, std::vector<uint32_t>* out);
// The texel at (x, y) of the back buffer, 0 when it could not be read.
uint32_t Screen_GetPixel(int32_t x, int32_t y);
// The pixel under a room position.
uint32_t Screen_GetPixelAtRoom(float x, float y);
// Saves the drawn rectangle of the window, or a part of it, made opaque, as a PNG file.
bool Screen_Save(const char* name);
bool Screen_SavePart(const char* name, int32_t x, int32_t y, int32_t width, int32_t height);
