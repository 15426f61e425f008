// builtins_sprite_draw.h - the sprite draw built-ins and the direct entry points compiled game
// code calls in place of the checked built-ins.
#pragma once

#include <cstdint>

class CInstance;

// sprite_get_uvs and sprite_get_texture (registered with the other *_get_uvs and *_get_texture).
void Sprite_RegisterTextureBuiltins();
// draw_self and draw_sprite.
void Sprite_RegisterDrawSelf();
// The other sprite draw built-ins.
void Sprite_RegisterDrawBuiltins();

// draw_self for `self`: its sprite at its place, scales, angle, blend and alpha.
void Sprite_DrawSelf(CInstance* self);
// draw_sprite_ext's fast form: the same checks and drawing, without reading script values.
void Sprite_DrawExt(CInstance* self, int32_t sprite, float subimage, float x, float y, float xscale, float yscale,
                    float angle, uint32_t colour, float alpha);
