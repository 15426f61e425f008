// builtins_platform.cpp - the platform-service family's working built-ins: URLs, system facts,
// language and region, digests and Base64, GUI sizing, the application surface switches, virtual
// keys, device mice and the game launcher; and the misc family's clipboard, title, priority and
// window-handle members.
#include <strings.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <string>

#include "datafile/game_header.h"
#include "platform/platform_window.h"
#include "data/builtins/builtin_table.h"
#include "data/ds/ds_tables.h"
#include "data/file/file_names.h"
#include "data/text/base64.h"
#include "data/text/hash.h"
#include "input/builtins_platform_internal.h"
#include "input/platform_services.h"
#include "runtime/code/code.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/timing.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

// Gives every built-in the one signature the registration takes. The two instance parameters are
// unnamed because no built-in here looks at the calling instances, and maybe_unused keeps those
// that ignore the result or the arguments free of warnings. A template line may stand directly
// before it, since it expands to an ordinary function head.
#define BUILTIN(name) \
    void name([[maybe_unused]] RValue* result, CInstance*, CInstance*, [[maybe_unused]] int argc, \
              [[maybe_unused]] RValue* args)

// Device numbers run from 0 to 9 in the raw and GUI mouse queries.
constexpr int32_t DEVICE_MICE = 10;

// The hooks through which the rest of the runtime serves these built-ins. They are fetched anew at
// each use, and a hook may be null, so callers test it first and fall back to a fixed answer or do
// nothing.
const PlatformServiceSeams& Seams() { return PlatformServices_Seams(); }

// The GUI setting last asked for by the script. It is kept here even when no guiApply hook is
// installed, because the width and height queries and PlatformServices_GuiSize read it back.
GuiSize g_gui;
// Remembers the switch for application_surface_is_enabled when no surfaceEnabled hook can give the
// live state.
bool g_surfaceEnabled = true;

// Passes the text on as a C string, so a text holding a zero byte would end there.
void SetText(RValue* result, const std::string& text) { Value_SetString(result, text.c_str()); }

bool PlatformIsString(const RValue* v) { return v->Kind() == KIND_STRING; }

// ----- URLs -----

// A name without a scheme is a file of the save area or the game's folder; a path the sandbox
// refuses is not opened.
int32_t OpenFileOrUrl(const char* text) {
    // A colon at index 1 is taken as a drive letter, not a scheme: "C:\a.txt" goes the file way,
    // while "mailto:x", with its colon at index 6, goes on to the URL checks.
    const char* colon = std::strchr(text, ':');
    if (!colon || colon - text == 1) {
        std::string path;
        // The save area is asked first, so a saved file hides an included one of the same name.
        if (LoadSave_SaveFileExists(text)) {
            LoadSave_ResolveSaveName(&path, text);
        } else if (LoadSave_BundleFileExists(text)) {
            LoadSave_ResolveReadName(&path, text);
        } else {
            // Reached when the name has no scheme and is found in neither place; the script gets
            // the error and the answer 0.
            Error_Report(
                "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                "included file.",
                false);
            return 0;
        }
        if (!path.empty()) return Platform_OpenLocalFile(path);
    }
    // Compares six characters without regard to case, so "FILE:/x" is refused as well. "file:x"
    // without the slash does not match.
    if (strncasecmp(text, "file:/", 6) == 0) {
        Error_Report("file URI protocol not support.", false);
        return 0;
    }
    return Platform_OpenUrl(text);
}

BUILTIN(F_UrlOpen) {
    // The answer is set to 0 first, so both error returns below leave a valid result.
    Value_SetReal(result, 0);
    if (argc != 1) {
        Error_Report("Illegal argument count", false);
        return;
    }
    if (!PlatformIsString(&args[0])) {
        Error_Report("Illegal argument type", false);
        return;
    }
    Value_SetReal(result, OpenFileOrUrl(JXGS(args, 0)));
}

// The further arguments are not read.
BUILTIN(F_UrlOpenExt) {
    // Set before the checks for the same reason as in F_UrlOpen. Only a missing first argument is
    // an error here, because the function serves both the two-argument and the three-argument
    // names.
    Value_SetReal(result, 0);
    if (argc < 1) {
        Error_Report("Illegal argument count", false);
        return;
    }
    if (!PlatformIsString(&args[0])) {
        Error_Report("Illegal argument type", false);
        return;
    }
    Value_SetReal(result, OpenFileOrUrl(JXGS(args, 0)));
}

BUILTIN(F_UrlGetDomain) { Value_SetString(result, "localhost"); }

// ----- system facts -----

BUILTIN(F_OsGetInfo) {
    // The map is created for the script: its index is the result, and nothing here destroys it, so
    // the script has to.
    const int32_t map = DsMap_Create();
    GraphicsAdapterInfo adapter;
    // Without the hook the entries below carry the defaults of GraphicsAdapterInfo, so the map has
    // the same adapter keys either way.
    if (Seams().graphicsAdapter) Seams().graphicsAdapter(&adapter);
    DsMap_AddText(map, "video_adapter_description", adapter.description.c_str());
    DsMap_AddDouble(map, "video_adapter_vendorid", adapter.vendorId);
    DsMap_AddDouble(map, "video_adapter_deviceid", adapter.deviceId);
    DsMap_AddDouble(map, "video_adapter_subsysid", adapter.subsysId);
    DsMap_AddDouble(map, "video_adapter_revision", adapter.revision);
    DsMap_AddDouble(map, "video_adapter_dedicatedvideomemory", adapter.dedicatedVideoMemory);
    DsMap_AddDouble(map, "video_adapter_dedicatedsystemmemory", adapter.dedicatedSystemMemory);
    DsMap_AddDouble(map, "video_adapter_sharedsystemmemory", adapter.sharedSystemMemory);
    RValue key, value;
    // Both values are made undefined before their first use, so the setters never meet
    // uninitialised memory. They are then reused for each pointer entry and freed once after the
    // loop.
    Value_InitUndefined(&key);
    Value_InitUndefined(&value);
    // The two entries are pointers, which the text and double helpers cannot carry, so they go
    // through the general add with a key and a value.
    for (auto [name, pointer] : {std::pair{"video_d3d11_device", adapter.device}, {"video_d3d11_context", adapter.context}}) {
        Value_SetString(&key, name);
        Value_SetPointer(&value, pointer);
        DsMap_AddForCode(map, &key, &value);
    }
    Value_Free(&key);
    Value_Free(&value);
    const std::string id = Platform_GetDeviceId();
    // The platform layer answers this exact text when it has no device id; the udid key is then
    // left out rather than filled with the message. A longer id is cut to its first 2047 bytes.
    if (id != "NOT YET SUPPORTED") DsMap_AddText(map, "udid", id.substr(0, 2047).c_str());
    Value_SetReal(result, map);
}

BUILTIN(F_OsGetLanguage) { SetText(result, Platform_Language()); }
BUILTIN(F_OsGetRegion) { SetText(result, Platform_Region()); }
BUILTIN(F_OsGetConfig) { SetText(result, g_GameHeader.configName); }
// The hook is tested before it is called, so with none installed the answer is 0.
BUILTIN(F_OsIsNetworkConnected) { Value_SetReal(result, Seams().networkConnected && Seams().networkConnected() ? 1 : 0); }
BUILTIN(F_OsIsPaused) { Value_SetReal(result, Seams().paused && Seams().paused() ? 1 : 0); }
BUILTIN(F_WindowHasFocus) { Value_SetReal(result, PlatformWindow_HasFocus() ? 1 : 0); }
BUILTIN(F_GetTimer) { Value_SetReal(result, double(Timing_Time())); }
// Bytecode runs through the interpreter: only a compiled build answers 1.
BUILTIN(F_CodeIsCompiled) { Value_SetReal(result, Code_IsCompiledBuild() ? 1 : 0); }

// ----- digests and Base64 -----

std::string Md5OfUnits(const char* text) {
    // The length comes from the string's size and not from strlen: UTF-16 text has a zero byte in
    // each ASCII letter, and a zero-terminated reading would stop after the first one.
    const std::string units = Platform_Utf16Units(text);
    return MD5_Hex(units.data(), int64_t(units.size()));
}
std::string Sha1OfUnits(const char* text) {
    const std::string units = Platform_Utf16Units(text);
    return SHA1_Hex(units.data(), int64_t(units.size()));
}

// The file's digest, from the save area first, then the game's folder; empty when in neither.
template <typename Hex>
std::string FileDigest(const char* name, Hex hex) {
    int64_t size = 0;
    uint8_t* bytes = nullptr;
    if (LoadSave_SaveFileExists(name)) {
        bytes = LoadSave_LoadSaveFile(name, &size);
    } else if (LoadSave_BundleFileExists(name)) {
        bytes = LoadSave_LoadBundleFile(name, &size);
    }
    // A file found in neither place and a load that gave no buffer both end here with an empty
    // text.
    if (!bytes) return "";
    std::string digest = hex(bytes, size);
    // The loader hands over its buffer, so it is released here once the digest has been made.
    MM_FREE(bytes);
    return digest;
}

BUILTIN(F_Md5StringUtf8) {
    const char* text = JXGS(args, 0);
    // Hashes the bytes of the text as they stand, without the terminating zero. The same text
    // therefore gives another digest here than in the unicode variant, which hashes its 16-bit
    // units.
    SetText(result, MD5_Hex(text, int64_t(std::strlen(text))));
}
BUILTIN(F_Md5StringUnicode) { SetText(result, Md5OfUnits(JXGS(args, 0))); }
BUILTIN(F_Md5File) { SetText(result, FileDigest(JXGS(args, 0), [](const void* b, int64_t n) { return MD5_Hex(b, n); })); }
BUILTIN(F_Sha1StringUtf8) {
    const char* text = JXGS(args, 0);
    SetText(result, SHA1_Hex(text, int64_t(std::strlen(text))));
}
BUILTIN(F_Sha1StringUnicode) { SetText(result, Sha1OfUnits(JXGS(args, 0))); }
BUILTIN(F_Sha1File) { SetText(result, FileDigest(JXGS(args, 0), [](const void* b, int64_t n) { return SHA1_Hex(b, n); })); }

BUILTIN(F_Base64Encode) {
    // The script's text is encoded up to its terminating zero, which is not part of the output.
    const char* text = JXGS(args, 0);
    SetText(result, Base64_Encode(text, int64_t(std::strlen(text))));
}
// The decoded bytes are taken as a text: they end at the first zero byte.
BUILTIN(F_Base64Decode) { Value_SetString(result, Base64_Decode(JXGS(args, 0)).c_str()); }

// ----- display and GUI -----

double Dpi(bool y) { return Seams().displayDpi ? Seams().displayDpi(y) : 96; }
// With no displayDpi hook both axes answer 96.
BUILTIN(F_DisplayGetDpiX) { Value_SetReal(result, Dpi(false)); }
BUILTIN(F_DisplayGetDpiY) { Value_SetReal(result, Dpi(true)); }

// Hands the whole stored setting to the renderer's hook; callers must have replaced g_gui before
// this.
void ApplyGui() {
    if (Seams().guiApply) Seams().guiApply(g_gui);
}

// The new setting is made whole from the arguments before it replaces the old: a later argument
// whose conversion throws leaves the GUI as it was.
BUILTIN(F_DisplaySetGuiSize) {
    GuiSize gui;
    gui.width = JXGR(args, 0);
    gui.height = JXGR(args, 1);
    g_gui = gui;
    ApplyGui();
}

BUILTIN(F_DisplaySetGuiMaximise) {
    GuiSize gui;
    // The width and height keep the defaults of GuiSize, so an earlier display_set_gui_size no
    // longer holds once this has run.
    gui.maximise = true;
    // Each argument is read only if it was passed; those left out keep the default of a fresh
    // GuiSize, not the value of the previous call.
    if (argc > 0) gui.scaleX = JXGR(args, 0);
    if (argc > 1) gui.scaleY = JXGR(args, 1);
    if (argc > 2) gui.offsetX = JXGR(args, 2);
    if (argc > 3) gui.offsetY = JXGR(args, 3);
    g_gui = gui;
    ApplyGui();
}

BUILTIN(F_DisplayGetGuiWidth) {
    // A negative width stands for no size of its own, and the display's width is answered instead.
    // Width and height are judged apart: after a size of 640 by -1 the width is 640 and the height
    // is the display's.
    if (g_gui.width >= 0) {
        Value_SetReal(result, g_gui.width);
    } else {
        Value_SetReal(result, Seams().displayWidth ? Seams().displayWidth() : 0);
    }
}
BUILTIN(F_DisplayGetGuiHeight) {
    if (g_gui.height >= 0) {
        Value_SetReal(result, g_gui.height);
    } else {
        Value_SetReal(result, Seams().displayHeight ? Seams().displayHeight() : 0);
    }
}

// ----- application surface -----

BUILTIN(F_ApplicationSurfaceEnable) {
    // The argument is a truth value in the script's sense: 1 switches on, while 0 and exactly 0.5
    // switch off. The flag is stored before the hook is told.
    g_surfaceEnabled = JXGR(args, 0) > 0.5;
    if (Seams().surfaceEnable) Seams().surfaceEnable(g_surfaceEnabled);
}
BUILTIN(F_ApplicationSurfaceIsEnabled) {
    // The hook's answer wins over the remembered flag, since the surface may differ from what was
    // last asked for.
    Value_SetBool(result, Seams().surfaceEnabled ? Seams().surfaceEnabled() : g_surfaceEnabled);
}
BUILTIN(F_ApplicationSurfaceDrawEnable) {
    if (Seams().surfaceDrawEnable) Seams().surfaceDrawEnable(JXGR(args, 0) > 0.5);
}
BUILTIN(F_ApplicationGetPosition) {
    // Stays all zeros when there is no drawRect hook, so the script still gets an array of four
    // numbers.
    double rect[4] = {0, 0, 0, 0};
    if (Seams().drawRect) Seams().drawRect(rect);
    Value_Free(result);
    // Runs from index 3 down to 0, so the first write already needs the full length of the array
    // and the later ones fall inside it.
    for (int i = 3; i >= 0; --i) Value_SetReal(Array_ElementForWrite(result, i), rect[i]);
}

BUILTIN(F_ZslReleaseMode) {
    // The sense is reversed: release mode 1 turns the checked functions off, and 0 turns them on.
    if (Seams().setCheckedFunctions) Seams().setCheckedFunctions(JXGR(args, 0) < 0.5);
}

// ----- virtual keys -----

BUILTIN(F_VirtualKeyAdd) {
    int32_t slot = -1;
    if (Seams().virtualKeyAdd) {
        // The arguments are read into locals one by one because C++ leaves the evaluation order of
        // call arguments open; this way a bad argument is met in the script's order.
        const double arg0 = JXGR(args, 0);
        const double arg1 = JXGR(args, 1);
        const double arg2 = JXGR(args, 2);
        const double arg3 = JXGR(args, 3);
        const int32_t arg4 = JXGI32(args, 4);
        slot = Seams().virtualKeyAdd(arg0, arg1, arg2, arg3, arg4);
    }
    // Scripts hold handles counted from 1, so slot 0 becomes handle 1. A failed add, or no hook at
    // all, answers -1.
    Value_SetReal(result, slot < 0 ? -1 : slot + 1);
}

// The slot of a handle, or -1 after the error for one outside the table.
int32_t VirtualKeySlot(const RValue* args) {
    // Undoes the shift made by F_VirtualKeyAdd. With a count of 8 the handles 1 to 8 give the
    // slots 0 to 7; handle 0 and the -1 of a failed add turn negative and are reported.
    const int32_t slot = JXGI32(args, 0) - 1;
    if (slot < 0 || slot >= Seams().virtualKeyCount) {
        Error_Report("Illegal virtual key handle", false);
        return -1;
    }
    return slot;
}

BUILTIN(F_VirtualKeyDelete) {
    const int32_t slot = VirtualKeySlot(args);
    // VirtualKeySlot has already reported a bad handle, so a negative slot is dropped quietly.
    if (slot >= 0 && Seams().virtualKeyDelete) Seams().virtualKeyDelete(slot);
}
BUILTIN(F_VirtualKeyShow) {
    const int32_t slot = VirtualKeySlot(args);
    // Show and hide share one hook and differ only in its flag.
    if (slot >= 0 && Seams().virtualKeyShow) Seams().virtualKeyShow(slot, true);
}
BUILTIN(F_VirtualKeyHide) {
    const int32_t slot = VirtualKeySlot(args);
    if (slot >= 0 && Seams().virtualKeyShow) Seams().virtualKeyShow(slot, false);
}

// ----- device mice -----

template <int Kind>
BUILTIN(F_DeviceMouseCheck) {
    bool on = false;
    if (Seams().deviceMouseCheck) {
        // The device is read in its own statement so that it is converted before the button. Kind
        // reaches the hook unchanged: the table below uses 0 for the held query, 1 for pressed and
        // 2 for released.
        const int32_t device = JXGI32(args, 0);
        on = Seams().deviceMouseCheck(device, JXGI32(args, 1), Kind);
    }
    Value_SetReal(result, on ? 1 : 0);
}

// Y picks the axis in this and the next two templates: false for x, true for y.
template <bool Y>
BUILTIN(F_DeviceMouseRoom) {
    Value_SetReal(result, Seams().deviceMouseRoom ? Seams().deviceMouseRoom(JXGI32(args, 0), Y) : 0);
}

template <bool Y>
BUILTIN(F_DeviceMouseRaw) {
    const int32_t device = JXGI32(args, 0);
    // Folds the range test and the hook test into one flag, so an unknown device answers 0 just as
    // a missing hook does.
    const bool known = device >= 0 && device < DEVICE_MICE && Seams().deviceMouseWindow;
    Value_SetReal(result, known ? Seams().deviceMouseWindow(device, Y) : 0);
}

template <bool Y>
BUILTIN(F_DeviceMouseToGui) {
    const int32_t device = JXGI32(args, 0);
    if (device < 0 || device >= DEVICE_MICE) return;
    // Rounds down to a whole GUI pixel, also below zero: 10.7 gives 10 and -0.5 gives -1.
    Value_SetReal(result, Seams().deviceMouseGui ? std::floor(Seams().deviceMouseGui(device, Y)) : 0);
}

// ----- the game launcher -----

BUILTIN(F_JxgPlayerRun) {
    // Both texts are copied into strings before any path is resolved, so the later steps do not
    // lean on the arguments' own storage.
    const std::string game = JXGS(args, 0);
    const std::string save = JXGS(args, 1);
    std::string gamePath;
    // The game's folder is used only when the file is there and not in the save area. A name found
    // in neither resolves to the save area.
    if (LoadSave_SaveFileExists(game.c_str()) || !LoadSave_BundleFileExists(game.c_str())) {
        LoadSave_ResolveSaveName(&gamePath, game.c_str());
    } else {
        LoadSave_ResolveReadName(&gamePath, game.c_str());
    }
    std::string savePath;
    // The save path is resolved in the save area without asking whether it exists.
    LoadSave_ResolveSaveName(&savePath, save.c_str());
    if (Seams().gameChange) Seams().gameChange(gamePath, savePath);
    MainConsole->Output("Launching game from jxg_player_run..\n");
}
BUILTIN(F_JxgPlayerRestarted) { Value_SetReal(result, Seams().restarted && Seams().restarted() ? 1 : 0); }
BUILTIN(F_JxgPlayerLaunchArgs) { SetText(result, Seams().launchArgs ? Seams().launchArgs() : std::string()); }

// ----- the misc family's members -----

BUILTIN(F_ClipboardHasText) { Value_SetReal(result, PlatformClipboard_GetText().empty() ? 0 : 1); }
BUILTIN(F_ClipboardGetText) { SetText(result, PlatformClipboard_GetText()); }
BUILTIN(F_ClipboardSetText) { PlatformClipboard_SetText(JXGS(args, 0)); }

BUILTIN(F_SetApplicationTitle) { PlatformWindow_SetTitle(JXGS(args, 0)); }

// Process niceness stands for the priority class; raising it needs privileges, so the call is
// best effort and a refusal changes nothing.
BUILTIN(F_SetProgramPriority) {
    const int32_t level = JXGI32(args, 0);
    // Stays 0, the normal niceness, for every level not named below, such as 1, 0 or -1.
    int nice = 0;
    // Niceness runs against the level: -20 is the most favoured and 19 the least, so the high
    // level 3 maps to the lowest number.
    if (level == 3) nice = -20;
    else if (level == 2) nice = -10;
    else if (level == -3) nice = 19;
    // An id of 0 means the calling process.
    setpriority(PRIO_PROCESS, 0, nice);
}

BUILTIN(F_WindowHandle) { Value_SetPointer(result, PlatformWindow_Handle()); }
BUILTIN(F_WindowDevice) {
    GraphicsAdapterInfo adapter;
    if (Seams().graphicsAdapter) Seams().graphicsAdapter(&adapter);
    Value_SetPointer(result, adapter.device);
}

// Several names may share one function, and the number belongs to the name: F_UrlOpenExt stands
// with 2 and with 3. The table is constexpr at namespace scope because it is passed to
// Builtins_AddTable as a template argument.
constexpr BuiltinEntry kWorking[] = {
    {"url_open", F_UrlOpen, 1},
    {"Jaxo_OpenURL", F_UrlOpen, 1},
    {"url_open_ext", F_UrlOpenExt, 2},
    {"Jaxo_OpenURL_ext", F_UrlOpenExt, 2},
    {"url_open_full", F_UrlOpenExt, 3},
    {"Jaxo_OpenURL_full", F_UrlOpenExt, 3},
    {"url_get_domain", F_UrlGetDomain, 1},
    {"os_get_info", F_OsGetInfo, 0},
    {"os_get_language", F_OsGetLanguage, 0},
    {"os_get_region", F_OsGetRegion, 0},
    {"os_get_config", F_OsGetConfig, 0},
    {"Jaxo_GetConfig", F_OsGetConfig, 0},
    {"os_is_network_connected", F_OsIsNetworkConnected, 0},
    {"os_is_paused", F_OsIsPaused, 0},
    {"Jaxo_OSPauseEvent", F_OsIsPaused, 0},
    {"window_has_focus", F_WindowHasFocus, 0},
    {"get_timer", F_GetTimer, 0},
    {"Jaxo_GetTimer", F_GetTimer, 0},
    {"code_is_compiled", F_CodeIsCompiled, 0},
    {"md5_string_utf8", F_Md5StringUtf8, 1},
    {"md5_string_unicode", F_Md5StringUnicode, 1},
    {"md5_file", F_Md5File, 1},
    {"sha1_string_utf8", F_Sha1StringUtf8, 1},
    {"sha1_string_unicode", F_Sha1StringUnicode, 1},
    {"sha1_file", F_Sha1File, 1},
    {"base64_encode", F_Base64Encode, 1},
    {"base64_decode", F_Base64Decode, 1},
    {"display_get_dpi_x", F_DisplayGetDpiX, 0},
    {"display_get_dpi_y", F_DisplayGetDpiY, 0},
    {"display_set_gui_size", F_DisplaySetGuiSize, 2},
    {"display_set_gui_maximise", F_DisplaySetGuiMaximise, 2},
    {"display_set_gui_maximize", F_DisplaySetGuiMaximise, 2},
    {"display_get_gui_width", F_DisplayGetGuiWidth, 0},
    {"display_get_gui_height", F_DisplayGetGuiHeight, 0},
    {"application_surface_enable", F_ApplicationSurfaceEnable, 1},
    {"application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0},
    {"application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1},
    {"application_get_position", F_ApplicationGetPosition, 0},
    {"zsl_release_mode", F_ZslReleaseMode, 1},
    {"virtual_key_add", F_VirtualKeyAdd, 5},
    {"Jaxo_AddVirtualKey", F_VirtualKeyAdd, 5},
    {"virtual_key_delete", F_VirtualKeyDelete, 1},
    {"Jaxo_DeleteVirtualKey", F_VirtualKeyDelete, 1},
    {"virtual_key_show", F_VirtualKeyShow, 1},
    {"Jaxo_ShowVirtualKey", F_VirtualKeyShow, 1},
    {"virtual_key_hide", F_VirtualKeyHide, 1},
    {"Jaxo_HideVirtualKey", F_VirtualKeyHide, 1},
    {"device_mouse_check_button", F_DeviceMouseCheck<0>, 2},
    {"Jaxo_MouseCheckButton", F_DeviceMouseCheck<0>, 2},
    {"device_mouse_check_button_pressed", F_DeviceMouseCheck<1>, 2},
    {"Jaxo_MouseCheckButtonPressed", F_DeviceMouseCheck<1>, 2},
    {"device_mouse_check_button_released", F_DeviceMouseCheck<2>, 2},
    {"Jaxo_MouseCheckButtonReleased", F_DeviceMouseCheck<2>, 2},
    {"device_mouse_x", F_DeviceMouseRoom<false>, 1},
    {"Jaxo_MouseX", F_DeviceMouseRoom<false>, 1},
    {"device_mouse_y", F_DeviceMouseRoom<true>, 1},
    {"Jaxo_MouseY", F_DeviceMouseRoom<true>, 1},
    {"device_mouse_raw_x", F_DeviceMouseRaw<false>, 1},
    {"Jaxo_MouseXRaw", F_DeviceMouseRaw<false>, 1},
    {"device_mouse_raw_y", F_DeviceMouseRaw<true>, 1},
    {"Jaxo_MouseYRaw", F_DeviceMouseRaw<true>, 1},
    {"device_mouse_x_to_gui", F_DeviceMouseToGui<false>, 1},
    {"device_mouse_y_to_gui", F_DeviceMouseToGui<true>, 1},
    {"jxg_player_run", F_JxgPlayerRun, 4},
    {"jxg_player_restarted", F_JxgPlayerRestarted, 0},
    {"jxg_player_launch_args", F_JxgPlayerLaunchArgs, 0},
};

}  // namespace

void PlatformBuiltins_RegisterWorking() {
    // Puts the script-visible settings back to their defaults, so registering again does not carry
    // over what an earlier game chose. The hooks are not told of it.
    g_gui = GuiSize{};
    g_surfaceEnabled = true;
    Builtins_AddTable<kWorking>();
}

// This and the next two functions register the misc family's members in small groups. They stand
// here because the built-ins live in this file's unnamed namespace and cannot be named elsewhere.
void Platform_RegisterWindowHandleBuiltins() {
    Code_Function_Add("window_handle", F_WindowHandle, 0, 0);
    Code_Function_Add("window_device", F_WindowDevice, 0, 0);
}

void Platform_RegisterPriorityBuiltins() {
    Code_Function_Add("set_program_priority", F_SetProgramPriority, 1, 0);
    Code_Function_Add("set_application_title", F_SetApplicationTitle, 1, 0);
}

void Platform_RegisterClipboardBuiltins() {
    Code_Function_Add("clipboard_has_text", F_ClipboardHasText, 0, 0);
    Code_Function_Add("clipboard_set_text", F_ClipboardSetText, 1, 0);
    Code_Function_Add("clipboard_get_text", F_ClipboardGetText, 0, 0);
}

#undef BUILTIN

// Gives a reference to the live setting, not a copy: a caller that keeps it sees later changes by
// the script.
const GuiSize& PlatformServices_GuiSize() { return g_gui; }
