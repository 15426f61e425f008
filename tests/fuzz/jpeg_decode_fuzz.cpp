// Fuzz target: the JPEG decoder (libjpeg errors must come back as a null result).
#include <cstdint>
#include <string>
#include <vector>

#include "draw/image/jpeg_decode.h"
#include "fuzz/fuzz_harness.h"
#include "fuzz/image_fuzz_limits.h"
#include "runtime/memory/memory_manager.h"
#include "support/image_encoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (image_fuzz::JpegPixels(data, size) > image_fuzz::MAX_PIXELS) return 0;
    Fuzz_Guarded([&] {
        int32_t w = 0, h = 0;
        MM_FREE(JPEG_Decode(data, size, &w, &h));
    });
    return 0;
}

void Fuzz_Seeds(std::vector<std::string>& out) {
    auto add = [&out](const std::vector<uint8_t>& bytes) { out.emplace_back(bytes.begin(), bytes.end()); };
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 16 * 16; ++i) rgb.insert(rgb.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
    add(test_images::EncodeJpeg(16, 16, 3, rgb, 75));
    add(test_images::EncodeJpeg(16, 16, 3, rgb, 90, true));
    add(test_images::EncodeJpeg(8, 8, 1, std::vector<uint8_t>(64, 0x90)));
    // Once decoded as a success: a header claiming 23000 x 23000, a scan cut short, and CMYK.
    const std::vector<uint8_t> good = test_images::EncodeJpeg(16, 16, 3, rgb, 90);
    add(test_images::JpegClaimingSize(good, 23000, 23000));
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(good.size() * 2 / 3));
    cut.insert(cut.end(), {0xFF, 0xD9});
    add(cut);
    add(test_images::EncodeJpeg(8, 8, 4, std::vector<uint8_t>(256, 0x30)));
}
