// room_render.cpp - the draw phase of a step: application surface, views and cameras, the room
// drawn per view, the draw-type event passes, compositing, the GUI pass and the cursor.
#include "room/room_render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "datafile/builtin_variable_links.h"
#include "datafile/command_line.h"
#include "draw/background/background.h"
#include "draw/debug_overlay.h"
#include "datafile/game_header.h"
#include "datafile/game_options.h"
#include "datafile/frame_seams.h"
#include "input/main_window.h"
#include "platform/platform_window.h"
#include "datafile/profiler.h"
#include "datafile/run_state.h"
#include "datafile/start_hooks.h"
#include "room/particles/particle_draw.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_draw.h"
#include "draw/sprite/sprite_table.h"
#include "gfx/device/device.h"
#include "gfx/device/device_links.h"
#include "gfx/state/draw_state.h"
#include "gfx/batch/primitives.h"
#include "gfx/state/state_manager.h"
#include "gfx/texture/surface.h"
#include "gfx/texture/texture.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/shader/shader.h"
#include "input/platform_services.h"
#include "input/io_state.h"
#include "input/window_mapping.h"
#include "input/window_ops.h"
#include "world/objects/object_definition.h"
#include "platform/gl_context.h"
#include "room/camera.h"
#include "room/layers/layer_elements.h"
#include "room/layers/layers.h"
#include "room/room.h"
#include "runtime/code/script.h"
#include "runtime/instance/instance_services.h"
#include "runtime/support/error.h"
#include "runtime/support/error_hooks.h"
#include "runtime/value/value.h"
#include "world/objects/event_dispatch.h"
#include "world/objects/object_definition.h"
#include "world/run_command.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

RoomRenderState g_RoomRender;

namespace {

constexpr int32_t kPhaseDraw = 12;
constexpr int32_t kPhaseDrawView = 13;
constexpr double kGuiOffsetUnset = 2147483648.0;
constexpr const char* kUnbalancedStack = "Unbalanced surface stack. You MUST use surface_reset_target() for each set.";

bool g_deviceStarted = false;
int32_t g_cursorFrame = 0;

bool RoomRenderVersion2() { return Instance_Options().version2; }

// A profiler marker held for a scope.
struct PhaseMark {
    explicit PhaseMark(int32_t id) : on(g_ProfilerActive) {
        if (on) Profiler_BeginMarker(PROFILER_KIND_PHASE, id);
    }
    ~PhaseMark() {
        if (on) Profiler_EndMarker();
    }
    bool on;
};

// The client size the game asks for: the main window's when it has one, else the header's.
void RequestedWindowSize(int32_t* w, int32_t* h) {
    *w = g_MainWindow.width > 0 ? g_MainWindow.width : g_MainWindowSettings.width;
    *h = g_MainWindow.height > 0 ? g_MainWindow.height : g_MainWindowSettings.height;
}

// The device's back-buffer size; without a device (a headless run) the size the game asks for, so
// that its draw events get the bounds and GUI transform a windowed run gives them.
void WindowSize(int32_t* w, int32_t* h) {
    if (GR_D3D_IsReady()) GR_D3D_GetWindowSize(w, h);
    else RequestedWindowSize(w, h);
}

uint32_t WindowColour() { return g_GameOptions.windowColour | 0xFF000000u; }

bool HasLayers(const CRoom* room) { return room->layers.first != nullptr; }

bool Drawable(const CInstance* inst) {
    return (inst->instanceFlags & INSTANCE_FLAG_VISIBLE) && inst->IsLive();
}

bool HasEvent(const CInstance* inst, int32_t type, int32_t sub) {
    return inst->object && inst->object->HasEvent(type, sub);
}

void SetViewCurrent(int32_t view) {
    g_RoomRender.viewCurrent = view;
    BuiltInVariables_SetViewCurrent(view);
}

void SetLayerDepth(const CLayer* layer) { GR_SetDepth(g_LayerForceDrawDepth ? g_LayerForcedDepth : float(layer->depth)); }

// A layer's shader holds for its scripts and elements and is reset after them; true when one was set.
bool BeginLayerShader(const CLayer* layer) {
    if (layer->shader == -1) return false;
    Layer_ApplyShader(layer->shader);
    return true;
}
void EndLayerShader(bool set) {
    if (set) Shader_Reset();
}

// The walk of one layer's leading instance elements for an event; false when none is left.
template <typename Fn>
void ForEachLayerInstance(CLayer* layer, Fn&& fn) {
    for (CLayerElement* e = layer->firstElement; e && e->kind == LAYER_ELEMENT_INSTANCE; e = e->next) {
        CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
        if (!inst) continue;
        if (inst->instanceFlags & INSTANCE_FLAG_DEACTIVATED) break;
        fn(inst);
    }
}

// The legacy follow of a view record: its own borders and speeds, integers.
void FollowWithRecord(CView* view, const CRoom* room) {
    CInstance* inst = Camera_FindTarget(view->followObject);
    if (!inst) return;
    if (inst->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) inst->ComputeBoundingBox(true);
    const float ix = std::floor(inst->x), iy = std::floor(inst->y);
    view->viewX = Camera_FollowAxis(view->viewX, view->viewWidth, float(view->hborder), ix, float(room->width),
                                    float(view->hspeed));
    view->viewY = Camera_FollowAxis(view->viewY, view->viewHeight, float(view->vborder), iy, float(room->height),
                                    float(view->vspeed));
}

// The application surface made, resized or freed as the settings ask, before anything draws.
void PrepareApplicationSurface(int32_t windowW, int32_t windowH) {
    RoomRenderState& r = g_RoomRender;
    if (g_Run.appSurfaceEnabled) {
        if (!r.appSurfaceInUse && r.reenableWidth > 0 && r.reenableHeight > 0) {
            g_Run.appSurfaceWidth = r.reenableWidth;
            g_Run.appSurfaceHeight = r.reenableHeight;
        }
        if (g_Run.appSurfaceWidth <= 0 || g_Run.appSurfaceHeight <= 0) {
            g_Run.appSurfaceWidth = windowW;
            g_Run.appSurfaceHeight = windowH;
        }
        if (!GR_Surface_Exists(g_Run.appSurface)) {
            const int32_t w = g_Run.appSurfaceWidth, h = g_Run.appSurfaceHeight;
            const int32_t id = GR_Surface_Create(w, h, -1);
            g_Run.appSurface = id >= 0 ? id : APP_SURFACE_NONE;
            g_Run.appSurfaceWidth = w;
            g_Run.appSurfaceHeight = h;
        }
        if (g_Run.surfaceResizePending) {
            g_Run.surfaceResizePending = false;
            if (GR_Surface_Resize(g_Run.appSurface, g_Run.pendingSurfaceWidth, g_Run.pendingSurfaceHeight)) {
                g_Run.appSurfaceWidth = g_Run.pendingSurfaceWidth;
                g_Run.appSurfaceHeight = g_Run.pendingSurfaceHeight;
            }
        }
    } else {
        g_Run.appSurfaceWidth = windowW;
        g_Run.appSurfaceHeight = windowH;
        if (GR_Surface_Exists(g_Run.appSurface)) GR_Surface_Free(g_Run.appSurface, true);
        g_Run.appSurface = APP_SURFACE_NONE;
    }
    // A surface that could not be made leaves the frame drawing straight to the window.
    r.appSurfaceInUse = g_Run.appSurfaceEnabled && GR_Surface_Exists(g_Run.appSurface);
}

// A port's far edge. A room or a script gives a port any corner and size: their sum may pass the
// 32-bit range.
int64_t PortEnd(int32_t start, int32_t extent) { return int64_t(start) + extent; }

// A port's corner or size in pixels of the picture. A script gives a port any value, and the scale
// may take it past the 32-bit range: it stops at the range's ends.
int32_t ScaledPort(int32_t value, float scale) {
    const double pixels = double(value) * double(scale);
    if (std::isnan(pixels)) return 0;
    return int32_t(std::clamp(pixels, double(INT32_MIN), double(INT32_MAX)));
}

bool KeepAspect() { return (g_GameHeader.optionFlags & HEADER_KEEP_ASPECT) != 0; }

// Where a surface's picture lands in the area (x, y, w, h): the whole area, or with `keepAspect`
// the largest part of it with the surface's aspect, centred. out: left, top, width, height.
void PictureRect(int32_t surface, float x, float y, float w, float h, bool keepAspect, float out[4]) {
    out[0] = x;
    out[1] = y;
    out[2] = w;
    out[3] = h;
    const int32_t sw = GR_Surface_GetWidth(surface), sh = GR_Surface_GetHeight(surface);
    if (!keepAspect || sw <= 0 || sh <= 0) return;
    const float a = float(sw) / float(sh);
    if (h > w / a) {
        out[3] = w / a;
        out[1] = y + (h - out[3]) / 2.0f;
    } else if (h < w / a) {
        out[2] = h * a;
        out[0] = x + (w - out[2]) / 2.0f;
    }
}

// The window rectangle the application surface lands in: left, top, right, bottom.
void DrawRect(float out[4]) {
    int32_t w, h;
    WindowSize(&w, &h);
    float picture[4] = {0, 0, float(w), float(h)};
    if (GR_Surface_Exists(g_Run.appSurface)) PictureRect(g_Run.appSurface, 0, 0, float(w), float(h), KeepAspect(), picture);
    out[0] = picture[0];
    out[1] = picture[1];
    out[2] = picture[0] + picture[2];
    out[3] = picture[1] + picture[3];
}

bool InGuiPass() { return g_RoomRender.guiDrawing; }


void DrawViews(CRoom* room) {
    RoomRenderState& r = g_RoomRender;
    if (room->clearViewBackground) GR_Draw_Clear(WindowColour());
    for (int32_t i = 0; i < 8; ++i) {
        SetViewCurrent(i);
        CView* view = room->views[i];
        if (!view || !view->enabled) continue;
        bool viewTarget = false;
        const float scaleX = r.portScaleX, scaleY = r.portScaleY;
        if (view->surfaceId != -1 && GR_Surface_Exists(view->surfaceId)) {
            VertexBuilder_Flush();
            if (RoomRenderVersion2()) g_CameraManager.SetActiveCamera(view->cameraId);
            viewTarget = GR_Surface_PushTarget(0, view->surfaceId);
            if (viewTarget) GR_SetViewport(0, 0, GR_Surface_GetWidth(view->surfaceId), GR_Surface_GetHeight(view->surfaceId));
        } else {
            GR_SetViewport(ScaledPort(view->portX, scaleX), ScaledPort(view->portY, scaleY),
                           ScaledPort(view->portWidth, scaleX), ScaledPort(view->portHeight, scaleY));
        }
        if (RoomRenderVersion2()) {
            g_CameraManager.SetActiveCamera(view->cameraId);
            if (CCamera* camera = g_CameraManager.GetActiveCamera()) {
                camera->RunBeginScript();
                // The begin script may have destroyed it.
                if ((camera = g_CameraManager.GetActiveCamera())) camera->Apply();
            }
        } else {
            GR_SetViewArea(view->viewX, view->viewY, view->viewWidth, view->viewHeight, view->angle);
        }
        Run_DrawView(GR_GetViewBounds());
        if (viewTarget) GR_Surface_PopTarget();
        r.portScaleX = scaleX;
        r.portScaleY = scaleY;
        if (RoomRenderVersion2()) {
            if (CCamera* camera = g_CameraManager.GetActiveCamera()) camera->RunEndScript();
            g_CameraManager.SetActiveCamera(-1);
        }
    }
    VertexBuilder_Flush();
}

void DrawWholeRoom(CRoom* room) {
    SetViewCurrent(0);
    VertexBuilder_Flush();
    GR_SetViewport(0, 0, g_Run.appSurfaceWidth, g_Run.appSurfaceHeight);
    if (RoomRenderVersion2()) {
        Camera_SetDefaultView(0, 0, float(room->width), float(room->height), 0);
    } else {
        GR_SetViewArea(0, 0, float(room->width), float(room->height), 0);
    }
    Run_DrawView(GR_GetViewBounds());
}

void DrawCursor(int32_t windowW, int32_t windowH) {
    CSprite* sprite = Sprite_Get(g_Run.cursorSprite);
    if (!sprite) return;
    CMatrix view;
    Matrix_SetIdentity(&view);
    view.At(3, 0) = -float(windowW) / 2.0f;
    view.At(3, 1) = -float(windowH) / 2.0f;
    view.At(3, 2) = 16000.0f;
    GR_SetMatrix(MATRIX_VIEW, &view);
    const uint8_t noCull = Sprite_GetNoCull();
    Sprite_SetNoCull(1);
    sprite->Draw(float(g_cursorFrame), float(g_MainWindow.mouseX), float(g_MainWindow.mouseY), 1, 1, 0, 0xFFFFFF, 1);
    Sprite_SetNoCull(noCull);
}

// ----- the frame loop's display -----

class RoomDisplay : public IFrameDisplay {
public:
    void FrameBegin() override {
        if (GR_D3D_IsReady()) GR_D3D_StartFrame();
    }
    void FrameEnd(bool present) override {
        if (GR_D3D_IsReady()) GR_D3D_EndFrame(present);
    }
    void RenderRoom() override { Run_Draw(); }
    // While a reset counts down, a window size the game asked for shows at once; the reset then
    // gives the device that size.
    void ResetCountdownStep() override {
        if (GR_D3D_IsReady()) GR_D3D_ApplyWindowSize();
    }
    // The countdown's reset (display_reset, a size or mode change): the device takes its new
    // settings and every surface goes with the old ones. A size the user gave the window is the
    // one it keeps.
    void Reset() override {
        if (!GR_D3D_IsReady()) return;
        MainWindowState& w = g_MainWindow;
        if (w.resizePending && w.newWidth > 0 && w.newHeight > 0) GR_D3D_KeepWindowSize(w.newWidth, w.newHeight);
        w.resizePending = false;
        GR_D3D_Reset();
    }
    // Sleep timing chosen by the game: the frame loop leaves the swap interval alone.
    int32_t TimingMethod() override { return g_GfxShell.sleepTiming ? 1 : 0; }
};
RoomDisplay g_display;

// The device on the main window. A headless run or one without a window has none: its draw events
// still run (Run_Draw), and what they draw goes nowhere.
bool StartGraphics() {
    void* window = PlatformWindow_Handle();
    if (g_RunnerOptions.headless || !window) return true;
    GR_Device_InitModule();
    DebugOverlay_InstallLinks();
    int32_t w, h;
    RequestedWindowSize(&w, &h);
    PlatformGL_GetDrawableSize(window, &w, &h);
#if defined(__SANITIZE_ADDRESS__)
    // The GL driver keeps a little of what it allocates while a context starts (its shader
    // compiler) for the rest of the process, from code the leak checker cannot trace.
    __lsan_disable();
#endif
    // Full screen from the start when the header asks for it (-inawindow has cleared the flag).
    const uint32_t flags = (g_MainWindowSettings.optionFlags & HEADER_FULLSCREEN) ? GR_INIT_FULLSCREEN : 0;
    const bool started = GR_D3D_Init(window, w, h, flags);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    if (!started) return false;
    g_deviceStarted = true;
    g_GfxShell.dataMajorVersion = RoomRenderVersion2() ? 2 : 1;
    return true;
}

void GuiApply(const GuiSize& size) {
    RoomRenderState& r = g_RoomRender;
    r.guiWidth = size.width;
    r.guiHeight = size.height;
    r.guiMaximise = size.maximise;
    r.guiScaleX = size.scaleX;
    r.guiScaleY = size.scaleY;
    r.guiOffsetX = size.offsetX;
    r.guiOffsetY = size.offsetY;
    if (!GR_D3D_IsReady()) return;
    if (r.guiDrawing) {
        GUI_UpdateTransform();
    } else {
        CMatrix world;
        float sx, sy, ox, oy;
        GUI_ComputeTransform(&world, &r.inverseGui, &sx, &sy, &ox, &oy);
    }
}

void SurfaceEnable(bool on) {
    if (g_Run.appSurfaceEnabled) {
        g_RoomRender.reenableWidth = g_Run.appSurfaceWidth;
        g_RoomRender.reenableHeight = g_Run.appSurfaceHeight;
    }
    g_Run.appSurfaceEnabled = on;
}
bool SurfaceEnabled() { return g_Run.appSurfaceEnabled; }
void SurfaceDrawEnable(bool on) { g_RoomRender.appSurfaceDrawAuto = on; }

}  // namespace

// ----- the draw phase -----

void Run_FitWindowToRoom() {
    const CRoom* room = Room_Current();
    if (!room || !GR_D3D_IsReady()) return;
    int64_t wide = room->width, high = room->height;
    if (room->enableViews) {
        wide = high = 8;
        for (const CView* view : room->views) {
            if (!view || !view->enabled) continue;
            wide = std::max(wide, PortEnd(view->portX, view->portWidth));
            high = std::max(high, PortEnd(view->portY, view->portHeight));
        }
    }
    int32_t screenW = 0, screenH = 0, gameW = 0, gameH = 0;
    GR_D3D_GetScreenSize(&screenW, &screenH);
    // A room or a port of no or negative size (a script's room_set_height, say) still leaves the
    // screen a pixel a side.
    const int32_t width = int32_t(std::max<int64_t>(std::min<int64_t>(wide, screenW), 1));
    const int32_t height = int32_t(std::max<int64_t>(std::min<int64_t>(high, screenH), 1));
    GR_GetDisplaySize(&gameW, &gameH);
    if (width == gameW && height == gameH) return;
    GR_SetDisplaySize(width, height);
}

namespace {

// Marks the draw phase under way for its whole length, whichever way it ends.
class DrawingMark {
public:
    explicit DrawingMark(bool* flag) : m_flag(flag), m_was(*flag) { *flag = true; }
    ~DrawingMark() { *m_flag = m_was; }
    DrawingMark(const DrawingMark&) = delete;
    DrawingMark& operator=(const DrawingMark&) = delete;

private:
    bool* m_flag;
    bool m_was;
};

}  // namespace

// Without a device (a headless run) the passes run all the same: game logic lives in draw events
// too, and the drawing built-ins then draw nothing.
void Run_Draw() {
    CRoom* room = Room_Current();
    if (!room) return;
    const PhaseMark mark(kPhaseDraw);
    RoomRenderState& r = g_RoomRender;
    const DrawingMark drawing(&r.drawing);
    const bool v2 = RoomRenderVersion2();
    int32_t windowW, windowH;
    WindowSize(&windowW, &windowH);
    RoomRender_InstallSurfaceLinks();

    PrepareApplicationSurface(windowW, windowH);
    const bool inUse = r.appSurfaceInUse;

    const bool saved3D = g_GfxShell.drawing3D;
    if (v2) g_GfxShell.drawing3D = false;

    GR_SetViewport(0, 0, windowW, windowH);
    if (v2) {
        Camera_SetDefaultView(0, 0, float(windowW), float(windowH), 0);
    } else {
        GR_SetViewArea(0, 0, float(windowW), float(windowH), 0);
    }
    r.portScaleX = r.portScaleY = 1;

    const GfxViewBounds windowBounds{0, 0, windowW, windowH};
    const bool clear = room->clearDisplayBuffer && inUse;
    // The pass runs every frame; only the clear depends on the flag and the application surface.
    bool clearDue = !Run_PreDrawPass(windowBounds, EVENT_DRAW, DRAW_EVENT_PRE, clear) && clear;
    if (v2) g_GfxShell.drawing3D = saved3D;

    const bool onAppSurface = inUse && GR_Surface_PushTarget(0, g_Run.appSurface);
    Run_UpdateViews();
    if (!HasLayers(room)) room->SortTiles();
    if (room->enableViews) DrawViews(room);
    else DrawWholeRoom(room);
    if (onAppSurface) GR_Surface_PopTarget();

    g_GfxShell.drawing3D = false;
    GR_SetViewport(0, 0, windowW, windowH);
    GR_SetViewArea(0, 0, float(windowW), float(windowH), 0);
    const float savedScaleX = r.portScaleX, savedScaleY = r.portScaleY;
    r.portScaleX = r.portScaleY = 1;
    if (clearDue) GR_Draw_Clear(WindowColour());
    Run_DrawEventPass(windowBounds, EVENT_DRAW, DRAW_EVENT_POST);

    if (GR_Surface_StackDepth() > 0) {
        Error_Show(kUnbalancedStack, false);
        return;
    }
    r.portScaleX = savedScaleX;
    r.portScaleY = savedScaleY;
    if (v2) GR_SetDepth(0);
    if (r.appSurfaceDrawAuto && inUse)
        Run_DrawApplicationSurface(g_Run.appSurface, 0, 0, float(windowW), float(windowH), KeepAspect(), true);

    const bool savedPerspective = g_GfxShell.perspective;
    g_GfxShell.drawing3D = false;
    if (!v2) GR_SetDepth(0);

    r.guiDrawing = true;
    GUI_BeginDraw();
    const GfxViewBounds guiBounds = GR_GetViewBounds();
    Run_DrawEventPass(guiBounds, EVENT_DRAW, DRAW_EVENT_GUI_BEGIN);
    Run_DrawEventPass(guiBounds, EVENT_DRAW, DRAW_EVENT_GUI);
    Run_DrawEventPass(guiBounds, EVENT_DRAW, DRAW_EVENT_GUI_END);
    r.guiDrawing = false;

    DrawCursor(windowW, windowH);
    ++g_cursorFrame;

    g_GfxShell.drawing3D = saved3D;
    SetViewCurrent(0);
    g_GfxShell.perspective = savedPerspective;
}

namespace {

// The room's visible background slots of one kind (behind everything, or foregrounds over it),
// each tiled across the view.
void DrawLegacyBackgrounds(const CRoom* room, const GfxViewBounds& bounds, bool foreground) {
    for (const CRoomBackground* slot : room->backgrounds) {
        if (!slot || !slot->visible || (slot->foreground != 0) != foreground) continue;
        CBackground* background = Background_Get(slot->index);
        if (!background) continue;
        background->DrawTiled(slot->x, slot->y, slot->xscale, slot->yscale, slot->tileHorizontally != 0,
                              slot->tileVertically != 0, float(bounds.left), float(bounds.top),
                              float(bounds.right - bounds.left), float(bounds.bottom - bounds.top), slot->blend,
                              slot->alpha);
    }
}

// Whether the tile's box (either order for negative scales) meets the bounds, edges included.
bool TileMeetsBounds(const RoomTile& tile, const GfxViewBounds& bounds) {
    const float x1 = tile.x + float(tile.width) * tile.xscale, y1 = tile.y + float(tile.height) * tile.yscale;
    const float left = std::min(tile.x, x1), right = std::max(tile.x, x1);
    const float top = std::min(tile.y, y1), bottom = std::max(tile.y, y1);
    return right >= float(bounds.left) && left <= float(bounds.right) && bottom >= float(bounds.top) &&
           top <= float(bounds.bottom);
}

void DrawLegacyTile(const RoomTile& tile, const GfxViewBounds& bounds) {
    CBackground* background = Background_Get(tile.backgroundIndex);
    if (!background || !TileMeetsBounds(tile, bounds)) return;
    background->DrawPart(float(tile.sourceLeft), float(tile.sourceTop), float(tile.width), float(tile.height), tile.x,
                         tile.y, tile.xscale, tile.yscale, tile.blend, tile.alpha);
}

}  // namespace

// Instances, legacy tiles and automatically drawn particle systems merged from the highest depth
// down; at equal depths particles come first, then instances, then tiles.
void Room_DrawLegacyDepthSorted(const GfxViewBounds& bounds) {
    CRoom* room = Room_Current();
    room->SortTiles();
    float particles = ParticleSystem_MaxDrawDepth();
    CInstance* inst = room->active.last;
    int32_t tileAt = 0;
    auto nextInstance = [](CInstance* from) {
        while (from && !Drawable(from)) from = from->roomPrev;
        return from;
    };
    auto nextTile = [room](int32_t at) {
        while (at < room->tileCount && !room->tiles[at].visible) ++at;
        return at;
    };
    inst = nextInstance(inst);
    tileAt = nextTile(tileAt);
    auto setDepth = [](float depth) { GR_SetDepth(std::min(depth, 11000.0f)); };
    for (;;) {
        const bool hasTile = tileAt < room->tileCount;
        const float tileDepth = hasTile ? room->tiles[tileAt].depth : 0.0f;
        if (particles > -1e8f && (!inst || particles > inst->depth) && (!hasTile || particles >= tileDepth)) {
            setDepth(particles);
            ParticleSystem_DrawAtDepth(particles);
            particles = ParticleSystem_NextDrawDepth(particles);
        } else if (inst && (!hasTile || tileDepth <= inst->depth)) {
            CInstance* prev = inst->roomPrev;
            setDepth(inst->depth);
            Layer_DrawInstanceElement(inst);
            inst = nextInstance(prev);
        } else if (hasTile) {
            // The tile array may change under a draw event: copy the tile first.
            const RoomTile tile = room->tiles[tileAt];
            setDepth(tile.depth);
            DrawLegacyTile(tile, bounds);
            tileAt = nextTile(tileAt + 1);
        } else {
            break;
        }
    }
}

void Run_DrawView(const GfxViewBounds& bounds) {
    const PhaseMark mark(kPhaseDrawView);
    (void)bounds;
    GR_InvalidateViewBounds();
    CRoom* room = Room_Current();
    uint32_t flags = (g_GfxShell.drawing3D || RoomRenderVersion2()) ? 2 : 0;
    uint32_t colour = 0;
    if (room->drawBackgroundColour) {
        flags |= 1;
        colour = room->backgroundColour | 0xFF000000u;
    }
    // A colour clear always clears depth and stencil with it.
    if (flags) GR_D3D_Clear(colour, 1.0f, 0, (flags & 1) | 2);
    Run_DrawEventPass(bounds, EVENT_DRAW, DRAW_EVENT_BEGIN);
    if (HasLayers(room)) {
        Room_DrawLayers(bounds);
    } else {
        GR_SetDepth(12000);
        DrawLegacyBackgrounds(room, bounds, false);
        if (room->tileCount > 0) Room_DrawLegacyDepthSorted(bounds);
        else Room_DrawLegacyInstances();
        GR_SetDepth(-12000);
        DrawLegacyBackgrounds(room, bounds, true);
        GR_SetDepth(-13000);
    }
    Run_DrawEventPass(bounds, EVENT_DRAW, DRAW_EVENT_END);
}

void Room_DrawLegacyInstances() {
    CRoom* room = Room_Current();
    // The active list runs in ascending depth: from its end, the highest depth draws first.
    // Automatically drawn particle systems merge in by depth, before instances of a lower one.
    float particles = ParticleSystem_MaxDrawDepth();
    auto drawParticlesAbove = [&particles](const CInstance* inst) {
        while (particles > -1e8f && (!inst || particles > inst->depth)) {
            if (g_GfxShell.drawing3D) GR_SetDepth(std::min(particles, 11000.0f));
            ParticleSystem_DrawAtDepth(particles);
            particles = ParticleSystem_NextDrawDepth(particles);
        }
    };
    CInstance* prev;
    for (CInstance* inst = room->active.last; inst; inst = prev) {
        prev = inst->roomPrev;
        if (!Drawable(inst)) continue;
        drawParticlesAbove(inst);
        if (g_GfxShell.drawing3D) GR_SetDepth(std::min(inst->depth, 11000.0f));
        Layer_DrawInstanceElement(inst);
    }
    drawParticlesAbove(nullptr);
}

namespace {

// The render's own share of a layer walk: instances (the walk ends at the first deactivated one,
// which the layer keeps at its end) and automatically drawn particle systems.
bool DrawOtherElement(const GfxViewBounds&, CLayer*, CLayerElement* e, void*) {
    if (e->kind == LAYER_ELEMENT_INSTANCE) {
        CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
        if (!inst) return true;
        if (inst->instanceFlags & INSTANCE_FLAG_DEACTIVATED) return false;
        Layer_DrawInstanceElement(inst);
    } else if (e->kind == LAYER_ELEMENT_PARTICLE) {
        ParticleSystem_DrawIfAutomatic(static_cast<CLayerParticleElement*>(e)->systemIndex);
    }
    return true;
}

}  // namespace

void Room_DrawLayers(const GfxViewBounds& bounds) {
    CRoom* room = Room_Current();
    for (CLayer* layer = room->layers.last; layer; layer = layer->prev) {
        if (!layer->visible) continue;
        SetLayerDepth(layer);
        const bool shaded = BeginLayerShader(layer);
        Layer_RunScript(layer->id, layer->beginScript, EVENT_DRAW, DRAW_EVENT_DRAW);
        Layer_DrawElements(bounds, layer, DrawOtherElement, nullptr);
        Layer_RunScript(layer->id, layer->endScript, EVENT_DRAW, DRAW_EVENT_DRAW);
        EndLayerShader(shaded);
    }
    VertexBuilder_Flush();
}

void Layer_DrawInstanceElement(CInstance* inst) {
    if (!Drawable(inst)) return;
    if (HasEvent(inst, EVENT_DRAW, DRAW_EVENT_DRAW)) {
        CInstance* saved = Sprite_GetCurrentInstance();
        Sprite_SetCurrentInstance(inst);
        Instance_PerformEvent(inst, inst, EVENT_DRAW, DRAW_EVENT_DRAW);
        Sprite_SetCurrentInstance(saved);
    } else {
        Sprite_DrawInstance(inst);
    }
}

void Layer_ApplyShader(int32_t shader) { Shader_Set(shader); }

void Layer_RunScript(int32_t layerId, int32_t script, int32_t type, int32_t sub) {
    if (script == -1) return;
    ErrorReportContext& context = g_ErrorContext;
    const int32_t savedObject = context.objectIndex, savedType = context.eventType, savedSub = context.eventSubNumber;
    context.objectIndex = layerId;
    context.eventType = type;
    context.eventSubNumber = sub;
    RValue result;
    Value_InitUndefined(&result);
    if (g_GameHeader.generational) {
        CInstance* global = Game_GlobalInstance();
        Script_Execute(script, global, global, 0, &result, nullptr);
    } else {
        CInstance* inst = Layer_EnsureScriptInstance();
        const uint32_t savedFlags = inst->instanceFlags;
        const int32_t savedLayer = inst->layer;
        inst->instanceFlags |= INSTANCE_FLAG_ON_LAYER;
        inst->layer = layerId;
        Script_Execute(script, inst, inst, 0, &result, nullptr);
        // The script may have ended the run and taken the instance with it.
        if (Layer_ScriptInstance() == inst) {
            inst->instanceFlags = (savedFlags & ~INSTANCE_FLAGS_OWN) | (inst->instanceFlags & INSTANCE_FLAGS_OWN);
            inst->layer = savedLayer;
        }
    }
    Value_Free(&result);
    context.objectIndex = savedObject;
    context.eventType = savedType;
    context.eventSubNumber = savedSub;
}

void Run_DrawEventPass(const GfxViewBounds& bounds, int32_t type, int32_t sub) {
    (void)bounds;
    GR_InvalidateViewBounds();
    CRoom* room = Room_Current();
    if (!room) return;
    if (!HasLayers(room)) {
        CInstance* prev;
        for (CInstance* inst = room->active.last; inst; inst = prev) {
            prev = inst->roomPrev;
            if (Drawable(inst) && HasEvent(inst, type, sub)) Instance_PerformEvent(inst, inst, type, sub);
        }
        return;
    }
    for (CLayer* layer = room->layers.last; layer; layer = layer->prev) {
        if (!layer->visible) continue;
        const bool shaded = BeginLayerShader(layer);
        Layer_RunScript(layer->id, layer->beginScript, type, sub);
        SetLayerDepth(layer);
        ForEachLayerInstance(layer, [type, sub](CInstance* inst) {
            if (Drawable(inst) && HasEvent(inst, type, sub)) Instance_PerformEvent(inst, inst, type, sub);
        });
        Layer_RunScript(layer->id, layer->endScript, type, sub);
        EndLayerShader(shaded);
    }
}

bool Run_PreDrawPass(const GfxViewBounds& bounds, int32_t type, int32_t sub, bool clear) {
    (void)bounds;
    GR_InvalidateViewBounds();
    CRoom* room = Room_Current();
    if (!room) return false;
    bool cleared = false;
    auto perform = [&](CInstance* inst) {
        if (!Drawable(inst) || !HasEvent(inst, type, sub)) return;
        if (clear && !cleared) {
            GR_Draw_Clear(WindowColour());
            cleared = true;
        }
        Instance_PerformEvent(inst, inst, type, sub);
    };
    if (!HasLayers(room)) {
        CInstance* prev;
        for (CInstance* inst = room->active.last; inst; inst = prev) {
            prev = inst->roomPrev;
            perform(inst);
        }
        return cleared;
    }
    for (CLayer* layer = room->layers.last; layer; layer = layer->prev) {
        if (!layer->visible) continue;
        const bool shaded = BeginLayerShader(layer);
        Layer_RunScript(layer->id, layer->beginScript, type, sub);
        ForEachLayerInstance(layer, perform);
        Layer_RunScript(layer->id, layer->endScript, type, sub);
        EndLayerShader(shaded);
    }
    return cleared;
}

void Run_UpdateViews() {
    CRoom* room = Room_Current();
    if (!room || !room->enableViews) {
        Window_SetViewPortsFromRoom(nullptr);
        return;
    }
    for (int32_t i = 0; i < 8; ++i) {
        CView* view = room->views[i];
        if (!view || !view->enabled) continue;
        if (RoomRenderVersion2()) {
            if (CCamera* camera = view->cameraId == -1 ? nullptr : g_CameraManager.GetCamera(view->cameraId)) {
                SetViewCurrent(i);
                camera->Update();
                SetViewCurrent(0);
            }
        } else {
            FollowWithRecord(view, room);
        }
    }
    // The window-to-room mappings follow the views as they now stand.
    Window_SetViewPortsFromRoom(room);
    int64_t left = 999999, top = 999999, right = -999999, bottom = -999999;
    for (CView* view : room->views) {
        if (!view || !view->enabled) continue;
        left = std::min<int64_t>(left, view->portX);
        top = std::min<int64_t>(top, view->portY);
        right = std::max(right, PortEnd(view->portX, view->portWidth));
        bottom = std::max(bottom, PortEnd(view->portY, view->portHeight));
    }
    // Ports with no extent (none visible, or all of zero size) leave the scale at 1.
    if (right > left && bottom > top) {
        g_RoomRender.portScaleX = float(g_Run.appSurfaceWidth) / float(right - left);
        g_RoomRender.portScaleY = float(g_Run.appSurfaceHeight) / float(bottom - top);
    }
    Window_SetSurfaceScale(g_RoomRender.portScaleX, g_RoomRender.portScaleY);
}

void Run_DrawApplicationSurface(int32_t surface, float x, float y, float width, float height, bool keepAspect,
                                bool resetStates) {
    VertexBuilder_Flush();
    if (GR_Surface_GetTexture(surface) < 0) return;
    if (resetStates) {
        // The composite is an opaque copy: no culling, depth test, lighting, fog, blending, alpha
        // test or stencil. The states are put back afterwards so the GUI draws as scripts set it.
        CStateManager::Push();
        for (int32_t state : {RS_CULLMODE, RS_ZTESTENABLE, RS_LIGHTING, RS_FOGENABLE, RS_BLENDENABLE,
                              RS_ALPHATESTENABLE, RS_STENCILENABLE})
            CStateManager::SetRenderState(state, 0);
    }
    float picture[4];
    PictureRect(surface, x, y, width, height, keepAspect, picture);
    GR_Surface_DrawStretched(surface, picture[0], picture[1], picture[2], picture[3], 0xFFFFFF, 1.0f);
    VertexBuilder_Flush();
    if (resetStates) {
        CStateManager::Pop();
        CStateManager::ApplyAll();
    }
}

// ----- the GUI layer -----

void GUI_ComputeTransform(CMatrix* world, CMatrix* inverse, float* scaleX, float* scaleY, float* offsetX,
                          float* offsetY) {
    const RoomRenderState& r = g_RoomRender;
    int32_t windowW, windowH;
    WindowSize(&windowW, &windowH);
    const bool appSurface = GR_Surface_Exists(g_Run.appSurface);
    const double guiW = r.guiWidth > 0 ? r.guiWidth : (appSurface ? g_Run.appSurfaceWidth : windowW);
    const double guiH = r.guiHeight > 0 ? r.guiHeight : (appSurface ? g_Run.appSurfaceHeight : windowH);
    float rect[4];
    DrawRect(rect);
    float sx, sy, ox, oy;
    if (r.guiMaximise) {
        ox = -std::floor(float(windowW) * 0.5f) + (r.guiOffsetX != kGuiOffsetUnset ? float(r.guiOffsetX) : 0.0f);
        oy = -std::floor(float(windowH) * 0.5f) + (r.guiOffsetY != kGuiOffsetUnset ? float(r.guiOffsetY) : 0.0f);
        sx = float(r.guiScaleX);
        sy = float(r.guiScaleY);
    } else {
        sx = float((rect[2] - rect[0]) / guiW);
        sy = float((rect[3] - rect[1]) / guiH);
        ox = -std::floor((rect[2] - rect[0]) * 0.5f);
        oy = -std::floor((rect[3] - rect[1]) * 0.5f);
    }
    Matrix_SetIdentity(world);
    world->At(0, 0) = sx;
    world->At(1, 1) = sy;
    world->At(3, 0) = ox;
    world->At(3, 1) = oy;
    world->At(3, 2) = 16000.0f;
    Matrix_SetIdentity(inverse);
    inverse->At(0, 0) = 1.0f / sx;
    inverse->At(1, 1) = 1.0f / sy;
    inverse->At(3, 0) = -(float(windowW) * 0.5f + ox) / sx;
    inverse->At(3, 1) = -(float(windowH) * 0.5f + oy) / sy;
    inverse->At(3, 2) = -1.0f;
    // Window points reach the GUI layer through the inverse.
    Window_SetGUITransform(inverse->m);
    *scaleX = sx;
    *scaleY = sy;
    *offsetX = ox;
    *offsetY = oy;
}

void GUI_UpdateTransform() {
    CMatrix world;
    float sx, sy, ox, oy;
    GUI_ComputeTransform(&world, &g_RoomRender.inverseGui, &sx, &sy, &ox, &oy);
    GR_SetMatrix(MATRIX_VIEW, &world);
    // A scale of 0 folds the whole layer onto one point, a non-finite one throws it off the window:
    // nothing of it can show, and the bounds below would be NaN or infinite. Nothing passes the cull.
    if (!std::isfinite(sx) || !std::isfinite(sy) || sx == 0.0f || sy == 0.0f) {
        GR_SetViewBounds(0, 0, 0, 0, 0);
        GR_InvalidateViewBounds();
        return;
    }
    int32_t windowW, windowH;
    WindowSize(&windowW, &windowH);
    const float left = std::floor((-float(windowW) / 2.0f - ox) / sx);
    const float right = std::ceil((float(windowW) / 2.0f - ox) / sx);
    const float top = std::floor((-float(windowH) / 2.0f - oy) / sy);
    const float bottom = std::ceil((float(windowH) / 2.0f - oy) / sy);
    GR_SetViewBounds(left, top, right - left, bottom - top, 0);
    GR_InvalidateViewBounds();
}

void GUI_BeginDraw() {
    int32_t windowW, windowH;
    WindowSize(&windowW, &windowH);
    GR_SetViewport(0, 0, windowW, windowH);
    CMatrix projection;
    Matrix_BuildOrtho(&projection, float(windowW), -float(windowH), 1.0f, 32000.0f);
    GR_SetMatrix(MATRIX_PROJECTION, &projection);
    GUI_UpdateTransform();
}

// ----- set-up -----

void RoomRender_Reset() {
    g_RoomRender = RoomRenderState{};
    Matrix_SetIdentity(&g_RoomRender.inverseGui);
    g_cursorFrame = 0;
}

namespace {

void OverlayGameSize(int32_t* width, int32_t* height) {
    *width = Window_GetGameWidth();
    *height = Window_GetGameHeight();
}

// The pointer in the overlay's units: the room (or view 0's port when views are on and it is
// visible) stretched over the window, from the step's window mouse position (the played one
// under -playback); a click is a release of the left button.
bool OverlayPointer(int32_t* x, int32_t* y) {
    int32_t windowW = 0, windowH = 0;
    WindowSize(&windowW, &windowH);
    int32_t refW = windowW, refH = windowH;
    if (const CRoom* room = Room_Current()) {
        refW = room->width, refH = room->height;
        if (room->enableViews && room->views[0] && room->views[0]->enabled)
            refW = room->views[0]->portWidth, refH = room->views[0]->portHeight;
    }
    if (windowW <= 0 || windowH <= 0) return false;
    *x = int32_t(int64_t(refW) * g_IOInput.windowMouseX / windowW);
    *y = int32_t(int64_t(refH) * g_IOInput.windowMouseY / windowH);
    return IO_MouseButtonReleased(1, 0);
}

}  // namespace

namespace {

// The surface stack's hold on cameras: the camera active at a push is given back, with the area
// and matrices it had, at the matching pop; in between the default camera shows the surface.
bool SurfaceSaveCamera(int32_t* id, float area[5], CMatrix* view, CMatrix* projection) {
    CCamera* camera = g_CameraManager.GetActiveCamera();
    if (!camera) return false;
    if (camera->IsViewDirty()) camera->RebuildViewMatrix();
    *id = camera->GetId();
    area[0] = camera->GetViewX();
    area[1] = camera->GetViewY();
    area[2] = camera->GetViewWidth();
    area[3] = camera->GetViewHeight();
    area[4] = camera->GetViewAngle();
    *view = camera->GetViewMatrix();
    *projection = camera->GetProjMatrix();
    return true;
}

void SurfaceShowCamera(float width, float height) {
    // A game may have destroyed the default camera: the surface is then shown without one.
    if (!g_CameraManager.GetCamera(g_DefaultCameraId)) {
        g_CameraManager.SetActiveCamera(-1);
        GR_SetViewArea(0, 0, width, height, 0);
        return;
    }
    Camera_SetDefaultView(0, 0, width, height, 0);
}

// With a camera active at the reset (the default camera the set made active, or one the game made
// active meanwhile), the camera active at the set comes back active with the area and matrices it
// had, rather than the default camera taking them: the room render runs the end script of the
// view's own camera after its draw. With none active, or none saved, the plain view area as before.
void SurfaceRestoreCamera(int32_t id, const float area[5], const CMatrix* view, const CMatrix* projection) {
    CCamera* camera = g_CameraManager.GetActiveCamera();
    if (camera && id != -1) {
        if (CCamera* saved = g_CameraManager.GetCamera(id)) camera = saved;
    } else {
        camera = nullptr;
    }
    if (!camera) {
        if (id == -1) g_CameraManager.SetActiveCamera(-1);
        GR_SetViewArea(area[0], area[1], area[2], area[3], area[4]);
        return;
    }
    g_CameraManager.SetActiveCamera(camera->GetId());
    camera->SetViewX(area[0]);
    camera->SetViewY(area[1]);
    camera->SetViewWidth(area[2]);
    camera->SetViewHeight(area[3]);
    camera->SetViewAngle(area[4]);
    camera->SetViewAndProjMatrices(*view, *projection);
    camera->Apply();
}

}  // namespace

void RoomRender_InstallSurfaceLinks() {
    GfxSurfaceLinks links;
    links.getNoCull = Sprite_GetNoCull;
    links.setNoCull = Sprite_SetNoCull;
    links.version2 = RoomRenderVersion2;
    links.saveCamera = SurfaceSaveCamera;
    links.showSurfaceCamera = SurfaceShowCamera;
    links.restoreCamera = SurfaceRestoreCamera;
    links.appSurfaceId = &g_Run.appSurface;
    links.appSurfaceWidth = &g_Run.appSurfaceWidth;
    links.appSurfaceHeight = &g_Run.appSurfaceHeight;
    links.inGuiPass = InGuiPass;
    links.guiBeginDraw = GUI_BeginDraw;
    GR_Surface_SetLinks(links);
}

void RoomRender_InstallHooks() {
    RoomRender_Reset();
    RoomRender_InstallSurfaceLinks();
    OverlayMenuLinks menu;
    menu.gameSize = OverlayGameSize;
    menu.pointer = OverlayPointer;
    menu.spriteMarker = Object_SpriteMarkerSeen;
    DebugOverlay_SetMenuLinks(menu);
    FrameSeams seams = Frame_Seams();
    seams.display = &g_display;
    Frame_SetSeams(seams);
    g_RunnerStartHooks.graphicsInit = StartGraphics;
    PlatformServiceSeams platform = PlatformServices_Seams();
    platform.guiApply = GuiApply;
    platform.surfaceEnable = SurfaceEnable;
    platform.surfaceEnabled = SurfaceEnabled;
    platform.surfaceDrawEnable = SurfaceDrawEnable;
    PlatformServices_SetSeams(platform);
}

void RoomRender_ShutdownGraphics() {
    if (!g_deviceStarted) return;
    g_deviceStarted = false;
    GR_Device_ShutdownModule();
}

void Window_SetViewPortsFromRoom(const CRoom* room) {
    for (int32_t i = 0; i < 8; ++i) {
        Window_ClearViewPort(i);
        const CView* v = room && room->enableViews ? room->views[i] : nullptr;
        if (v && v->enabled)
            Window_SetViewPort(i, static_cast<float>(v->portX), static_cast<float>(v->portY),
                               static_cast<float>(v->portWidth), static_cast<float>(v->portHeight), v->viewX, v->viewY,
                               v->viewWidth, v->viewHeight, v->angle, v->surfaceId, v->cameraId);
    }
}

void Room_InstallWindowLink() {
    WindowRoomLink link;
    link.size = [](int32_t* width, int32_t* height) {
        const CRoom* room = Room_Current();
        if (!room) return false;
        *width = room->width;
        *height = room->height;
        return true;
    };
    link.viewToWindow = [](int32_t index) {
        const CRoom* room = Room_Current();
        const CView* view = room ? room->views[index] : nullptr;
        return view && view->enabled && view->surfaceId == -1;
    };
    link.setViewPorts = [] { Window_SetViewPortsFromRoom(Room_Current()); };
    Window_SetRoomLink(link);
}
