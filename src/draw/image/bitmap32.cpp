// bitmap32.cpp - CBitmap32: construction from colours, gradients, bitmaps and other images, and
// the passes over its pixels.
#include "draw/image/bitmap32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw/image/image_size.h"
#include "runtime/memory/memory_manager.h"

namespace {

// Builds an image of packed 32-bit words from one of several sources, then edits those words in
// place or into a fresh block. The constructors go through Allocate, which sets the valid flag,
// the sides and the byte size together, and the methods test that flag before they touch pixels. A
// source that cannot be used, or a failed allocation, raises no error: it leaves an image whose
// IsValid answers false. Background removal has to come before edge smoothing, because smoothing
// looks for the transparent pixels that removal makes.
constexpr uint32_t ALPHA_MASK = 0xFF000000u;
constexpr uint32_t COLOUR_MASK = 0x00FFFFFFu;
constexpr uint32_t SMOOTH_STEP = 0x20;

uint32_t Alpha(uint32_t word) {
    return word >> 24;
}

// The t of a gradient pixel for the kinds drawn pixel by pixel (not the ellipse).
double Gradient_T(int32_t kind, int32_t x, int32_t y, int32_t w, int32_t h) {
    // Plain kinds start at 0 and stop short of 1: a width of 4 gives 0, 0.25, 0.5, 0.75. The
    // rectangle and double kinds measure the distance to the nearest border against half a side,
    // so a width of 4 gives 0, 0.5, 0.5, 0.
    switch (kind) {
        case BITMAP32_GRADIENT_HORIZONTAL: return double(x) / w;
        case BITMAP32_GRADIENT_VERTICAL: return double(y) / h;
        case BITMAP32_GRADIENT_RECTANGLE:
            return double(std::min({x, w - 1 - x, y, h - 1 - y})) / (std::min(w, h) / 2.0);
        case BITMAP32_GRADIENT_DOUBLE_HORIZONTAL: return double(std::min(x, w - 1 - x)) / (w / 2.0);
        case BITMAP32_GRADIENT_DOUBLE_VERTICAL: return double(std::min(y, h - 1 - y)) / (h / 2.0);
        default: return 0.0;
    }
}

// Writes the colour word's three low bytes, in memory order, into a 24-bit pixel: the 24-bit
// conversion puts them back in the same places.
void Gradient_Put(uint8_t* pixel, uint32_t colour) {
    uint32_t word = Bitmap32_ColourWord(colour);
    pixel[0] = uint8_t(word);
    pixel[1] = uint8_t(word >> 8);
    pixel[2] = uint8_t(word >> 16);
}

// Rings of ellipses, from colour 1 at the border towards colour 2 at the centre.
void Gradient_Ellipses(uint8_t* pixels, int32_t stride, int32_t w, int32_t h, uint32_t c1,
                       uint32_t c2) {
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) Gradient_Put(pixels + int64_t(y) * stride + x * 3, c1);
    }
    // Each ring is a filled ellipse painted over the larger one before it, so the order must run
    // from the border inwards. Keeping r below half the shorter side keeps rx and ry above zero
    // for the divisions.
    double half = std::min(w, h) / 2.0;
    for (int32_t r = 0; r < half; ++r) {
        uint32_t colour = Bitmap32_Interpolate(c1, c2, r / half);
        double rx = (w - 2.0 * r) / 2.0;
        double ry = (h - 2.0 * r) / 2.0;
        for (int32_t y = r; y <= h - 1 - r; ++y) {
            double dy = y - h / 2.0;
            for (int32_t x = r; x <= w - 1 - r; ++x) {
                double dx = x - w / 2.0;
                if (dx * dx / (rx * rx) + dy * dy / (ry * ry) <= 1.0) {
                    Gradient_Put(pixels + int64_t(y) * stride + x * 3, colour);
                }
            }
        }
    }
}

}  // namespace

uint32_t Bitmap32_ColourWord(uint32_t c) {
    return ALPHA_MASK | (c & 0xFFFFFF);
}

uint32_t Bitmap32_Interpolate(uint32_t c1, uint32_t c2, double t) {
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        double a = (c1 >> shift) & 0xFF;
        double b = (c2 >> shift) & 0xFF;
        // With the default rounding mode, 0 and 255 at t 0.5 give 127.5 and so 128, while 0 and 5
        // give 2.5 and so 2. The clamp keeps a t outside 0..1 from spilling into the next byte.
        double mixed = std::nearbyint(a * (1.0 - t) + b * t);
        mixed = std::clamp(mixed, 0.0, 255.0);
        result |= uint32_t(mixed) << shift;
    }
    return result;
}

// Being noexcept, a null from here makes the whole new expression null and skips the constructor,
// so callers must test the pointer as well as IsValid.
void* CBitmap32::operator new(std::size_t size) noexcept { return MM_ALLOC(size, true); }
void CBitmap32::operator delete(void* p) noexcept { MM_FREE(p); }

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour) {
    if (!Allocate(std::max(width, 1), std::max(height, 1))) return;
    std::fill(m_pixels, m_pixels + int64_t(m_width) * m_height, Bitmap32_ColourWord(colour));
}

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2,
                     int32_t kind) {
    int32_t w = std::max(width, 1);
    int32_t h = std::max(height, 1);
    TBitmap* bitmap = TBitmap::Create();
    if (!bitmap) return;
    // Format and sides must be set before Lock, which sizes the block from them.
    bitmap->SetFormat(BITMAP_FORMAT_24BIT);
    bitmap->SetWidth(w);
    bitmap->SetHeight(h);
    int32_t stride = 0;
    uint8_t* pixels = bitmap->Lock(0, nullptr, &stride);
    if (pixels) {
        if (kind == BITMAP32_GRADIENT_ELLIPSE) {
            Gradient_Ellipses(pixels, stride, w, h, colour1, colour2);
        } else if (kind >= BITMAP32_GRADIENT_HORIZONTAL && kind <= BITMAP32_GRADIENT_DOUBLE_VERTICAL) {
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    double t = Gradient_T(kind, x, y, w, h);
                    Gradient_Put(pixels + int64_t(y) * stride + x * 3,
                                 Bitmap32_Interpolate(colour1, colour2, t));
                }
            }
        }
        // Runs for unknown kinds too: their block is still zero-filled, and dropping alpha turns
        // it into opaque black.
        FromBitmap(bitmap, false);
    }
    delete bitmap;
}

CBitmap32::CBitmap32(const IBitmap* bitmap, bool removeBackground, bool smooth) {
    FromBitmap(bitmap, false);
    BackgroundPasses(removeBackground, smooth);
}

CBitmap32::CBitmap32(const IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
    FromBitmap(bitmap, keepAlpha);
    BackgroundPasses(removeBackground, smooth);
}

CBitmap32::CBitmap32(const CBitmap32* other) {
    if (!other) return;
    // An invalid source passes on its sides but no pixels, so a non-zero width does not prove that
    // there is an image.
    if (!other->IsValid()) {
        m_width = other->m_width;
        m_height = other->m_height;
        return;
    }
    if (Allocate(other->m_width, other->m_height)) {
        std::memcpy(m_pixels, other->m_pixels, size_t(m_size));
    }
}

CBitmap32::CBitmap32(const CBitmap32* other, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The sums are made in 64 bits so that a large x + w cannot wrap round and pass the test.
    if (!other || !other->IsValid() || x < 0 || y < 0 || w <= 0 || h <= 0 ||
        int64_t(x) + w > other->m_width || int64_t(y) + h > other->m_height) {
        return;
    }
    if (!Allocate(w, h)) return;
    for (int32_t row = 0; row < h; ++row) {
        std::memcpy(&At(0, row), &other->At(x, y + row), size_t(w) * 4);
    }
}

CBitmap32::~CBitmap32() {
    Release();
}

bool CBitmap32::Allocate(int32_t width, int32_t height) {
    // The old pixels go first, so a failure below leaves the image invalid while the width and
    // height keep their earlier values. The new block is not cleared; callers write every pixel.
    Release();
    int64_t size = 0;
    if (!Image_BlockSize(width, height, 4, 0, &size)) return false;
    m_pixels = static_cast<uint32_t*>(MM_ALLOC(size_t(size), false));
    if (!m_pixels) return false;
    m_valid = 1;
    m_width = width;
    m_height = height;
    m_size = int32_t(size);
    return true;
}

void CBitmap32::Release() {
    MM_FREE(m_pixels);
    m_pixels = nullptr;
    m_valid = 0;
    m_size = 0;
}

// Opaque: 24-bit pixels b0, b1, b2 become 0xFF b2 b1 b0, 32-bit ones keep their colour bytes and
// become opaque. Keeping alpha: 32-bit rows are copied as they are.
void CBitmap32::FromBitmap(const IBitmap* source, bool keepAlpha) {
    // Stride and pixel access belong to TBitmap, not to the interface, so null or another kind of
    // IBitmap leaves this image without pixels.
    const TBitmap* bitmap = dynamic_cast<const TBitmap*>(source);
    if (!bitmap || !bitmap->HasPixels()) return;
    int32_t format = bitmap->GetFormat();
    bool usable = keepAlpha ? format == BITMAP_FORMAT_32BIT
                            : format == BITMAP_FORMAT_32BIT || format == BITMAP_FORMAT_24BIT;
    if (!usable || !Allocate(bitmap->GetWidth(), bitmap->GetHeight())) return;
    for (int32_t y = 0; y < m_height; ++y) {
        const uint8_t* in = bitmap->GetPixels() + int64_t(y) * bitmap->GetStride();
        uint32_t* out = &At(0, y);
        if (format == BITMAP_FORMAT_24BIT) {
            for (int32_t x = 0; x < m_width; ++x, in += 3) {
                out[x] = ALPHA_MASK | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
            }
        } else if (keepAlpha) {
            std::memcpy(out, in, size_t(m_width) * 4);
        } else {
            for (int32_t x = 0; x < m_width; ++x, in += 4) {
                out[x] = ALPHA_MASK | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
            }
        }
    }
}

void CBitmap32::BackgroundPasses(bool removeBackground, bool smooth) {
    // Smoothing depends on removal: asking for smooth alone does nothing.
    if (!removeBackground) return;
    RemoveBackground();
    if (smooth) SmoothEdges();
}

void CBitmap32::CopyFrom(const CBitmap32* other) {
    // Copying from itself must stop here, since Release would free the pixels about to be read.
    if (!other || other == this) return;
    Release();
    // Set before Allocate so that the sides match the source even when it is invalid or memory
    // runs out.
    m_width = other->m_width;
    m_height = other->m_height;
    if (other->IsValid() && Allocate(other->m_width, other->m_height)) {
        std::memcpy(m_pixels, other->m_pixels, size_t(m_size));
    }
}

Bitmap32Box* CBitmap32::GetBoundingBox() const {
    Bitmap32Box* box = static_cast<Bitmap32Box*>(MM_ALLOC(sizeof(Bitmap32Box), true));
    // The box starts inside out so that the first visible pixel sets all four edges. Edges are
    // inclusive: a lone pixel at (2, 1) gives 2, 1, 2, 1. A fully transparent 4 x 3 image keeps
    // the starting 3, 2, 0, 0.
    if (!box || !IsValid() || m_width <= 0 || m_height <= 0) return box;
    *box = {m_width - 1, m_height - 1, 0, 0};
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            if (Alpha(At(x, y)) == 0) continue;
            box->left = std::min(box->left, x);
            box->top = std::min(box->top, y);
            box->right = std::max(box->right, x);
            box->bottom = std::max(box->bottom, y);
        }
    }
    return box;
}

TBitmap* CBitmap32::ToTBitmap() const {
    if (!IsValid()) return nullptr;
    TBitmap* bitmap = TBitmap::Create();
    if (!bitmap) return nullptr;
    bitmap->SetFormat(BITMAP_FORMAT_32BIT);
    bitmap->SetWidth(m_width);
    bitmap->SetHeight(m_height);
    uint8_t* pixels = bitmap->Lock(0, nullptr, nullptr);
    if (!pixels) {
        delete bitmap;
        return nullptr;
    }
    // One copy is enough because format-7 rows have no padding on either side.
    std::memcpy(pixels, m_pixels, size_t(m_size));
    return bitmap;
}

void CBitmap32::RemoveBackground() {
    if (!IsValid() || m_width <= 0 || m_height <= 0) return;
    // Rows run top first, so the last row holds the bottom-left pixel. Alpha is left out of the
    // key and of the comparison.
    uint32_t key = At(0, m_height - 1) & COLOUR_MASK;
    int64_t count = int64_t(m_width) * m_height;
    for (int64_t i = 0; i < count; ++i) {
        if ((m_pixels[i] & COLOUR_MASK) == key) m_pixels[i] &= COLOUR_MASK;
    }
    // Bleed: a transparent pixel takes the colour of its first visible neighbour (left, right,
    // above, below) so that filtering at its edge does not pull in the key colour.
    static constexpr int32_t NEIGHBOURS[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    // Needs its own pass after all key pixels are cleared; otherwise a key pixel not yet reached
    // would count as a visible neighbour.
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            if (Alpha(At(x, y)) != 0) continue;
            for (const auto& d : NEIGHBOURS) {
                int32_t nx = x + d[0], ny = y + d[1];
                if (nx < 0 || ny < 0 || nx >= m_width || ny >= m_height) continue;
                if (Alpha(At(nx, ny)) != 0) {
                    // Alpha stays 0, so a filled pixel never serves as a source and the bleed is
                    // one pixel deep.
                    At(x, y) = At(nx, ny) & COLOUR_MASK;
                    break;
                }
            }
        }
    }
}

void CBitmap32::SmoothEdges() {
    if (!IsValid()) return;
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            if (Alpha(At(x, y)) != 0) continue;
            for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, m_height - 1); ++ny) {
                for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, m_width - 1); ++nx) {
                    uint32_t& pixel = At(nx, ny);
                    // The test stops the top byte from wrapping, and the subtraction leaves the
                    // colour bytes alone. An opaque pixel with three transparent neighbours ends
                    // at 0x9F; with eight it stops at 0x1F, so it never turns transparent and
                    // starts wearing down others during the scan.
                    if (Alpha(pixel) >= SMOOTH_STEP) pixel -= SMOOTH_STEP << 24;
                }
            }
        }
    }
}

void CBitmap32::AlphaFromBrightness(const CBitmap32* other) {
    if (!IsValid() || !other || !other->IsValid()) return;
    int32_t w = std::min(m_width, other->m_width);
    int32_t h = std::min(m_height, other->m_height);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint32_t source = other->At(x, y);
            // The plain average of the three colour bytes: 30, 60, 90 gives 60, which lowers an
            // alpha of 255 to 60 but leaves one of 40. The source's own alpha plays no part.
            uint32_t brightness = ((source & 0xFF) + ((source >> 8) & 0xFF) + ((source >> 16) & 0xFF)) / 3;
            uint32_t& pixel = At(x, y);
            uint32_t alpha = std::min(Alpha(pixel), brightness);
            pixel = (pixel & COLOUR_MASK) | alpha << 24;
        }
    }
}

void CBitmap32::Resize(int32_t width, int32_t height) {
    if (!IsValid() || (width == m_width && height == m_height)) return;
    int64_t size = 0;
    if (!Image_BlockSize(width, height, 4, 0, &size)) return;
    // The new block is filled while the old pixels and sides are still in place, so any failure up
    // to here leaves the image as it was.
    uint32_t* pixels = static_cast<uint32_t*>(MM_ALLOC(size_t(size), false));
    if (!pixels) return;
    for (int32_t y = 0; y < height; ++y) {
        // Rounding down keeps the source row below m_height: going from 4 rows to 2 reads rows 0
        // and 2, from 2 to 4 reads 0, 0, 1, 1.
        int64_t sy = int64_t(y) * m_height / height;
        for (int32_t x = 0; x < width; ++x) {
            int64_t sx = int64_t(x) * m_width / width;
            pixels[int64_t(y) * width + x] = m_pixels[sy * m_width + sx];
        }
    }
    MM_FREE(m_pixels);
    m_pixels = pixels;
    m_width = width;
    m_height = height;
    m_size = int32_t(size);
}
