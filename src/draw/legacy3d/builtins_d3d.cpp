// builtins_d3d.cpp - the legacy 3D drawing and 3D model built-ins (games outside the version-2
// mode): arguments read, then handed to the back ends of legacy3d.cpp and model.cpp.
#include "draw/legacy3d/builtins_d3d.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>

#include "data/builtins/builtin_table.h"
#include "data/file/builtins_file.h"
#include "data/file/file_names.h"
#include "draw/legacy3d/legacy3d.h"
#include "draw/legacy3d/model.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/state_manager.h"
#include "gfx/texture/texture_table.h"
#include "gfx/texture/tpage_entry.h"
#include "runtime/support/console.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

// Adapts script calls to the legacy 3D and model back ends: a built-in converts its RValue
// arguments by position and forwards them, writing a result only where the script gets an answer.
// The two registration functions at the end bind script names to these adapters together with an
// argument count. The adapters ignore the count they are called with, so the table entry must
// cover the highest index an adapter reads. Multi-argument adapters convert into locals or a
// braced tuple first, because C++ leaves the evaluation order of plain call arguments unspecified.
// Textures pass through one shared helper, and the model-building calls share one template that
// packs arguments into a command.
#define D3D_BUILTIN(name) void name([[maybe_unused]] RValue* result, CInstance*, CInstance*, int, [[maybe_unused]] RValue* args)

namespace {

// -1 for none, a live texture id, or a page entry handed out by a frame owner; anything else draws
// untextured (a number is never taken for an address).
Legacy3DTexture TextureArg(const RValue* args, int i) {
    // Starts out as the untextured value, the same one that d3d_primitive_begin passes, so an
    // argument that matches neither case below needs no handling of its own.
    Legacy3DTexture t;
    // A pointer-kind value goes to the page-entry lookup and returns at once, so it never reaches
    // the id test; only the remaining kinds can select a texture by number.
    if (args[i].Kind() == KIND_PTR) {
        t.entry = TPageEntry_FromPointer(args[i].ptr);
        return t;
    }
    const intptr_t value = JXGPtr(args, i);
    // The range is tested on the wide value before narrowing. With a 64-bit intptr_t, 4294967297
    // would otherwise be cut down to 1 and select texture 1. The order of the tests matters too,
    // since the existence lookup takes the narrowed id. The value -1 fails the first test and
    // leaves the default.
    if (value >= 0 && value <= INT32_MAX && GR_Texture_Exists(int32_t(value))) t.id = int32_t(value);
    return t;
}

float F(const RValue* args, int i) { return JXGF(args, i); }
int32_t I(const RValue* args, int i) { return JXGI32(args, i); }

// ----- the 3D switch and render switches -----

D3D_BUILTIN(F_D3DStart) { Value_SetReal(result, GR_Set3DMode(true) ? 1 : 0); }
D3D_BUILTIN(F_D3DEnd) { Value_SetReal(result, GR_Set3DMode(false) ? 1 : 0); }
D3D_BUILTIN(F_D3DSetPerspective) { GR_SetPerspective(JXGB(args, 0)); }
D3D_BUILTIN(F_D3DSetHidden) { GR_SetHidden(JXGB(args, 0)); }
D3D_BUILTIN(F_D3DSetZWriteEnable) { GR_SetZWriteEnable(JXGB(args, 0)); }
D3D_BUILTIN(F_D3DSetCulling) { GR_SetCulling(JXGB(args, 0)); }
D3D_BUILTIN(F_D3DSetShading) { GR_SetShading(JXGB(args, 0)); }
D3D_BUILTIN(F_D3DSetDepth) { GR_SetDepth(F(args, 0)); }
D3D_BUILTIN(F_D3DSetFog) {
    const bool on = JXGB(args, 0);
    // Rounds in the current floating-point mode, by default to nearest with ties to even, so 2.5
    // becomes 2 and 3.5 becomes 4.
    const double colour = std::nearbyint(JXGR(args, 1));
    // Converting an out-of-range double to an integer is undefined, so the range is checked first;
    // NaN fails both comparisons and also gives 0. Going through int32_t lets negative numbers
    // wrap to a bit pattern: -1 becomes 0xFFFFFFFF, 16777215 becomes 0x00FFFFFF, and 4294967295
    // lies above the range and becomes 0.
    const uint32_t word = colour >= -2147483648.0 && colour <= 2147483647.0 ? uint32_t(int32_t(colour)) : 0;
    const int32_t start = I(args, 2), end = I(args, 3);
    GR_SetFog(on, word, start, end);
}

// ----- projections -----

D3D_BUILTIN(F_D3DSetProjection) {
    // Elements of a braced initialiser are evaluated left to right, so the arguments are converted
    // in script order before std::apply unpacks them into the call. Writing the readers straight
    // into the call would lose that order. The tuple's length and element types must match the
    // target's parameters.
    std::apply(GR_SetProjection, std::tuple{F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                            F(args, 7), F(args, 8)});
}
D3D_BUILTIN(F_D3DSetProjectionExt) {
    // Named locals serve the same purpose as the tuple form: each declaration finishes before the
    // next begins, so the thirteen conversions run in order.
    const float arg0 = F(args, 0);
    const float arg1 = F(args, 1);
    const float arg2 = F(args, 2);
    const float arg3 = F(args, 3);
    const float arg4 = F(args, 4);
    const float arg5 = F(args, 5);
    const float arg6 = F(args, 6);
    const float arg7 = F(args, 7);
    const float arg8 = F(args, 8);
    const float arg9 = F(args, 9);
    const float arg10 = F(args, 10);
    const float arg11 = F(args, 11);
    const float arg12 = F(args, 12);
    GR_SetProjectionExt(arg0, arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9, arg10, arg11, arg12);
}
D3D_BUILTIN(F_D3DSetProjectionOrtho) {
    std::apply(GR_SetProjectionOrtho, std::tuple{F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)});
}
D3D_BUILTIN(F_D3DSetProjectionPerspective) {
    std::apply(GR_SetProjectionPerspective, std::tuple{F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)});
}

// ----- immediate primitives -----

D3D_BUILTIN(F_D3DPrimitiveBegin) { GR_Prim3D_Begin(I(args, 0), Legacy3DTexture{}); }
D3D_BUILTIN(F_D3DPrimitiveBeginTexture) {
    // Read into a local first, so that the kind is converted before the texture argument is
    // examined.
    const int32_t kind = I(args, 0);
    GR_Prim3D_Begin(kind, TextureArg(args, 1));
}
D3D_BUILTIN(F_D3DPrimitiveEnd) { GR_Prim3D_End(); }
D3D_BUILTIN(F_D3DVertex) { std::apply(GR_Prim3D_Vertex, std::tuple{F(args, 0), F(args, 1), F(args, 2)}); }
D3D_BUILTIN(F_D3DVertexColour) {
    // Argument 3 uses the integer reader because a float has 24 bits of precision: 16777217 would
    // turn into 16777216 on the way through one. The neighbouring arguments stay floats.
    std::apply(GR_Prim3D_VertexColour, std::tuple{F(args, 0), F(args, 1), F(args, 2), I(args, 3), F(args, 4)});
}
D3D_BUILTIN(F_D3DVertexTexture) {
    std::apply(GR_Prim3D_VertexTexture, std::tuple{F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)});
}
D3D_BUILTIN(F_D3DVertexTextureColour) {
    // The two additional floats at 3 and 4 move the integer argument to index 5, with the last
    // float after it. The index given to the integer reader has to follow the parameter order of
    // the back end.
    std::apply(GR_Prim3D_VertexTextureColour,
               std::tuple{F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), I(args, 5), F(args, 6)});
}
D3D_BUILTIN(F_D3DVertexNormal) {
    std::apply(GR_Prim3D_VertexNormal, std::tuple{F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5)});
}
D3D_BUILTIN(F_D3DVertexNormalColour) {
    // Here six floats come first, so the integer argument sits at index 6.
    std::apply(GR_Prim3D_VertexNormalColour,
               std::tuple{F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6), F(args, 7)});
}
D3D_BUILTIN(F_D3DVertexNormalTexture) {
    std::apply(GR_Prim3D_VertexNormalTexture,
               std::tuple{F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7)});
}
D3D_BUILTIN(F_D3DVertexNormalTextureColour) {
    // The longest vertex form: eight floats, the integer at index 8 and a final float at 9, which
    // makes the ten arguments registered for it.
    std::apply(GR_Prim3D_VertexNormalTextureColour, std::tuple{F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4),
                                                               F(args, 5), F(args, 6), F(args, 7), I(args, 8), F(args, 9)});
}

// ----- shapes -----

D3D_BUILTIN(F_D3DDrawBlock) {
    const float arg0 = F(args, 0);
    const float arg1 = F(args, 1);
    const float arg2 = F(args, 2);
    const float arg3 = F(args, 3);
    const float arg4 = F(args, 4);
    const float arg5 = F(args, 5);
    // The shape calls in this group all take their texture at index 6, after six floats and before
    // two more. The matching model commands carry no texture, which is why their field numbers
    // differ from these indices.
    const Legacy3DTexture t = TextureArg(args, 6);
    const float arg7 = F(args, 7);
    const float arg8 = F(args, 8);
    GR_Draw3D_Block(arg0, arg1, arg2, arg3, arg4, arg5, t, arg7, arg8);
}
D3D_BUILTIN(F_D3DDrawCylinder) {
    const float arg0 = F(args, 0);
    const float arg1 = F(args, 1);
    const float arg2 = F(args, 2);
    const float arg3 = F(args, 3);
    const float arg4 = F(args, 4);
    const float arg5 = F(args, 5);
    const Legacy3DTexture t = TextureArg(args, 6);
    const float arg7 = F(args, 7);
    const float arg8 = F(args, 8);
    // Read as a boolean, unlike the integer after it. The model version of this shape has to treat
    // the same argument specially to match.
    const bool arg9 = JXGB(args, 9);
    const int32_t arg10 = I(args, 10);
    GR_Draw3D_Cylinder(arg0, arg1, arg2, arg3, arg4, arg5, t, arg7, arg8, arg9, arg10);
}
D3D_BUILTIN(F_D3DDrawCone) {
    const float arg0 = F(args, 0);
    const float arg1 = F(args, 1);
    const float arg2 = F(args, 2);
    const float arg3 = F(args, 3);
    const float arg4 = F(args, 4);
    const float arg5 = F(args, 5);
    const Legacy3DTexture t = TextureArg(args, 6);
    const float arg7 = F(args, 7);
    const float arg8 = F(args, 8);
    // Same layout as the cylinder: boolean at 9, integer at 10.
    const bool arg9 = JXGB(args, 9);
    const int32_t arg10 = I(args, 10);
    GR_Draw3D_Cone(arg0, arg1, arg2, arg3, arg4, arg5, t, arg7, arg8, arg9, arg10);
}
D3D_BUILTIN(F_D3DDrawEllipsoid) {
    const float arg0 = F(args, 0);
    const float arg1 = F(args, 1);
    const float arg2 = F(args, 2);
    const float arg3 = F(args, 3);
    const float arg4 = F(args, 4);
    const float arg5 = F(args, 5);
    const Legacy3DTexture t = TextureArg(args, 6);
    const float arg7 = F(args, 7);
    const float arg8 = F(args, 8);
    // An ellipsoid has no boolean, so its integer comes directly after the two floats, at index 9.
    const int32_t arg9 = I(args, 9);
    GR_Draw3D_Ellipsoid(arg0, arg1, arg2, arg3, arg4, arg5, t, arg7, arg8, arg9);
}
D3D_BUILTIN(F_D3DDrawWall) {
    const float arg0 = F(args, 0);
    const float arg1 = F(args, 1);
    const float arg2 = F(args, 2);
    const float arg3 = F(args, 3);
    const float arg4 = F(args, 4);
    const float arg5 = F(args, 5);
    const Legacy3DTexture t = TextureArg(args, 6);
    const float arg7 = F(args, 7);
    const float arg8 = F(args, 8);
    GR_Draw3D_Wall(arg0, arg1, arg2, arg3, arg4, arg5, t, arg7, arg8);
}
D3D_BUILTIN(F_D3DDrawFloor) {
    const float arg0 = F(args, 0);
    const float arg1 = F(args, 1);
    const float arg2 = F(args, 2);
    const float arg3 = F(args, 3);
    const float arg4 = F(args, 4);
    const float arg5 = F(args, 5);
    const Legacy3DTexture t = TextureArg(args, 6);
    const float arg7 = F(args, 7);
    const float arg8 = F(args, 8);
    GR_Draw3D_Floor(arg0, arg1, arg2, arg3, arg4, arg5, t, arg7, arg8);
}

// ----- models -----

// A command from arguments 1.. of the call: floats, but the kind's integer fields as integers.
template <int Kind, int Values>
D3D_BUILTIN(F_ModelAdd) {
    ModelCommand c;
    c.kind = Kind;
    for (int i = 0; i < Values; ++i) {
        if (ModelCommand_IsIntegerField(Kind, i)) {
            // Field 8 of a cylinder or cone is read as a boolean and stored as exactly 1 or 0. It
            // comes from argument 9, the same index as the boolean of the direct drawing calls:
            // the model id adds one place in front and the absent texture removes one. Field 9
            // takes the plain integer path.
            c.SetI(i, (Kind == MODEL_CYLINDER || Kind == MODEL_CONE) && i == 8 ? (JXGB(args, 1 + i) ? 1 : 0)
                                                                               : I(args, 1 + i));
        } else {
            c.SetF(i, F(args, 1 + i));
        }
    }
    // The model id is converted here, after the fields, although it is the first script argument.
    C3DModel_AddCommand(I(args, 0), c);
}

// The number returned here is what the other model calls expect as their first argument.
D3D_BUILTIN(F_ModelCreate) { Value_SetReal(result, C3DModel_Create()); }
D3D_BUILTIN(F_ModelDestroy) { C3DModel_Destroy(I(args, 0)); }
D3D_BUILTIN(F_ModelClear) { C3DModel_Clear(I(args, 0)); }
D3D_BUILTIN(F_ModelDraw) {
    const int32_t model = I(args, 0);
    const float x = F(args, 1), y = F(args, 2), z = F(args, 3);
    // The texture is the only reader left inside the call; the model and position were converted
    // above, so it is examined last.
    C3DModel_Draw(model, x, y, z, TextureArg(args, 4));
}
D3D_BUILTIN(F_ModelSave) {
    const int32_t model = I(args, 0);
    std::string path;
    LoadSave_ResolveSaveName(&path, JXGS(args, 1));
    // An empty path ends the call before any folder or file is touched, and no result is set.
    if (path.empty()) return;
    // Must come before the save, because opening a file for writing does not create missing
    // directories.
    File_CreatePathFor(path.c_str());
    C3DModel_SaveFile(model, path.c_str());
}

D3D_BUILTIN(F_ModelLoad) {
    const int32_t model = I(args, 0);
    const char* name = JXGS(args, 1);
    std::string path;
    // The save area is asked first, so a file saved there takes precedence over a bundled one of
    // the same name. The two places use different resolvers. If neither has the file, the path
    // stays empty.
    if (LoadSave_SaveFileExists(name)) LoadSave_ResolveSaveName(&path, name);
    else if (LoadSave_BundleFileExists(name)) LoadSave_ResolveReadName(&path, name);
    // Covers both a file found nowhere and a name that resolved to nothing; the model is left as
    // it was and the script gets 0.
    if (path.empty()) {
        MainConsole->Output("d3d_model_load - unable to find file %s\n", name ? name : "");
        Value_SetReal(result, 0);
        return;
    }
    C3DModel_LoadFile(model, path.c_str());
    // The 1 tells the script that a file was found and handed to the loader.
    Value_SetReal(result, 1);
}

D3D_BUILTIN(F_ModelSaveBuffer) { std::apply(C3DModel_SaveBuffer, std::tuple{I(args, 0), I(args, 1)}); }
D3D_BUILTIN(F_ModelLoadBuffer) {
    const int32_t model = I(args, 0), buffer = I(args, 1);
    MainConsole->Output("Calling d3d_model_load_buffer");
    C3DModel_LoadBuffer(model, buffer);
}

}  // namespace

void Legacy3D_RegisterDrawing() {
    // The table is static because its address is used as a template argument below, which requires
    // static storage. Counts are one more than the highest index read: the cylinder reads up to
    // index 10 and is listed with 11. The color and colour spellings share a handler, so a change
    // to one entry's count belongs in both.
    static constexpr BuiltinEntry kDrawing[] = {
        {"d3d_start", F_D3DStart, 0},
        {"d3d_end", F_D3DEnd, 0},
        {"d3d_set_perspective", F_D3DSetPerspective, 1},
        {"d3d_set_hidden", F_D3DSetHidden, 1},
        {"d3d_set_depth", F_D3DSetDepth, 1},
        {"d3d_set_shading", F_D3DSetShading, 1},
        {"d3d_set_fog", F_D3DSetFog, 4},
        {"d3d_set_culling", F_D3DSetCulling, 1},
        {"d3d_set_zwriteenable", F_D3DSetZWriteEnable, 1},
        {"d3d_primitive_begin", F_D3DPrimitiveBegin, 1},
        {"d3d_primitive_begin_texture", F_D3DPrimitiveBeginTexture, 2},
        {"d3d_primitive_end", F_D3DPrimitiveEnd, 0},
        {"d3d_vertex", F_D3DVertex, 3},
        {"d3d_vertex_color", F_D3DVertexColour, 5},
        {"d3d_vertex_colour", F_D3DVertexColour, 5},
        {"d3d_vertex_texture", F_D3DVertexTexture, 5},
        {"d3d_vertex_texture_color", F_D3DVertexTextureColour, 7},
        {"d3d_vertex_texture_colour", F_D3DVertexTextureColour, 7},
        {"d3d_vertex_normal", F_D3DVertexNormal, 6},
        {"d3d_vertex_normal_color", F_D3DVertexNormalColour, 8},
        {"d3d_vertex_normal_colour", F_D3DVertexNormalColour, 8},
        {"d3d_vertex_normal_texture", F_D3DVertexNormalTexture, 8},
        {"d3d_vertex_normal_texture_color", F_D3DVertexNormalTextureColour, 10},
        {"d3d_vertex_normal_texture_colour", F_D3DVertexNormalTextureColour, 10},
        {"d3d_draw_block", F_D3DDrawBlock, 9},
        {"d3d_draw_cylinder", F_D3DDrawCylinder, 11},
        {"d3d_draw_cone", F_D3DDrawCone, 11},
        {"d3d_draw_ellipsoid", F_D3DDrawEllipsoid, 10},
        {"d3d_draw_wall", F_D3DDrawWall, 9},
        {"d3d_draw_floor", F_D3DDrawFloor, 9},
        {"d3d_set_projection", F_D3DSetProjection, 9},
        {"d3d_set_projection_ext", F_D3DSetProjectionExt, 13},
        {"d3d_set_projection_ortho", F_D3DSetProjectionOrtho, 5},
        {"d3d_set_projection_perspective", F_D3DSetProjectionPerspective, 5},
    };
    Builtins_AddTable<kDrawing>();
}

void Legacy3D_RegisterModels() {
    // For the command entries the second template argument is the number of fields, always one
    // less than the argument count beside it, since the model id comes first. Block, wall and
    // floor have 8 fields against the 9 arguments of their drawing calls: the id is added and the
    // texture dropped, so both counts come out as 9.
    static constexpr BuiltinEntry kModels[] = {
        {"d3d_model_create", F_ModelCreate, 0},
        {"d3d_model_destroy", F_ModelDestroy, 1},
        {"d3d_model_clear", F_ModelClear, 1},
        {"d3d_model_draw", F_ModelDraw, 5},
        {"d3d_model_primitive_begin", F_ModelAdd<MODEL_PRIMITIVE_BEGIN, 1>, 2},
        {"d3d_model_primitive_end", F_ModelAdd<MODEL_PRIMITIVE_END, 0>, 1},
        {"d3d_model_vertex", F_ModelAdd<MODEL_VERTEX, 3>, 4},
        {"d3d_model_vertex_color", F_ModelAdd<MODEL_VERTEX_COLOUR, 5>, 6},
        {"d3d_model_vertex_colour", F_ModelAdd<MODEL_VERTEX_COLOUR, 5>, 6},
        {"d3d_model_vertex_texture", F_ModelAdd<MODEL_VERTEX_TEXTURE, 5>, 6},
        {"d3d_model_vertex_texture_color", F_ModelAdd<MODEL_VERTEX_TEXTURE_COLOUR, 7>, 8},
        {"d3d_model_vertex_texture_colour", F_ModelAdd<MODEL_VERTEX_TEXTURE_COLOUR, 7>, 8},
        {"d3d_model_vertex_normal", F_ModelAdd<MODEL_VERTEX_NORMAL, 6>, 7},
        {"d3d_model_vertex_normal_color", F_ModelAdd<MODEL_VERTEX_NORMAL_COLOUR, 8>, 9},
        {"d3d_model_vertex_normal_colour", F_ModelAdd<MODEL_VERTEX_NORMAL_COLOUR, 8>, 9},
        {"d3d_model_vertex_normal_texture", F_ModelAdd<MODEL_VERTEX_NORMAL_TEXTURE, 8>, 9},
        {"d3d_model_vertex_normal_texture_color", F_ModelAdd<MODEL_VERTEX_NORMAL_TEXTURE_COLOUR, 10>, 11},
        {"d3d_model_vertex_normal_texture_colour", F_ModelAdd<MODEL_VERTEX_NORMAL_TEXTURE_COLOUR, 10>, 11},
        {"d3d_model_block", F_ModelAdd<MODEL_BLOCK, 8>, 9},
        {"d3d_model_cylinder", F_ModelAdd<MODEL_CYLINDER, 10>, 11},
        {"d3d_model_cone", F_ModelAdd<MODEL_CONE, 10>, 11},
        {"d3d_model_ellipsoid", F_ModelAdd<MODEL_ELLIPSOID, 9>, 10},
        {"d3d_model_wall", F_ModelAdd<MODEL_WALL, 8>, 9},
        {"d3d_model_floor", F_ModelAdd<MODEL_FLOOR, 8>, 9},
        {"d3d_model_save", F_ModelSave, 2},
        {"d3d_model_load", F_ModelLoad, 2},
        {"d3d_model_save_buffer", F_ModelSaveBuffer, 2},
        {"d3d_model_load_buffer", F_ModelLoadBuffer, 2},
    };
    Builtins_AddTable<kModels>();
}

#undef D3D_BUILTIN
