// images.cpp - start-up and shut-down of the image modules.
#include "draw/image/images.h"

#include "draw/image/gif_slots.h"
#include "draw/image/png_codec.h"
#include "gfx/texture/texture.h"

namespace {

// What the device's textures need of the PNG reader.
const GfxPngCodec kPngCodec = {PNG_GetSize, PNG_Decode, PNG_Release};

}  // namespace

void Images_Init() {
    PNG_Init();
    Gif_InitSlots();
    GR_D3D_SetPngCodec(&kPngCodec);
}

void Images_Shutdown() {
    PNG_Shutdown();
    Gif_ShutdownSlots();
    GR_D3D_SetPngCodec(nullptr);
}
