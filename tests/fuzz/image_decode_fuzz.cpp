// Fuzz target: the signature dispatcher over any bytes (JPEG, GIF and PNG decoding).
#include <cstdint>
#include <string>
#include <vector>

#include "draw/image/bitmap.h"
#include "draw/image/image_decode.h"
#include "draw/image/images.h"
#include "fuzz/fuzz_harness.h"
#include "fuzz/image_fuzz_limits.h"
#include "support/image_encoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The comparison is strict: MAX_PIXELS is 1 << 22, or 4194304, so a declared 2048 x 2048
    // equals the limit and goes on, while 2049 x 2048 is passed over.
    if (image_fuzz::PngPixels(data, size) > image_fuzz::MAX_PIXELS ||
        image_fuzz::JpegPixels(data, size) > image_fuzz::MAX_PIXELS ||
        image_fuzz::GifPixels(data, size) > image_fuzz::MAX_PIXELS) {
        return 0;
    }
    Fuzz_Guarded([&] {
        Images_Init();
        // The caller owns the decoded image and frees it before Images_Shutdown; deleting a null
        // result does nothing.
        delete Image_Decode(data, size);
        Images_Shutdown();
    });
    return 0;
}

void Fuzz_Seeds(std::vector<std::string>& out) {
    auto add = [&out](const std::vector<uint8_t>& bytes) { out.emplace_back(bytes.begin(), bytes.end()); };
    // Four bytes per pixel, so 2 x 2 needs 16; the three-channel JPEG below needs 8 * 8 * 3 = 192.
    add(test_images::EncodeRgbaPng(2, 2, std::vector<uint8_t>(16, 0x80)));
    add(test_images::EncodeJpeg(8, 8, 3, std::vector<uint8_t>(192, 0x40)));
    add(test_images::EncodeGif(2, 2, {{0, 0, 0}, {255, 255, 255}}, {{0, 0, 2, 2, {0, 1, 1, 0}, 1, {}}}));
    // Decompression bombs of each kind: headers claiming 23000 x 23000.
    add(test_images::PngClaimingSize(test_images::EncodeRgbaPng(1, 1, {1, 2, 3, 4}), 23000, 23000));
    // 23000 x 23000 is 529000000 pixels, far over the limit, so a size read as claimed makes the
    // target return before decoding.
    add(test_images::JpegClaimingSize(test_images::EncodeJpeg(8, 8, 1, std::vector<uint8_t>(64, 0x40)), 23000, 23000));
    add(test_images::GifClaimingScreen(test_images::EncodeGif(2, 2, {{0, 0, 0}, {255, 255, 255}}, {{0, 0, 2, 2, {0, 1, 1, 0}, 1, {}}}), 23000, 23000));
}
