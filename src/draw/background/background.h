// background.h - backgrounds: images that rooms draw behind or in front of their instances and
// that tile maps cut into tiles. One record holds a background's size and flags, its texture-page
// entry (inside the data file, or owned over its own texture), the pixels of backgrounds made
// while the game runs, and the tile-set fields. The table holds every background by index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "gfx/texture/tpage_entry.h"

class CBitmap32;
class DataImage;
class IBitmap;
struct DataChunk;

class CBackground {
public:
    CBackground();
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    void Clear();
    // A BGND record at `record` of the image; false (with the reason) when it or its frame table
    // runs past `limit` (the chunk's end).
    bool LoadFromChunk(const DataImage& image, uint32_t record, size_t limit, bool version2, std::string* error);
    void Assign(const CBackground* source);
    void CreateColour(int32_t width, int32_t height, uint32_t colour, bool preload);
    void CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind, bool preload);
    void CreateFromBitmap(const IBitmap* bitmap, bool removeBackground, bool smooth, bool preload, bool keepAlpha);
    bool LoadFromFile(const char* name, bool removeBackground, bool smooth, bool preload, bool keepAlpha);
    // An image that no decoder takes prints `failure` (with the name) on the main console.
    bool Decode(const char* name, const uint8_t* data, size_t size, bool removeBackground, bool smooth, bool preload,
                bool keepAlpha, const char* failure = "Failed to decode background data in %s\n");
    // Gives a background that shares a data-file entry pixels of its own (trimmed margins restored).
    bool ReadFromTexture();
    void SetAlphaFrom(CBackground* other);
    void CreateTexture();
    void FreeTexture();
    void MakeOwnEntry();

    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    bool GetTransparent() const { return transparent != 0; }
    bool GetSmooth() const { return smooth != 0; }
    bool GetPreload() const { return preload != 0; }
    // The page entry when there is one (decoded on first use: the data file's texture words are
    // rewritten when the pages are made), else null.
    CTPageEntry* Entry() const;
    // Whether `pointer` is the entry Entry hands out.
    bool HoldsEntry(const void* pointer) const { return hasEntry && pointer == &entry; }
    int32_t TextureId() const { return texture; }
    const CBitmap32* Bitmap() const { return bitmap; }
    // A tile's frame: entry [index x frames per tile + frame] of the frame table (0 outside it).
    uint32_t FrameAt(int64_t i) const;

    void Draw(float x, float y);
    void DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha);
    void DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                  uint32_t colour, float alpha);
    void DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                     float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
    void DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha);
    void DrawTiled(float x, float y, float xscale, float yscale, bool tileH, bool tileV, float left, float top,
                   float w, float h, uint32_t colour, float alpha);

    // Tile-set fields (version-2 mode).
    int32_t tileWidth = 0, tileHeight = 0;
    int32_t borderX = 0, borderY = 0;
    int32_t columns = 0;
    int32_t framesPerTile = 0;
    int32_t tileCount = 0;
    int64_t frameTime = 0;
    const uint8_t* frameData = nullptr;  // tileCount x framesPerTile little-endian words
    int64_t frameDataCount = 0;

    // For tile sets built without a data file (tests, tools): the entry is owned and given.
    void SetEntry(const CTPageEntry& entry, int32_t w, int32_t h);

private:
    int32_t width = 0, height = 0;
    uint8_t transparent = 0, smooth = 0, preload = 0;
    int32_t texture = -1;
    CBitmap32* bitmap = nullptr;
    const uint8_t* entryRecord = nullptr;  // the data file's record, when the entry is not owned
    mutable CTPageEntry entry{};
    mutable bool entryDecoded = false;
    bool hasEntry = false;
    uint8_t ownsEntry = 0;
};

// The table.
void Background_Init();
// Builds the table from the BGND payload; a damaged record ends the load with the damage message.
bool Background_Load(const DataImage& image, const DataChunk& chunk, bool version2);
void Background_InitTextures();
void Background_Free();
int32_t Background_Count();
CBackground* Background_Get(int32_t index);
// Whether `pointer` is the page entry of a background of the table (background_get_texture).
bool Background_HoldsPageEntry(const void* pointer);
bool Background_Exists(int32_t index);
const char* Background_GetName(int32_t index);
int32_t Background_Find(const char* name);
int32_t Background_Create();
int32_t Background_Add(const char* name, bool removeBackground, bool smooth, bool preload);
int32_t Background_AddAlpha(const char* name, bool preload);
bool Background_Replace(int32_t index, const char* name, bool removeBackground, bool smooth, bool preload);
bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload);
bool Background_Assign(int32_t destination, int32_t source);
int32_t Background_Duplicate(int32_t index);
bool Background_Delete(int32_t index);

// Starts an asynchronous fetch of `url` into background `index` (flags: 1 remove background,
// 2 smooth, 4 preload); answers whether one started. The HTTP client installs it.
using BackgroundUrlFetchFn = bool (*)(const char* url, int32_t index, uint32_t flags);
void Background_SetUrlFetcher(BackgroundUrlFetchFn fetch);
// The transfer's completion (main thread): a 200 answer with data fills the slot when it still
// stands, decoded with the request's flags. Answers whether the image was taken; the caller raises
// the "Image Loaded" event either way.
bool Background_FinishUrlLoad(int32_t index, uint32_t flags, const uint8_t* data, size_t size, int32_t httpStatus,
                              const char* url);

// Installs the BGND reader with the chunk walk.
void Background_InstallModule();
