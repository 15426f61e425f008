// room_render.h - the draw phase of a step: the application surface, the pre-draw event, views
// with their cameras and ports, the room drawn per view (clear, draw-begin, layers back to front
// or the legacy depth order, draw-end), the post-draw event, the surface-stack check, the
// application surface composited onto the window, the GUI events in GUI coordinates and the
// cursor sprite.
#pragma once

#include <cstdint>

#include "gfx/device/matrix.h"
#include "gfx/device/view.h"

class CInstance;
class CRoom;
struct CLayer;

// Draw event sub-numbers (event type 8).
constexpr int32_t DRAW_EVENT_DRAW = 0;
constexpr int32_t DRAW_EVENT_GUI = 64;
constexpr int32_t DRAW_EVENT_BEGIN = 72;
constexpr int32_t DRAW_EVENT_END = 73;
constexpr int32_t DRAW_EVENT_GUI_BEGIN = 74;
constexpr int32_t DRAW_EVENT_GUI_END = 75;
constexpr int32_t DRAW_EVENT_PRE = 76;
constexpr int32_t DRAW_EVENT_POST = 77;

// The render's state that the built-ins and the surfaces read.
struct RoomRenderState {
    bool appSurfaceDrawAuto = true;   // application_surface_draw_enable
    bool appSurfaceInUse = true;      // the enabled flag at the start of this frame's draw
    int32_t reenableWidth = -1, reenableHeight = -1;
    float portScaleX = 1, portScaleY = 1;
    int32_t viewCurrent = 0;
    bool guiDrawing = false;
    bool drawing = false;  // Run_Draw is under way
    // GUI settings of the display built-ins: size (-1 unset), maximise with offsets and scales.
    double guiWidth = -1, guiHeight = -1;
    bool guiMaximise = false;
    double guiOffsetX = 2147483648.0, guiOffsetY = 2147483648.0;
    double guiScaleX = 1, guiScaleY = 1;
    CMatrix inverseGui;
};
extern RoomRenderState g_RoomRender;

void Run_Draw();
// The game screen sized to the room: the union of the visible views' ports (from 8 x 8) with
// views on, else the room, no larger than the screen; an unchanged size does nothing.
void Run_FitWindowToRoom();
void Run_DrawView(const GfxViewBounds& bounds);
void Run_DrawEventPass(const GfxViewBounds& bounds, int32_t type, int32_t sub);
// The pass with an optional clear before the first instance that gets the event; true when it cleared.
bool Run_PreDrawPass(const GfxViewBounds& bounds, int32_t type, int32_t sub, bool clear);
void Run_UpdateViews();
void Room_DrawLayers(const GfxViewBounds& bounds);
void Layer_DrawInstanceElement(CInstance* inst);
void Layer_RunScript(int32_t layerId, int32_t script, int32_t type, int32_t sub);
// Sets the shader a layer is drawn under (the caller resets it after the layer).
void Layer_ApplyShader(int32_t shader);
void Room_DrawLegacyInstances();
// A room without layers: its instances, legacy tiles and particle systems by decreasing depth.
void Room_DrawLegacyDepthSorted(const GfxViewBounds& bounds);
void Run_DrawApplicationSurface(int32_t surface, float x, float y, float width, float height, bool keepAspect,
                                bool resetStates);
void GUI_ComputeTransform(CMatrix* world, CMatrix* inverse, float* scaleX, float* scaleY, float* offsetX,
                          float* offsetY);
void GUI_UpdateTransform();
void GUI_BeginDraw();

// A fresh run: the render state at its start values.
void RoomRender_Reset();
// The frame loop's display (device frame begin and end around the room render), the device start
// with the main window, and the GUI and application-surface settings of the display built-ins.
void RoomRender_InstallHooks();
// The application surface and the GUI pass as the surface stack reads them.
void RoomRender_InstallSurfaceLinks();
// Run end: the device the run started goes.
void RoomRender_ShutdownGraphics();

// The room's eight view-port records of the window mapping from its views: each visible view of
// a room with views enabled fills its record, the others are inactive (null: all eight inactive).
class CRoom;
void Window_SetViewPortsFromRoom(const CRoom* room);
// Installs the current room into the window mapping (start-up, with the room hooks).
void Room_InstallWindowLink();
