// service_wiring.cpp - start-up's installation of the services behind the lower layers' seams,
// and the table of every seam start-up fills.
#include "app/service_wiring.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/builtins_misc.h"
#include "app/debugger_wiring.h"
#include "datafile/command_line.h"
#include "draw/debug_overlay.h"
#include "datafile/frame_seams.h"
#include "app/game_save.h"
#include "platform/platform_window.h"
#include "datafile/profiler.h"
#include "app/shell.h"
#include "app/startup.h"
#include "app/step.h"
#include "audio/emitter/audio_emitter.h"
#include "data/buffer/buffer_graphics.h"
#include "data/ds/builtins_ds.h"
#include "data/file/platform_files.h"
#include "draw/background/background.h"
#include "draw/image/png_codec.h"
#include "draw/screen_read.h"
#include "draw/skeleton/skeleton_services.h"
#include "draw/skeleton/skeleton_sprite.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "datafile/texture_page_chunks.h"
#include "room/room.h"
#include "world/objects/event_dispatch.h"
#include "world/objects/object_definition.h"
#include "draw/text/font_table.h"
#include "gfx/batch/vertex_buffer.h"
#include "gfx/device/device.h"
#include "gfx/device/device_links.h"
#include "gfx/gl/gl_device.h"
#include "gfx/texture/pixels.h"
#include "gfx/texture/surface.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"
#include "gfx/texture/tpage_entry.h"
#include "input/dialog_platform.h"
#include "input/builtins_interaction.h"
#include "input/dialogs.h"
#include "input/main_window.h"
#include "input/platform_services.h"
#include "input/window_mapping.h"
#include "world/objects/builtin_variables.h"
#include "net/async/async_requests.h"
#include "net/http/image_url_fetch.h"
#include "net/server/server.h"
#include "platform/network_state.h"
#include "runtime/code/script.h"
#include "runtime/support/console.h"
#include "runtime/support/error_hooks.h"
#include "runtime/vm/vm.h"
#include "world/action_builtins.h"
#include "world/timeline.h"

namespace {

// ----- texture handles -----

// A pointer names a page entry only when a sprite, background (tile set) or font handed it out.
bool OwnedPageEntry(const void* pointer) {
    return Sprite_HoldsPageEntry(pointer) || Background_HoldsPageEntry(pointer) || Font_HoldsPageEntry(pointer);
}

// ----- surfaces for buffers -----

bool SurfaceSize(int32_t surface, int32_t* width, int32_t* height) {
    const CSurface* s = GR_Surface_Get(surface);
    if (!s) return false;
    *width = s->width;
    *height = s->height;
    return true;
}

bool SurfaceRead(int32_t surface, uint8_t* pixels) {
    const CSurface* s = GR_Surface_Get(surface);
    std::vector<uint32_t> block;
    if (!s || !GR_Surface_GrabPixels(surface, 0, 0, s->width, s->height, &block)) return false;
    std::memcpy(pixels, block.data(), block.size() * sizeof(uint32_t));
    return true;
}

bool SurfaceWrite(int32_t surface, const uint8_t* pixels) {
    const CSurface* s = GR_Surface_Get(surface);
    CTexture* texture = s ? GR_Texture_GetTexture(s->texture) : nullptr;
    if (!texture) return false;
    std::vector<uint32_t> block(size_t(s->width) * size_t(s->height));
    std::memcpy(block.data(), pixels, block.size() * sizeof(uint32_t));
    return GR_D3D_WritePixels(block.data(), texture, 0, 0, s->width, s->height);
}

const BufferSurfaceService kSurfaceService = {SurfaceSize, SurfaceRead, SurfaceWrite};

// ----- platform facts -----

int32_t DisplayWidth() {
    int32_t w = 0, h = 0;
    GR_GetDisplaySize(&w, &h);
    return w > 0 ? w : PlatformVideo_Display().width;
}

int32_t DisplayHeight() {
    int32_t w = 0, h = 0;
    GR_GetDisplaySize(&w, &h);
    return h > 0 ? h : PlatformVideo_Display().height;
}

// The system's pixels per inch; 96 when it does not say.
double DisplayDpi(bool y) {
    const PlatformDisplay d = PlatformVideo_Display();
    const double dpi = y ? d.dpiY : d.dpiX;
    return dpi > 0 ? dpi : 96;
}

// zsl_release_mode: the checked or the fast forms of the ds grid and vertex writers.
void SetCheckedFunctions(bool checked) {
    DS_SetCheckedMode(checked);
    Function_Vertex_SelectForms(checked);
}

// jxg_player_run: the next pass plays `gameFile`, and this game is the one to come back to.
void GameChange(const std::string& gameFile, const std::string& saveFolder) {
    Runner_RequestGameChange(gameFile, g_Shell.gameFile, saveFolder);
}

bool Restarted() { return !Runner_IsFirstRun(); }
std::string LaunchArgs() { return g_RunnerOptions.launcherText; }

// The adapter as the GL driver names it; the video memory figures are not reported through GL.
bool GraphicsAdapter(GraphicsAdapterInfo* out) {
    if (!GR_D3D_IsReady()) return false;
    const char* renderer = GfxGL_Renderer();
    out->description = renderer ? renderer : "";
    return true;
}

void InstallPlatformFacts() {
    PlatformServiceSeams seams = PlatformServices_Seams();
    seams.displayWidth = DisplayWidth;
    seams.displayHeight = DisplayHeight;
    seams.displayDpi = DisplayDpi;
    seams.setCheckedFunctions = SetCheckedFunctions;
    seams.currentRequestId = Async_PeekNextId;
    seams.paused = Run_PauseActive;
    seams.gameChange = GameChange;
    seams.restarted = Restarted;
    seams.launchArgs = LaunchArgs;
    seams.networkConnected = PlatformNetwork_IsConnected;
    seams.graphicsAdapter = GraphicsAdapter;
    PlatformServices_SetSeams(seams);
}

// ----- the screen as scripts read it -----

void RoomToWindow(float x, float y, int32_t* outX, int32_t* outY) { Window_FromViewRoomCoords(0, x, y, outX, outY); }

void InstallScreen() {
    ScreenServices screen;
    screen.roomToWindow = RoomToWindow;
    screen.drawRect = Window_GetDrawRect;
    screen.clientSize = PlatformWindow_ClientSize;
    Screen_SetServices(screen);
}

// ----- the file picker of a start without a game file -----

bool PickFile(const char* filterName, const char* pattern, std::string* chosen) {
    const std::string filter = std::string(filterName ? filterName : "") + "|" + (pattern ? pattern : "*");
    return PlatformDialogs_Provider()->PickFile(false, filter, "", "", "", chosen);
}

// ----- resource counts -----

int32_t SurfaceCount() { return GR_Surface_CountLive(); }

void InstallResourceCounters() {
    Misc_SetResourceCounter("Sprites", Sprite_CountDefined);
    Misc_SetResourceCounter("Surfaces", SurfaceCount);
    Misc_SetResourceCounter("Fonts", Font_Count);
    Misc_SetResourceCounter("Audio Emitters", Audio_EmitterCount);
}

// ----- what the graphics device asks of the shell -----

void DeviceMessageBox(const char* text) { ShowMessageBox(text); }
// The device's frame begin (25) and end (26) as profiler phases.
void DeviceProfilerPush(int32_t marker) { Profiler_BeginMarker(6, marker); }

void InstallDeviceLinks() {
    g_GfxLinks.messageBox = DeviceMessageBox;
    g_GfxLinks.pumpMessages = Runner_ProcessMessages;
    g_GfxLinks.overlayResetTiming = DebugOverlay_BeginFrame;
    g_GfxLinks.profilerPush = DeviceProfilerPush;
    g_GfxLinks.profilerPop = Profiler_EndMarker;
}

bool DeviceLinksFilled() {
    const GfxDeviceLinks& l = g_GfxLinks;
    return l.freeAllSurfaces && l.releaseVertexBufferDevices && l.createWhiteTexture && l.freeWhiteTexture &&
           l.shaderLayerStart && l.shaderLayerRelease && l.textureResources && l.messageBox && l.pumpMessages &&
           l.overlayBeginFrame && l.overlayDraw && l.overlayResetTiming && l.profilerPush && l.profilerPop;
}

// ----- the start sequence and the error path -----

// The first graphics frame begins before the game is prepared (nothing without a device).
void FirstFrameBegin() {
    if (GR_D3D_IsReady()) GR_D3D_StartFrame();
}

bool StartHooksFilled() {
    const RunnerStartHooks& h = g_RunnerStartHooks;
    return h.graphicsInit && h.inputInit && h.inputEnd && h.firstFrameBegin && h.gameStart && h.gameEnd &&
           h.soundStart && h.soundEnd && h.gameStarted;
}

// The graphics' preparation before a modal dialog is empty on this platform, and the debugger's
// members wait for the debugger.
bool ErrorHooksFilled() {
    const ErrorHooks& h = g_ErrorHooks;
    return h.eventName && h.objectName && h.timeLineName && h.roomName && h.showErrorForm && h.endGame &&
           h.setPendingRoomCode && h.postQuit && h.clearInput && h.currentRun && h.stopRun;
}

// ----- skeleton sprites -----

float SkeletonRoomSpeed() {
    const CRoom* room = Room_Current();
    return room ? static_cast<float>(room->speed) : 0.0f;
}

void SkeletonPerformOtherEvent(CInstance* inst, int32_t sub) { Instance_PerformEvent(inst, inst, EVENT_OTHER, sub); }

// A texture group's skeleton sprites bring their atlas pages.
void SkeletonAtlasPages(int32_t sprite, std::vector<int32_t>* out) {
    const CSprite* s = Sprite_Get(sprite);
    const CSkeletonSprite* k = s ? s->SkeletonData() : nullptr;
    if (!k) return;
    for (int32_t i = 0; i < k->GetPageCount(); ++i) out->push_back(k->GetPageTexture(i));
}

void InstallSkeletons() {
    SkeletonServices s;
    s.roomSpeed = SkeletonRoomSpeed;
    s.performOtherEvent = SkeletonPerformOtherEvent;
    s.setEventData = BuiltInVariables_SetEventDataMap;
    Skeleton_SetServices(s);
    TextureGroup_SetSkeletonAtlasPages(SkeletonAtlasPages);
}

// ----- the table -----

bool PlatformSeamsFilled() {
    const PlatformServiceSeams& s = PlatformServices_Seams();
    const void* members[] = {
        reinterpret_cast<const void*>(s.virtualKeyAdd),    reinterpret_cast<const void*>(s.virtualKeyDelete),
        reinterpret_cast<const void*>(s.virtualKeyShow),   reinterpret_cast<const void*>(s.deviceMouseCheck),
        reinterpret_cast<const void*>(s.deviceMouseRoom),  reinterpret_cast<const void*>(s.deviceMouseWindow),
        reinterpret_cast<const void*>(s.deviceMouseGui),   reinterpret_cast<const void*>(s.guiApply),
        reinterpret_cast<const void*>(s.displayWidth),     reinterpret_cast<const void*>(s.displayHeight),
        reinterpret_cast<const void*>(s.displayDpi),       reinterpret_cast<const void*>(s.surfaceEnable),
        reinterpret_cast<const void*>(s.surfaceEnabled),   reinterpret_cast<const void*>(s.surfaceDrawEnable),
        reinterpret_cast<const void*>(s.drawRect),         reinterpret_cast<const void*>(s.setCheckedFunctions),
        reinterpret_cast<const void*>(s.currentRequestId), reinterpret_cast<const void*>(s.paused),
        reinterpret_cast<const void*>(s.gameChange),       reinterpret_cast<const void*>(s.restarted),
        reinterpret_cast<const void*>(s.launchArgs),       reinterpret_cast<const void*>(s.networkConnected),
        reinterpret_cast<const void*>(s.graphicsAdapter)};
    for (const void* m : members)
        if (!m) return false;
    return s.virtualKeyCount > 0;
}

bool FrameSeamsFilled() {
    const FrameSeams& f = Frame_Seams();
    return f.display && f.input && f.audio && f.network && f.async;
}

}  // namespace

void ServiceWiring_Install() {
    TPageEntry_SetCheck(OwnedPageEntry);
    BufferGraphics_SetSurfaceService(&kSurfaceService);
    Sprite_SetUrlFetcher(ImageUrlFetch_Sprite);
    Background_SetUrlFetcher(ImageUrlFetch_Background);
    InstallPlatformFacts();
    InstallScreen();
    // Headless or without a display no picker shows: a start without a game file then has none.
    if (!g_RunnerOptions.headless && PlatformVideo_IsOpen()) Support_SetOpenFileDialogHook(PickFile);
    // Long loops of interpreted code keep the window answering.
    VM_SetMessagePump(Runner_ProcessMessages);
    InstallResourceCounters();
    InstallDeviceLinks();
    InstallSkeletons();
    g_RunnerStartHooks.firstFrameBegin = FirstFrameBegin;
    g_ErrorHooks.timeLineName = TimeLine_GetName;
    // The remote debugger's hooks and services; its server stays empty, so none connects.
    DebuggerWiring_Install();
}

const std::vector<ServiceSeam>& ServiceWiring_Seams() {
    static const std::vector<ServiceSeam> seams = {
        {"TPageEntry_SetCheck", false, [] { return TPageEntry_Check() != nullptr; }, nullptr},
        {"Dialog_SetShow", false, [] { return Dialog_GetShow() != nullptr; }},
        {"BufferGraphics_SetSurfaceService", false, [] { return BufferGraphics_Surfaces() != nullptr; }},
        {"BufferGraphics_SetVertexService", false, [] { return BufferGraphics_Vertices() != nullptr; }},
        {"Sprite_SetUrlFetcher", false, [] { return Sprite_UrlFetcher() != nullptr; }},
        {"Background_SetUrlFetcher", false, [] { return Background_UrlFetcher() != nullptr; }},
        {"PlatformServices_SetSeams", false, PlatformSeamsFilled},
        {"Frame_SetSeams", false, FrameSeamsFilled},
        {"g_RunnerStartHooks", false, StartHooksFilled},
        {"g_RunnerStartHooks(splashFrame)", true, nullptr, "the splash screen (splash.png drawn at start)"},
        {"g_ErrorHooks", false, ErrorHooksFilled},
        {"g_ErrorHooks(debugger)", false,
         [] { return g_ErrorHooks.debugIsConnected && g_ErrorHooks.debugWaitWhilePaused && g_ErrorHooks.debugSetPendingErrorText; }},
        // The debug overlay joins when the device starts on a window.
        {"g_GfxLinks", true, DeviceLinksFilled},
        {"Screen_SetServices", false,
         [] {
             const ScreenServices& s = Screen_Services();
             return s.roomToWindow && s.drawRect && s.clientSize;
         }},
        {"PNG_SetSaveNameResolver", false, [] { return PNG_SaveNameResolver() != nullptr; }},
        {"Support_SetMessageBoxHook", true, [] { return Support_MessageBoxHook() != nullptr; }},
        {"Support_SetOpenFileDialogHook", true, [] { return Support_OpenFileDialogHook() != nullptr; }},
        {"Dialog_SetProvider", true, [] { return &Dialog_Provider() == PlatformDialogs_Provider(); }},
        {"VM_SetMessagePump", false, [] { return VM_MessagePump() != nullptr; }},
        {"Misc_SetResourceCounter", false, Misc_ResourceCountersComplete},
        {"Action_SetHandler(drawing)", false, [] { return Action_Handler(ACTION_DRAWING) != nullptr; }},
        {"Action_SetHandler(particles)", false, [] { return Action_Handler(ACTION_PARTICLES) != nullptr; }},
        {"Action_SetHandler(sound)", false, [] { return Action_Handler(ACTION_SOUND) != nullptr; }},
        {"Action_SetHandler(motion)", false, [] { return Action_Handler(ACTION_MOTION) != nullptr; }},
        {"Action_SetHandler(paths)", false, [] { return Action_Handler(ACTION_PATHS) != nullptr; }},
        {"Action_SetHandler(game)", false, [] { return Action_Handler(ACTION_GAME) != nullptr; }},
        {"Action_SetHandler(resources)", false, nullptr, "a handler for the legacy resource actions"},
        {"Action_SetHandler(platform)", false, nullptr, "a handler for the legacy platform actions"},
        {"BuiltInVariables_SetPhysicsHooks", false,
         [] { return BuiltInVariables_PhysicsHooks().get && BuiltInVariables_PhysicsHooks().set; }},
        {"Console_SetDebuggerHook", false, [] { return Console_DebuggerHook() != nullptr; }},
        {"Server_SetDebuggerHooks", false,
         [] {
             const DebuggerHooks& h = Server_DebuggerHooks();
             return h.connected && h.disconnected && h.packet;
         }},
        {"Script_SetStartWait", false, [] { return Script_StartWait() != nullptr; }},
        {"VM_SetDebugHooks, Debug_SetServices", false, DebuggerWiring_Filled},
        {"Interaction_SetDebuggerHooks", false,
         [] {
             const InteractionDebuggerHooks& h = Interaction_DebuggerHooks();
             return h.connected && h.startThread && h.stopThread && h.logEvent;
         }},
        {"Skeleton_SetServices", false,
         [] {
             const SkeletonServices& s = Skeleton_Services();
             return s.roomSpeed && s.performOtherEvent && s.setEventData;
         }},
        {"Misc_SetExternalCalls", false, [] { return Misc_ExternalCalls().define && Misc_ExternalCalls().call; }},
    };
    return seams;
}
