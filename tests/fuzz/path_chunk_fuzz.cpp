// path_chunk_fuzz.cpp - the PATH chunk reader over any bytes: slots, names, records and their
// points, with every loaded path sampled and the table freed after each input.
#include <optional>
#include <string>
#include <vector>

#include "datafile/path_chunk.h"
#include "datafile/writer.h"
#include "fuzz/fuzz_harness.h"
#include "runtime/code/data_image.h"
#include "world/motion/path.h"

using namespace datafile;

namespace {

// Builds seed bytes with the same writer the data files use, so mutation starts from a frame the
// reader can parse.
std::string Paths(const std::vector<std::optional<PathRecord>>& paths) {
    Writer w;
    WritePaths(w, paths);
    const std::vector<uint8_t> bytes = w.Finish();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    const PathRecord smooth{"pth_smooth", 1, 1, 8, {{0, 0, 100}, {200, 10, 50}, {180, 300, 100}, {-40, 90, 0}}};
    const PathRecord line{"pth_line", 0, 0, 4, {{0, 0, 100}, {30, 40, 100}}};
    // The second seed puts nullopt between two paths, an empty entry the slot walk must get past;
    // the third is a path with no name and no points.
    out = {Paths({smooth}), Paths({line, std::nullopt, smooth}), Paths({PathRecord{"", 1, 0, 0, {}}})};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Guarded([&] {
        DataImage image(std::vector<uint8_t>(data, data + size));
        std::vector<DataChunk> chunks;
        std::string error;
        if (!image.ParseFrame(&chunks, &error)) return;
        for (const DataChunk& c : chunks) {
            // A PATH chunk that fails to load is skipped unsampled, but the loop still tries the
            // chunks after it.
            if (c.tag != DataTag("PATH") || !Path_Load(image, c)) continue;
            for (int32_t i = 0; i < Path_SlotCount(); ++i)
                if (const CPath* p = Path_Get(i))
                    for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) (void)p->Position(t);
        }
    });
    // The path table outlives the guarded block, so it is freed here on every outcome, including a
    // frame that did not parse.
    Path_FreeAll();
    return 0;
}
