// chunk_records.h - the resource list most chunks start with: a count, then that many record
// offsets (0 for an empty slot), each record starting with the offset of its name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/code/data_image.h"

struct ChunkRecord {
    uint32_t index;
    uint32_t offset;   // from the image start; inside the chunk
    const char* name;  // the record's name (null for a name offset of 0)
};

// Checks the list and each record's place and name, calling `begin(count)` once the count fits the
// chunk and `load(record, &error)` for every filled slot. A failure calls `abandon` (when given),
// then is reported as damage of the chunk naming the kind ("the sprite list runs past the chunk",
// "a sprite's name lies outside the file", or the loader's own error text), which ends the load;
// false if the damage path returns. An empty chunk is true.
bool Chunk_LoadRecordList(const DataImage& image, const DataChunk& chunk, const char* kind,
                          const std::function<void(uint32_t count)>& begin,
                          const std::function<bool(const ChunkRecord& record, std::string* error)>& load,
                          const std::function<void()>& abandon = nullptr);
