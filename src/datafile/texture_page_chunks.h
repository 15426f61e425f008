// texture_page_chunks.h - the data file's texture chunks: the texture pages (TXTR), each made into a
// texture through the graphics layer's creator, the texture-page item list (TPAG) whose page
// indexes are replaced in place by the created texture ids, the texture groups (TGIN) and the
// embedded images (EMBI) that name items by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/code/data_image.h"

// Creates a texture from a page's image block (at most `size` bytes are the page's); `flags` is
// bit 0 of the record's flags (the page may be reduced by the global texture scale), `mipLevels`
// the record's mip levels word (0 in the two-word form). Answers the texture id.
using TextureCreateFn = int32_t (*)(const uint8_t* block, size_t size, uint32_t flags, uint32_t mipLevels);
// Null: a page's id is its index.
void TextureChunks_SetCreator(TextureCreateFn creator);

void TextureChunks_Reset();
// Keeps the item list; every item (with its page index at offset 20) must lie inside the chunk.
bool TPAG_Load(const DataImage& image, const DataChunk& chunk);
// Creates the textures, rewrites the items' page indexes (an index outside the pages is reported
// with "what!!!!\n" and kept) and converts the texture groups' page indexes.
bool TXTR_Load(DataImage& image, const DataChunk& chunk);

const std::vector<int32_t>& TXTR_TextureIds();  // by page

// Texture groups.
struct TextureGroup {
    const char* name = nullptr;
    // The group's pages (the first `pageCount`), then the atlas pages of its skeleton sprites.
    std::vector<int32_t> textures;
    int32_t pageCount = 0;
    std::vector<int32_t> sprites, skeletons, fonts, tilesets;
    int32_t TextureCount() const { return static_cast<int32_t>(textures.size()); }
};
// The atlas page textures of a skeleton sprite are appended to `out` (skeleton sprites are made
// elsewhere; null: they have none).
using SkeletonAtlasPagesFn = void (*)(int32_t sprite, std::vector<int32_t>* out);
void TextureGroup_SetSkeletonAtlasPages(SkeletonAtlasPagesFn fn);
// Builds the groups; false for a version above 1 (nothing made) or damaged data (reported).
bool TextureGroup_Load(const DataImage& image, const DataChunk& chunk, bool* damaged = nullptr);
// The chunk walk's reader: a version it does not know makes no groups and the load goes on.
bool TGIN_Load(const DataImage& image, const DataChunk& chunk);
// Page indexes of the groups' own pages become texture ids (once the pages are made).
void TextureGroup_FixTextureIds();
const std::vector<TextureGroup>& TextureGroup_All();
const TextureGroup* TextureGroup_Find(const char* name);
const TextureGroup* TextureGroup_FindForTexture(int32_t id);

// Embedded images: a name and a texture-page item of the data file.
struct EmbeddedImage {
    const char* name;
    const uint8_t* item;  // the 22-byte item, null for none
};
// False for a version other than 1 (nothing made) or damaged data (reported).
bool EmbeddedImage_Load(const DataImage& image, const DataChunk& chunk, bool* damaged = nullptr);
bool EMBI_Load(const DataImage& image, const DataChunk& chunk);
// With `partial` the first whose name contains `name`, else the first named exactly so.
const EmbeddedImage* EmbeddedImage_Find(const char* name, bool partial);
const std::vector<EmbeddedImage>& EmbeddedImage_All();
