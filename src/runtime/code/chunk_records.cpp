// chunk_records.cpp - the walk over a chunk's list of resource records.
#include "runtime/code/chunk_records.h"

#include "runtime/code/code_chunks.h"

// Walks a chunk's record offsets and hands each filled slot to the caller's loader, with its index
// kept across empty slots. The begin callback runs once, after the count is known to fit and
// before the first load. The first damage ends the walk, and abandon runs before the report so
// that the caller can drop what it has built; it can run without begin when the count itself is
// bad.
bool Chunk_LoadRecordList(const DataImage& image, const DataChunk& chunk, const char* kind,
                          const std::function<void(uint32_t count)>& begin,
                          const std::function<bool(const ChunkRecord& record, std::string* error)>& load,
                          const std::function<void()>& abandon) {
    ChunkCursor cursor(image, chunk);
    uint32_t count = 0;
    // A chunk too short for a count is taken as empty, and begin is not called.
    if (!cursor.U32(&count)) return true;
    auto damaged = [&chunk, &abandon](const std::string& what) {
        if (abandon) abandon();
        Load_Damaged(chunk, what.c_str());
        return false;
    };
    if (count > cursor.Remaining() / 4) return damaged(std::string("the ") + kind + " list runs past the chunk");
    begin(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        cursor.U32(&offset);
        if (offset == 0) continue;
        if (offset < chunk.offset || offset >= chunk.End()) return damaged(std::string("a ") + kind + " record lies outside the chunk");
        // The record's own checks speak first; a bad name is reported once the record is whole.
        uint32_t nameOffset = 0;
        const char* name = nullptr;
        const bool named = image.ReadU32(offset, &nameOffset) && image.StringAt(nameOffset, &name);
        std::string error;
        if (!load(ChunkRecord{i, offset, named ? name : nullptr}, &error)) return damaged(error);
        if (!named) return damaged(std::string("a ") + kind + "'s name lies outside the file");
    }
    return true;
}
