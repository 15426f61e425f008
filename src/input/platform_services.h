// platform_services.h - what the platform-service built-ins ask of the operating system: the
// language and region of the user's locale, the kernel version, the machine's id, opening URLs and
// local files through the desktop's opener, and the digests of texts. What other code owns (the
// input state's virtual buttons and device mice, the room render's GUI layer and application
// surface, the display's facts, the request list, the pause flag, the restart loop's game change)
// is reached through the seams below, which the input layer, the room render and start-up install;
// each seam left empty answers as the service would with nothing behind it.
#pragma once

#include <cstdint>
#include <string>

// ----- language and region -----

struct LanguagePair {
    int32_t id;  // the primary language id
    const char* code;
};
// The 120 pairs in their search order.
const LanguagePair* Platform_LanguageTable(int* count);
// The code of the first pair whose id is `primaryId`, else "--".
const char* Platform_LanguageForId(int32_t primaryId);
// The primary language id of a locale name ("da_DK.UTF-8"), -1 when it names no known language.
int32_t Platform_LanguageIdOfLocale(const std::string& locale);
// The country of a locale name ("DK"), empty when it has none.
std::string Platform_RegionOfLocale(const std::string& locale);
// The user's locale name as POSIX chooses it for messages: LC_ALL, LC_MESSAGES, then LANG.
std::string Platform_UserLocale();
std::string Platform_Language();  // os_get_language
std::string Platform_Region();     // os_get_region

// ----- system facts -----

// A kernel release text ("6.1.0-18-amd64") as major x 65536 + minor; 0 when it has no number.
int32_t Platform_VersionOfRelease(const char* release);
int32_t Platform_OSVersion();  // os_version, from uname
// The machine's id ("/etc/machine-id" by default), or "NOT SUPPORTED".
std::string Platform_GetDeviceId();
void Platform_SetMachineIdPath(const char* path);  // null: the default

// ----- URLs -----

// The designed slash clean-up: '\' becomes '/', and a run of slashes becomes one, except directly
// after a colon, where it becomes two.
std::string Platform_TidyUrl(const std::string& url);
// Whether a URL may be handed to the opener: http and https only (any case).
bool Platform_UrlSchemeAllowed(const std::string& url);
// Hands a local file (an absolute path) to the opener as a "file://" URL; 0 or 1 as below.
int32_t Platform_OpenLocalFile(const std::string& path);
// Hands a URL to the opener; 0 on success, 1 on failure (after the console line and the
// "Could not launch openUrl" report).
int32_t Platform_OpenUrl(const std::string& url);

// ----- digests -----

// The text's characters as 16-bit little-endian units (a character above U+FFFF as its low 16
// bits, then its high bits).
std::string Platform_Utf16Units(const char* text);

// ----- seams to what other code owns, installed at start-up -----

struct GuiSize {
    double width = -1, height = -1;
    bool maximise = false;
    double scaleX = 1, scaleY = 1;
    double offsetX = 2147483648.0, offsetY = 2147483648.0;
};

struct GraphicsAdapterInfo {
    std::string description;
    double vendorId = 0, deviceId = 0, subsysId = 0, revision = 0;
    double dedicatedVideoMemory = 0, dedicatedSystemMemory = 0, sharedSystemMemory = 0;
    void* device = nullptr;
    void* context = nullptr;
};

struct PlatformServiceSeams {
    // Virtual buttons of the input state: a free slot is claimed with its rectangle and key
    // (answer the slot, or -1 when none is free); the table's size; free, show and hide by slot.
    int32_t (*virtualKeyAdd)(double x, double y, double w, double h, int32_t key) = nullptr;
    int32_t virtualKeyCount = 0;
    void (*virtualKeyDelete)(int32_t slot) = nullptr;
    void (*virtualKeyShow)(int32_t slot, bool shown) = nullptr;
    // Device mice: the button checks (kind 0 held, 1 pressed, 2 released), room and window
    // positions, and the window position mapped into the GUI layer.
    bool (*deviceMouseCheck)(int32_t device, int32_t button, int32_t kind) = nullptr;
    double (*deviceMouseRoom)(int32_t device, bool y) = nullptr;
    double (*deviceMouseWindow)(int32_t device, bool y) = nullptr;
    double (*deviceMouseGui)(int32_t device, bool y) = nullptr;
    // The GUI layer: its size request (applied at once while the GUI layer draws) and the
    // display size it falls back to.
    void (*guiApply)(const GuiSize& size) = nullptr;
    int32_t (*displayWidth)() = nullptr;
    int32_t (*displayHeight)() = nullptr;
    double (*displayDpi)(bool y) = nullptr;
    // The application surface and the window's draw rectangle (left, top, right, bottom).
    void (*surfaceEnable)(bool on) = nullptr;
    bool (*surfaceEnabled)() = nullptr;
    void (*surfaceDrawEnable)(bool on) = nullptr;
    void (*drawRect)(double out[4]) = nullptr;
    // The checked or unchecked grid and vertex writers.
    void (*setCheckedFunctions)(bool checked) = nullptr;
    // The request list's id counter, read without advancing it.
    int32_t (*currentRequestId)() = nullptr;
    // The pause flag of the pause-event step.
    bool (*paused)() = nullptr;
    // The game change of the restart loop: the next game, its save folder; the launcher text and
    // whether this run is a restart.
    void (*gameChange)(const std::string& gameFile, const std::string& saveFolder) = nullptr;
    bool (*restarted)() = nullptr;
    std::string (*launchArgs)() = nullptr;
    // Internet reachability and the graphics adapter for os_get_info.
    bool (*networkConnected)() = nullptr;
    bool (*graphicsAdapter)(GraphicsAdapterInfo* out) = nullptr;
};
void PlatformServices_SetSeams(const PlatformServiceSeams& seams);
const PlatformServiceSeams& PlatformServices_Seams();
// The GUI size the game asked for last (width and height -1 when none).
const GuiSize& PlatformServices_GuiSize();

// ----- registration -----

// The platform-service family with its absent-service members, ending with the runtime's
// internal built-ins.
void Jaxo_Functions_Register();
// The Windows 8 / UWP stubs and the push notification stubs, each its own family.
void Win8_Functions_Register();
void InitPushFunctions();
// The misc family's members whose routines live here.
void Platform_RegisterWindowHandleBuiltins();  // window_handle, window_device
void Platform_RegisterPriorityBuiltins();      // set_program_priority, set_application_title
void Platform_RegisterClipboardBuiltins();     // clipboard_has_text, clipboard_get_text, clipboard_set_text
