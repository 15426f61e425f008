// texture_chunks.cpp - reading TPAG and TXTR and patching the items' page indexes.
#include "app/texture_chunks.h"

#include "app/game_header.h"
#include "runtime/code/code_chunks.h"

namespace {

constexpr size_t kItemPageOffset = 20;
// Offset 20 plus the two bytes of the page index, the last part of an item that is read or written
// here.
constexpr size_t kItemMinimum = 22;

// TPAG_Load fills the items and TXTR_Load, which needs them, fills the ids; each list is replaced
// only once its load has succeeded.
struct TextureChunkState {
    std::vector<size_t> items;
    std::vector<int32_t> textureIds;
};
TextureChunkState g_textures;
TextureCreateFn g_creator = nullptr;

struct PageRecord {
    uint32_t flags = 0;
    uint32_t extra = 0;
    size_t data = 0;
};

// Offsets count from the start of the file. Comparing the length with the space left avoids a sum
// that could wrap: in a chunk ending at 200, offset 190 with length 22 fails because only 10 bytes
// remain.
bool Inside(const DataChunk& chunk, size_t offset, size_t length) {
    return offset >= chunk.offset && offset <= chunk.End() && length <= chunk.End() - offset;
}

// The value is signed, so a stored 0xFFFF comes back as -1 and fails the range check in TXTR_Load.
int16_t PageIndex(const DataImage& image, size_t item) {
    uint16_t v = 0;
    image.ReadU16(item + kItemPageOffset, &v);
    return static_cast<int16_t>(v);
}

bool ReadPages(const DataImage& image, const DataChunk& chunk, std::vector<PageRecord>* pages) {
    ChunkCursor c(image, chunk);
    uint32_t count;
    // Each entry takes four bytes, so this bound also keeps a damaged count from driving a huge
    // loop.
    if (!c.U32(&count) || count > c.Remaining() / 4) {
        Load_Damaged(chunk, "the texture list runs past the end of the chunk");
        return false;
    }
    // The data offset is the record's last word, at +8 in the three-word form and +4 in the
    // two-word form, where extra stays 0.
    const size_t recordSize = g_GameHeader.version2 ? 12 : 8;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at;
        c.U32(&at);
        PageRecord p;
        uint32_t data = 0;
        const bool ok = Inside(chunk, at, recordSize) && image.ReadU32(at, &p.flags) &&
                        (recordSize == 8 || image.ReadU32(at + 4, &p.extra)) && image.ReadU32(at + recordSize - 4, &data) &&
                        Inside(chunk, data, 1);
        if (!ok) {
            Load_Fail("Error on load\nData file is damaged: TXTR: texture page %u lies outside the chunk\n", i);
            return false;
        }
        p.data = data;
        pages->push_back(p);
    }
    return true;
}

}  // namespace

void TextureChunks_SetCreator(TextureCreateFn creator) { g_creator = creator; }

void TextureChunks_Reset() { g_textures = TextureChunkState{}; }

const std::vector<size_t>& TPAG_Items() { return g_textures.items; }
const std::vector<int32_t>& TXTR_TextureIds() { return g_textures.textureIds; }

bool TPAG_Load(const DataImage& image, const DataChunk& chunk) {
    ChunkCursor c(image, chunk);
    uint32_t count;
    if (!c.U32(&count) || count > c.Remaining() / 4) {
        Load_Damaged(chunk, "the item list runs past the end of the chunk");
        return false;
    }
    std::vector<size_t> items;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at;
        c.U32(&at);
        // The page index at offset 20 is patched in place: it must not reach outside this chunk.
        if (!Inside(chunk, at, kItemMinimum)) {
            Load_Fail("Error on load\nData file is damaged: TPAG: item %u lies outside the chunk\n", i);
            return false;
        }
        items.push_back(at);
    }
    g_textures.items = std::move(items);
    return true;
}

// Run it after TPAG_Load and once per image: afterwards the items hold texture ids, which a second
// run would take for page indexes.
bool TXTR_Load(DataImage& image, const DataChunk& chunk) {
    std::vector<PageRecord> pages;
    if (!ReadPages(image, chunk, &pages)) return false;
    // Every item is checked before any texture is made or any index rewritten.
    for (size_t i = 0; i < g_textures.items.size(); ++i) {
        const int16_t page = PageIndex(image, g_textures.items[i]);
        if (page < 0 || static_cast<size_t>(page) >= pages.size()) {
            Load_Fail("Error on load\nData file is damaged: TPAG: item %zu names texture page %d of %zu\n", i, page,
                      pages.size());
            return false;
        }
    }
    std::vector<int32_t> ids;
    for (size_t i = 0; i < pages.size(); ++i) {
        const PageRecord& p = pages[i];
        // The record gives no length, so the size runs to the chunk's end and may cover later
        // pages too.
        const size_t size = chunk.End() - p.data;
        ids.push_back(g_creator ? g_creator(image.Data() + p.data, size, p.flags & 1, p.extra) : static_cast<int32_t>(i));
    }
    // All new values first: two entries naming the same item must not read each other's patch.
    std::vector<uint16_t> patched;
    // With ids 5 and 9, an item on page 1 gets 9; patched at once, a duplicate entry would then
    // look up ids[9].
    for (size_t item : g_textures.items)
        patched.push_back(static_cast<uint16_t>(ids[static_cast<size_t>(PageIndex(image, item))]));
    for (size_t i = 0; i < patched.size(); ++i) {
        uint8_t* at = image.MutableData() + g_textures.items[i] + kItemPageOffset;
        // Low byte first: id 0x0102 is stored as 02 01.
        at[0] = static_cast<uint8_t>(patched[i]);
        at[1] = static_cast<uint8_t>(patched[i] >> 8);
    }
    g_textures.textureIds = std::move(ids);
    return true;
}
