// Fuzz target: the PNG reader (size query, decoding with halving for the texture scale).
#include <cstdint>
#include <string>
#include <vector>

#include "draw/image/images.h"
#include "draw/image/png_codec.h"
#include "fuzz/fuzz_harness.h"
#include "fuzz/image_fuzz_limits.h"
#include "support/image_encoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The pixel count is checked before anything is set up, so an input over the limit costs no
    // decode.
    if (image_fuzz::PngPixels(data, size) > image_fuzz::MAX_PIXELS) return 0;
    Fuzz_Guarded([&] {
        Images_Init();
        // The low two bits of the last byte choose a scale of 1, 2, 4 or 8. A complete PNG ends in
        // 0x82, giving 1 << 2 = 4. Empty input has no last byte and takes 1.
        PNG_SetGlobalTextureScale(size > 0 ? 1 << (data[size - 1] & 3) : 1);
        int32_t w = 0, h = 0;
        PNG_Decode(data, size, &w, &h, true);
        // Runs whatever the decode returned, and before the image tables are shut down.
        PNG_Release();
        Images_Shutdown();
    });
    return 0;
}

void Fuzz_Seeds(std::vector<std::string>& out) {
    auto add = [&out](const std::vector<uint8_t>& bytes) { out.emplace_back(bytes.begin(), bytes.end()); };
    test_images::PngImage palette;
    palette.width = 3;
    palette.height = 1;
    palette.colourType = PNG_COLOR_TYPE_PALETTE;
    palette.rows = {0, 1, 2};
    palette.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
    // Two alphas for three palette entries: PNG treats the missing last one as opaque.
    palette.paletteAlpha = {0, 128};
    add(test_images::EncodePng(palette));
    test_images::PngImage grey16;
    grey16.width = 2;
    grey16.height = 2;
    grey16.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    grey16.bitDepth = 16;
    grey16.interlaced = true;
    // 2 x 2 pixels of grey and alpha at two bytes each make 16 bytes.
    grey16.rows.assign(16, 0x55);
    add(test_images::EncodePng(grey16));
    add(test_images::EncodeRgbaPng(4, 4, std::vector<uint8_t>(64, 0x33)));
    // A header claiming 23000 x 23000, and a colour-keyed RGB image.
    add(test_images::PngClaimingSize(test_images::EncodeRgbaPng(1, 1, {1, 2, 3, 4}), 23000, 23000));
    test_images::PngImage keyed;
    keyed.width = 2;
    keyed.colourType = PNG_COLOR_TYPE_RGB;
    // Two RGB pixels: the first equals the colour key set below, the second does not.
    keyed.rows = {1, 2, 3, 4, 5, 6};
    keyed.colourKey = true;
    keyed.key.red = 1, keyed.key.green = 2, keyed.key.blue = 3;
    add(test_images::EncodePng(keyed));
}
