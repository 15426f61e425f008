// font_table.cpp - the font table, the FONT chunk and the fonts scripts add.
#include "draw/text/font_table.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "datafile/game_data.h"
#include "datafile/game_header.h"
#include "data/text/utf8.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "draw/text/font.h"
#include "draw/text/font_raster.h"
#include "runtime/code/chunk_records.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/data_image.h"

namespace {

// Keeps fonts in a vector of slots whose position is the font's index, so an index stays good
// until the table is emptied. Font_Load empties the table, sizes it from the chunk and fills it by
// record index; fonts added later go through Append to the end. A delete empties a slot in place
// and a replace can fill it again, while the lookups treat an emptied slot as no font. The slots
// own the fonts, and callers borrow plain pointers.
struct FontTableSlot {
    std::unique_ptr<CFontZP> font;
    std::string name;
};
std::vector<FontTableSlot> g_fontTableSlots;

int32_t Append(std::unique_ptr<CFontZP> font) {
    const int32_t index = static_cast<int32_t>(g_fontTableSlots.size());
    // Makes room for five more when full. Growth moves the slots but not the fonts they point to,
    // so pointers from Font_Get survive an append.
    if (g_fontTableSlots.size() == g_fontTableSlots.capacity()) g_fontTableSlots.reserve(g_fontTableSlots.size() + 5);
    char name[256];
    // The number is the new slot's index: with 7 slots present the font is named __newfont7.
    std::snprintf(name, sizeof name, "__newfont%d", index);
    g_fontTableSlots.push_back({std::move(font), name});
    return index;
}

// The characters first, first + 1, ... one per frame of the sprite, as UTF-8.
std::string SequentialMap(int32_t sprite, int32_t first) {
    const CSprite* s = Sprite_Get(sprite);
    std::string map;
    // Only frames with page entries become glyphs; a skeleton sprite counts 2147483647 frames
    // and has none.
    if (!s || !s->HasEntries()) return map;
    for (int32_t i = 0; i < s->FrameCount(); ++i) {
        char buffer[8] = {};
        char* out = buffer;
        // Cut to 16 bits, a code takes at most three UTF-8 bytes and fits the buffer. A first of
        // 65 over three frames gives "ABC".
        UTF8_PutChar(&out, static_cast<uint32_t>(first + i) & 0xFFFFu);
        map.append(buffer, static_cast<size_t>(out - buffer));
    }
    return map;
}

}  // namespace

void Font_Init() {
    FontRaster_InitLibrary();
    g_fontTableSlots.clear();
    g_fontTableSlots.shrink_to_fit();
}

void Font_Shutdown() {
    // Textures are released while the fonts still exist; Font_Init then destroys the fonts.
    for (FontTableSlot& s : g_fontTableSlots)
        if (s.font) s.font->ReleaseTexture();
    Font_Init();
}

bool Font_Load(const DataImage& image, const DataChunk& chunk, int32_t formatVersion) {
    return Chunk_LoadRecordList(
        image, chunk, "font",
        [](uint32_t count) {
            // Must run before the records, which store by index into the slots the resize makes.
            Font_Init();
            g_fontTableSlots.resize(count);
        },
        [&](const ChunkRecord& r, std::string* error) {
            auto font = std::make_unique<CFontZP>();
            // A font is stored after its load succeeds, so a failed record leaves its slot without
            // one.
            if (!font->LoadFromChunk(image, r.offset, chunk.End(), formatVersion, error)) return false;
            g_fontTableSlots[r.index].font = std::move(font);
            g_fontTableSlots[r.index].name = r.name ? r.name : "";
            return true;
        });
}

bool FONT_Load(DataImage& image, const DataChunk& chunk) { return Font_Load(image, chunk, g_GameHeader.formatVersion); }

void Font_InstallModule() { GameData_SetChunkReader(1, DataTag("FONT"), FONT_Load); }

// The slot keeps ownership: a delete, replace, load or shutdown ends the pointer's life.
CFontZP* Font_Get(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(g_fontTableSlots.size())) return nullptr;
    return g_fontTableSlots[static_cast<size_t>(index)].font.get();
}

bool Font_Exists(int32_t index) { return Font_Get(index) != nullptr; }

// The match is exact and case-sensitive; among duplicate names the lowest index wins.
int32_t Font_Find(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < g_fontTableSlots.size(); ++i)
        if (g_fontTableSlots[i].font && g_fontTableSlots[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

// The text belongs to the slot, so use it before the table changes.
const char* Font_GetName(int32_t index) {
    if (!Font_Exists(index)) return "<undefined>";
    return g_fontTableSlots[static_cast<size_t>(index)].name.c_str();
}

int32_t Font_Count() { return static_cast<int32_t>(g_fontTableSlots.size()); }

bool Font_HoldsPageEntry(const void* pointer) {
    for (int32_t i = 0; i < Font_Count(); ++i)
        if (const CFontZP* f = Font_Get(i); f && f->HoldsEntry(pointer)) return true;
    return false;
}

int32_t Font_Add(const char* file, float size, bool bold, bool italic, int32_t first, int32_t last) {
    return Append(std::make_unique<CFontZP>(file ? file : "", size, bold, italic, first, last));
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation) {
    return Append(std::make_unique<CFontZP>(sprite, map, proportional, separation));
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    // The temporary map lives until the call returns, which keeps its c_str() valid.
    return Font_AddSpriteExt(sprite, SequentialMap(sprite, first).c_str(), proportional, separation);
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional, int32_t separation) {
    // Tests the range and not Font_Exists, so the index of a deleted font can be filled again.
    if (index < 0 || index >= static_cast<int32_t>(g_fontTableSlots.size())) return false;
    FontTableSlot& slot = g_fontTableSlots[static_cast<size_t>(index)];
    // The new font is built before the old one is destroyed.
    slot.font = std::make_unique<CFontZP>(sprite, map, proportional, separation);
    // A slot emptied by a delete has lost its name: the new font gets the name an added font gets.
    if (slot.name.empty()) slot.name = "__newfont" + std::to_string(index);
    return true;
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    return Font_ReplaceSpriteExt(index, sprite, SequentialMap(sprite, first).c_str(), proportional, separation);
}

// The slot stays so that later fonts keep their indices; deleting the same index twice answers
// false.
bool Font_Delete(int32_t index) {
    if (!Font_Exists(index)) return false;
    g_fontTableSlots[static_cast<size_t>(index)].font.reset();
    g_fontTableSlots[static_cast<size_t>(index)].name.clear();
    return true;
}
