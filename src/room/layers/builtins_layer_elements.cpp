// builtins_layer_elements.cpp - the background and sprite element built-ins: create, find,
// change, query and destroy them on the layers of the target room. The getters set -1 before the
// count check and their own default after it, so a count error and a failed look-up differ.
#include "data/builtins/builtin_table.h"
#include "room/layers/builtins_layer.h"
#include "room/layers/layers.h"
#include "room/room.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

#include <cstring>
#include <new>
#include <string>
#include <strings.h>

using namespace layer_builtins;

namespace {

// Lets scripts create, find, change, read and destroy background and sprite elements on the layers
// of the target room. A call enters through a handler in the table at the end, which sets a
// failure result, checks the argument count, resolves the layer or element, and then touches its
// fields. Simple setters and getters are stamped out by macros over a few shared helpers, while
// creation, search and destruction are written out by hand. Creation must read its arguments
// before taking an element, and must fill the element before adding it to the layer.
CRoom* LayerElementsRoom() { return Layer_GetTargetRoom(); }

// Builds the message as a temporary string. Callers pass its c_str() straight into CountIs, where
// it lives until the end of that full expression; keeping the pointer any longer would leave it
// dangling.
std::string CountText(const char* name) { return std::string(name) + "() - wrong number of arguments"; }

// The comparison ignores case, and a null on either side counts as no match, so unnamed elements
// can be passed in without a check.
bool NameEquals(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

// ---- background elements ----

CLayerBackground* BackgroundArg(RValue* args) {
    // The kind filter in ElementArg is what makes this cast valid. Null comes back both for a
    // failed look-up and for an element that carries no background data, and callers treat the two
    // alike.
    auto* e = static_cast<CLayerBackgroundElement*>(ElementArg(LayerElementsRoom(), args, 0, LAYER_ELEMENT_BACKGROUND));
    return e ? e->background : nullptr;
}
// The result stays -1 even when the change succeeds, so a script can't tell success from failure
// by it. The value in argument 1 is not read here but by the macro's statement, and so only once a
// background was found.
CLayerBackground* BgSetter(RValue* result, int argc, const char* name, RValue* args) {
    Value_SetReal(result, -1);
    if (!CountIs(argc, 2, CountText(name).c_str())) return nullptr;
    return BackgroundArg(args);
}
// Two different failure results: layer_background_get_xscale called with two arguments leaves -1,
// while the right count with an unknown id leaves its default of 1. The macro overwrites the
// default when this returns a background.
CLayerBackground* BgGetter(RValue* result, double dflt, int argc, const char* name, RValue* args) {
    Value_SetReal(result, -1);
    if (!CountIs(argc, 1, CountText(name).c_str())) return nullptr;
    Value_SetReal(result, dflt);
    return BackgroundArg(args);
}

// The statement is pasted into the handler body, so it must name the background `b` and read its
// value from `args`, both being names from the expansion.
#define BG_SETTER(fn, name, stmt)                                            \
    LAYER_BUILTIN(fn) {                                                      \
        (void)self, (void)other;                                             \
        if (CLayerBackground* b = BgSetter(result, argc, name, args)) stmt; \
    }
// The value expression is evaluated only when `b` is not null; otherwise the result BgGetter
// stored stands.
#define BG_GETTER(fn, name, dflt, value)                                            \
    LAYER_BUILTIN(fn) {                                                             \
        (void)self, (void)other;                                                    \
        if (CLayerBackground* b = BgGetter(result, dflt, argc, name, args))         \
            Value_SetReal(result, value);                                           \
    }

// Flags go through JXGB, scales, alpha and frame values through JXGF, ids and colours through
// JXGI32. Sprite ids are stored as given, without a check here that such a sprite exists.
BG_SETTER(F_BgVisible, "layer_background_visible", b->visible = JXGB(args, 1))
BG_SETTER(F_BgHTiled, "layer_background_htiled", b->tiledHorizontally = JXGB(args, 1))
BG_SETTER(F_BgVTiled, "layer_background_vtiled", b->tiledVertically = JXGB(args, 1))
BG_SETTER(F_BgStretch, "layer_background_stretch", b->stretch = JXGB(args, 1))
BG_SETTER(F_BgXScale, "layer_background_xscale", b->xscale = JXGF(args, 1))
BG_SETTER(F_BgYScale, "layer_background_yscale", b->yscale = JXGF(args, 1))
BG_SETTER(F_BgBlend, "layer_background_blend", b->blend = JXGI32(args, 1))
BG_SETTER(F_BgAlpha, "layer_background_alpha", b->alpha = JXGF(args, 1))
BG_SETTER(F_BgIndex, "layer_background_index", b->imageIndex = JXGF(args, 1))
BG_SETTER(F_BgSpeed, "layer_background_speed", b->imageSpeed = JXGF(args, 1))
BG_SETTER(F_BgSprite, "layer_background_sprite", b->spriteIndex = JXGI32(args, 1))
BG_GETTER(F_BgGetVisible, "layer_background_get_visible", 1, b->visible ? 1 : 0)
BG_GETTER(F_BgGetSprite, "layer_background_get_sprite", -1, b->spriteIndex)
BG_GETTER(F_BgGetHTiled, "layer_background_get_htiled", 0, b->tiledHorizontally ? 1 : 0)
BG_GETTER(F_BgGetVTiled, "layer_background_get_vtiled", 0, b->tiledVertically ? 1 : 0)
BG_GETTER(F_BgGetXScale, "layer_background_get_xscale", 1, b->xscale)
BG_GETTER(F_BgGetYScale, "layer_background_get_yscale", 1, b->yscale)
BG_GETTER(F_BgGetStretch, "layer_background_get_stretch", 0, b->stretch ? 1 : 0)
BG_GETTER(F_BgGetBlend, "layer_background_get_blend", 0, b->blend)
BG_GETTER(F_BgGetAlpha, "layer_background_get_alpha", 0, b->alpha)
BG_GETTER(F_BgGetIndex, "layer_background_get_index", -1, b->imageIndex)
BG_GETTER(F_BgGetSpeed, "layer_background_get_speed", 0, b->imageSpeed)

LAYER_BUILTIN(F_BgGetId) {
    (void)self, (void)other;
    // Finds the background element that bears the same name as its layer. The result stays -1 when
    // the layer is unknown or has no name.
    Value_SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_background_get_id() - wrong number of arguments")) return;
    CLayer* layer = LayerArg(LayerElementsRoom(), args, 0);
    if (!layer || !layer->name) return;
    // The first element with a matching name decides the answer. If it is of another kind the
    // search still stops with -1, even when a background of the same name follows later in the
    // list.
    for (CLayerElement* e = layer->firstElement; e; e = e->next)
        if (NameEquals(e->name, layer->name)) {
            if (e->kind == LAYER_ELEMENT_BACKGROUND) Value_SetReal(result, e->id);
            return;
        }
}

// Whether the layer's list holds an element of that id and kind.
void ExistsOfKind(RValue* result, int argc, RValue* args, const char* name, int32_t kind) {
    // Failure is 0 here rather than -1, on a wrong count too, so the result can be used as a truth
    // value. An element with this id on a different layer also gives 0, because just the named
    // layer is searched.
    Value_SetReal(result, 0);
    if (!CountIs(argc, 2, CountText(name).c_str())) return;
    CLayer* layer = LayerArg(LayerElementsRoom(), args, 0);
    CLayerElement* e = layer ? Layer_FindElementInLayer(layer, JXGI32(args, 1)) : nullptr;
    if (e && e->kind == kind) Value_SetReal(result, 1);
}

LAYER_BUILTIN(F_BgExists) {
    (void)self, (void)other;
    ExistsOfKind(result, argc, args, "layer_background_exists", LAYER_ELEMENT_BACKGROUND);
}

LAYER_BUILTIN(F_BgCreate) {
    (void)self, (void)other;
    // On success the result is whatever Layer_AddElement returns; each early return leaves -1.
    Value_SetReal(result, -1);
    if (!CountIs(argc, 2, "layer_background_create() - wrong number of arguments")) return;
    CRoom* room = LayerElementsRoom();
    CLayer* layer = LayerArg(room, args, 0);
    // A missing room ends here as well, since LayerArg answers null for it. Past this point room
    // and layer are both valid.
    if (!layer) {
        Console("layer_background_create() - could not find specified layer in current room");
        return;
    }
    // The sprite is read before anything is taken: its type error may end the run here.
    const int32_t sprite = JXGI32(args, 1);
    auto* e = static_cast<CLayerBackgroundElement*>(Layer_TakeElement(LAYER_ELEMENT_BACKGROUND));
    if (!e) return;
    // A taken element may already carry a background block, so one is allocated only when absent.
    // The nothrow form gives null instead of an exception, which the next check relies on.
    if (!e->background) e->background = new (std::nothrow) CLayerBackground();
    if (!e->background) {
        // The element was taken but not yet added to a layer, so it has to be handed back here or
        // it would be lost.
        Layer_ReturnElement(e);
        return;
    }
    *e->background = CLayerBackground{};
    // Set after the reset to defaults above, which would otherwise wipe the sprite. The reset is
    // needed because a block that was already there can hold values from earlier use.
    e->background->spriteIndex = sprite;
    // The last argument is true only when the target room is also the current one; scripts can be
    // building a different room.
    Value_SetReal(result, Layer_AddElement(room, layer, e, room == Layer_CurrentRoom()));
}

LAYER_BUILTIN(F_BgDestroy) {
    (void)self, (void)other;
    // The result is -1 whether or not something was destroyed, and the id is read only after the
    // count is right.
    Value_SetReal(result, -1);
    if (CountIs(argc, 1, "layer_background_destroy() - wrong number of arguments"))
        DestroyElementById(LayerElementsRoom(), JXGI32(args, 0));
}

// ---- sprite elements ----

CLayerSpriteElement* SpriteArg(RValue* args) {
    // The sprite's fields sit directly in the element, so unlike backgrounds there is no second
    // pointer to test.
    return static_cast<CLayerSpriteElement*>(ElementArg(LayerElementsRoom(), args, 0, LAYER_ELEMENT_SPRITE));
}
// Works as BgSetter does: -1 is the result on success as well, and a null return makes the macro
// skip its statement, leaving argument 1 unread.
CLayerSpriteElement* SpSetter(RValue* result, int argc, const char* name, RValue* args) {
    Value_SetReal(result, -1);
    if (!CountIs(argc, 2, CountText(name).c_str())) return nullptr;
    return SpriteArg(args);
}
// The default is stored only after the count check. For layer_sprite_get_alpha that means -1 for a
// wrong count but 0 for an unknown id.
CLayerSpriteElement* SpGetter(RValue* result, double dflt, int argc, const char* name, RValue* args) {
    Value_SetReal(result, -1);
    if (!CountIs(argc, 1, CountText(name).c_str())) return nullptr;
    Value_SetReal(result, dflt);
    return SpriteArg(args);
}

// The pasted statement must refer to the element as `s`.
#define SP_SETTER(fn, name, stmt)                                               \
    LAYER_BUILTIN(fn) {                                                         \
        (void)self, (void)other;                                                \
        if (CLayerSpriteElement* s = SpSetter(result, argc, name, args)) stmt; \
    }
// Here too the value expression must use `s`, and it replaces the default only when the element
// was found.
#define SP_GETTER(fn, name, dflt, value)                                        \
    LAYER_BUILTIN(fn) {                                                         \
        (void)self, (void)other;                                                \
        if (CLayerSpriteElement* s = SpGetter(result, dflt, argc, name, args))  \
            Value_SetReal(result, value);                                       \
    }

// Each setter changes one field and leaves the rest alone; changing the sprite, for example, does
// not reset the image index or speed.
SP_SETTER(F_SpChange, "layer_sprite_change", s->spriteIndex = JXGI32(args, 1))
SP_SETTER(F_SpIndex, "layer_sprite_index", s->imageIndex = JXGF(args, 1))
SP_SETTER(F_SpSpeed, "layer_sprite_speed", s->imageSpeed = JXGF(args, 1))
SP_SETTER(F_SpXScale, "layer_sprite_xscale", s->xscale = JXGF(args, 1))
SP_SETTER(F_SpYScale, "layer_sprite_yscale", s->yscale = JXGF(args, 1))
SP_SETTER(F_SpAngle, "layer_sprite_angle", s->angle = JXGF(args, 1))
SP_SETTER(F_SpBlend, "layer_sprite_blend", s->blend = uint32_t(JXGI32(args, 1)))
SP_SETTER(F_SpAlpha, "layer_sprite_alpha", s->alpha = JXGF(args, 1))
SP_SETTER(F_SpX, "layer_sprite_x", s->x = JXGF(args, 1))
SP_SETTER(F_SpY, "layer_sprite_y", s->y = JXGF(args, 1))
SP_GETTER(F_SpGetSprite, "layer_sprite_get_sprite", -1, s->spriteIndex)
SP_GETTER(F_SpGetIndex, "layer_sprite_get_index", -1, s->imageIndex)
SP_GETTER(F_SpGetSpeed, "layer_sprite_get_speed", 0, s->imageSpeed)
SP_GETTER(F_SpGetXScale, "layer_sprite_get_xscale", 1, s->xscale)
SP_GETTER(F_SpGetYScale, "layer_sprite_get_yscale", 1, s->yscale)
SP_GETTER(F_SpGetAngle, "layer_sprite_get_angle", 0, s->angle)
SP_GETTER(F_SpGetBlend, "layer_sprite_get_blend", 0, double(s->blend))
SP_GETTER(F_SpGetAlpha, "layer_sprite_get_alpha", 0, s->alpha)
SP_GETTER(F_SpGetX, "layer_sprite_get_x", 0, s->x)
SP_GETTER(F_SpGetY, "layer_sprite_get_y", 0, s->y)

LAYER_BUILTIN(F_SpGetId) {
    (void)self, (void)other;
    // Unlike the background version, the name to look for is argument 1 and need not match the
    // layer's own name.
    Value_SetReal(result, -1);
    if (!CountIs(argc, 2, "layer_sprite_get_id() - wrong number of arguments")) return;
    CLayer* layer = LayerArg(LayerElementsRoom(), args, 0);
    if (!layer) return;
    const char* name = JXGS(args, 1);
    // The search stops at the first name match, compared without case. If that element is not a
    // sprite the result stays -1, so elements sharing a name hide those behind them.
    for (CLayerElement* e = layer->firstElement; e; e = e->next)
        if (NameEquals(e->name, name)) {
            if (e->kind == LAYER_ELEMENT_SPRITE) Value_SetReal(result, e->id);
            return;
        }
}

LAYER_BUILTIN(F_SpExists) {
    (void)self, (void)other;
    ExistsOfKind(result, argc, args, "layer_sprite_exists", LAYER_ELEMENT_SPRITE);
}

LAYER_BUILTIN(F_SpCreate) {
    (void)self, (void)other;
    // Expects layer, x, y and sprite, in that order.
    Value_SetReal(result, -1);
    if (!CountIs(argc, 4, "layer_sprite_create() - wrong number of arguments")) return;
    CRoom* room = LayerElementsRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) {
        Console("layer_sprite_create() - could not find specified layer in current room\n");
        return;
    }
    // The arguments are read before anything is taken: a type error may end the run here.
    const float x = JXGF(args, 1), y = JXGF(args, 2);
    const int32_t sprite = JXGI32(args, 3);
    // The element is filled completely before it is added, so the layer never holds one with its
    // position or sprite still unset by this call. The fields not assigned here keep what
    // Layer_TakeElement supplies.
    auto* s = static_cast<CLayerSpriteElement*>(Layer_TakeElement(LAYER_ELEMENT_SPRITE));
    if (!s) return;
    s->x = x;
    s->y = y;
    s->spriteIndex = sprite;
    Value_SetReal(result, Layer_AddElement(room, layer, s, room == Layer_CurrentRoom()));
}

LAYER_BUILTIN(F_SpDestroy) {
    (void)self, (void)other;
    Value_SetReal(result, -1);
    if (CountIs(argc, 1, "layer_sprite_destroy() - wrong number of arguments")) DestroyElementById(LayerElementsRoom(), JXGI32(args, 0));
}

// Each entry pairs the script name with its handler and argument count. The count has to agree
// with the one the handler checks itself. Both layer_background_sprite and layer_background_change
// lead to the same handler.
constexpr BuiltinEntry kElementBuiltins[] = {
    {"layer_background_get_id", F_BgGetId, 1},
    {"layer_background_exists", F_BgExists, 2},
    {"layer_background_create", F_BgCreate, 2},
    {"layer_background_destroy", F_BgDestroy, 1},
    {"layer_background_visible", F_BgVisible, 2},
    {"layer_background_htiled", F_BgHTiled, 2},
    {"layer_background_vtiled", F_BgVTiled, 2},
    {"layer_background_stretch", F_BgStretch, 2},
    {"layer_background_xscale", F_BgXScale, 2},
    {"layer_background_yscale", F_BgYScale, 2},
    {"layer_background_blend", F_BgBlend, 2},
    {"layer_background_alpha", F_BgAlpha, 2},
    {"layer_background_index", F_BgIndex, 2},
    {"layer_background_speed", F_BgSpeed, 2},
    {"layer_background_sprite", F_BgSprite, 2},
    {"layer_background_change", F_BgSprite, 2},
    {"layer_background_get_visible", F_BgGetVisible, 1},
    {"layer_background_get_sprite", F_BgGetSprite, 1},
    {"layer_background_get_htiled", F_BgGetHTiled, 1},
    {"layer_background_get_vtiled", F_BgGetVTiled, 1},
    {"layer_background_get_xscale", F_BgGetXScale, 1},
    {"layer_background_get_yscale", F_BgGetYScale, 1},
    {"layer_background_get_stretch", F_BgGetStretch, 1},
    {"layer_background_get_blend", F_BgGetBlend, 1},
    {"layer_background_get_alpha", F_BgGetAlpha, 1},
    {"layer_background_get_index", F_BgGetIndex, 1},
    {"layer_background_get_speed", F_BgGetSpeed, 1},
    {"layer_sprite_get_id", F_SpGetId, 2},
    {"layer_sprite_exists", F_SpExists, 2},
    {"layer_sprite_create", F_SpCreate, 4},
    {"layer_sprite_destroy", F_SpDestroy, 1},
    {"layer_sprite_change", F_SpChange, 2},
    {"layer_sprite_index", F_SpIndex, 2},
    {"layer_sprite_speed", F_SpSpeed, 2},
    {"layer_sprite_xscale", F_SpXScale, 2},
    {"layer_sprite_yscale", F_SpYScale, 2},
    {"layer_sprite_angle", F_SpAngle, 2},
    {"layer_sprite_blend", F_SpBlend, 2},
    {"layer_sprite_alpha", F_SpAlpha, 2},
    {"layer_sprite_x", F_SpX, 2},
    {"layer_sprite_y", F_SpY, 2},
    {"layer_sprite_get_sprite", F_SpGetSprite, 1},
    {"layer_sprite_get_index", F_SpGetIndex, 1},
    {"layer_sprite_get_speed", F_SpGetSpeed, 1},
    {"layer_sprite_get_xscale", F_SpGetXScale, 1},
    {"layer_sprite_get_yscale", F_SpGetYScale, 1},
    {"layer_sprite_get_angle", F_SpGetAngle, 1},
    {"layer_sprite_get_blend", F_SpGetBlend, 1},
    {"layer_sprite_get_alpha", F_SpGetAlpha, 1},
    {"layer_sprite_get_x", F_SpGetX, 1},
    {"layer_sprite_get_y", F_SpGetY, 1},
};

}  // namespace

// The table is a template argument, so it must stay a constexpr array with static storage.
void Layer_RegisterElementBuiltins() { Builtins_AddTable<kElementBuiltins>(); }

#undef BG_SETTER
#undef BG_GETTER
#undef SP_SETTER
#undef SP_GETTER
