// bitmap32.h - CBitmap32, the runner's 32-bit image in memory (words 0xAABBGGRR, rows top first):
// built from bitmaps, colours, gradients or other images, with the background-removal and
// edge-smoothing passes, resizing and the bounding box of its visible pixels.
#pragma once

#include <cstdint>

#include "draw/image/bitmap.h"

// Left, top, right, bottom of the pixels with non-zero alpha (a memory-manager block, the
// caller frees it).
struct Bitmap32Box {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

enum Bitmap32Gradient : int32_t {
    BITMAP32_GRADIENT_HORIZONTAL = 0,
    BITMAP32_GRADIENT_VERTICAL = 1,
    BITMAP32_GRADIENT_RECTANGLE = 2,
    BITMAP32_GRADIENT_ELLIPSE = 3,
    BITMAP32_GRADIENT_DOUBLE_HORIZONTAL = 4,
    BITMAP32_GRADIENT_DOUBLE_VERTICAL = 5,
};

// The pixel word of a colour value (0xBBGGRR) with alpha 0xFF: texels hold red in their lowest
// byte, as colour values do, so nothing changes places.
uint32_t Bitmap32_ColourWord(uint32_t colour);
// Each of the three low bytes of c1 and c2 mixed at t (rounded half to even); top byte 0.
uint32_t Bitmap32_Interpolate(uint32_t c1, uint32_t c2, double t);

class CBitmap32 {
public:
    IMAGE_MEMORY_MANAGED

    // Filled with the colour word of `colour`; sides below 1 become 1.
    CBitmap32(int32_t width, int32_t height, uint32_t colour);
    // A gradient from colour1 to colour2 of a Bitmap32Gradient kind; other kinds give opaque black.
    CBitmap32(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind);
    // From a bitmap, opaque (formats 6 and 7), then the background passes.
    CBitmap32(const IBitmap* bitmap, bool removeBackground, bool smooth);
    // From a bitmap keeping or dropping its alpha (keeping: format 7 only).
    CBitmap32(const IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
    explicit CBitmap32(const CBitmap32* other);
    // The rectangle x, y, w, h of `other`; invalid unless it lies inside `other`.
    CBitmap32(const CBitmap32* other, int32_t x, int32_t y, int32_t w, int32_t h);
    virtual ~CBitmap32();
    CBitmap32(const CBitmap32&) = delete;
    CBitmap32& operator=(const CBitmap32&) = delete;

    void CopyFrom(const CBitmap32* other);
    bool IsValid() const { return m_valid != 0; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetSize() const { return m_size; }
    uint32_t* GetPixels() const { return m_pixels; }

    // A new box (see Bitmap32Box); all zero for an invalid image.
    Bitmap32Box* GetBoundingBox() const;
    // A new format-7 TBitmap of the pixels (the caller deletes it), or null when invalid.
    TBitmap* ToTBitmap() const;
    // Pixels of the bottom-left pixel's colour become transparent, taking an opaque neighbour's colour.
    void RemoveBackground();
    // Every transparent pixel takes 0x20 of alpha from each neighbour that has that much.
    void SmoothEdges();
    // Alpha no higher than the other image's brightness, over the area both images share.
    void AlphaFromBrightness(const CBitmap32* other);
    // Nearest-neighbour resize; nothing for an invalid image, an unchanged or a non-positive size.
    void Resize(int32_t width, int32_t height);

private:
    bool Allocate(int32_t width, int32_t height);
    void Release();
    void FromBitmap(const IBitmap* bitmap, bool keepAlpha);
    void BackgroundPasses(bool removeBackground, bool smooth);
    uint32_t& At(int32_t x, int32_t y) const { return m_pixels[int64_t(y) * m_width + x]; }

    uint8_t m_valid = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_size = 0;
    uint32_t* m_pixels = nullptr;
};
