// screen_save.cpp - the back buffer saved as a PNG file.
#include "app/screen_save.h"

#include <cstdint>
#include <vector>

#include "data/file/file_names.h"
#include "draw/image/png_codec.h"
#include "gfx/device/device.h"
#include "gfx/texture/texture.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/error.h"

bool Run_ScreenSave(const char* name) {
    if (!name || !*name) {
        Error_Report("Trying to save screen to empty image file name.", false);
        return false;
    }
    CTexture* back = GR_D3D_GetBackBufferTexture();
    if (!back) return false;
    int32_t width = back->width, height = back->height;
    uint8_t* pixels = GR_D3D_ReadBackBuffer(width, height, 0, 0, &width, &height);
    if (!pixels) return false;
    std::vector<uint8_t> png;
    const bool encoded = PNG_Encode(pixels, width, height, 6, &png);
    MM_FREE(pixels);
    // The name a script gives stays inside the save area, as every file a game writes does.
    return encoded && LoadSave_WriteSaveFile(name, png.data(), int64_t(png.size()));
}
