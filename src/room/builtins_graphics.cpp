// builtins_graphics.cpp - the graphics family's registration order (the registry's indexes follow
// it): each block is registered by the code that owns it, called here in its place in the family;
// and the drawing state's start.
#include "room/builtins_graphics.h"

#include "room/builtins_background.h"
#include "draw/builtins_draw.h"
#include "room/builtins_surface.h"
#include "draw/builtins_texture.h"
#include "draw/draw_flags.h"
#include "draw/skeleton/builtins_skeleton.h"
#include "room/builtins_sprite_draw.h"
#include "draw/text/builtins_text.h"
#include "draw/text/text.h"
#include "gfx/device/device_links.h"
#include "gfx/state/draw_state.h"
#include "gfx/batch/primitive_list.h"
#include "input/builtins_window.h"

void Function_Graphics_Register() {
    Function_Display_Register();
    Draw_RegisterDrawEventSwitch();
    Function_Window_Register();
    Draw_RegisterDrawBuiltins();
    // sprite_get_uvs, background_get_uvs, font_get_uvs; sprite_get_texture, background_get_texture,
    // font_get_texture; the texture built-ins; the font and text built-ins; collision_shape,
    // draw_self and draw_sprite; draw_shape, draw_shape_string; the other sprite draw built-ins;
    // the background draw built-ins.
    Sprite_RegisterTextureBuiltins();
    Draw_RegisterTextureBuiltins();
    Text_RegisterBuiltins();
    Sprite_RegisterDrawSelf();
    Sprite_RegisterDrawBuiltins();
    Draw_RegisterCornerIdSwitch();
    Background_RegisterDrawBuiltins();
    // The legacy tile built-ins; the surface built-ins.
    Background_RegisterLegacyTileBuiltins();
    Draw_RegisterSurfaceBuiltins();
    // The skeleton built-ins, with the skeleton blend-mode switch.
    Skeleton_RegisterBuiltins();
    Draw_RegisterSkeletonBlendSwitch();
    Draw_RegisterVectorAntialias();
}

void Draw_InitModule() {
    GR_DrawState_InitModule();
    GR_Primitive_Reset();
    DrawFlags_Reset();
    Draw_InitSurfaces();
    Draw_InitTextureBuiltins();
    Text_InitModule();
    g_GfxLinks.createWhiteTexture = GR_WhiteTexture_Create;
    g_GfxLinks.freeWhiteTexture = GR_WhiteTexture_Free;
}
