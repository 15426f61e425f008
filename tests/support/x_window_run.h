// x_window_run.h - runner-bytecode in a window on an X server, as the windowed tests drive it: the
// command of the run, waiting on the files its game writes, its window found by title and its
// pixels as the server shows them, and a bare X server of the test's own (no window manager).
// Include it last: the X headers define short macros (None, Status, True...) that other headers
// would meet.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "gamedata/asm_text.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file of that name anywhere under the folder (a game's save area sits some folders down);
// empty when there is none.
inline std::filesystem::path SavedFileUnder(const std::filesystem::path& folder, const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() == name) return it->path();
    return {};
}

// Waits (a generous while: the machine may be loaded) until `done` answers true.
template <typename Done>
bool WaitFor(Done done, int seconds = 45) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The shell command of a windowed run on SDL's X11 driver (on the display `display` names, the
// test's own when empty); its output and exit status go to `out`.
inline std::string WindowedRun(const std::filesystem::path& game, const std::filesystem::path& dataHome,
                               const std::filesystem::path& out, const std::string& display = "") {
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode";
    return "ASAN_OPTIONS=detect_leaks=0 XDG_DATA_HOME=" + dataHome.string() + " SDL_VIDEODRIVER=x11 " +
           (display.empty() ? "" : "DISPLAY=" + display + " ") + "timeout 60 " + exe.string() + " -game " +
           game.string() + " -noaudio > " + out.string() + " 2>&1";
}

// Game code that writes an empty file of that name into the save area: the game's sign to the test.
inline gamedata::zasm::Code TouchFile(const std::string& name) {
    using namespace gamedata::zasm;
    return Put("self.f", Call("file_text_open_write", {Str(name)})) + Do(Call("file_text_close", {Get("self.f")}));
}

// A window that goes away while it is looked at is no failure of the test.
inline int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The window of that title at or below `from`; 0 when there is none.
inline Window WindowNamed(Display* x, Window from, const std::string& title) {
    XTextProperty name{};
    if (XGetWMName(x, from, &name)) {
        const bool match = name.value && std::string(reinterpret_cast<const char*>(name.value), name.nitems) == title;
        XFree(name.value);
        if (match) return from;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, from, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) found = WindowNamed(x, children[i], title);
    if (children) XFree(children);
    return found;
}

// 0xRRGGBB of the window's pixel as the X server shows it.
inline uint32_t ShownPixel(Display* x, Window window, int px, int py) {
    XImage* image = XGetImage(x, window, px, py, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFFu;
    const uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
    XDestroyImage(image);
    return pixel;
}

// A virtual X server of the test's own with no window manager on it (nor any other client): the
// runner alone sizes and places its window there. The server picks a free display number itself.
class BareXServer {
public:
    BareXServer(int width, int height) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]), screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-noreset", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number once it takes connections.
        std::string number;
        char c;
        while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~BareXServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    BareXServer(const BareXServer&) = delete;
    BareXServer& operator=(const BareXServer&) = delete;

    // ":<number>"; empty when the server did not start.
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};
