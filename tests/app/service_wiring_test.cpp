// The services behind the lower layers' seams after the runner's own start-up: every row of the
// seam registry is filled (headless, and in a window of SDL's offscreen driver with its GL device),
// and every service setter declared under src/ is called by the runner itself, so a seam that
// only a test fills fails here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/run_state.h"
#include "app/service_wiring.h"
#include "runtime/support/seam_registry.h"
#include "app/shell.h"
#include "app/startup.h"
#include "datafile/code_chunks.h"
#include "datafile/header_chunks.h"
#include "datafile/writer.h"

namespace {

namespace fs = std::filesystem;

// Setters that replace a real default, kept for tests where the real service cannot run there
// (or observers that watch it); the runner never needs to call them.
const std::map<std::string, const char*> kTestOnlySetters = {
    {"Gamepad_SetDevices", "no pads on a test machine; the default is SDL's"},
    {"MCI_SetCdDevice", "no CD drive; the default is a drive without a disc"},
    {"MCI_SetBackend", "the default is the MP3 backend"},
    {"PlatformProcess_SetSpawner", "tests must not start programs; the default spawns"},
    {"Timing_SetClockSource", "time is injected; the default is the system clock"},
    {"Timing_SetTimerWait", "time is injected; the default sleeps"},
    {"Gesture_SetClock", "time is injected; the default is the runner's clock"},
    {"Gesture_SetDpi", "the default reads the display through the platform seam"},
    {"DsMapSecure_SetBufferLookup", "the default is the buffer table"},
    {"Font_SetFrameCounter", "the default counts the device's frames"},
    {"Async_SetEventRaiser", "an observer; the default is the world's asynchronous pass"},
    {"ParticleSystem_SetAutomaticUpdate", "a particle system's setting, not a seam"},
    {"MCI_SetCommandLog", "an observer"},
    {"Network_SetEventObserver", "an observer"},
    {"VertexBuffer_SetSubmitObserver", "an observer"},
    {"VertexBuilder_SetDrawObserver", "an observer"},
    {"Load_SetLog", "an observer; the default writes the load log"},
    {"SplashScreen_SetFrameObserver", "an observer"},
};

fs::path SourceRoot() { return fs::path(__FILE__).parent_path().parent_path().parent_path() / "src"; }

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool IdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Whether `name(` appears in `sources` somewhere other than at the start of its own definition
// (a line that begins with its return type).
bool CalledIn(const std::string& sources, const std::string& name) {
    for (size_t at = sources.find(name); at != std::string::npos; at = sources.find(name, at + 1)) {
        if (at > 0 && IdentifierChar(sources[at - 1])) continue;
        size_t after = at + name.size();
        while (after < sources.size() && sources[after] == ' ') ++after;
        if (after >= sources.size() || sources[after] != '(') continue;
        const size_t lineStart = sources.rfind('\n', at) + 1;
        const std::string before = sources.substr(lineStart, at - lineStart);
        if (before == "void " || before == "bool ") continue;
        return true;
    }
    return false;
}

class EnvSave {
public:
    EnvSave() {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_DATA_HOME"}) {
            const char* v = std::getenv(name);
            saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
            unsetenv(name);
        }
    }
    ~EnvSave() {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

std::vector<std::string> g_empty;  // seams found empty during the first frame
bool g_framed = false;

class ServiceWiring : public ::testing::Test {
protected:
    EnvSave env;
    std::string dir;

    void SetUp() override {
        dir = ::testing::TempDir() + "service_wiring_" + std::to_string(getpid()) + "/";
        fs::create_directories(dir + "xdg");
        setenv("XDG_DATA_HOME", (dir + "xdg").c_str(), 1);
        g_empty.clear();
        g_framed = false;
    }
    void TearDown() override {
        Runner_SetFrame(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Runs the runner's start-up on an empty game with the interpreter, walks the registry during
    // the first frame and ends the run.
    void RunAndRead(bool windowed) {
        datafile::Writer w;
        datafile::CodeChunkWriter code(w, true);
        datafile::WriteGen8(w, {});
        code.Code({});
        const std::vector<uint8_t> bytes = w.Finish();
        const std::string game = dir + "game.win";
        std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        static bool s_windowed;
        s_windowed = windowed;
        Runner_SetFrame([] {
            g_framed = true;
            g_empty = SeamRegistry_EmptyRows(s_windowed);
            g_Run.running = false;
        });
        std::vector<std::string> args = {"runner", "-game", game};
        if (!windowed) args.push_back("-headless");
        Runner_SetBytecodeOnly(true);
        Runner_Main(args);
        Runner_SetBytecodeOnly(false);
        ASSERT_TRUE(g_framed);
    }
};

TEST_F(ServiceWiring, StartUpLeavesNoSeamEmpty) {
    for (const bool windowed : {false, true}) {
        if (windowed) setenv("SDL_VIDEODRIVER", "offscreen", 1);
        RunAndRead(windowed);
        EXPECT_EQ(g_empty, std::vector<std::string>{}) << (windowed ? "windowed" : "headless");
    }
}

// A setter of a service, hook, fetcher, check or handler that nothing in src/ calls is filled only
// by tests: dead in the product. Each one is called by the runner or stands in the list of
// test-only overrides above.
TEST_F(ServiceWiring, EveryServiceSetterIsCalledByTheRunner) {
    const fs::path root = SourceRoot();
    ASSERT_TRUE(fs::is_directory(root)) << root;
    const std::regex declaration(
        R"(^\s*(?:void|bool)\s+([A-Z][A-Za-z0-9]*_(?:Set|Install)[A-Za-z0-9]*(?:Hook|Hooks|Service|Services|Seams|Fetcher|Check|Handler|Provider|Resolver|Source|Links|Observer|Spawner|Backend|Raiser|Lookup|Counter|Calls|Pump|Polls|Update|Clock|Wait|Dpi|Devices|Device|Log))\s*\()");
    std::set<std::string> setters;
    std::string sources;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string text = ReadText(entry.path());
        if (entry.path().extension() == ".h") {
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);) {
                // A declaration names "_Set" or "_Install": the few lines that do go to the regex,
                // which is slow over every line of the headers.
                if (line.find("_Set") == std::string::npos && line.find("_Install") == std::string::npos) continue;
                std::smatch m;
                if (std::regex_search(line, m, declaration)) setters.insert(m[1]);
            }
        } else if (entry.path().extension() == ".cpp") {
            sources += text;
            sources += '\n';
        }
    }
    ASSERT_FALSE(setters.empty());
    std::vector<std::string> uncalled;
    for (const std::string& name : setters) {
        if (kTestOnlySetters.count(name)) continue;
        if (!CalledIn(sources, name)) uncalled.push_back(name);
    }
    EXPECT_EQ(uncalled, std::vector<std::string>{});
}

// Storage that looks like a seam (a hook, service or function pointer at file scope) but is
// not one a lower layer leaves to a higher one.
const std::map<std::string, const char*> kNotSeams = {
    {"g_link", "the compiled-code link record itself"},
    {"g_fill", "installed while statics are made, so kept a plain pointer with a SeamCheck row beside it"},
    {"g_framePump", "the asynchronous pump the network layer installs, not a seam it owns"},
    {"g_spawner", "the platform's process spawner, overridden by tests only"},
    {"g_BuiltInLinks", "values reported to the variables; its input member is a seam of its own"},
    {"g_frame", "the shell's own frame override for tests (the top layer)"},
    {"g_splashObserver", "the shell's own observer for tests (the top layer)"},
    {"g_hostExitHook", "the host's exit hook kept by start-up to put back"},
    {"g_trace", "the shell's own step trace (the top layer)"},
    {"g_service", "the collision tree's service object handed to the instances"},
    {"g_listener", "the audio listener object"},
    {"g_seams", "the device's frame pacing: real clock and sleep by default, tests inject time"},
    {"g_headless", "the dialog provider used without a display"},
    {"s_bufferLookup", "the buffer table by default, overridden by tests only"},
    {"g_wrapperHooks", "the script library's copy it hands to the seam"},
};

// Every file-scope storage under src/ that holds a hook, service or function pointer is declared
// through the seam registry, so that it cannot be left out of the start-up check.
TEST_F(ServiceWiring, EverySeamIsDeclaredThroughTheRegistry) {
    const std::regex storage(
        R"(^\s*(?:static\s+)?(?:const\s+)?[A-Za-z_][A-Za-z0-9_:]*(?:Fn|Hook|Hooks|Service|Services|Seams|Links|Callback|Routines|Provider|Fetcher|Check|Handler|Resolver|Observer|Listener|Lookup|Counter|Pump|Polls|Query|Drawer|Parts|Raiser|Spawner|Setup|Access|Finder|Caller|Runner|Capture|Source|Poster|Matrices|Link|Unwinder|Taker|Fill|Host|Registration|MessageBox)\s*\*?\s*([gs]_[A-Za-z0-9_]+)\s*(?:=\s*[A-Za-z_:]+)?;|^\s*(?:static\s+)?[^=;(]*\(\*\s*([gs]_[A-Za-z0-9_]+)\)\s*\()");
    std::vector<std::string> raw;
    for (const auto& entry : fs::recursive_directory_iterator(SourceRoot())) {
        if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
        std::istringstream lines(ReadText(entry.path()));
        for (std::string line; std::getline(lines, line);) {
            // Every storage the regex takes is named g_ or s_: the other lines (nine in ten) need
            // not go through it, which is slow over every line of the sources.
            if (line.find("g_") == std::string::npos && line.find("s_") == std::string::npos) continue;
            std::smatch m;
            if (!std::regex_search(line, m, storage)) continue;
            const std::string name = m[1].matched ? m[1].str() : m[2].str();
            if (!kNotSeams.count(name)) raw.push_back(entry.path().filename().string() + ": " + line);
        }
    }
    EXPECT_EQ(raw, std::vector<std::string>{});
}

// The registry's own rules on seams made here: a function seam and a struct seam are rows while
// they live, named when empty (a struct by its empty pointer members, those declared optional
// aside), windowed rows only for windowed start-ups, optional rows never.
struct ProbeHooks {
    void (*first)() = nullptr;
    int32_t count = 0;  // not a pointer: never counted as empty
    bool (*second)(int) = nullptr;
    void (*maybe)() = nullptr;
};
void ProbeFunction() {}

bool Lists(const std::vector<std::string>& rows, const std::string& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

TEST(SeamRegistry, EmptyRowsAreNamedByTheirNeed) {
    {
        Seam<void (*)()> function{"Probe_SetFunction"};
        Seam<ProbeHooks> hooks{"Probe_SetHooks", SeamNeed::kWindowed, &ProbeHooks::maybe};
        Seam<void (*)()> observer{"Probe_SetObserver", SeamNeed::kOptional};
        EXPECT_TRUE(Lists(SeamRegistry_EmptyRows(false), "Probe_SetFunction: empty"));
        EXPECT_FALSE(Lists(SeamRegistry_EmptyRows(false), "Probe_SetHooks: pointer members #1, #2 of 3 empty"));
        EXPECT_TRUE(Lists(SeamRegistry_EmptyRows(true), "Probe_SetHooks: pointer members #1, #2 of 3 empty"));
        function = ProbeFunction;
        hooks.first = ProbeFunction;
        EXPECT_FALSE(Lists(SeamRegistry_EmptyRows(true), "Probe_SetFunction: empty"));
        EXPECT_TRUE(Lists(SeamRegistry_EmptyRows(true), "Probe_SetHooks: pointer member #2 of 3 empty"));
        ProbeHooks filled;
        filled.first = ProbeFunction;
        filled.second = [](int) { return true; };
        hooks = filled;
        for (const std::string& row : SeamRegistry_EmptyRows(true)) EXPECT_EQ(row.rfind("Probe_", 0), std::string::npos) << row;
    }
    // Gone with their storage.
    bool listed = false;
    for (const SeamRow* row = SeamRow::First(); row; row = row->Next())
        listed = listed || std::string(row->Name()).rfind("Probe_", 0) == 0;
    EXPECT_FALSE(listed);
}

}  // namespace
