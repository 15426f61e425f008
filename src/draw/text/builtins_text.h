// builtins_text.h - the text and font built-ins, and the direct entry points compiled game code
// calls for draw_set_font, draw_set_halign and draw_set_valign.
#pragma once

#include <cstdint>

// The text drawing, draw state, measuring and font texture built-ins (the graphics family).
void Text_RegisterBuiltins();
// font_add ... font_get_dynamic_texture_size (the resource built-ins).
void Font_RegisterResourceBuiltins();
// font_set_cache_size: the resource family registers it among the sprite cache built-ins.
void Font_RegisterCacheSizeBuiltin();
