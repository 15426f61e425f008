// texture_chunks.h - the texture pages (TXTR) and the texture-page item list (TPAG) of the data
// file: records checked, one texture created per page through the graphics layer's creator, and
// every item's page index replaced in place by the created texture's id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/code/data_image.h"

// Creates a texture from a page's PNG bytes (at most `size` of them are the page's); `flags` is
// bit 0 of the record's flags, `extra` the record's extra word (0 in the two-word form). Answers
// the texture id.
using TextureCreateFn = int32_t (*)(const uint8_t* png, size_t size, uint32_t flags, uint32_t extra);
// Null: a page's id is its index.
void TextureChunks_SetCreator(TextureCreateFn creator);

void TextureChunks_Reset();
// Keeps the item list; every item (with its page index at offset 20) must lie inside the chunk.
bool TPAG_Load(const DataImage& image, const DataChunk& chunk);
// Creates the textures and rewrites the items' page indexes; an index outside the pages fails the
// load before anything is written.
bool TXTR_Load(DataImage& image, const DataChunk& chunk);

const std::vector<size_t>& TPAG_Items();           // file offsets of the items
const std::vector<int32_t>& TXTR_TextureIds();     // by page
