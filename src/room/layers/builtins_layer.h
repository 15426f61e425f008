// builtins_layer.h - the layer family of built-ins (layers, their elements, tile maps, tiles,
// backgrounds and sprites on layers) and the small readers the family's files share.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/value/value.h"

class CInstance;
class CRoom;
struct CLayer;
struct CLayerElement;

// Registers the whole family.
void Function_Layer_Register();
void Layer_RegisterLayerBuiltins();
void Layer_RegisterTilemapBuiltins();
void Layer_RegisterElementBuiltins();

namespace layer_builtins {

#define LAYER_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

// Whether the count matches; else the message goes through the error path (not fatal).
bool CountIs(int argc, int want, const char* message);
// A line on the debug console, as it stands.
void Console(const char* text);
// A string argument names the layer; anything else is its id.
CLayer* LayerArg(CRoom* room, RValue* args, int i);
// The element of an id argument of the given kind (0: any kind), with its layer; null otherwise.
CLayerElement* ElementArg(CRoom* room, RValue* args, int i, int32_t kind, CLayer** layer = nullptr);
// Removes the element with that id whatever its kind; a managed layer left empty goes too.
void DestroyElementById(CRoom* room, int32_t id);

}  // namespace layer_builtins
