// sdl_window.cpp - the shell's platform side over SDL2: the display, the main window, its
// events (through the event bridge), message boxes and the clipboard.
#include "platform/sdl/sdl_library.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform_window.h"
#include "platform/quit_signals.h"
#include "platform/input_platform.h"
#include "platform/keyboard_platform.h"
#include "platform/sdl/sdl_display_hold.h"
#include "platform/sdl/sdl_events.h"
#include "platform/sdl/sdl_window_size.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The frame a decorated window adds is known only once the window manager has drawn it; size
// fitting needs it before, so the usual title bar and border are assumed.
constexpr int32_t kCaptionHeight = 23;
constexpr int32_t kFrameSize = 4;

bool g_videoOpen = false;
bool g_openOnDemand = false;  // a display is named: the first display query opens the video side
SDL_Window* g_window = nullptr;
std::atomic<bool> g_quitPosted{false};
std::string g_clipboard;  // used while no video device is open
// The second event of an SDL event that stands for two (a key that types a control character).
PlatformEvent g_pending;
bool g_hasPending = false;

std::string g_openFailure;  // why the last open failed although a display was named
std::string g_boxFailure;   // why the last message box could not be shown

bool EnvironmentSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

bool DisplayNamed() {
    return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY") || EnvironmentSet("SDL_VIDEODRIVER");
}

// The display variables as the user set them, for the message of a display that does not open.
std::string NamedDisplays() {
    std::string out;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!EnvironmentSet(name)) continue;
        if (!out.empty()) out += " and ";
        out += std::string(name) + "=\"" + std::getenv(name) + "\"";
    }
    return out;
}

// Drivers that draw where nobody sees: SDL falls back to them when no display server answers,
// which is right only when they were asked for by name (SDL_VIDEODRIVER, as the tests do).
bool InvisibleDriver(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// The Wayland client library finds its server through XDG_RUNTIME_DIR, unless WAYLAND_SOCKET hands
// it a connection or WAYLAND_DISPLAY is a full path. Without any of them its probe cannot connect,
// and says so on standard error ahead of the runner's own line about the display.
bool WaylandUnreachable() {
    if (EnvironmentSet("WAYLAND_SOCKET")) return false;
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (display && display[0] == '/') return false;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return !runtime || runtime[0] != '/';
}

// SDL's video drivers in its own order, less its Wayland driver: what it would try anyway, minus
// the probe that can only fail. A driver named by SDL_VIDEODRIVER still takes precedence. Whether
// the hint was set: an SDL older than 2.24 reads no list of drivers there (nor resets a hint), and
// keeps its own order.
bool SkipUnreachableWayland() {
    SDL_version version;
    SDL_GetVersion(&version);
    if (SDL_VERSIONNUM(version.major, version.minor, version.patch) < SDL_VERSIONNUM(2, 24, 0)) return false;
    if (!WaylandUnreachable()) return false;
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (!name || std::strcmp(name, "wayland") == 0) continue;
        if (!drivers.empty()) drivers += ',';
        drivers += name;
    }
    return SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str()) == SDL_TRUE;
}

// SDL shows a box from a child process it forks, which would stay on screen when the runner
// ends without answering it: a child forked while a box opens goes with the runner.
std::atomic<bool> g_boxOpening{false};
pid_t g_boxParent = 0;
// SDL waits on the box's process itself, out of the runner's sight: the runner lists it, so that a
// quit signal ends and reaps it before the runner ends.
constexpr int kBoxChildrenMax = 4;
pid_t g_boxChildren[kBoxChildrenMax] = {};
int g_boxChildCount = 0;

// The newest children of the calling thread (a fork adds its child at the end of the list), alive
// or ended and not yet reaped, oldest first; a count of -1 when the system does not list them.
struct ThreadChildren {
    static constexpr int kKept = 16;
    pid_t pids[kKept] = {};
    int count = -1;

    void Keep(pid_t pid) {
        if (count == kKept) std::memmove(pids, pids + 1, sizeof pids - sizeof pids[0]);
        else ++count;
        pids[count - 1] = pid;
    }
    bool Has(pid_t pid) const {
        for (int i = 0; i < count; ++i)
            if (pids[i] == pid) return true;
        return false;
    }
};

// Plain calls into a buffer of its own: it runs inside a fork that another library makes.
ThreadChildren ReadThreadChildren() {
    ThreadChildren children;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/children", static_cast<int>(gettid()));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return children;
    children.count = 0;
    pid_t pid = 0;
    bool inNumber = false;
    char text[512];
    for (;;) {
        const ssize_t n = read(fd, text, sizeof text);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (text[i] >= '0' && text[i] <= '9') {
                pid = pid * 10 + (text[i] - '0');
                inNumber = true;
            } else if (inNumber) {
                children.Keep(pid);
                pid = 0;
                inNumber = false;
            }
        }
    }
    if (inNumber) children.Keep(pid);
    close(fd);
    return children;
}

// The child is the box's own process, or the desktop's dialog helper SDL starts: what it prints
// on standard error (no display to open, a display server it tried first) is its own, and a box
// that does not show is reported by the runner (Dialog_Show).
void BoxChildGoesWithParent() {
    if (!g_boxOpening.load()) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != g_boxParent) _exit(1);  // the runner ended before the request took hold
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere >= 0) {
        dup2(nowhere, STDERR_FILENO);
        close(nowhere);
    }
}

// Before the fork: a quit signal from here on waits until the child is listed (and one already
// ending the run keeps the fork from happening at all). The thread's children as they were, for
// the parent's side to tell the new one.
thread_local bool t_boxForkInFlight = false;
thread_local ThreadChildren t_childrenBeforeFork;
void BoxChildComing() {
    if (!g_boxOpening.load()) return;
    QuitSignals_BeginModalChild();
    t_childrenBeforeFork = ReadThreadChildren();
    t_boxForkInFlight = true;
}

// The parent's side of the same fork: the child is the thread's newest one, unless that one was
// there before (a fork that failed). Nothing of the child's own is waited for: it may not run for
// a while, or be ended by a signal before it does anything, and it is listed all the same.
void BoxChildListed() {
    if (!t_boxForkInFlight) return;
    t_boxForkInFlight = false;
    const ThreadChildren after = ReadThreadChildren();
    pid_t child = 0;
    if (after.count > 0 && !t_childrenBeforeFork.Has(after.pids[after.count - 1])) child = after.pids[after.count - 1];
    QuitSignals_AddModalChild(child);
    if (child > 0 && g_boxChildCount < kBoxChildrenMax) g_boxChildren[g_boxChildCount++] = child;
}

// While a box is up: Ctrl+C and SIGTERM end the process, and the box's own process goes with it.
class ModalBoxScope {
public:
    ModalBoxScope() {
        static const bool registered = pthread_atfork(BoxChildComing, BoxChildListed, BoxChildGoesWithParent) == 0;
        (void)registered;
        g_boxChildCount = 0;
        g_boxParent = getpid();
        g_boxOpening.store(true);
    }
    ~ModalBoxScope() {
        g_boxOpening.store(false);
        for (int i = 0; i < g_boxChildCount; ++i) QuitSignals_ForgetModalChild(g_boxChildren[i]);
        g_boxChildCount = 0;
    }
    ModalBoxScope(const ModalBoxScope&) = delete;
    ModalBoxScope& operator=(const ModalBoxScope&) = delete;

private:
    QuitSignalsEndProcess quitSignals_;
};

}  // namespace

bool PlatformVideo_Open() {
    if (g_videoOpen) return true;
    // A connection kept for this open goes once it is over, its own connection made or not.
    struct HeldUntilOpened {
        ~HeldUntilOpened() { SdlDisplay_Release(); }
    } held;
    g_openFailure.clear();
    if (!DisplayNamed()) return false;
    // Only a display variable promises a window; a driver named alone may fall back as it did.
    const std::string displays = NamedDisplays();
    if (!LazyLibrary_Open(g_SdlLibrary)) {
        if (!displays.empty())
            g_openFailure = "cannot open the display named by " + displays + ": the SDL library does not load";
        return false;
    }
    const bool hinted = SkipUnreachableWayland();
    const bool videoInitialised = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (hinted) SDL_ResetHint(SDL_HINT_VIDEODRIVER);  // read once, by the start above
    if (!videoInitialised) {
        if (!displays.empty())
            g_openFailure = "cannot open the display named by " + displays + " (" + SDL_GetError() + ")";
        return false;
    }
    if (!displays.empty() && !EnvironmentSet("SDL_VIDEODRIVER") && InvisibleDriver(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
        g_openFailure = "cannot open the display named by " + displays + ": no display server answers there";
        return false;
    }
    g_videoOpen = true;
    return true;
}

std::string PlatformVideo_OpenFailure() { return g_openFailure; }

bool PlatformVideo_OpenOnDemand() {
    if (g_videoOpen) return true;
    g_openOnDemand = DisplayNamed();
    return g_openOnDemand;
}

void PlatformVideo_Close() {
    g_openOnDemand = false;
    if (!g_videoOpen) return;
    PlatformWindow_Destroy();
    PlatformCursor_Release();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    g_videoOpen = false;
}

void PlatformVideo_KeepDisplayForReopen() {
    if (g_videoOpen) SdlDisplay_Hold();
}

bool PlatformVideo_IsOpen() { return g_videoOpen; }

PlatformDisplay PlatformVideo_Display() {
    if (g_openOnDemand && !g_videoOpen) {
        g_openOnDemand = false;
        PlatformVideo_Open();
    }
    PlatformDisplay d;
    SDL_DisplayMode mode;
    if (g_videoOpen && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        d.width = mode.w;
        d.height = mode.h;
        float diagonal = 0, x = 0, y = 0;
        if (SDL_GetDisplayDPI(0, &diagonal, &x, &y) == 0) {
            d.dpiX = x;
            d.dpiY = y;
        }
    }
    d.captionHeight = kCaptionHeight;
    d.frameSize = kFrameSize;
    return d;
}

bool PlatformWindow_Create(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t style, const char* title) {
    if (!g_videoOpen || g_window) return false;
    // The graphics device draws into this window through a GL context.
    uint32_t flags = SDL_WINDOW_SHOWN | SDL_WINDOW_OPENGL;
    if (style & (PLATFORM_WINDOW_POPUP | PLATFORM_WINDOW_FULLSCREEN)) flags |= SDL_WINDOW_BORDERLESS;
    if (style & PLATFORM_WINDOW_RESIZABLE) flags |= SDL_WINDOW_RESIZABLE;
#if defined(__SANITIZE_ADDRESS__)
    // A GL window loads the GL driver, which keeps some of what it allocates for the process from
    // code the leak checker cannot trace.
    __lsan_disable();
#endif
    g_window = SDL_CreateWindow(title ? title : "", x, y, w > 0 ? w : 1, h > 0 ? h : 1, flags);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    return g_window != nullptr;
}

void PlatformWindow_Destroy() {
    if (g_window) SDL_DestroyWindow(g_window);
    g_window = nullptr;
}

bool PlatformWindow_Exists() { return g_window != nullptr; }

void* PlatformWindow_Handle() { return g_window; }

bool PlatformWindow_HasFocus() { return g_window && SDL_GetKeyboardFocus() == g_window; }

void PlatformWindow_SetShown(bool shown) {
    if (!g_window) return;
    if (shown) SDL_ShowWindow(g_window);
    else SDL_HideWindow(g_window);
}

bool PlatformWindow_IsShown() { return !g_window || (SDL_GetWindowFlags(g_window) & SDL_WINDOW_HIDDEN) == 0; }

void PlatformWindow_SetTitle(const char* title) {
    if (g_window) SDL_SetWindowTitle(g_window, title ? title : "");
}

std::string PlatformWindow_Title() { return g_window ? SDL_GetWindowTitle(g_window) : ""; }

void PlatformWindow_ClientSize(int32_t* w, int32_t* h) {
    int cw = 0, ch = 0;
    SdlWindow_ClientSize(g_window, &cw, &ch);
    *w = cw;
    *h = ch;
}

void PlatformWindow_SetSizeLimits(int32_t minW, int32_t minH, int32_t maxW, int32_t maxH) {
    if (!g_window) return;
    SDL_SetWindowMinimumSize(g_window, minW > 0 ? minW : 0, minH > 0 ? minH : 0);
    SDL_SetWindowMaximumSize(g_window, maxW > 0 ? maxW : 0, maxH > 0 ? maxH : 0);
}

void PlatformWindow_SetFullscreen(bool on) {
    if (g_window) SdlWindow_SetFullscreen(g_window, on);
}

bool PlatformWindow_IsFullscreen() {
    return g_window && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void PlatformWindow_Minimise() {
    if (g_window) SDL_MinimizeWindow(g_window);
}

void PlatformWindow_Restore() {
    if (g_window) SDL_RestoreWindow(g_window);
}

void PlatformWindow_Raise() {
    if (!g_window) return;
    SDL_ShowWindow(g_window);
    SDL_RaiseWindow(g_window);
}

void PlatformWindow_ShowCursor(bool shown) {
    if (g_videoOpen) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void PlatformWindow_CaptureMouse(bool on) {
    if (g_window) SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

bool PlatformEvents_Poll(PlatformEvent* out) {
    if (g_quitPosted.exchange(false)) {
        *out = PlatformEvent{};
        out->kind = PLATFORM_EVENT_QUIT;
        return true;
    }
    if (g_hasPending) {
        *out = g_pending;
        g_hasPending = false;
        return true;
    }
    // Keys a script made come before what the system holds, with or without a window.
    if (PlatformKeyboard_TakeMadeEvent(out)) return true;
    if (!g_videoOpen) return false;
    SDL_Event e;
    PlatformEvent events[2];
    while (SDL_PollEvent(&e)) {
        if (SdlEvents_IsWayOut(e)) continue;
        const int n = SdlEvents_Translate(e, events);
        if (n == 0) continue;
        *out = events[0];
        if (n > 1) {
            g_pending = events[1];
            g_hasPending = true;
        }
        return true;
    }
    return false;
}

void PlatformEvents_PostQuit() { g_quitPosted.store(true); }

void PlatformEvents_Flush() {
    g_quitPosted.store(false);
    g_hasPending = false;
    if (g_videoOpen) {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

bool PlatformDialog_DesktopNamed() { return EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY"); }

int PlatformDialog_Show(const char* title, const char* text, const char* const* buttons, int count, bool warning) {
    // Without a display no box shows anywhere (a run on the offscreen driver): SDL would still start
    // the desktop's dialog helper, which fails alike and answers as a box closed without a button.
    if (!PlatformDialog_DesktopNamed()) {
        g_boxFailure = "no display to show it on";
        return PLATFORM_DIALOG_NOT_SHOWN;
    }
    if (count > 4) count = 4;
    SDL_MessageBoxButtonData data[4];
    for (int i = 0; i < count; ++i) data[i] = {0, i, buttons[i]};
    if (count > 0) data[0].flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    SDL_MessageBoxData box{};
    box.flags = warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_ERROR;
    box.window = g_window;
    box.title = title ? title : "";
    box.message = text ? text : "";
    box.numbuttons = count;
    box.buttons = data;
    int chosen = -1;
    const ModalBoxScope modal;
    if (SDL_ShowMessageBox(&box, &chosen) != 0) {
        g_boxFailure = SDL_GetError();
        return PLATFORM_DIALOG_NOT_SHOWN;
    }
    return chosen;
}

std::string PlatformDialog_NotShownReason() { return g_boxFailure; }

bool PlatformClipboard_SetText(const char* text) {
    if (!g_videoOpen) {
        g_clipboard = text ? text : "";
        return true;
    }
    return SDL_SetClipboardText(text ? text : "") == 0;
}

std::string PlatformClipboard_GetText() {
    if (!g_videoOpen) return g_clipboard;
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

// The desktop bus library that SDL's X11 side opens keeps a buffer past SDL_Quit (this SDL cannot
// be told to shut the bus down); the leak checker of sanitizer builds is told so, and only that.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
