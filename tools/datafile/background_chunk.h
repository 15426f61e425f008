// background_chunk.h - the background chunk (BGND): background records with their texture-page
// item and, for tile sets, the tile fields and the frame table; knobs for damaged records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/writer.h"

namespace datafile {

struct BackgroundInfo {
    bool absent = false;  // the slot's offset is 0
    std::string name;
    bool transparent = false, smooth = false, preload = false;
    Label item;  // a TPAG item's label (WriteTpag); invalid for none
    // Tile-set fields, written when `tileSetVersion` is above 1 (read only in version-2 games).
    uint32_t tileSetVersion = 0;
    int32_t tileWidth = 0, tileHeight = 0, borderX = 0, borderY = 0, columns = 0;
    int32_t framesPerTile = 1, tileCount = 0;
    int64_t frameTime = 0;
    std::vector<uint32_t> frames;  // tileCount x framesPerTile
    // Damage: a tile count other than the frame table holds (a larger one runs the table past the
    // chunk when the record is the chunk's last).
    std::optional<int32_t> tileCountOverride;
};

void WriteBgnd(Writer& w, const std::vector<BackgroundInfo>& backgrounds, std::optional<uint32_t> countOverride = {});

}  // namespace datafile
