// background_chunk.cpp - the BGND writer.
#include "datafile/background_chunk.h"

namespace datafile {

// Writes the background chunk as a count, a table of record offsets and then the records, binding
// each record's label when its turn comes.
void WriteBgnd(Writer& w, const std::vector<BackgroundInfo>& backgrounds, std::optional<uint32_t> countOverride) {
    w.BeginChunk("BGND");
    // An override changes this number alone; the table and records still follow the vector.
    w.U32(countOverride ? *countOverride : uint32_t(backgrounds.size()));
    std::vector<Label> records;
    for (const BackgroundInfo& b : backgrounds) {
        records.push_back(b.absent ? Label{} : w.NewLabel());
        w.Offset({records.back()});
    }
    for (size_t i = 0; i < backgrounds.size(); ++i) {
        const BackgroundInfo& b = backgrounds[i];
        if (b.absent) continue;
        w.Bind(records[i]);
        w.String(b.name);
        w.U32(b.transparent);
        w.U32(b.smooth);
        w.U32(b.preload);
        w.Offset({b.item});
        w.U32(b.tileSetVersion);
        // Versions 0 and 1 end the record here, without tile fields or frame table.
        if (b.tileSetVersion <= 1) continue;
        w.I32(b.tileWidth);
        w.I32(b.tileHeight);
        w.I32(b.borderX);
        w.I32(b.borderY);
        w.I32(b.columns);
        w.I32(b.framesPerTile);
        // With an override the frames below are still written in full.
        w.I32(b.tileCountOverride ? *b.tileCountOverride : b.tileCount);
        w.U32(0);
        w.U64(uint64_t(b.frameTime));
        for (uint32_t f : b.frames) w.U32(f);
    }
    w.EndChunk();
}

}  // namespace datafile
