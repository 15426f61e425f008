// runner-bytecode in a window (an X server: run under xvfb-run): a data file with two views whose
// objects draw rectangles, and a GUI square. The game saves a screenshot from its last GUI event
// and ends; the picture shows each view's part of the room in its port and the GUI on top. The
// screenshot is kept beside the test program as artefacts/runner_window.png for a reviewer.
// Ctrl+C and SIGTERM end a run whose error box is up (the error's lines on the console first, and
// nothing of the run left for the system to collect), or whose dialog helper is up (the helper goes
// with it); a helper ended by someone else cancels its dialog. A game file that cannot be opened is
// named on the console, as headless, before its box. A headless run answers the display's size as a
// windowed one does. Asynchronous dialogs run beside the game, one at a time in request order.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <sstream>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "gamedata/asm_text.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "draw/image/png_codec.h"
#include "runtime/memory/memory_manager.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"
#include "support/sanitized_build.h"

namespace {

namespace fs = std::filesystem;

// Red: 0x0000FF, green: 0x00FF00, blue: 0xFF0000 (colours are 0xBBGGRR). The GUI object counts
// its frames; on the third it saves the screen and ends the game.
const char* const kGame = R"(
.code red_draw
    push.d 255
    conv.d.v
    call.i draw_set_colour 1
    popz.v
    push.d 0
    conv.d.v
    push.d 47
    conv.d.v
    push.d 47
    conv.d.v
    push.d 16
    conv.d.v
    push.d 16
    conv.d.v
    call.i draw_rectangle 5
    popz.v
.code green_draw
    push.d 65280
    conv.d.v
    call.i draw_set_colour 1
    popz.v
    push.d 0
    conv.d.v
    push.d 47
    conv.d.v
    push.d 303
    conv.d.v
    push.d 16
    conv.d.v
    push.d 272
    conv.d.v
    call.i draw_rectangle 5
    popz.v
.code gui_create
    push.d 0
    conv.d.v
    pop.v.v self.frames
.code gui_draw
    push.d 16711680
    conv.d.v
    call.i draw_set_colour 1
    popz.v
    push.d 0
    conv.d.v
    push.d 63
    conv.d.v
    push.d 7
    conv.d.v
    push.d 56
    conv.d.v
    push.d 0
    conv.d.v
    call.i draw_rectangle 5
    popz.v
.code gui_end
    push.v self.frames
    push.d 1
    add.d.v
    pop.v.v self.frames
    push.v self.frames
    push.d 3
    set.d.v eq
    bf done
    push.s "runner_window.png"
    conv.s.v
    call.i screen_save 1
    popz.v
    call.i game_end 0
    popz.v
done:
)";
enum : int32_t { kRedDraw, kGreenDraw, kGuiCreate, kGuiDraw, kGuiEnd };

void RunnerWindowWriteWorld(datafile::Writer& w) {
    datafile::ObjectRecord red, green, gui;
    red.name = "obj_red";
    red.events = {{EVENT_DRAW, 0, kRedDraw}};
    green.name = "obj_green";
    green.events = {{EVENT_DRAW, 0, kGreenDraw}};
    gui.name = "obj_gui";
    gui.events = {{EVENT_CREATE, 0, kGuiCreate}, {EVENT_DRAW, 64, kGuiDraw}, {EVENT_DRAW, 75, kGuiEnd}};
    datafile::WriteObjects(w, {red, green, gui}, 17);

    datafile::RoomRecord room;
    room.name = "rm_views";
    room.width = 1000;
    room.height = 200;
    room.backgroundColour = 0x404040;
    room.enableViews = true;
    room.views[0] = {true, 0, 0, 128, 128, 0, 0, 64, 64, 32, 32, -1, -1, -1};
    room.views[1] = {true, 256, 0, 128, 128, 64, 0, 64, 64, 32, 32, -1, -1, -1};
    room.roomFormat = 2;
    for (int32_t i = 0; i < 3; ++i) {
        datafile::RoomInstanceRecordInfo placed;
        placed.object = i;
        placed.id = 100001 + i;
        room.instances.push_back(placed);
    }
    datafile::RoomLayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    layer.instanceIds = {100001, 100002, 100003};
    room.layers = {layer};
    datafile::WriteRooms(w, {room});
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(RunnerWindow, TheRunnerShowsTheRoomsViewsAndGuiInAWindow) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    const fs::path dir = fs::path(::testing::TempDir()) / ("runner_window_" + std::to_string(getpid()));
    fs::create_directories(dir / "data");
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.windowWidth = 128;
        h.windowHeight = 64;
        h.gameSpeed = 60;
    };
    parts.chunks = RunnerWindowWriteWorld;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(bytecode::Assemble(kGame, &bytes, &error, parts)) << error;
    const fs::path game = dir / "game.win";
    std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode";
    ASSERT_TRUE(fs::exists(exe)) << exe;
    const fs::path out = dir / "out.txt";
    // The run ends the process from inside an event: what it held is not freed, by design.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 XDG_DATA_HOME=" + (dir / "data").string() +
                                " SDL_VIDEODRIVER=x11 " + exe.string() + " -game " + game.string() + " > " +
                                out.string() + " 2>&1";
    const int status = std::system(command.c_str());
    const std::vector<uint8_t> log = ReadAll(out);
    const std::string text(log.begin(), log.end());
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;

    fs::path shot;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "data"))
        if (entry.path().filename() == "runner_window.png") shot = entry.path();
    ASSERT_FALSE(shot.empty()) << "no screenshot was saved\n" << text;
    const fs::path artefacts = fs::read_symlink("/proc/self/exe").parent_path() / "artefacts";
    fs::create_directories(artefacts);
    fs::copy_file(shot, artefacts / "runner_window.png", fs::copy_options::overwrite_existing);

    const std::vector<uint8_t> png = ReadAll(shot);
    int32_t width = 0, height = 0;
    uint8_t* pixels = PNG_DecodeBlock(png.data(), png.size(), 0, &width, &height);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(width, 128);
    ASSERT_EQ(height, 64);
    auto rgb = [&](int x, int y) {
        const uint8_t* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(rgb(16, 16), 0xFF0000u);  // view 0: the red square at half size
    EXPECT_EQ(rgb(80, 16), 0x00FF00u);  // view 1: the green square in the right port
    EXPECT_EQ(rgb(40, 40), 0x404040u);  // the room's colour between them
    EXPECT_EQ(rgb(100, 40), 0x404040u);
    EXPECT_EQ(rgb(3, 60), 0x0000FFu);   // the GUI square in window pixels
    MM_FREE(pixels);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// ----- a game of one object whose create event is `create` -----

using namespace gamedata::zasm;

// The game is `name` in `dir`; `options`, when given, is its options chunk.
fs::path WriteOneObjectGame(const fs::path& dir, const Code& create, const std::string& name = "game.win",
                            const datafile::OptnInfo* options = nullptr) {
    bytecode::GameParts parts = OneRoomGameParts([](datafile::Writer& w) {
        WriteOneObjectWorld(w, "obj_probe", {{EVENT_CREATE, 0, 0}}, NamedRoom("rm_probe"));
    });
    if (options) parts.afterHeader = [options](datafile::Writer& w) { datafile::WriteOptn(w, *options); };
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(bytecode::Assemble(".code probe_create\n" + create, &bytes, &error, parts)) << error;
    const fs::path game = dir / name;
    std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return game;
}

// The game is `name` in `dir`: one object whose events run the program's code entries, at 60 steps
// a second.
fs::path WriteEventsGame(const fs::path& dir, const std::string& program,
                         const std::vector<datafile::ObjectEventRecord>& events, const std::string& name) {
    const bytecode::GameParts parts = OneRoomGameParts(
        [events](datafile::Writer& w) { WriteOneObjectWorld(w, "obj_probe", events, NamedRoom("rm_probe")); }, 60);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(bytecode::Assemble(program, &bytes, &error, parts)) << error;
    const fs::path game = dir / name;
    std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return game;
}

Code PrintLine(const std::string& tag, const Code& value) {
    return Do(Call("show_debug_message", {Add(Str("@" + tag + " "), Call("string", {value}))}));
}

std::string RunToText(const std::string& command) {
    std::string text;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

// Starts runner-bytecode on the game as a shell starts a job: in a process group of its own, the
// signals at their defaults whatever the test runner set; its output goes to `out`. `setUp` runs in
// the job's process before the runner starts (its environment, its limits).
pid_t StartAsAJob(const fs::path& exe, const fs::path& game, const fs::path& dir, const std::string& out,
                  const std::function<void()>& setUp = nullptr) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    setpgid(0, 0);
    if (setUp) setUp();
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    std::freopen(out.c_str(), "w", stdout);
    dup2(fileno(stdout), 2);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    execl(exe.c_str(), exe.c_str(), "-game", game.c_str(), "-noaudio", static_cast<char*>(nullptr));
    _exit(127);
}

// Whether a top-level window of that title is on the X display.
bool WindowTitled(const std::string& title) {
    return RunToText("xwininfo -root -tree 2>/dev/null").find("\"" + title + "\"") != std::string::npos;
}

// Polls until the condition holds or the seconds have passed.
template <typename Fn>
bool Within(int seconds, Fn done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

// The children of `pid` (those its main thread started).
std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> found;
    for (pid_t child; children >> child;) found.push_back(child);
    return found;
}

// Whether the process is gone altogether: ended and reaped, not even a zombie left to whoever
// inherits it.
bool Gone(pid_t pid) { return !fs::exists("/proc/" + std::to_string(pid)); }

// How many top-level windows of that title are on the X display.
size_t WindowsTitled(const std::string& title) {
    const std::string tree = RunToText("xwininfo -root -tree 2>/dev/null"), named = "\"" + title + "\": (";
    size_t count = 0;
    for (size_t at = tree.find(named); at != std::string::npos; at = tree.find(named, at + 1)) ++count;
    return count;
}

// For a test's span: a process orphaned below the test becomes the test's child, where otherwise
// the system would collect it, for LeftBehind to find.
class Subreaper {
public:
    Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    Subreaper(const Subreaper&) = delete;
    Subreaper& operator=(const Subreaper&) = delete;
};

// Once a run is reaped: the processes it left behind, which a Subreaper made the test's children,
// by name; each is collected, ended already or ended here after a few seconds.
std::string LeftBehind() {
    std::string left;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        siginfo_t ended{};
        if (waitid(P_ALL, 0, &ended, WEXITED | WNOHANG | WNOWAIT) != 0) return left;
        const pid_t child = ended.si_pid;
        if (child > 0) {
            std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
            std::string name;
            std::getline(comm, name);
            left += name + " ";
            waitpid(child, nullptr, 0);
        } else if (std::chrono::steady_clock::now() > end) {
            for (const pid_t alive : ChildrenOf(getpid())) kill(alive, SIGKILL);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
}


// Once the run's console holds `line`: the run's children as soon as it has any (its box's own
// process, which starts right after the line), each stopped at once, before it can do anything;
// empty when none starts within a minute.
std::vector<pid_t> ChildrenStoppedAsTheyStart(pid_t pid, const std::string& out, const std::string& line) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto shown = [&] {
        std::ifstream in(out);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()).find(line) !=
               std::string::npos;
    };
    while (!shown() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<pid_t> children;
    while (children.empty() && std::chrono::steady_clock::now() < end) children = ChildrenOf(pid);
    for (const pid_t child : children) kill(child, SIGSTOP);
    return children;
}

// A framed data file of `size` bytes (a hole on disk) whose one chunk asks for all of it.
fs::path HugeDataFile(const fs::path& dir, size_t size) {
    const fs::path path = dir / "huge.win";
    std::string head = "FORM";
    for (int i = 0; i < 4; ++i) head += char(((size - 8) >> (8 * i)) & 0xff);
    head += "GEN8";
    for (int i = 0; i < 4; ++i) head += char(((size - 16) >> (8 * i)) & 0xff);
    std::ofstream(path, std::ios::binary) << head;
    fs::resize_file(path, size);
    return path;
}

// Ctrl+C or SIGTERM while an error's box is up: the box of a script's error, of a data file the
// loader refuses (before any window), of memory running out, of a display without the GL context
// the device needs, and of a start-up step that fails. And while a box is still opening: its
// process has not run yet (held stopped from its start, as on a loaded machine) when the signal
// comes. The console has the error's lines while the box is up, the run ends by that signal, and
// the box's own process is gone as soon as the run is: nothing of the run is left for the system
// to collect.
TEST(RunnerWindow, CtrlCAndTermEndARunWhoseErrorBoxIsUp) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    if (std::system("command -v xwininfo >/dev/null") != 0) GTEST_SKIP() << "needs xwininfo (x11-utils)";
    const fs::path dir = fs::path(::testing::TempDir()) / ("runner_error_box_" + std::to_string(getpid()));
    fs::create_directories(dir / "data");
    // A whole game with bytes after its frame: the loader refuses it.
    const fs::path refused = dir / "refused.win";
    fs::copy_file(WriteOneObjectGame(dir, Do(Call("game_end"))), refused);
    std::ofstream(refused, std::ios::binary | std::ios::app) << "past the frame";
    // The object's create event reports an error: the error box comes up.
    const fs::path scriptError = WriteOneObjectGame(dir, Do(Call("show_error", {Str("boom"), Num(0)})));
    const fs::path plain = WriteOneObjectGame(dir, Do(Call("game_end")), "plain.win");
    // 3 GiB under a 2 GiB address-space limit: the buffer for it is refused.
    const size_t huge = size_t(3) << 30;
    const fs::path tooLarge = HugeDataFile(dir, huge);
    auto limitAddressSpace = [] {
        const rlimit limit{rlim_t(2) << 30, rlim_t(2) << 30};
        setrlimit(RLIMIT_AS, &limit);
    };
    // The driver offers no more than GL 3.0: the device cannot start.
    auto noCoreContext = [] { setenv("MESA_GL_VERSION_OVERRIDE", "3.0", 1); };
    // The run on one core: a process it starts runs only once the run waits, and the test stops it
    // before that.
    auto oneCore = [] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
    };
    // An option constant that is no name: the constants cannot be defined.
    datafile::OptnInfo badConstant;
    badConstant.constants = {{"1bad", "0"}};
    const fs::path constants = WriteOneObjectGame(dir, Do(Call("game_end")), "constants.win", &badConstant);
    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode";
    ASSERT_TRUE(fs::exists(exe)) << exe;

    // The game's window has its caption too: a box with the caption is the second window of it.
    const std::string caption = "Test";
    const struct Case {
        const char* name;
        fs::path game;
        int signal;
        std::string title;
        size_t titled;
        std::vector<std::string> lines;
        std::function<void()> setUp;
        bool opening = false;  // the box's process is held stopped from its start
    } cases[] = {
        {"a script's error, SIGINT", scriptError, SIGINT, "Code Error", 1, {"\nboom\n"}, nullptr},
        {"a refused data file, SIGTERM", refused, SIGTERM, "Code Error", 1,
         {"ERROR!!! :: Error on load\nData file is damaged: FORM: "}, nullptr},
        {"out of memory, SIGINT", tooLarge, SIGINT, "Fatal Memory Error", 1,
         {"Out of Memory allocating " + std::to_string(huge) + " bytes\n"}, limitAddressSpace},
        {"no GL core context, SIGINT", plain, SIGINT, caption, 2,
         {"Call: OpenGL 3.3 core context", "Failed to initialise graphics.\n"}, noCoreContext},
        {"a start-up step that fails, SIGTERM", constants, SIGTERM, caption, 2,
         {"Constant name 1bad  is not valid.\n", "Failed to define the constants.\n"}, nullptr},
        {"a script's error, SIGINT, its box's process not run yet", scriptError, SIGINT, "Code Error", 1,
         {"\nboom\n"}, oneCore, true},
        {"a refused data file, SIGTERM, its box's process not run yet", refused, SIGTERM, "Code Error", 1,
         {"ERROR!!! :: Error on load\nData file is damaged: FORM: "}, oneCore, true},
    };
    const Subreaper subreaper;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sanitizer's runtime alone reserves far more address space than the limit.
        if (kSanitizedBuild && c.game == tooLarge) continue;
        const std::string out = (dir / "out.txt").string();
        fs::remove(out);  // nothing of the run before is read as this one's
        const pid_t pid = StartAsAJob(exe, c.game, dir, out, c.setUp);
        ASSERT_GT(pid, 0);
        int status = 0;
        auto ended = [&] { return waitpid(pid, &status, WNOHANG) == pid; };
        std::vector<pid_t> box;
        bool boxUp = false;
        if (c.opening) {
            box = ChildrenStoppedAsTheyStart(pid, out, c.lines.back());
            boxUp = !box.empty();
        } else {
            boxUp = Within(60, [&] { return WindowsTitled(c.title) >= c.titled; });
            box = ChildrenOf(pid);
        }
        std::ifstream before(out);
        const std::string shownWithTheBox((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
        kill(pid, c.signal);
        const bool endedBySignal = Within(20, ended);
        if (!endedBySignal) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        const std::string left = LeftBehind();
        std::ifstream in(out);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(boxUp) << "no error box came up (or no process of its own started)\n" << text;
        ASSERT_TRUE(endedBySignal) << "the run went on with its error box up\n" << text;
        for (const std::string& line : c.lines) EXPECT_NE(shownWithTheBox.find(line), std::string::npos) << shownWithTheBox;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status << "\n" << text;
        EXPECT_FALSE(box.empty()) << "the box has no process of its own";
        for (const pid_t child : box) EXPECT_TRUE(Gone(child)) << "the box's process outlived its run";
        EXPECT_EQ(left, "") << "processes of the run left for the system to collect";
        EXPECT_TRUE(Within(10, [&] { return WindowsTitled(c.title) == 0; })) << "the box outlived its run";
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The line a run prints that starts with `start`, with its line end; "" when there is none.
std::string LineStartingWith(const std::string& text, const std::string& start) {
    const size_t at = text.find(start);
    if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) return "";
    const size_t end = text.find('\n', at);
    return end == std::string::npos ? "" : text.substr(at, end + 1 - at);
}

// A game file the windowed run cannot open: the console has the reason, the same line a headless
// run prints, while the box that says it is up (a run ended then still leaves it behind).
TEST(RunnerWindow, AGameFileThatCannotBeOpenedIsNamedOnTheConsoleBeforeItsBox) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    if (std::system("command -v xwininfo >/dev/null") != 0) GTEST_SKIP() << "needs xwininfo (x11-utils)";
    const fs::path dir = fs::path(::testing::TempDir()) / ("runner_unopened_" + std::to_string(getpid()));
    fs::create_directories(dir / "data");
    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode";
    ASSERT_TRUE(fs::exists(exe)) << exe;
    std::ofstream(dir / "empty.win").close();
    fs::create_directories(dir / "folder.win");
    ASSERT_EQ(mkfifo((dir / "fifo.win").c_str(), 0600), 0);
    const fs::path locked = WriteOneObjectGame(dir, Do(Call("game_end")));
    fs::permissions(locked, fs::perms::none);
    const struct Case {
        fs::path game;
        std::string reason;
    } cases[] = {
        {dir / "missing.win", "not found"},
        {dir / "empty.win", "empty"},
        {dir / "folder.win", "a folder, not a file"},
        {dir / "fifo.win", "a FIFO (named pipe), not a regular file"},
        {locked, "Permission denied"},
    };
    // The message box's title while no game has named its own.
    const std::string boxTitle = "Made with Zephrin: Kilnar";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game.filename().string());
        // Only a user the permissions hold for (not root) meets the refusal.
        if (c.game == locked && geteuid() == 0) {
            std::printf("[ SKIPPED ] %s: root opens it all the same\n", c.game.c_str());
            continue;
        }
        const std::string headless = RunToText("ASAN_OPTIONS=detect_leaks=0 XDG_DATA_HOME=" + (dir / "data").string() + " " +
                                               exe.string() + " -game " + c.game.string() + " -noaudio -headless 2>&1");
        const std::string line = LineStartingWith(headless, "Unable to find game!!: ");
        EXPECT_EQ(line, "Unable to find game!!: " + c.game.string() + " (" + c.reason + ")\n") << headless;
        const std::string out = (dir / "out.txt").string();
        const pid_t pid = StartAsAJob(exe, c.game, dir, out);
        ASSERT_GT(pid, 0);
        const bool boxUp = Within(60, [&] { return WindowTitled(boxTitle); });
        std::ifstream before(out);
        const std::string shownWithTheBox((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
        kill(pid, SIGTERM);
        int status = 0;
        const bool ended = Within(20, [&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(boxUp) << "no box came up\n" << shownWithTheBox;
        EXPECT_TRUE(ended) << "the run went on with its box up";
        EXPECT_FALSE(line.empty());
        EXPECT_EQ(LineStartingWith(shownWithTheBox, "Unable to find game!!: "), line) << shownWithTheBox;
        EXPECT_NE(shownWithTheBox.find("FAILED to load File " + c.game.string() + "\n"), std::string::npos)
            << shownWithTheBox;
        EXPECT_TRUE(Within(10, [&] { return !WindowTitled(boxTitle); })) << "the box outlived its run";
    }
    std::error_code ec;
    fs::permissions(locked, fs::perms::owner_all, ec);
    fs::remove_all(dir, ec);
}

// The display's size is the screen's whether the run is windowed or headless (where the display
// is opened by the question itself).
TEST(RunnerWindow, AHeadlessRunAnswersTheDisplaysSizeAsAWindowedOne) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    const fs::path dir = fs::path(::testing::TempDir()) / ("runner_display_" + std::to_string(getpid()));
    fs::create_directories(dir / "data");
    const fs::path game = WriteOneObjectGame(
        dir, PrintLine("size", Add(Add(Call("string", {Call("display_get_width")}), Str("x")),
                                   Call("string", {Call("display_get_height")}))) +
                 Do(Call("game_end")));
    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode";
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 XDG_DATA_HOME=" + (dir / "data").string() +
                                " SDL_VIDEODRIVER=x11 " + exe.string() + " -game " + game.string() + " -noaudio";
    auto size = [](const std::string& text) {
        const size_t at = text.find("@size ");
        return at == std::string::npos ? std::string("(none)") : text.substr(at + 6, text.find('\n', at) - at - 6);
    };
    const std::string windowed = RunToText(command + " 2>&1");
    const std::string headless = RunToText(command + " -headless 2>&1");
    EXPECT_NE(size(windowed), "(none)") << windowed;
    EXPECT_NE(size(windowed).rfind("0x", 0), 0u) << windowed;
    EXPECT_EQ(size(headless), size(windowed)) << headless;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// jxg_player_run in a windowed run on a screen of its own, where the runner is the only client:
// the server resets when its last client leaves, and still every game launched, and the launcher
// each comes back to, opens its window and runs. A change does not meet the reset every time (a
// loaded machine meets it more often): the launcher launches the other game three times over (it
// counts in a file of its own).
TEST(RunnerWindow, GamesLaunchedOnAScreenWithNoOtherClientOpenTheirWindows) {
    if (std::system("command -v xvfb-run >/dev/null") != 0) GTEST_SKIP() << "needs xvfb-run";
    const fs::path dir = fs::path(::testing::TempDir()) / ("runner_launch_" + std::to_string(getpid()));
    fs::create_directories(dir / "data");
    constexpr int kLaunches = 3;
    const Code readCount = Put("self.f", Call("file_text_open_read", {Str("launches.txt")})) +
                           Put("self.n", Call("file_text_read_real", {Get("self.f")})) +
                           Do(Call("file_text_close", {Get("self.f")}));
    const Code writeCount = Put("self.f", Call("file_text_open_write", {Str("launches.txt")})) +
                            Do(Call("file_text_write_real", {Get("self.f"), Get("self.n")})) +
                            Do(Call("file_text_close", {Get("self.f")}));
    const Code launcher =
        Put("self.n", Num(0)) + If(Truth(Call("file_exists", {Str("launches.txt")})), readCount) +
        If(Cmp(Get("self.n"), "lt", Num(kLaunches)),
           Inc("self.n", 1) + writeCount + PrintLine("launch", Get("self.n")) +
               Do(Call("jxg_player_run", {Str("other.win"), Str("other_saves"), Str(""), Str("")})),
           PrintLine("done", Get("self.n")) + Do(Call("game_end", {Num(0)})));
    const fs::path game = WriteOneObjectGame(dir, launcher);
    WriteOneObjectGame(dir, PrintLine("other", Call("jxg_player_restarted")) + Do(Call("game_end", {Num(0)})), "other.win");
    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode";
    const fs::path out = dir / "out.txt", data = dir / "data";
    const std::string run = "ASAN_OPTIONS=detect_leaks=0 XDG_DATA_HOME=" + data.string() + " SDL_VIDEODRIVER=x11 timeout 60 " +
                            exe.string() + " -game " + game.string() + " -noaudio > " + out.string() + " 2>&1";
    // A server that could not start (another took its number at the same moment) is tried again.
    int status = -1;
    for (int start = 0; start < 3 && !fs::exists(out); ++start) {
        fs::remove_all(data);
        fs::create_directories(data);
        status = std::system(("xvfb-run -a -s '-screen 0 640x480x24' sh -c '" + run + "' 2>/dev/null").c_str());
    }
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    std::string expected;
    for (int n = 1; n <= kLaunches; ++n) expected += "@launch " + std::to_string(n) + "\n@other 1\n";
    expected += "@done " + std::to_string(kLaunches) + "\n";
    std::string seen;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("@", 0) == 0) seen += line + "\n";
    EXPECT_EQ(seen, expected) << text;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The step from which a windowed run of the sanitizer build steps steadily on a loaded machine:
// asynchronous dialogs asked from then on meet frames of a few milliseconds, not the first ones.
constexpr int kSteadySteps = 30;

// The child of `pid` that runs the dialog helper, or 0.
pid_t HelperOf(pid_t pid) {
    for (const pid_t child : ChildrenOf(pid)) {
        std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "zenity") return child;
    }
    return 0;
}

// A get_string dialog up (the desktop's dialog helper): Ctrl+C at the terminal (SIGINT to the
// run's process group) and SIGTERM end the run at once by that signal, and the helper's window
// goes with it, and a file opened in the step the dialog holds keeps what its name held; a helper
// that someone else ends cancels the dialog, the run goes on and the file holds what was written to
// it. With get_string_async the run steps on beside the helper: Ctrl+C ends it as its window's
// close does and the game's end ends it too, each taking the helper along (the file written); a
// helper ended by someone else cancels the dialog.
TEST(RunnerWindow, QuitSignalsEndARunAndItsDialogHelperTogether) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    if (std::system("command -v zenity >/dev/null && command -v xwininfo >/dev/null") != 0)
        GTEST_SKIP() << "needs zenity and xwininfo";
    const fs::path dir = fs::path(::testing::TempDir()) / ("runner_dialog_" + std::to_string(getpid()));
    fs::create_directories(dir / "data");
    // A file left open for writing before the dialog: whatever ends the run keeps its text.
    const Code openFile = Put("self.f", Call("file_text_open_write", {Str("kept.txt")})) +
                          Do(Call("file_text_write_string", {Get("self.f"), Str("written before the dialog")}));
    const fs::path game = WriteOneObjectGame(
        dir, openFile +
                 PrintLine("answer", Add(Add(Str("["), Call("get_string", {Str("Your name?"), Str("def")})), Str("]"))) +
                 Do(Call("game_end")));
    // The same question asked asynchronously; the game goes on meanwhile and ends at its answer, or
    // after `steps` steps. Asked once the game steps steadily: a loaded machine running the
    // sanitizer build can take over half a second for each of the first frames, and a quit signal
    // that a main loop does not take within that ends the run at once by the signal.
    auto asyncGame = [&](int steps, const std::string& name) {
        const std::string program =
            ".code create\n" + Put("self.steps", Num(0)) + openFile + ".code step\n" + Inc("self.steps", 1) +
            If(Cmp(Get("self.steps"), "eq", Num(kSteadySteps)),
               Do(Call("get_string_async", {Str("Your name?"), Str("def")}))) +
            If(Cmp(Get("self.steps"), "eq", Num(steps)), Do(Call("game_end"))) + ".code async\n" +
            PrintLine("answer",
                      Add(Add(Str("["), Call("ds_map_find_value", {Get("self.@async_load"), Str("result")})), Str("]"))) +
            Do(Call("game_end"));
        return WriteEventsGame(dir, program, {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}, {EVENT_OTHER, 63, 2}}, name);
    };
    const fs::path asyncAnswered = asyncGame(3600, "async.win"), asyncEnding = asyncGame(240, "async_ending.win");
    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode";
    // kNobody: the game ends by itself while the asynchronous dialog is up.
    enum Target { kRunnersGroup, kRunner, kHelper, kNobody };
    const struct Case {
        const char* name;
        fs::path game;
        Target target;
        int signal;
    } cases[] = {{"Ctrl+C", game, kRunnersGroup, SIGINT},
                 {"SIGTERM", game, kRunner, SIGTERM},
                 {"helper ended", game, kHelper, SIGTERM},
                 {"Ctrl+C, asynchronous", asyncAnswered, kRunnersGroup, SIGINT},
                 {"helper ended, asynchronous", asyncAnswered, kHelper, SIGTERM},
                 {"the game's end, asynchronous", asyncEnding, kNobody, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool async = c.game != game;
        const std::string out = (dir / "out.txt").string();
        const pid_t pid = StartAsAJob(exe, c.game, dir, out);
        ASSERT_GT(pid, 0);
        pid_t helper = 0;
        const bool up = Within(60, [&] {
            helper = HelperOf(pid);
            return helper != 0 && RunToText("xwininfo -root -tree 2>/dev/null").find("(\"zenity\" \"Zenity\")") !=
                                      std::string::npos;
        });
        if (up && c.target != kNobody) kill(c.target == kRunnersGroup ? -pid : c.target == kRunner ? pid : helper, c.signal);
        int status = 0;
        const bool ended = Within(20, [&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        std::ifstream in(out);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(up) << "no dialog came up\n" << text;
        ASSERT_TRUE(ended) << "the run went on with its dialog up\n" << text;
        if (c.target == kHelper) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << text;
            EXPECT_NE(text.find("@answer []"), std::string::npos) << "the dialog is cancelled\n" << text;
            EXPECT_EQ(text.find("not installed"), std::string::npos) << text;
        } else {
            // A run that steps beside its dialog takes a quit signal as its window's close, and
            // ends with its dialog unanswered.
            if (async) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << text;
                EXPECT_EQ(text.find("@answer"), std::string::npos) << text;
            } else {
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status << "\n" << text;
            }
            EXPECT_TRUE(Gone(helper)) << "the helper outlived its run";
        }
        // A modal dialog holds the step it was asked in: a quit signal then ends the run without
        // that step's end, and a file the step opened keeps what its name held (nothing here).
        const bool stepEnded = async || c.target == kHelper;
        std::ifstream kept(dir / "data" / "Test" / "kept.txt");
        const std::string written((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
        EXPECT_EQ(written, stepEnded ? "written before the dialog" : "") << text;
        fs::remove(dir / "data" / "Test" / "kept.txt");
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// A stand-in for the dialog helper, first on PATH: it logs "start <text>" and "end <text>" around
// each window it would show, takes a second over a text with "slow" in it, cancels one with
// "cancel" in it, and answers an entry with "12 typed" (a login with "ann" and "se#cret").
void WriteStandInHelper(const fs::path& dir, const fs::path& log) {
    const fs::path helper = dir / "zenity";
    std::ofstream(helper) << "#!/bin/sh\n"
                             "text=\n"
                             "for a in \"$@\"; do case \"$a\" in --text=*) text=\"${a#--text=}\";; esac; done\n"
                             "echo \"start $text\" >> '" << log.string() << "'\n"
                             "case \"$text\" in *slow*) sleep 1;; esac\n"
                             "echo \"end $text\" >> '" << log.string() << "'\n"
                             "case \"$text\" in\n"
                             "  *cancel*) exit 1;;\n"
                             "  Username) echo ann;;\n"
                             "  Password) echo 'se#cret';;\n"
                             "  *) [ \"$1\" = --entry ] && echo '12 typed';;\n"
                             "esac\n"
                             "exit 0\n";
    fs::permissions(helper, fs::perms::owner_all);
}

// Five asynchronous dialogs asked in one step of a windowed run, the helper a stand-in that takes
// a second over the first two: the calls return at once with their request ids, the game steps on
// while a dialog is up, the dialogs come up one at a time in the order they were asked, and each
// answer arrives as its "Dialog" event, with the keys and values of its kind.
TEST(RunnerWindow, AsynchronousDialogsRunBesideTheGameOneAtATime) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    const fs::path dir = fs::path(::testing::TempDir()) / ("runner_async_dialogs_" + std::to_string(getpid()));
    fs::create_directories(dir / "data");
    const fs::path log = dir / "helper.log";
    WriteStandInHelper(dir, log);
    auto found = [](const char* key) {
        return Add(Str(std::string(" ") + key + "="),
                   Call("string", {Call("ds_map_find_value", {Get("self.@async_load"), Str(key)})}));
    };
    // The step count rides on each event's line; a lost event ends the game after 30 s.
    Code event = Add(Str("@event "), Call("string", {Get("self.steps")}));
    event = Add(event, Add(Str(" keys="), Call("string", {Call("ds_map_size", {Get("self.@async_load")})})));
    for (const char* key : {"id", "result", "value", "status", "username", "password"}) event = Add(event, found(key));
    // Asked once the game steps steadily (the first frames of a loaded sanitizer run are slow).
    const Code asks = Put("self.t0", Get("self.@current_time")) +
                      PrintLine("id", Call("show_question_async", {Str("slow question")})) +
                      PrintLine("id", Call("get_string_async", {Str("slow name"), Str("Anna")})) +
                      PrintLine("id", Call("get_integer_async", {Str("cancel me"), Num(5)})) +
                      PrintLine("id", Call("get_login_async", {Str("bob"), Str("pw")})) +
                      PrintLine("id", Call("show_message_async", {Str("hello")})) +
                      PrintLine("call", Sub(Get("self.@current_time"), Get("self.t0")));
    const std::string program =
        ".code create\n" + Put("self.steps", Num(0)) + Put("self.events", Num(0)) + ".code step\n" +
        Inc("self.steps", 1) + If(Cmp(Get("self.steps"), "eq", Num(kSteadySteps)), asks) +
        If(Cmp(Get("self.steps"), "eq", Num(1800)), Do(Call("game_end"))) + ".code async\n" +
        Do(Call("show_debug_message", {event})) + Inc("self.events", 1) +
        If(Cmp(Get("self.events"), "eq", Num(5)), Do(Call("game_end")));
    const fs::path game =
        WriteEventsGame(dir, program, {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}, {EVENT_OTHER, 63, 2}}, "game.win");
    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode";
    const std::string text =
        RunToText("PATH=" + dir.string() + ":\"$PATH\" ASAN_OPTIONS=detect_leaks=0 XDG_DATA_HOME=" +
                  (dir / "data").string() + " SDL_VIDEODRIVER=x11 timeout 60 " + exe.string() + " -game " +
                  game.string() + " -noaudio 2>&1; echo \"@exit $?\"");
    EXPECT_NE(text.find("\n@exit 0\n"), std::string::npos) << text;

    std::vector<std::string> ids;
    for (const std::string& line : LinesStartingWith(text, "@id ")) ids.push_back(line.substr(4));
    ASSERT_EQ(ids.size(), 5u) << text;
    const std::vector<std::string> calls = LinesStartingWith(text, "@call ");
    ASSERT_EQ(calls.size(), 1u) << text;
    // A modal first dialog alone would take 1000 ms.
    EXPECT_LT(std::stod(calls[0].substr(6)), 500) << "milliseconds for the five calls\n" << text;

    // Each event's step count, then its map.
    std::vector<int> steps;
    std::vector<std::string> maps;
    for (const std::string& line : LinesStartingWith(text, "@event ")) {
        const size_t space = line.find(' ', 7);
        steps.push_back(std::stoi(line.substr(7, space - 7)));
        maps.push_back(line.substr(space + 1));
    }
    const std::string none = " username=undefined password=undefined";
    EXPECT_EQ(maps, (std::vector<std::string>{
                        "keys=4 id=" + ids[0] + " result=1 value=1 status=1" + none,
                        "keys=4 id=" + ids[1] + " result=12 typed value=12 status=1" + none,
                        "keys=4 id=" + ids[2] + " result= value=0 status=0" + none,
                        "keys=4 id=" + ids[3] + " result=undefined value=undefined status=4 username=ann password=se#cret",
                        "keys=2 id=" + ids[4] + " result=undefined value=undefined status=1" + none,
                    }))
        << text;
    // A second for each slow dialog, the second shown only once the first is answered: the game
    // steps on meanwhile (a modal dialog would deliver every event in the step of the call). Some
    // steps, not 60: a loaded machine running the sanitizer build draws a frame in far more than 16 ms.
    ASSERT_EQ(steps.size(), 5u) << text;
    EXPECT_GE(steps[0] - kSteadySteps, 5) << text;
    EXPECT_GE(steps[1] - steps[0], 5) << text;

    std::ifstream in(log);
    const std::string shown((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(shown, "start slow question\nend slow question\nstart slow name\nend slow name\n"
                     "start cancel me\nend cancel me\nstart Username\nend Username\n"
                     "start Password\nend Password\nstart hello\nend hello\n");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
