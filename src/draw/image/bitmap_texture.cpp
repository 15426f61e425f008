// bitmap_texture.cpp - bitmaps into the texture table.
#include "draw/image/bitmap_texture.h"

#include "draw/image/bitmap32.h"
#include "gfx/texture/texture_table.h"

// Hands the pixels to the texture table as bytes, four per pixel, with the sides widened to size_t
// before multiplying; a null or invalid image answers -1.
int32_t GR_Texture_CreateFromBitmap(const CBitmap32* bitmap) {
    if (!bitmap || !bitmap->IsValid()) return -1;
    const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
    return GR_Texture_CreateFromData(width, height, reinterpret_cast<const uint8_t*>(bitmap->GetPixels()),
                                     static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
}
