// service_wiring.cpp - start-up's installation of the services behind the lower layers' seams.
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
#include "app/splash_screen.h"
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

void DeviceMessageBox(const char* text) { ShowMessageBoxConsoleFirst(text); }
// The device's frame begin (25) and end (26) as profiler phases.
void DeviceProfilerPush(int32_t marker) { Profiler_BeginMarker(6, marker); }

void InstallDeviceLinks() {
    g_GfxLinks.messageBox = DeviceMessageBox;
    g_GfxLinks.pumpMessages = Runner_ProcessMessages;
    g_GfxLinks.overlayResetTiming = DebugOverlay_BeginFrame;
    g_GfxLinks.profilerPush = DeviceProfilerPush;
    g_GfxLinks.profilerPop = Profiler_EndMarker;
}

// ----- the start sequence and the error path -----

// The first graphics frame begins before the game is prepared (nothing without a device).
void FirstFrameBegin() {
    if (GR_D3D_IsReady()) GR_D3D_StartFrame();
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
    g_RunnerStartHooks.splashFrame = SplashScreen_Frame;
    // The window losing the user's attention is the pause event the next step reports.
    g_WindowInputHooks.pauseEvent = Run_RegisterPauseEvent;
    g_ErrorHooks.timeLineName = TimeLine_GetName;
    // The remote debugger's hooks and services; its server stays empty, so none connects.
    DebuggerWiring_Install();
}
