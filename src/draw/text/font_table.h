// font_table.h - the font table: every font of the run by index with its name. A deleted font
// leaves an empty slot and the count never shrinks; new fonts are appended.
#pragma once

#include <cstdint>

class CFontZP;
class DataImage;
struct DataChunk;

// Starts FreeType (once) and empties the table.
void Font_Init();
// Releases every font's texture, then empties the table.
void Font_Shutdown();
// Builds the table from the FONT chunk. A damaged record ends the load with the damage message
// and answers false.
bool Font_Load(const DataImage& image, const DataChunk& chunk, int32_t formatVersion);
// The chunk walk's reader (installed by Font_InstallModule).
bool FONT_Load(DataImage& image, const DataChunk& chunk);
void Font_InstallModule();

CFontZP* Font_Get(int32_t index);
bool Font_Exists(int32_t index);
int32_t Font_Find(const char* name);
const char* Font_GetName(int32_t index);
int32_t Font_Count();
// Whether `pointer` is the page entry of a font of the table (font_get_texture).
bool Font_HoldsPageEntry(const void* pointer);

int32_t Font_Add(const char* file, float size, bool bold, bool italic, int32_t first, int32_t last);
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation);
bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional, int32_t separation);
bool Font_Delete(int32_t index);
