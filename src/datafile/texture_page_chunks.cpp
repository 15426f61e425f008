// texture_page_chunks.cpp - reading TPAG, TXTR, TGIN and EMBI, and patching the items' page indexes.
#include "datafile/texture_page_chunks.h"

#include <cstring>

#include "datafile/game_header.h"
#include "runtime/code/code_chunks.h"
#include "runtime/support/console.h"
#include "runtime/support/seam_registry.h"

namespace {

// Reads the lists of page items, texture pages, texture groups and embedded images into one shared
// state record. The items must be loaded before the pages, because making the pages yields texture
// ids that are then written over the items' page indexes inside the file image. Groups may come
// before or after the pages: whichever is loaded second triggers the conversion of their indexes
// to ids. Loaders build their lists in locals and store them only on success, so a damaged chunk
// leaves the earlier lists in place.
constexpr size_t kItemPageOffset = 20;
// The shortest item accepted: the page index at offset 20 takes two bytes, so 22 must be present.
constexpr size_t kItemMinimum = 22;

struct TextureChunkState {
    std::vector<size_t> items;
    std::vector<int32_t> textureIds;
    // An empty id list cannot show whether the pages were loaded, since a chunk without pages
    // leaves it empty too.
    bool pagesMade = false;
    std::vector<TextureGroup> groups;
    // Runs parallel to groups. A set entry means the indexes have become ids, and converting them
    // again would look ids up as if they were indexes.
    std::vector<bool> groupsFixed;
    std::vector<EmbeddedImage> embedded;
};
TextureChunkState g_textures;
// The texture table installs it when the graphics device starts.
Seam<TextureCreateFn> g_creator{"TextureChunks_SetCreator", SeamNeed::kWindowed};
Seam<SkeletonAtlasPagesFn> g_skeletonPages{"TextureGroup_SetSkeletonAtlasPages"};

// For the 8-byte record extra stays 0, as only the 12-byte one is read for it; data is an offset
// in the file.
struct PageRecord {
    uint32_t flags = 0;
    uint32_t extra = 0;
    size_t data = 0;
};

bool Inside(const DataChunk& chunk, size_t offset, size_t length) {
    // The offset is checked first so that the subtraction cannot wrap. In a chunk from 100 to 200,
    // offset 190 leaves 10 bytes, so a length of 12 is refused.
    return offset >= chunk.offset && offset <= chunk.End() && length <= chunk.End() - offset;
}

int16_t PageIndex(const DataImage& image, size_t item) {
    uint16_t v = 0;
    image.ReadU16(item + kItemPageOffset, &v);
    // The index is taken as signed: 0xFFFF becomes -1, which TXTR_Load treats as outside the
    // pages.
    return static_cast<int16_t>(v);
}

bool ReadPages(const DataImage& image, const DataChunk& chunk, std::vector<PageRecord>* pages) {
    ChunkCursor c(image, chunk);
    uint32_t count;
    // Dividing the room left, instead of multiplying the count, keeps a huge count from wrapping;
    // 40 bytes left allow 10 offsets.
    if (!c.U32(&count) || count > c.Remaining() / 4) {
        Load_Damaged(chunk, "the texture list runs past the end of the chunk");
        return false;
    }
    const size_t recordSize = g_GameHeader.version2 ? 12 : 8;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at;
        c.U32(&at);
        PageRecord p;
        uint32_t data = 0;
        // The data offset is the record's last word, at + 8 of 12 bytes or at + 4 of 8. At least
        // one data byte must lie inside the chunk.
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

// A list of ids at a file offset (0: none): a count, then that many 32-bit ids.
bool ReadIdList(const DataImage& image, uint32_t offset, std::vector<int32_t>* out) {
    out->clear();
    if (offset == 0) return true;
    uint32_t count;
    // The range is proven before the resize, so a damaged count cannot ask for a huge allocation.
    if (!image.ReadU32(offset, &count) || !image.InRange(offset + size_t{4}, size_t{count} * 4)) return false;
    out->resize(count);
    for (uint32_t i = 0; i < count; ++i) image.ReadI32(offset + 4 + size_t{i} * 4, &(*out)[i]);
    return true;
}

void TextureChunksDamaged(bool* damaged, const DataChunk& chunk, const char* what) {
    Load_Damaged(chunk, what);
    if (damaged) *damaged = true;
}

// A version word and a count of entries of `entrySize` bytes each. A version above `version` (or,
// when `exact`, any other one) is not read: false without damage.
bool ReadListHead(ChunkCursor* c, const DataChunk& chunk, uint32_t version, bool exact, size_t entrySize,
                  const char* what, uint32_t* count, bool* damaged) {
    if (damaged) *damaged = false;
    const std::string list = std::string("the ") + what + " list";
    uint32_t found;
    if (!c->U32(&found) || !c->U32(count)) {
        TextureChunksDamaged(damaged, chunk, (list + " is cut short").c_str());
        return false;
    }
    // Here damaged stays false, which lets TGIN_Load and EMBI_Load pass over the chunk and still
    // succeed. With version 1 wanted, a group list marked 0 is read, but an image list marked 0 is
    // not.
    if (exact ? found != version : found > version) return false;
    if (*count > c->Remaining() / entrySize) {
        TextureChunksDamaged(damaged, chunk, (list + " runs past the end of the chunk").c_str());
        return false;
    }
    return true;
}

}  // namespace

void TextureChunks_SetCreator(TextureCreateFn creator) { g_creator = creator; }

// Only the loaded lists and flags go; the installed creator and skeleton hook are held apart and
// survive.
void TextureChunks_Reset() { g_textures = TextureChunkState{}; }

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

bool TXTR_Load(DataImage& image, const DataChunk& chunk) {
    std::vector<PageRecord> pages;
    if (!ReadPages(image, chunk, &pages)) return false;
    std::vector<int32_t> ids;
    for (size_t i = 0; i < pages.size(); ++i) {
        const PageRecord& p = pages[i];
        // The size runs to the end of the chunk, so it can take in the data of later pages as
        // well.
        const size_t size = chunk.End() - p.data;
        // Without a creator each page's index serves as its id, so the patches below write back
        // the same numbers.
        ids.push_back(g_creator ? g_creator(image.Data() + p.data, size, p.flags & 1, p.extra) : static_cast<int32_t>(i));
    }
    // All new values first: two entries naming the same item must not read each other's patch.
    // An index outside the pages is never used to look up an id: it is reported and kept.
    std::vector<int32_t> patched;
    for (size_t item : g_textures.items) {
        const int16_t page = PageIndex(image, item);
        if (page < 0 || static_cast<size_t>(page) >= ids.size()) {
            MainConsole->Output("what!!!!\n");
            patched.push_back(-1);
        } else {
            // Keeping the low 16 bits makes the stored number non-negative, so -1 in this list
            // marks only an item to leave alone. An id of -1 becomes 65535 and is still written.
            patched.push_back(static_cast<uint16_t>(ids[static_cast<size_t>(page)]));
        }
    }
    for (size_t i = 0; i < patched.size(); ++i) {
        if (patched[i] < 0) continue;
        uint8_t* at = image.MutableData() + g_textures.items[i] + kItemPageOffset;
        // Low byte first: id 258 is stored as 2, then 1.
        at[0] = static_cast<uint8_t>(patched[i]);
        at[1] = static_cast<uint8_t>(patched[i] >> 8);
    }
    g_textures.textureIds = std::move(ids);
    g_textures.pagesMade = true;
    // Needs the new ids already stored, as it reads them from the shared state to convert groups
    // loaded earlier.
    TextureGroup_FixTextureIds();
    return true;
}

void TextureGroup_SetSkeletonAtlasPages(SkeletonAtlasPagesFn fn) { g_skeletonPages = fn; }

bool TextureGroup_Load(const DataImage& image, const DataChunk& chunk, bool* damaged) {
    ChunkCursor c(image, chunk);
    uint32_t count;
    if (!ReadListHead(&c, chunk, 1, false, 4, "group", &count, damaged)) return false;
    std::vector<TextureGroup> groups(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at;
        c.U32(&at);
        uint32_t words[6];
        bool ok = image.InRange(at, sizeof words);
        for (int k = 0; ok && k < 6; ++k) ok = image.ReadU32(at + size_t(k) * 4, &words[k]);
        TextureGroup& g = groups[i];
        ok = ok && image.StringAt(words[0], &g.name) && ReadIdList(image, words[1], &g.textures) &&
             ReadIdList(image, words[2], &g.sprites) && ReadIdList(image, words[3], &g.skeletons) &&
             ReadIdList(image, words[4], &g.fonts) && ReadIdList(image, words[5], &g.tilesets);
        if (!ok) {
            TextureChunksDamaged(damaged, chunk, "a texture group lies outside the file");
            return false;
        }
        // The skeleton sprites' atlas pages follow the group's own pages.
        g.pageCount = static_cast<int32_t>(g.textures.size());
        // Appending lengthens the list but not pageCount. With 3 own pages and 2 atlas pages it
        // stays 3, and only entries 0 to 2 are converted.
        if (g_skeletonPages) {
            for (int32_t sprite : g.skeletons) g_skeletonPages(sprite, &g.textures);
        }
    }
    g_textures.groups = std::move(groups);
    g_textures.groupsFixed.assign(g_textures.groups.size(), false);
    if (g_textures.pagesMade) TextureGroup_FixTextureIds();
    return true;
}

bool TGIN_Load(const DataImage& image, const DataChunk& chunk) {
    bool damaged = false;
    return TextureGroup_Load(image, chunk, &damaged) || !damaged;
}

void TextureGroup_FixTextureIds() {
    const std::vector<int32_t>& pages = g_textures.textureIds;
    for (size_t i = 0; i < g_textures.groups.size(); ++i) {
        if (g_textures.groupsFixed[i]) continue;
        TextureGroup& g = g_textures.groups[i];
        // The appended atlas entries are not page indexes: only the group's own pages are converted.
        for (int32_t k = 0; k < g.pageCount; ++k) {
            int32_t& entry = g.textures[static_cast<size_t>(k)];
            // With ids 7, 8, 9 an entry of 2 becomes 9; an entry outside the list keeps its value.
            if (entry >= 0 && static_cast<size_t>(entry) < pages.size()) entry = pages[static_cast<size_t>(entry)];
        }
        g_textures.groupsFixed[i] = true;
    }
}

const std::vector<TextureGroup>& TextureGroup_All() { return g_textures.groups; }

// The pointer leads into the shared group list, so it must not be kept across a reload or reset.
const TextureGroup* TextureGroup_Find(const char* name) {
    if (!name) return nullptr;
    for (const TextureGroup& g : g_textures.groups) {
        if (g.name && std::strcmp(g.name, name) == 0) return &g;
    }
    return nullptr;
}

// Gives the first group in load order that lists the id, appended atlas entries included. Before
// the conversion a group's own entries are still page indexes, so a match then would not be by id.
const TextureGroup* TextureGroup_FindForTexture(int32_t id) {
    for (const TextureGroup& g : g_textures.groups) {
        for (int32_t texture : g.textures) {
            if (texture == id) return &g;
        }
    }
    return nullptr;
}

bool EmbeddedImage_Load(const DataImage& image, const DataChunk& chunk, bool* damaged) {
    ChunkCursor c(image, chunk);
    uint32_t count;
    if (!ReadListHead(&c, chunk, 1, true, 8, "image", &count, damaged)) return false;
    std::vector<EmbeddedImage> images;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t name, item;
        c.U32(&name);
        c.U32(&item);
        EmbeddedImage e{nullptr, nullptr};
        // An item offset of 0 means no item: the range check is skipped and the pointer stays
        // null.
        if (!image.StringAt(name, &e.name) || (item != 0 && !image.InRange(item, kItemMinimum))) {
            TextureChunksDamaged(damaged, chunk, "an embedded image lies outside the file");
            return false;
        }
        // Points into the image's own bytes, so the entry is usable only while they stay in
        // memory.
        if (item != 0) e.item = image.Data() + item;
        images.push_back(e);
    }
    g_textures.embedded = std::move(images);
    return true;
}

// Fails only on damage; a list of another version gives true and leaves the stored images as they
// were.
bool EMBI_Load(const DataImage& image, const DataChunk& chunk) {
    bool damaged = false;
    return EmbeddedImage_Load(image, chunk, &damaged) || !damaged;
}

const EmbeddedImage* EmbeddedImage_Find(const char* name, bool partial) {
    if (!name) return nullptr;
    for (const EmbeddedImage& e : g_textures.embedded) {
        if (!e.name) continue;
        // A partial search wants the given text inside the stored name, not the reverse: "bar"
        // finds "sidebar". The first match in load order wins.
        if (partial ? std::strstr(e.name, name) != nullptr : std::strcmp(e.name, name) == 0) return &e;
    }
    return nullptr;
}

const std::vector<EmbeddedImage>& EmbeddedImage_All() { return g_textures.embedded; }
