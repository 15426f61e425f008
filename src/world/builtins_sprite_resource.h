// builtins_sprite_resource.h - the sprite built-ins of the resource family: adding, creating,
// copying, merging, deleting and saving sprites, their properties, masks and boxes, and moving
// their textures in and out of video memory.
#pragma once

#include <cstdint>

// Every sprite resource built-in in registration order, with the argument counts of the header
// internal version (and the speed built-ins only in version-2 mode). The same as calling the two
// halves below one after the other.
void Sprite_RegisterResourceBuiltins();
// The queries and setters, up to and including sprite_set_cache_size_ext: the font family's
// font_set_cache_size registers between the two halves.
void Sprite_RegisterResourceQueries();
// sprite_get_tpe, the offset, box, precise and alpha setters, the creators, copies, saves,
// texture residency and (version-2 mode) the speed built-ins.
void Sprite_RegisterResourceChangers();

// Every instance of the current room (active or deactivated) showing the sprite gets its
// bounding box recomputed and its collisions tested again (installed into the sprite table by the
// object start-up).
void World_InvalidateSpriteBoxes(int32_t index);
