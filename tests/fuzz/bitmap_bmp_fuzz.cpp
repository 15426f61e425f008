// Fuzz target: the BMP reader of bitmaps, and the 32-bit image made from what it read.
#include <cstdint>
#include <string>
#include <vector>

#include "data/file/stream.h"
#include "draw/image/bitmap.h"
#include "draw/image/bitmap32.h"
#include "fuzz/fuzz_harness.h"
#include "support/image_encoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Guarded([&] {
        CStream stream;
        stream.WriteBytes(data, int64_t(size));
        // Writing leaves the position after the last byte, so the stream is rewound for the load
        // to read the input from its start.
        stream.SetPosition(0);
        TBitmap* bitmap = TBitmap::Create();
        bitmap->LoadFromStream(&stream);
        CBitmap32 image(bitmap, true, true);
        // The copy is taken from whatever state the load left in the bitmap, including that after
        // a malformed input.
        TBitmap* copy = TBitmap::Create();
        copy->CopyFrom(bitmap);
        delete copy;
        delete bitmap;
    });
    return 0;
}

void Fuzz_Seeds(std::vector<std::string>& out) {
    auto add = [&out](const std::vector<uint8_t>& bytes) { out.emplace_back(bytes.begin(), bytes.end()); };
    add(test_images::EncodeBmp(2, 2, 24, {}, {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    // The palette holds two four-byte entries, and the pixels 1 and 0 index them in reverse, so
    // both get used.
    add(test_images::EncodeBmp(2, 1, 8, {0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0}, {1, 0}));
    add(test_images::EncodeBmp(1, 1, 32, {}, {1, 2, 3, 4}));
}
