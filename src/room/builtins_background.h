// builtins_background.h - the background built-ins: drawing (graphics family), the resource
// family's add, create, copy, delete, save and texture members, and the legacy tile built-ins.
#pragma once

#include "runtime/value/value.h"

class CInstance;

void Background_RegisterDrawBuiltins();
void Background_RegisterResourceBuiltins();
void Background_RegisterLegacyTileBuiltins();

// background_get_uvs and tileset_get_uvs share one routine.
void F_BackgroundGetUvs(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
