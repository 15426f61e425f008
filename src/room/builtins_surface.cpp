// builtins_surface.cpp - the surface built-ins: thin readers of their arguments over the surface
// table and stack, plus the pixel read-backs, PNG saves and surface-to-surface copies.
#include "room/builtins_surface.h"

#include "world/world_state.h"

#include <cstdint>
#include <cstdio>
#include <tuple>
#include <vector>

#include "datafile/run_state.h"
#include "data/builtins/builtin_table.h"
#include "draw/image/png_codec.h"
#include "gfx/state/draw_state.h"
#include "gfx/texture/pixels.h"
#include "gfx/state/state_manager.h"
#include "gfx/texture/surface.h"
#include "gfx/texture/texture_table.h"
#include "runtime/support/debugger_messages.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "room/room_render.h"

namespace {

// Gives scripts the surface table, the target stack and pixel access. A call converts its
// arguments and passes them to the GR_Surface functions, in many cases after checking that the id
// exists. Copies push the destination as the target and draw the source into it, while pixel
// queries and saves read the texture back into memory. Resizing the application surface only
// records the wanted size in g_Run. One piece of state is kept here, the surface depth flag, which
// Draw_InitSurfaces resets along with the texture side's setting.
#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int, RValue* args)

constexpr const char* kNoSurface = "Trying to use non-existing surface.";
// The largest side surface_resize accepts, itself included.
constexpr int32_t kMaxSurfaceSide = 8192;
// This number and the next are handed to CStateManager::SetRenderState, so they must agree with
// its numbering.
constexpr int32_t kRenderStateZEnable = 1;
constexpr int32_t kRenderStateBlendEnable = 12;

// Kept in the positive sense, while scripts set and read the opposite. It exists so the setting
// can be read back, and has to change together with the value given to GR_Texture_SetSurfaceDepth.
bool g_surfaceDepth = true;

inline float SurfaceF(RValue* args, int i) { return JXGF(args, i); }
inline int32_t SurfaceI(RValue* args, int i) { return JXGI32(args, i); }
// Read as signed and reinterpreted, so the colour keeps all its bits.
inline uint32_t SurfaceC(RValue* args, int i) { return static_cast<uint32_t>(JXGI32(args, i)); }

// The existence check every built-in of the family starts with.
bool Exists(int32_t id) {
    if (GR_Surface_Exists(id)) return true;
    Error_Report(kNoSurface, false);
    return false;
}

// Goes from surface to texture id to texture object; the pixel reads and the copies work on the
// object.
CTexture* SurfaceTexture(int32_t id) { return GR_Texture_GetTexture(GR_Surface_GetTexture(id)); }

// ---- drawing ----

BUILTIN(F_DrawSurface) {
    (void)result;
    int32_t id = SurfaceI(args, 0);
    // The id is converted and checked first, so a missing surface is reported before any other
    // argument is converted. The stretched, general and tiled draws keep the same order.
    if (Exists(id)) {
        const float arg1 = SurfaceF(args, 1);
        const float arg2 = SurfaceF(args, 2);
        GR_Surface_Draw(id, arg1, arg2);
    }
}
BUILTIN(F_DrawSurfaceExt) {
    (void)result;
    int32_t id = SurfaceI(args, 0);
    if (Exists(id)) {
        const float arg1 = SurfaceF(args, 1);
        const float arg2 = SurfaceF(args, 2);
        const float arg3 = SurfaceF(args, 3);
        const float arg4 = SurfaceF(args, 4);
        const float arg5 = SurfaceF(args, 5);
        const uint32_t arg6 = SurfaceC(args, 6);
        const float arg7 = SurfaceF(args, 7);
        GR_Surface_DrawExt(id, arg1, arg2, arg3, arg4, arg5, arg6, arg7);
    }
}
BUILTIN(F_DrawSurfaceStretched) {
    (void)result;
    int32_t id = SurfaceI(args, 0);
    if (Exists(id)) {
        const float arg1 = SurfaceF(args, 1);
        const float arg2 = SurfaceF(args, 2);
        const float arg3 = SurfaceF(args, 3);
        const float arg4 = SurfaceF(args, 4);
        // Uses white and the current draw alpha; the extended form reads both from arguments 5 and
        // 6.
        GR_Surface_DrawStretched(id, arg1, arg2, arg3, arg4, 0xFFFFFF, GR_GetAlpha());
    }
}
BUILTIN(F_DrawSurfaceStretchedExt) {
    (void)result;
    int32_t id = SurfaceI(args, 0);
    if (Exists(id)) {
        const float arg1 = SurfaceF(args, 1);
        const float arg2 = SurfaceF(args, 2);
        const float arg3 = SurfaceF(args, 3);
        const float arg4 = SurfaceF(args, 4);
        const uint32_t arg5 = SurfaceC(args, 5);
        const float arg6 = SurfaceF(args, 6);
        GR_Surface_DrawStretched(id, arg1, arg2, arg3, arg4, arg5, arg6);
    }
}
BUILTIN(F_DrawSurfacePart) {
    (void)result;
    const int32_t arg0 = SurfaceI(args, 0);
    const float arg1 = SurfaceF(args, 1);
    const float arg2 = SurfaceF(args, 2);
    const float arg3 = SurfaceF(args, 3);
    const float arg4 = SurfaceF(args, 4);
    const float arg5 = SurfaceF(args, 5);
    const float arg6 = SurfaceF(args, 6);
    // The same operation as the extended form, with both scales 1, white and the current draw
    // alpha.
    GR_Surface_DrawPart(arg0, arg1, arg2, arg3, arg4, arg5, arg6, 1, 1, 0xFFFFFF, GR_GetAlpha());
}
BUILTIN(F_DrawSurfacePartExt) {
    (void)result;
    const int32_t arg0 = SurfaceI(args, 0);
    const float arg1 = SurfaceF(args, 1);
    const float arg2 = SurfaceF(args, 2);
    const float arg3 = SurfaceF(args, 3);
    const float arg4 = SurfaceF(args, 4);
    const float arg5 = SurfaceF(args, 5);
    const float arg6 = SurfaceF(args, 6);
    // From here on the arguments replace the constants of the plain form: two scales, a colour and
    // an alpha.
    const float arg7 = SurfaceF(args, 7);
    const float arg8 = SurfaceF(args, 8);
    const uint32_t arg9 = SurfaceC(args, 9);
    const float arg10 = SurfaceF(args, 10);
    GR_Surface_DrawPart(arg0, arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9, arg10);
}
BUILTIN(F_DrawSurfaceGeneral) {
    (void)result;
    int32_t id = SurfaceI(args, 0);
    if (!Exists(id)) return;
    const float arg1 = SurfaceF(args, 1);
    const float arg2 = SurfaceF(args, 2);
    const float arg3 = SurfaceF(args, 3);
    const float arg4 = SurfaceF(args, 4);
    const float arg5 = SurfaceF(args, 5);
    const float arg6 = SurfaceF(args, 6);
    const float arg7 = SurfaceF(args, 7);
    const float arg8 = SurfaceF(args, 8);
    const float arg9 = SurfaceF(args, 9);
    // Arguments 10 to 13 are four separate colours, kept as bit patterns; argument 14 is the
    // alpha.
    const uint32_t arg10 = SurfaceC(args, 10);
    const uint32_t arg11 = SurfaceC(args, 11);
    const uint32_t arg12 = SurfaceC(args, 12);
    const uint32_t arg13 = SurfaceC(args, 13);
    const float arg14 = SurfaceF(args, 14);
    GR_Surface_DrawGeneral(id, arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, arg9, arg10, arg11, arg12, arg13, arg14);
}
void DrawTiled(int32_t id, float x, float y, float xscale, float yscale, uint32_t colour, float alpha) {
    // Covers the area from 0, 0 to the room size held in g_World, for both the plain and the
    // extended form.
    GR_Surface_DrawTiled(id, x, y, xscale, yscale, true, true, 0, 0, static_cast<float>(g_World.roomWidth),
                         static_cast<float>(g_World.roomHeight), colour, alpha);
}
BUILTIN(F_DrawSurfaceTiled) {
    (void)result;
    int32_t id = SurfaceI(args, 0);
    if (Exists(id)) {
        const float arg1 = SurfaceF(args, 1);
        const float arg2 = SurfaceF(args, 2);
        DrawTiled(id, arg1, arg2, 1, 1, 0xFFFFFF, GR_GetAlpha());
    }
}
BUILTIN(F_DrawSurfaceTiledExt) {
    (void)result;
    int32_t id = SurfaceI(args, 0);
    if (Exists(id)) {
        const float arg1 = SurfaceF(args, 1);
        const float arg2 = SurfaceF(args, 2);
        const float arg3 = SurfaceF(args, 3);
        const float arg4 = SurfaceF(args, 4);
        const uint32_t arg5 = SurfaceC(args, 5);
        const float arg6 = SurfaceF(args, 6);
        DrawTiled(id, arg1, arg2, arg3, arg4, arg5, arg6);
    }
}

// ---- the table ----

void CreateSurface(RValue* result, int32_t width, int32_t height, int32_t id, bool special, int32_t format) {
    // Refused before anything is created, and the result is left unwritten, which surface_create
    // allows for when it logs.
    if (width == 0 || height == 0) {
        Error_Runtime("Can't create a surface with either a width or height of 0");
        return;
    }
    // The format matters only to a special surface; the plain path ignores it.
    int32_t created = special ? GR_Surface_CreateSpecial(width, height, id, format) : GR_Surface_Create(width, height, id);
    Value_SetReal(result, created);
}
BUILTIN(F_SurfaceCreate) {
    const int32_t width = SurfaceI(args, 0), height = SurfaceI(args, 1);
    CreateSurface(result, width, height, -1, false, 0);
    // Repeats the test of CreateSurface, because the message reads the new id back out of the
    // result and a refused size never put one there.
    if (width != 0 && height != 0)
        DebuggerMessages_Queue(DEBUGGER_MESSAGE_SURFACES, "Create %ix%i surface (id %i)", width, height, int32_t(result->val));
}
BUILTIN(F_SurfaceCreateExt) {
    (void)args;
    // Always reports and answers -1, without converting any argument.
    Error_Report("surface_create_ext() not supported", false);
    Value_SetReal(result, -1);
}
BUILTIN(F_SurfaceCreateSpecial) {
    const int32_t arg0 = SurfaceI(args, 0);
    const int32_t arg1 = SurfaceI(args, 1);
    const int32_t arg2 = SurfaceI(args, 2);
    CreateSurface(result, arg0, arg1, -1, true, arg2);
}
BUILTIN(F_SurfaceResize) {
    int32_t id = SurfaceI(args, 0), width = SurfaceI(args, 1), height = SurfaceI(args, 2);
    // The size is checked before the id, so a bad size is reported first whatever the surface is.
    // A side of 1 or 8192 passes; 0 or 8193 does not.
    if (width < 1 || width > kMaxSurfaceSide || height < 1 || height > kMaxSurfaceSide) {
        Error_Report("Invalid surface dimensions", false);
        return;
    }
    // This surface is not resized on the spot, so a script that asks for its size straight after
    // the call should not expect the new one.
    if (id == GR_Surface_AppSurfaceId()) {
        // The room render applies the new size at its next frame.
        g_Run.pendingSurfaceWidth = width;
        g_Run.pendingSurfaceHeight = height;
        // Raised after both sizes are stored. A second call before the request is taken up
        // overwrites them, so the last size wins.
        g_Run.surfaceResizePending = true;
        // Here 1 means the request was recorded, while for other surfaces it means the resize has
        // been done.
        Value_SetReal(result, 1);
        return;
    }
    if (!GR_Surface_Exists(id)) {
        Error_Report("Surface does not exist", false);
        return;
    }
    // A failed resize writes no result and logs nothing.
    if (!GR_Surface_Resize(id, width, height)) return;
    Value_SetReal(result, 1);
    DebuggerMessages_Queue(DEBUGGER_MESSAGE_SURFACES, "Resize surface to %ix%i (id %i)", width, height, id);
}
BUILTIN(F_SurfaceFree) {
    (void)result;
    int32_t id = SurfaceI(args, 0);
    // Negative ids are ignored without a report, so freeing a variable that holds -1 is harmless.
    if (id < 0) return;
    // Freeing a surface that is still on the stack would leave the stack naming a target that is
    // gone, so the script has to reset the target first.
    if (GR_Surface_IsInStack(id)) {
        Error_Show("Surface in use via surface_set_target(). It can not be freed until it has been removed from the "
                   "surface stack.",
                   false);
        return;
    }
    GR_Surface_Free(id, false);
    DebuggerMessages_Queue(DEBUGGER_MESSAGE_SURFACES, "Free surface (id %i)", id);
}
// Asks the table directly and not through Exists, since a missing surface is a normal answer here
// and must not raise a report.
BUILTIN(F_SurfaceExists) { Value_SetReal(result, GR_Surface_Exists(SurfaceI(args, 0)) ? 1 : 0); }
BUILTIN(F_SurfaceGetWidth) { Value_SetReal(result, GR_Surface_GetWidth(SurfaceI(args, 0))); }
BUILTIN(F_SurfaceGetHeight) { Value_SetReal(result, GR_Surface_GetHeight(SurfaceI(args, 0))); }
BUILTIN(F_SurfaceGetTexture) {
    // The value is the texture id in a pointer's clothing, widened through intptr_t; it is not an
    // address.
    Value_SetPointer(result, reinterpret_cast<void*>(static_cast<intptr_t>(GR_Surface_GetTexture(SurfaceI(args, 0)))));
}

// ---- targets ----

BUILTIN(F_SurfaceGetTarget) { (void)args; Value_SetReal(result, GR_Surface_GetTarget()); }
BUILTIN(F_SurfaceGetTargetExt) { Value_SetReal(result, GR_Surface_GetTargetExt(SurfaceI(args, 0))); }
// The plain form always pushes on target 0 and answers 1 or 0 for success. A successful push needs
// a later surface_reset_target to undo it.
BUILTIN(F_SurfaceSetTarget) { Value_SetReal(result, GR_Surface_PushTarget(0, SurfaceI(args, 0)) ? 1 : 0); }
BUILTIN(F_SurfaceSetTargetExt) {
    // Argument 0 is the target number and argument 1 the surface. The braces of the tuple make
    // them convert in that order.
    Value_SetReal(result, std::apply(GR_Surface_PushTarget, std::tuple{SurfaceI(args, 0), SurfaceI(args, 1)}) ? 1 : 0);
}
BUILTIN(F_SurfaceResetTarget) { (void)args; Value_SetReal(result, GR_Surface_PopTarget() ? 1 : 0); }
BUILTIN(F_SurfaceDepthDisable) {
    (void)result;
    // The script passes "disable", so the value is inverted: true stores false, and
    // surface_get_depth_disable inverts it again and answers 1.
    g_surfaceDepth = !JXGB(args, 0);
    GR_Texture_SetSurfaceDepth(g_surfaceDepth);
}
BUILTIN(F_SurfaceGetDepthDisable) { (void)args; Value_SetReal(result, g_surfaceDepth ? 0 : 1); }

// ---- pixels ----

// The 0xAABBGGRR word at (x, y); 0 outside the surface.
uint32_t PixelWord(int32_t id, int32_t x, int32_t y) {
    std::vector<uint32_t> block;
    // Reads a block of one pixel. A failed read gives 0, which cannot be told from a pixel whose
    // four bytes are all 0.
    return GR_D3D_ReadPixels(SurfaceTexture(id), x, y, 1, 1, &block) ? block[0] : 0u;
}
BUILTIN(F_SurfaceGetPixelExt) {
    int32_t id = SurfaceI(args, 0);
    if (!Exists(id)) return;
    const int32_t arg1 = SurfaceI(args, 1);
    const int32_t arg2 = SurfaceI(args, 2);
    // The word is unsigned, so alpha in the top byte does not make it negative: opaque red is
    // 0xFF0000FF and arrives as 4278190335.
    Value_SetReal(result, PixelWord(id, arg1, arg2));
}
BUILTIN(F_SurfaceGetPixel) {
    int32_t id = SurfaceI(args, 0);
    if (!Exists(id)) return;
    const int32_t arg1 = SurfaceI(args, 1);
    const int32_t arg2 = SurfaceI(args, 2);
    // The mask drops the alpha byte, so the same opaque red gives 255.
    Value_SetReal(result, PixelWord(id, arg1, arg2) & 0xFFFFFFu);
}

// Reads (x, y, width, height) of the surface and writes it as a PNG file; a rectangle too large to
// hold is refused with a report rather than wrapping the size round.
void SaveRect(const char* caller, int32_t id, const char* name, int32_t x, int32_t y, int32_t width, int32_t height) {
    size_t bytes = 0;
    // The size is worked out only for a rectangle with two positive sides; the others go on to the
    // read. Only the success of the call matters here, not the byte count.
    if (width > 0 && height > 0 && !GR_PixelBlockBytes(width, height, &bytes)) {
        char message[160];
        std::snprintf(message, sizeof message, "%s() - area of %d x %d pixels is too large", caller, width, height);
        Error_Report(message, false);
        return;
    }
    std::vector<uint32_t> block;
    // A read that fails ends the save without writing a file.
    if (!GR_D3D_ReadPixels(SurfaceTexture(id), x, y, width, height, &block)) return;
    // On a little-endian machine a 0xAABBGGRR word lies in memory as R, G, B, A, so the block can
    // be handed over as bytes without reordering.
    write_png_file(name, reinterpret_cast<const uint8_t*>(block.data()), width, height);
}
BUILTIN(F_SurfaceSave) {
    (void)result;
    int32_t id = SurfaceI(args, 0);
    if (!Exists(id)) return;
    // The whole surface is the rectangle from 0, 0 with the surface's own size.
    SaveRect("surface_save", id, JXGS(args, 1), 0, 0, GR_Surface_GetWidth(id), GR_Surface_GetHeight(id));
}
BUILTIN(F_SurfaceSavePart) {
    (void)result;
    int32_t id = SurfaceI(args, 0);
    if (!Exists(id)) return;
    const char* arg1 = JXGS(args, 1);
    const int32_t arg2 = SurfaceI(args, 2);
    const int32_t arg3 = SurfaceI(args, 3);
    const int32_t arg4 = SurfaceI(args, 4);
    const int32_t arg5 = SurfaceI(args, 5);
    SaveRect("surface_save_part", id, arg1, arg2, arg3, arg4, arg5);
}

// Draws (left, top, width, height) of the source 1:1 at (x, y) of the destination. The copy
// replaces the destination's pixels: blending stays off whatever the destination's id.
void CopyPart(int32_t destination, int32_t x, int32_t y, int32_t source, int32_t left, int32_t top, int32_t width,
              int32_t height) {
    // Leaves before any state is saved, so there is nothing to undo when the target cannot be set.
    if (!GR_Surface_PushTarget(0, destination)) return;
    CStateManager::Push();
    // Depth is turned off so that the depth buffer cannot reject any of the copied pixels.
    CStateManager::SetRenderState(kRenderStateZEnable, 0);
    CStateManager::SetRenderState(kRenderStateBlendEnable, 0);
    GR_Surface_CopyRect(GR_Surface_GetWidth(destination), GR_Surface_GetHeight(destination), x, y,
                        SurfaceTexture(source), left, top, width, height);
    // Undone in the reverse order of the setup. Both must run on every path past the push, or
    // later drawing would keep the changed states or the wrong target.
    CStateManager::Pop();
    GR_Surface_PopTarget();
}
BUILTIN(F_SurfaceCopy) {
    (void)result;
    const int32_t destination = SurfaceI(args, 0);
    const int32_t arg1 = SurfaceI(args, 1);
    const int32_t arg2 = SurfaceI(args, 2);
    const int32_t source = SurfaceI(args, 3);
    // Checked only after all arguments are converted. The test stops at the first missing surface,
    // so two bad ids give one report, for the destination.
    if (!Exists(destination) || !Exists(source)) return;
    CopyPart(destination, arg1, arg2, source, 0, 0, GR_Surface_GetWidth(source), GR_Surface_GetHeight(source));
}
BUILTIN(F_SurfaceCopyPart) {
    (void)result;
    const int32_t destination = SurfaceI(args, 0);
    const int32_t arg1 = SurfaceI(args, 1);
    const int32_t arg2 = SurfaceI(args, 2);
    const int32_t source = SurfaceI(args, 3);
    const int32_t arg4 = SurfaceI(args, 4);
    const int32_t arg5 = SurfaceI(args, 5);
    const int32_t arg6 = SurfaceI(args, 6);
    const int32_t arg7 = SurfaceI(args, 7);
    if (!Exists(destination) || !Exists(source)) return;
    // Arguments 4 to 7 are the left, top, width and height within the source, where surface_copy
    // passes the full surface.
    CopyPart(destination, arg1, arg2, source, arg4, arg5, arg6, arg7);
}

// The number in each entry has to cover the highest argument index its function reads:
// draw_surface_general reads up to 14 and is entered with 15.
constexpr BuiltinEntry kSurfaceBuiltins[] = {
    {"draw_surface", F_DrawSurface, 3},
    {"draw_surface_ext", F_DrawSurfaceExt, 8},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
    {"draw_surface_part", F_DrawSurfacePart, 7},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
    {"surface_create", F_SurfaceCreate, 2},
    {"surface_create_ext", F_SurfaceCreateExt, 3},
    {"surface_create_special", F_SurfaceCreateSpecial, 3},
    {"surface_resize", F_SurfaceResize, 3},
    {"surface_free", F_SurfaceFree, 1},
    {"surface_exists", F_SurfaceExists, 1},
    {"surface_get_width", F_SurfaceGetWidth, 1},
    {"surface_get_height", F_SurfaceGetHeight, 1},
    {"surface_get_texture", F_SurfaceGetTexture, 1},
    {"surface_get_target", F_SurfaceGetTarget, 0},
    {"surface_get_target_ext", F_SurfaceGetTargetExt, 1},
    {"surface_set_target", F_SurfaceSetTarget, 1},
    {"surface_set_target_ext", F_SurfaceSetTargetExt, 2},
    {"surface_reset_target", F_SurfaceResetTarget, 0},
    {"surface_depth_disable", F_SurfaceDepthDisable, 1},
    {"surface_get_depth_disable", F_SurfaceGetDepthDisable, 0},
    {"surface_getpixel", F_SurfaceGetPixel, 3},
    {"surface_getpixel_ext", F_SurfaceGetPixelExt, 3},
    {"surface_save", F_SurfaceSave, 2},
    {"surface_save_part", F_SurfaceSavePart, 6},
    {"surface_copy", F_SurfaceCopy, 4},
    {"surface_copy_part", F_SurfaceCopyPart, 8},
};

}  // namespace

void Draw_RegisterSurfaceBuiltins() { Builtins_AddTable<kSurfaceBuiltins>(); }

void Draw_InitSurfaces() {
    // Set together with the texture side on the next line, so that what scripts read back matches
    // what is in force, whatever was chosen before.
    g_surfaceDepth = true;
    GR_Texture_SetSurfaceDepth(true);
    RoomRender_InstallSurfaceLinks();
    GR_Surface_InitModule();
}

#undef BUILTIN
