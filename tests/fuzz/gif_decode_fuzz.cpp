// Fuzz target: the GIF decoder (first frame, placement on the screen, colour maps).
#include <cstdint>
#include <string>
#include <vector>

#include "draw/image/gif_decode.h"
#include "fuzz/fuzz_harness.h"
#include "fuzz/image_fuzz_limits.h"
#include "runtime/memory/memory_manager.h"
#include "support/image_encoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (image_fuzz::GifPixels(data, size) > image_fuzz::MAX_PIXELS) return 0;
    Fuzz_Guarded([&] {
        int32_t w = 0, h = 0;
        MM_FREE(GIF_Decode(data, size, &w, &h));
    });
    return 0;
}

void Fuzz_Seeds(std::vector<std::string>& out) {
    auto add = [&out](const std::vector<uint8_t>& bytes) { out.emplace_back(bytes.begin(), bytes.end()); };
    std::vector<GifColorType> map = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    add(test_images::EncodeGif(4, 3, map, {{1, 1, 2, 2, {0, 1, 2, 3}, 2, {}},
                                           {0, 0, 4, 3, std::vector<uint8_t>(12, 1), -1, map}}));
    add(test_images::StripGlobalMap(test_images::EncodeGif(2, 1, map, {{0, 0, 2, 1, {3, 0}, -1, {}}})));
    // Once decoded as a success into gigabytes: a screen claiming 23000 x 23000.
    add(test_images::GifClaimingScreen(test_images::EncodeGif(2, 2, map, {{0, 0, 2, 2, {0, 1, 1, 0}, -1, {}}}), 23000, 23000));
    // A local colour table beside the global one.
    add(test_images::EncodeGif(2, 1, map, {{0, 0, 2, 1, {0, 1}, -1, {{9, 9, 9}, {200, 100, 50}}}}));
}
