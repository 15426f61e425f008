// background_chunk_fuzz.cpp - the BGND chunk reader over any bytes: background records with and
// without page entries, tile sets with their frame tables; every frame of each loaded tile set is
// read back, and the table is freed after each input.
#include <string>
#include <vector>

#include "datafile/background_chunk.h"
#include "datafile/header_chunks.h"
#include "datafile/writer.h"
#include "draw/background/background.h"
#include "fuzz/fuzz_harness.h"
#include "runtime/code/data_image.h"

using namespace datafile;

namespace {

std::string Backgrounds() {
    Writer w;
    const std::vector<Label> items = WriteTpag(w, {TexturePageItem({0, 0, 16, 8, 0, 0, 16, 8, 16, 8}, 0)});
    BackgroundInfo plain;
    plain.name = "bg_plain";
    plain.item = items[0];
    BackgroundInfo tiles = plain;
    tiles.name = "ts_tiles";
    tiles.tileSetVersion = 2;
    tiles.tileWidth = tiles.tileHeight = 4;
    tiles.columns = 4;
    tiles.framesPerTile = 2;
    tiles.tileCount = 3;
    tiles.frameTime = 250000;
    tiles.frames = {0, 0, 1, 2, 3, 4};
    BackgroundInfo absent;
    absent.absent = true;
    WriteBgnd(w, {plain, absent, tiles});
    const std::vector<uint8_t> bytes = w.Finish();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) { out = {Backgrounds()}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Guarded([&] {
        DataImage image(std::vector<uint8_t>(data, data + size));
        std::vector<DataChunk> chunks;
        std::string error;
        if (!image.ParseFrame(&chunks, &error)) return;
        for (const DataChunk& c : chunks) {
            if (c.tag != DataTag("BGND")) continue;
            if (!Background_Load(image, c, size % 2 == 0)) break;
            for (int32_t i = 0; i < Background_Count(); ++i) {
                const CBackground* b = Background_Get(i);
                if (!b) continue;
                b->Entry();
                Background_GetName(i);
                const int64_t n = int64_t(b->tileCount) * b->framesPerTile;
                for (int64_t f = 0; f < n && f < 4096; ++f) b->FrameAt(f);
            }
        }
    });
    Background_Free();
    return 0;
}
