// builtins_sprite_resource.cpp - the sprite resource built-ins.
#include "draw/sprite/builtins_sprite_resource.h"

// Gives the sprite resource built-ins one registration entry point, running queries before
// changers.
void Sprite_RegisterResourceQueries() {}
void Sprite_RegisterResourceChangers() {}

void Sprite_RegisterResourceBuiltins() {
    Sprite_RegisterResourceQueries();
    Sprite_RegisterResourceChangers();
}
