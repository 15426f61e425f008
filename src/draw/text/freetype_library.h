// freetype_library.h - the font rasteriser opened at the first font file a game loads (see
// platform/lazy_library.h): with its compression dependencies it is several libraries the loader
// would map and relocate at every start, for games that may only draw the built-in font. The font
// layer includes this header after the rasteriser's own; a function it starts to use goes in the list.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/lazy_library.h"

extern LazyLibrary g_FreeTypeLibrary;

#define RUNNER_FREETYPE_LAZY(name) RUNNER_LAZY_FUNCTION(g_FreeTypeLibrary, name)

#define FT_Done_Face RUNNER_FREETYPE_LAZY(FT_Done_Face)
#define FT_Get_Char_Index RUNNER_FREETYPE_LAZY(FT_Get_Char_Index)
#define FT_Get_First_Char RUNNER_FREETYPE_LAZY(FT_Get_First_Char)
#define FT_Get_Kerning RUNNER_FREETYPE_LAZY(FT_Get_Kerning)
#define FT_Get_Next_Char RUNNER_FREETYPE_LAZY(FT_Get_Next_Char)
#define FT_Init_FreeType RUNNER_FREETYPE_LAZY(FT_Init_FreeType)
#define FT_Load_Char RUNNER_FREETYPE_LAZY(FT_Load_Char)
#define FT_Load_Glyph RUNNER_FREETYPE_LAZY(FT_Load_Glyph)
#define FT_New_Memory_Face RUNNER_FREETYPE_LAZY(FT_New_Memory_Face)
#define FT_Render_Glyph RUNNER_FREETYPE_LAZY(FT_Render_Glyph)
#define FT_Select_Charmap RUNNER_FREETYPE_LAZY(FT_Select_Charmap)
#define FT_Set_Char_Size RUNNER_FREETYPE_LAZY(FT_Set_Char_Size)
