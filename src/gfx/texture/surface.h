// surface.h - surfaces: off-screen images scripts draw into and from, each a render-target texture
// of the texture table known by a small id that is never handed out again; and the surface stack,
// the saved drawing set-ups behind setting and resetting the draw target. The room render keeps
// its application surface in the same table and binds it through the same stack.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/device/matrix.h"

struct CSurface {
    int32_t id;
    int32_t texture;  // texture-table id, -1 while it has none
    int32_t width, height;
};

// Entries the stack holds, and what is said when it is full.
constexpr int32_t GR_SURFACE_STACK_SIZE = 17;

// What the surfaces need from the room render. Every link may stay null.
struct GfxSurfaceLinks {
    // The application surface's id and cached size (internal storage when null).
    int32_t* appSurfaceId = nullptr;
    int32_t* appSurfaceWidth = nullptr;
    int32_t* appSurfaceHeight = nullptr;
    // The GUI pass: while it runs, emptying the stack starts the GUI drawing set-up again.
    bool (*inGuiPass)() = nullptr;
    void (*guiBeginDraw)() = nullptr;
    // The no-cull switch of sprite drawing, saved and restored with each stack entry.
    uint8_t (*getNoCull)() = nullptr;
    void (*setNoCull)(uint8_t on) = nullptr;
    // Cameras, used only while `version2` answers true: the active camera's id, view area and
    // matrices (false when none is active); the default camera made active and showing a surface;
    // the saved camera (-1: none) made active again with what it showed.
    bool (*version2)() = nullptr;
    bool (*saveCamera)(int32_t* id, float area[5], CMatrix* view, CMatrix* projection) = nullptr;
    void (*showSurfaceCamera)(float width, float height) = nullptr;
    void (*restoreCamera)(int32_t id, const float area[5], const CMatrix* view, const CMatrix* projection) = nullptr;
};
void GR_Surface_SetLinks(const GfxSurfaceLinks& links);

// Empties the table and the stack (the next id starts at 0 again); installs the device's link
// that frees every surface.
void GR_Surface_InitModule();

int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id);
// format 1 and 2 select the two other render-target formats.
int32_t GR_Surface_CreateSpecial(int32_t width, int32_t height, int32_t id, int32_t format);
bool GR_Surface_Exists(int32_t id);
// The surfaces that exist (the application surface among them).
int32_t GR_Surface_CountLive();
CSurface* GR_Surface_Get(int32_t id);
int32_t GR_Surface_GetWidth(int32_t id);
int32_t GR_Surface_GetHeight(int32_t id);
int32_t GR_Surface_GetTexture(int32_t id);
// The application surface is only freed when forced.
void GR_Surface_Free(int32_t id, bool force);
CSurface* GR_Surface_FreeTexture(int32_t id);
bool GR_Surface_ReleaseTexture(int32_t id);
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height);
void GR_Surface_FreeAll();
bool GR_Surface_IsInStack(int32_t id);
// A copy of a rectangle; the parts outside the surface are zero (a console line says so).
bool GR_Surface_GrabPixels(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                           std::vector<uint32_t>* out);

bool GR_Surface_PushTarget(int32_t slot, int32_t id);
bool GR_Surface_PopTarget();
int32_t GR_Surface_GetTarget();
int32_t GR_Surface_GetTargetExt(int32_t slot);
int32_t GR_Surface_StackDepth();
int32_t GR_Surface_AppSurfaceId();

// Drawing a surface: an id without a surface draws nothing (DrawPart reports it and answers false).
void GR_Surface_Draw(int32_t id, float x, float y);
void GR_Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angleDegrees,
                        uint32_t colour, float alpha);
void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, uint32_t colour, float alpha);
void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xscale, float yscale, float angleDegrees, uint32_t colour1, uint32_t colour2,
                            uint32_t colour3, uint32_t colour4, float alpha);
void GR_Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool tileHorizontally,
                          bool tileVertically, float left, float top, float width, float height, uint32_t colour,
                          float alpha);
