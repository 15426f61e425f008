// builtins_layer_common.cpp - the readers and reports the layer built-ins share.
#include "room/layers/builtins_layer.h"

#include "room/layers/layers.h"
#include "room/room.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"

namespace layer_builtins {

// Shared helpers that turn script arguments into layers and elements of a given room and report
// bad calls. Look-ups answer null on failure, a null room included, so callers test one pointer.
bool CountIs(int argc, int want, const char* message) {
    if (argc == want) return true;
    Error_Show(message, false);
    return false;
}

// The text is passed as data for a fixed "%s" format, so a percent sign in a message prints
// literally.
void Console(const char* text) { DebugConsole->Output("%s", text); }

CLayer* LayerArg(CRoom* room, RValue* args, int i) {
    if (!room) return nullptr;
    if (args[i].Kind() == KIND_STRING) return Layer_FindByName(room, JXGS(args, i));
    return Layer_FindById(room, JXGI32(args, i));
}

CLayerElement* ElementArg(CRoom* room, RValue* args, int i, int32_t kind, CLayer** layer) {
    if (!room) return nullptr;
    CLayer* found = nullptr;
    CLayerElement* e = Layer_FindElement(room, JXGI32(args, i), &found);
    // A kind mismatch answers null just like an unknown id, which is what lets callers static_cast
    // the result to the element type of that kind. The layer output stays untouched on this path,
    // so callers must preset it.
    if (!e || (kind != 0 && e->kind != kind)) return nullptr;
    if (layer) *layer = found;
    return e;
}

void DestroyElementById(CRoom* room, int32_t id) {
    if (room) Layer_DestroyElement(room, id, true, false);
}

}  // namespace layer_builtins

void Function_Layer_Register() {
    Layer_RegisterLayerBuiltins();
    Layer_RegisterElementBuiltins();
    Layer_RegisterTilemapBuiltins();
}
