// vector_sprite_fuzz.cpp - the vector sprite reader over any bytes: the first byte chooses a
// ".jxs" file's data read directly, or a data file whose SPRT chunk holds vector records. Each
// loaded sprite's shapes are probed by point-in-shape and its frame bounds read. The seeds cover
// every data version and, among the bitmap items, every image format the data may hold.
#include <zlib.h>

#include <string>
#include <vector>

#include "datafile/header_chunks.h"
#include "datafile/sprite_chunk.h"
#include "datafile/texture_chunks.h"
#include "datafile/vector_sprite.h"
#include "datafile/writer.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "draw/sprite/vector/vector_data.h"
#include "fuzz/fuzz_harness.h"
#include "runtime/code/data_image.h"
#include "support/image_encoders.h"

using namespace datafile;

namespace {

// The bitmap goes first so that squares 1 to 4 stand at indexes 1 to 4 of the item list.
// VectorPlace takes an index, as EveryBitmapFormat shows, so here ids and indexes agree. Square 3
// fills from bitmap 10.
VectorSpriteInfo SeedSprite(int32_t version) {
    VectorSpriteInfo s;
    s.version = version;
    VectorItemInfo bitmap = VectorDirectBitmap(10, 2, 2, {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu});
    if (version >= 8) bitmap.pageIndex = 0;
    s.items = {bitmap, VectorSquare(1, 0, 0, 8, VectorSolid(0xFF0000FFu)),
               VectorSquare(2, 0, 0, 8, VectorLinearGradient(0, 8, {{0, 0xFF000000u}, {255, 0xFFFFFFFFu}})),
               VectorSquare(3, 0, 0, 8, VectorBitmapFill(10, 1, 4)), VectorSquareOutline(4, 0, 0, 8, 1, 0xFFFFFFFFu)};
    s.bounds = {0, 320, 0, 160};
    s.width = 16;
    s.height = 8;
    VectorFrameInfo f0, f1;
    f0.objects = {VectorPlace(1, 1, 3), VectorPlace(2, 2), VectorPlace(3, 4, 0, 8, 0)};
    f1.objects = {VectorPlace(4, 1)};
    s.frames = {f0, f1};
    // One mask for each of the two frames: the first is run-coded from 128 bytes, one per pixel of
    // 16 by 8, the second is given as ready bytes.
    s.masks = {VectorMaskRuns(std::vector<uint8_t>(128, 1)), {0x85, 0x05}};
    return s;
}

// One bitmap item of each image format the data may carry (version 6 data holds the images
// itself), each used by a square's bitmap fill: JPEG with the shared tables and without, JPEG with
// a compressed alpha plane, PNG, GIF, colour-mapped and direct colour.
VectorSpriteInfo EveryBitmapFormat() {
    const std::vector<uint8_t> samples(4 * 4 * 3, 200);
    const std::vector<uint8_t> jpeg = test_images::EncodeJpeg(4, 4, 3, samples);
    const std::vector<uint8_t> split = test_images::EncodeJpeg(4, 4, 3, samples, 100, true);
    // The search starts at 2 to step over the marker that opens the stream and stops at the next
    // FF D8, where the image proper begins. The bytes before it become the shared tables, the rest
    // becomes item 20.
    size_t image = 2;
    while (image + 1 < split.size() && !(split[image] == 0xFF && split[image + 1] == 0xD8)) ++image;
    std::vector<uint8_t> alpha(16, 0x40), zipped(64);
    // compress reads this as the room in the output and overwrites it with the length written, so
    // the resize below cuts the 64 bytes down to the real stream.
    uLongf zippedSize = zipped.size();
    compress(zipped.data(), &zippedSize, alpha.data(), alpha.size());
    zipped.resize(zippedSize);
    const auto bitmap = [](int32_t id, int32_t format, int32_t w, int32_t h, std::vector<uint8_t> a, std::vector<uint8_t> b = {},
                           std::vector<uint8_t> c = {}) {
        VectorItemInfo item;
        item.type = 2;
        item.id = id;
        item.format = format;
        item.width = w;
        item.height = h;
        item.a = std::move(a);
        item.b = std::move(b);
        item.c = std::move(c);
        return item;
    };
    VectorSpriteInfo s;
    s.version = 6;
    s.jpegTables.assign(split.begin(), split.begin() + std::ptrdiff_t(image));
    // Item 25 is 3 pixels wide but has 8 index bytes for 2 rows, so each row is padded to 4. Its
    // index 7 lies beyond the two four-byte colours in the last list.
    s.items = {bitmap(20, 0, 4, 4, std::vector<uint8_t>(split.begin() + std::ptrdiff_t(image), split.end())),
               bitmap(21, 1, 4, 4, jpeg),
               bitmap(22, 2, 4, 4, jpeg, zipped),
               bitmap(23, 3, 2, 1, MakePngImage(2, 1, {0xFF0000FFu, 0x8000FF00u})),
               bitmap(24, 4, 2, 1, test_images::EncodeGif(2, 1, {{255, 0, 0}, {0, 0, 255}}, {{0, 0, 2, 1, {1, 0}, -1, {}}})),
               bitmap(25, 5, 3, 2, {0, 1, 7, 9, 1, 0, 0, 9}, {}, {0x30, 0x20, 0x10, 0xFF, 0x03, 0x02, 0x01, 0x80}),
               bitmap(26, 9, 1, 1, {0x30, 0x20, 0x10, 0xFF})};
    VectorFrameInfo frame;
    for (int32_t id = 20; id <= 26; ++id) {
        s.items.push_back(VectorSquare(id + 10, 0, 0, 8, VectorBitmapFill(id, id % 4, 2)));
        // The square just added is placed by its index, not its id: the seven bitmaps take 0 to 6,
        // so square 30 is placed as 7 and square 36 as 13.
        frame.objects.push_back(VectorPlace(int32_t(s.items.size()) - 1, id - 19));
    }
    s.bounds = {0, 160, 0, 160};
    s.frames = {frame};
    return s;
}

std::string Tagged(char tag, const std::vector<uint8_t>& bytes) { return std::string(1, tag) + std::string(bytes.begin(), bytes.end()); }

// The page item is written before the sprite because the sprite's frame needs the label that
// WriteTpag returns.
std::string DataFile(int32_t version) {
    Writer w;
    WriteGen8(w, Gen8Info{});
    const std::vector<Label> items = WriteTpag(w, {TexturePageItem({0, 0, 2, 2, 0, 0, 2, 2, 2, 2}, 0)});
    SpriteInfo s;
    s.name = "spr_vector";
    s.extended = true;
    s.kind = 1;
    s.collisionKind = 1;
    s.vectorRecordVersion = version >= 8 ? 8 : 1;
    s.frames = {items[0]};
    s.vectorData = WriteVectorData(SeedSprite(version));
    WriteSprt(w, {s}, true);
    return Tagged('S', w.Finish());
}

// The results are dropped, since only the calls matter here. The cap of 8 bounds the time an input
// with a huge frame count can take. The ids are those of SeedSprite, and 10 is its bitmap, so an
// id that is not a square is asked for too.
void Probe(const CSprite& s) {
    for (int32_t f = 0; f < s.FrameCount() && f < 8; ++f) s.GetFrameBounds(f);
    for (int32_t id : {1, 2, 3, 4, 10})
        s.PointInShape(id, 3, 4, 30, 2, -1, 5, 6);
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    // Each version gives one seed for either route, which with the bitmap seed makes nine.
    for (int32_t v : {4, 5, 6, 8}) {
        out.push_back(Tagged('J', WriteVectorData(SeedSprite(v))));
        out.push_back(DataFile(v));
    }
    out.push_back(Tagged('J', WriteVectorData(EveryBitmapFormat())));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Fuzz_Guarded([&] {
        // Only 'S' selects the data file; the seeds' 'J' is just one of the other values. An input
        // of one byte gives the reader a length of 0.
        if (data[0] != 'S') {
            CSprite s;
            if (s.LoadVector(data + 1, size - 1, 1, 2)) Probe(s);
            return;
        }
        DataImage image(std::vector<uint8_t>(data + 1, data + size));
        std::vector<DataChunk> chunks;
        std::string error;
        if (!image.ParseFrame(&chunks, &error)) return;
        for (const DataChunk& c : chunks) {
            if (c.tag != DataTag("SPRT")) continue;
            if (!Sprite_Load(image, c, true)) break;
            for (int32_t i = 0; i < Sprite_Count(); ++i)
                if (const CSprite* s = Sprite_Get(i)) Probe(*s);
        }
    });
    // The returns above leave only the lambda, so this still runs after them and keeps one input's
    // sprites out of the next.
    Sprite_Free();
    return 0;
}
