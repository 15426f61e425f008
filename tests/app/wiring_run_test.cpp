// Whole runs of runner-bytecode on data files made in code, checking what a game sees of the
// services start-up installs: texture handles of sprites, fonts and surfaces drawn and measured
// (pixels read back in a window of SDL's offscreen driver), buffers to and from surfaces, sprites
// and backgrounds added by URL from a loopback HTTP server, the platform facts and the game
// launcher, and the achievement cache file carried from run to run.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "datafile/font_chunk.h"
#include "datafile/header_chunks.h"
#include "datafile/sprite_chunk.h"
#include "datafile/texture_chunks.h"
#include "gamedata/asm_text.h"
#include "platform/network_state.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"

namespace {

namespace fs = std::filesystem;
using namespace gamedata::zasm;

constexpr uint32_t kWiredRed = 0xFF0000FFu, kWiredGreen = 0xFF00FF00u, kWiredBlue = 0xFFFF0000u;  // 0xAABBGGRR

enum CodeIndex : int32_t { kInit, kWiredCreate, kStep, kAsync };

// The game's resources: sprite 0 with a red frame and a green one side by side on page 0, font 0
// with one blue glyph on page 1; object 0 placed once in the only room.
void WriteWorld(datafile::Writer& w) {
    const std::vector<uint32_t> red(16, kWiredRed), green(16, kWiredGreen), blue(64, kWiredBlue);
    const datafile::PackedFrames frames = datafile::PackFrames({red, green}, 4, 4, 0);
    std::vector<datafile::GlyphInfo> glyphs(1);
    glyphs[0].ch = 'A';
    glyphs[0].shift = 8;
    const datafile::PackedGlyphs face = datafile::PackGlyphs({blue}, 8, 8, &glyphs, 1);
    std::vector<datafile::TexturePageItem> items = frames.items;
    items.push_back(face.item);
    const std::vector<datafile::Label> labels = datafile::WriteTpag(w, items);
    datafile::SpriteInfo sprite;
    sprite.name = "spr_pair";
    sprite.width = sprite.height = 4;
    sprite.bboxRight = sprite.bboxBottom = 3;
    sprite.frames = {labels[0], labels[1]};
    datafile::WriteSprt(w, {sprite}, true);
    datafile::FontInfo font;
    font.name = "fnt_blue";
    font.page = labels[2];
    font.first = 'A';
    font.last = 'A';
    font.glyphs = glyphs;
    datafile::WriteFont(w, {font}, datafile::Gen8Info{}.formatVersion);
    datafile::WriteTxtr(w,
                        {datafile::TexturePage(0, 0, datafile::MakePngImage(frames.pageWidth, frames.pageHeight, frames.texels)),
                         datafile::TexturePage(0, 0, datafile::MakePngImage(face.pageWidth, face.pageHeight, face.texels))},
                        true);
    WriteOneObjectWorld(w, "obj_probe", {{EVENT_CREATE, 0, kWiredCreate}, {EVENT_STEP, 0, kStep}, {EVENT_OTHER, 60, kAsync}},
                        NamedRoom("rm_only"));
}

bytecode::GameParts Parts() { return OneRoomGameParts(WriteWorld, 1000); }

// A program: create, step and "Image Loaded" codes; the step ends the game with exit code 3 after
// `steps` steps, so a lost event fails instead of hanging.
std::string Program(const Code& create, const Code& async = "", int steps = 30) {
    return ".code init\n.glob\n" + Put("global.steps", Num(0)) + ".code create\n" + create + ".code step\n" +
           Inc("global.steps", 1) + If(Cmp(Get("global.steps"), "gt", Num(steps)), Do(Call("game_end", {Num(3)}))) +
           ".code async\n" + async;
}

Code WiredPrint(const std::string& label, const Code& value) {
    return Do(Call("show_debug_message", {Add(Str(label + " "), Call("string", {value}))}));
}

struct WiredRunResult {
    int exitCode = -1;
    std::vector<std::string> lines;  // output lines that start with a label of the program ("x:")
    std::string output;
};

class WiringRun : public ::testing::Test {
protected:
    const ScratchFolder dir{"wiring_run"};
    const std::string dataHome = dir / "xdg";
    void SetUp() override { fs::create_directories(dataHome); }

    // Runs runner-bytecode on the program: headless, or in a window of the offscreen driver;
    // `options` adds command-line options and files beside the game.
    WiredRunResult Start(const std::string& program, bool windowed, BytecodeRunOptions options = {}) {
        options.draw = windowed;
        options.dataHome = dataHome;
        options.noDisplay = options.leakCheck = true;
        options.timeoutSeconds = 60;
        const BytecodeRun run = RunBytecodeGame(program, Parts(), options);
        WiredRunResult r;
        r.exitCode = run.exitCode;
        std::istringstream in(run.output);
        for (std::string line; std::getline(in, line);) {
            r.output += line + "\n";
            const size_t colon = line.find(':');
            if (colon != std::string::npos && colon < 8 && line.find(' ') > colon) r.lines.push_back(line);
        }
        return r;
    }
};

// ----- texture handles -----

// Draws a 4 x 4 quad sampling (u, v) of `texture` into surface self.s and prints the pixel at its
// middle as "tex:<label> <colour>".
Code QuadThrough(const std::string& label, const Code& texture, double u, double v) {
    Code c = Do(Call("surface_set_target", {Get("self.s")})) + Do(Call("draw_clear_alpha", {Num(0), Num(1)})) +
             Do(Call("draw_primitive_begin_texture", {Num(5), texture}));
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {4, 0}, {0, 4}, {4, 4}})
        c += Do(Call("draw_vertex_texture", {Num(x), Num(y), Num(u), Num(v)}));
    c += Do(Call("draw_primitive_end")) + Do(Call("surface_reset_target"));
    return c + WiredPrint("tex:" + label, Call("surface_getpixel", {Get("self.s"), Num(2), Num(2)}));
}

// The same quad through a vertex buffer of position, colour and texture coordinates.
Code SubmitThrough(const std::string& label, const Code& texture, double u, double v) {
    Code c = Do(Call("vertex_format_begin")) + Do(Call("vertex_format_add_position")) +
             Do(Call("vertex_format_add_colour")) + Do(Call("vertex_format_add_texcoord")) +
             Put("self.f", Call("vertex_format_end")) + Put("self.vb", Call("vertex_create_buffer")) +
             Do(Call("vertex_begin", {Get("self.vb"), Get("self.f")}));
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {4, 0}, {0, 4}, {4, 4}}) {
        c += Do(Call("vertex_position", {Get("self.vb"), Num(x), Num(y)})) +
             Do(Call("vertex_colour", {Get("self.vb"), Num(0xFFFFFF), Num(1)})) +
             Do(Call("vertex_texcoord", {Get("self.vb"), Num(u), Num(v)}));
    }
    c += Do(Call("vertex_end", {Get("self.vb")})) + Do(Call("surface_set_target", {Get("self.s")})) +
         Do(Call("draw_clear_alpha", {Num(0), Num(1)})) + Do(Call("vertex_submit", {Get("self.vb"), Num(5), texture})) +
         Do(Call("surface_reset_target"));
    return c + WiredPrint("tex:" + label, Call("surface_getpixel", {Get("self.s"), Num(2), Num(2)}));
}

TEST_F(WiringRun, TextureHandlesOfSpritesFontsAndSurfacesDrawAndMeasure) {
    const Code sprite1 = Call("sprite_get_texture", {Num(0), Num(1)});
    const Code create =
        Put("self.s", Call("surface_create", {Num(4), Num(4)})) + Put("self.t", Call("surface_create", {Num(4), Num(4)})) +
        Do(Call("surface_set_target", {Get("self.t")})) + Do(Call("draw_clear", {Num(255)})) +
        Do(Call("surface_reset_target")) + QuadThrough("sprite", sprite1, 0.75, 0.5) +
        QuadThrough("font", Call("font_get_texture", {Num(0)}), 0.5, 0.5) +
        QuadThrough("surface", Call("surface_get_texture", {Get("self.t")}), 0.5, 0.5) +
        SubmitThrough("submit", sprite1, 0.75, 0.5) + Put("self.u", Call("texture_get_uvs", {sprite1})) +
        WiredPrint("tex:uvs", Add(Add(Call("string", {At("self.u", Num(0))}), Str(",")), Call("string", {At("self.u", Num(2))}))) +
        Do(Call("game_end", {Num(0)}));
    const WiredRunResult r = Start(Program(create), true);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Colours as the game reads them (0xBBGGRR).
    EXPECT_EQ(r.lines, (std::vector<std::string>{"tex:sprite 65280", "tex:font 16711680", "tex:surface 255",
                                                 "tex:submit 65280", "tex:uvs 0.50,1"}))
        << r.output;
}

// ----- buffers and surfaces -----

TEST_F(WiringRun, BuffersReadAndWriteLiveSurfaces) {
    const Code create =
        Put("self.s", Call("surface_create", {Num(2), Num(2)})) + Do(Call("surface_set_target", {Get("self.s")})) +
        Do(Call("draw_clear", {Num(255)})) + Do(Call("surface_reset_target")) +
        Put("self.b", Call("buffer_create", {Num(16), Num(0), Num(1)})) +
        Do(Call("buffer_get_surface", {Get("self.b"), Get("self.s"), Num(0), Num(0), Num(0)})) +
        WiredPrint("buf:read", Call("buffer_peek", {Get("self.b"), Num(12), Num(5)})) +
        Do(Call("buffer_poke", {Get("self.b"), Num(12), Num(5), Num(double(kWiredGreen))})) +
        Do(Call("buffer_set_surface", {Get("self.b"), Get("self.s"), Num(0), Num(0), Num(0)})) +
        WiredPrint("buf:written", Call("surface_getpixel", {Get("self.s"), Num(1), Num(1)})) +
        WiredPrint("buf:kept", Call("surface_getpixel", {Get("self.s"), Num(0), Num(0)})) + Do(Call("game_end", {Num(0)}));
    const WiredRunResult r = Start(Program(create), true);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.lines, (std::vector<std::string>{"buf:read " + std::to_string(kWiredRed), "buf:written 65280", "buf:kept 255"}))
        << r.output;
}

// ----- images by URL -----

// Serves `png` for any path that ends in ".png" and 404 for the rest, on a loopback port.
class ImageServer {
public:
    explicit ImageServer(std::vector<uint8_t> png) : png_(std::move(png)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 8);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~ImageServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    int Port() const { return port_; }

private:
    void Serve() {
        while (!stop_) {
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string request;
            char chunk[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(c, chunk, sizeof chunk, 0);
                if (n <= 0) break;
                request.append(chunk, size_t(n));
            }
            const std::string path = request.substr(4, request.find(' ', 4) - 4);
            const bool found = path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
            const std::string head = std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                                     "\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                                     std::to_string(found ? png_.size() : 0) + "\r\n\r\n";
            send(c, head.data(), head.size(), MSG_NOSIGNAL);
            if (found) send(c, png_.data(), png_.size(), MSG_NOSIGNAL);
            close(c);
        }
    }
    std::vector<uint8_t> png_;
    int fd_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(WiringRun, SpritesAndBackgroundsAddedByUrlArriveWithTheImageLoadedEvent) {
    ImageServer server(datafile::MakePngImage(6, 3, std::vector<uint32_t>(18, kWiredGreen)));
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    // Each add answers its new index at once; each "Image Loaded" event prints its map and the
    // image's width then (an image that never came leaves its sprite empty, 1 wide), and the
    // third event ends the game.
    const Code create = Put("global.loaded", Num(0)) +
                        Put("self.a", Call("sprite_add", {Str(base + "a.png"), Num(1), Num(0), Num(0), Num(0), Num(0)})) +
                        Put("self.b", Call("background_add", {Str(base + "b.png"), Num(0), Num(0)})) +
                        Put("self.c", Call("sprite_add", {Str(base + "missing"), Num(1), Num(0), Num(0), Num(0), Num(0)})) +
                        WiredPrint("url:added", Add(Add(Add(Add(Call("string", {Get("self.a")}), Str(" ")), Call("string", {Get("self.b")})),
                                                   Str(" ")),
                                               Call("string", {Get("self.c")})));
    auto Key = [](const char* key) {
        return Call("string", {Call("ds_map_find_value", {Get("self.@async_load"), Str(key)})});
    };
    const Code async =
        Put("self.id", Call("ds_map_find_value", {Get("self.@async_load"), Str("id")})) +
        If(Cmp(Key("filename"), "eq", Str(base + "b.png")),
           Put("self.w", Call("background_get_width", {Get("self.id")})),
           Put("self.w", Call("sprite_get_width", {Get("self.id")}))) +
        Do(Call("show_debug_message",
                {Add(Add(Add(Add(Add(Add(Str("url:loaded "), Key("filename")), Str(" ")), Key("http_status")), Str(" ")),
                         Key("status")),
                     Add(Str(" w="), Call("string", {Get("self.w")})))})) +
        Inc("global.loaded", 1) + If(Cmp(Get("global.loaded"), "eq", Num(3)), Do(Call("game_end", {Num(0)})));
    const WiredRunResult r = Start(Program(create, async, 3000), false);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    ASSERT_EQ(r.lines.size(), 4u) << r.output;
    EXPECT_EQ(r.lines[0], "url:added 1 0 2");
    // The transfers end in any order.
    std::vector<std::string> loaded(r.lines.begin() + 1, r.lines.end());
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(loaded, (std::vector<std::string>{"url:loaded " + base + "a.png 200 0 w=6",
                                                "url:loaded " + base + "b.png 200 0 w=6",
                                                "url:loaded " + base + "missing 404 -1 w=1"}));
}

// ----- platform facts -----

TEST_F(WiringRun, PlatformFactsAnswerFromTheRunner) {
    // The request counter: cloud_synchronise answers it without advancing it; http_get takes it.
    // The GUI falls back to the game screen, which the room (640 x 480) narrows in the 800 x 480
    // window.
    const Code create =
        WiredPrint("os:gui", Add(Add(Call("string", {Call("display_get_gui_width")}), Str("x")),
                            Call("string", {Call("display_get_gui_height")}))) +
        WiredPrint("os:dpi", Cmp(Call("display_get_dpi_x"), "gt", Num(0)) + Line("conv.b.v")) +
        Put("self.before", Call("cloud_synchronise")) +
        Put("self.request", Call("http_get", {Str("http://127.0.0.1:1/")})) +
        Put("self.after", Call("cloud_synchronise")) +
        WiredPrint("os:ids", Add(Add(Call("string", {Sub(Get("self.request"), Get("self.before"))}), Str(" ")),
                            Call("string", {Sub(Get("self.after"), Get("self.request"))}))) +
        WiredPrint("os:net", Call("os_is_network_connected")) + WiredPrint("os:paused", Call("os_is_paused")) +
        Put("self.info", Call("os_get_info")) +
        WiredPrint("os:adapter", Cmp(Call("string_length", {Call("ds_map_find_value", {Get("self.info"),
                                                                                   Str("video_adapter_description")})}),
                                "gt", Num(0)) +
                                Line("conv.b.v")) +
        WiredPrint("os:launch", Call("jxg_player_launch_args")) + Do(Call("game_end", {Num(0)}));
    BytecodeRunOptions options;
    options.args = {"zpplayer://from-launcher/"};
    const WiredRunResult r = Start(Program(create), true, options);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.lines, (std::vector<std::string>{"os:gui 640x480", "os:dpi 1", "os:ids 0 1",
                                                 std::string("os:net ") + (PlatformNetwork_IsConnected() ? "1" : "0"),
                                                 "os:paused 0", "os:adapter 1", "os:launch from-launcher"}))
        << r.output;
}

// zsl_release_mode switches the checked forms off: the mixed-grid warning goes with them.
TEST_F(WiringRun, ReleaseModeSwitchesTheCheckedForms) {
    const Code grid = Put("self.g", Call("ds_grid_create", {Num(2), Num(1)})) +
                      Do(Call("ds_grid_set", {Get("self.g"), Num(0), Num(0), Str("text")})) +
                      Do(Call("ds_grid_set", {Get("self.g"), Num(1), Num(0), Num(4)}));
    auto Max = [](const char* label) {
        return WiredPrint(label, Call("ds_grid_get_max", {Get("self.g"), Num(0), Num(0), Num(1), Num(0)}));
    };
    const Code create = grid + Max("mode:checked") + Do(Call("zsl_release_mode", {Num(1)})) + Max("mode:release") +
                        Do(Call("zsl_release_mode", {Num(0)})) + Max("mode:again") + Do(Call("game_end", {Num(0)}));
    const WiredRunResult r = Start(Program(create), false);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const std::string warning = "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values";
    std::vector<std::string> seen;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);)
        if (line == warning || line.rfind("mode:", 0) == 0) seen.push_back(line == warning ? "warned" : line.substr(0, line.find(' ')));
    EXPECT_EQ(seen, (std::vector<std::string>{"warned", "mode:checked", "mode:release", "warned", "mode:again"}))
        << r.output;
}

// jxg_player_run: the next pass plays the other game, which sees a restart, and the launching
// game comes back after it. A game that cannot be found is no error report: the launcher comes
// back all the same, and its game_end() without a code leaves the exit code at 0.
TEST_F(WiringRun, GameLauncherRunsTheOtherGameAndComesBack) {
    const Code launcher = If(Truth(Call("jxg_player_restarted")), WiredPrint("run:back", Num(1)) + Do(Call("game_end", {})),
                             WiredPrint("run:first", Num(0)) +
                                 Do(Call("jxg_player_run", {Str("other.win"), Str("other_saves"), Str(""), Str("")})));
    const Code other = WiredPrint("run:other", Call("jxg_player_restarted")) + Do(Call("game_end", {Num(0)}));
    const std::string otherGame = dir / "other.win";
    ASSERT_TRUE(AssembleGameFile(Program(other), Parts(), otherGame));
    struct Case {
        const char* name;
        bool otherThere;
        std::vector<std::string> lines;
    };
    for (const Case& c : {Case{"found", true, {"run:first 0", "run:other 1", "run:back 1"}},
                          Case{"missing", false, {"run:first 0", "run:back 1"}}}) {
        SCOPED_TRACE(c.name);
        BytecodeRunOptions options;
        if (c.otherThere) options.besideGame = {{otherGame, "other.win"}};
        const WiredRunResult r = Start(Program(launcher), false, options);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.lines, c.lines) << r.output;
        if (!c.otherThere) {
            EXPECT_NE(r.output.find("Unable to find game!!"), std::string::npos) << r.output;
        }
    }
}

// A game launched from another may write into the launching game's folder by its full name (the
// launcher leaves its working_directory where the other game reads it, in the launcher's save
// area, which is the other game's folder), and finds it there; a name outside both games' places
// stays refused. Back in the launcher, the file is there in its own folder.
TEST_F(WiringRun, ALaunchedGameWritesIntoTheLaunchersFolder) {
    const std::string outside = dir / "outside.txt";
    auto WriteText = [](const Code& name, const Code& text) {
        return Put("self.h", Call("file_text_open_write", {name})) +
               Do(Call("file_text_write_string", {Get("self.h"), text})) + Do(Call("file_text_close", {Get("self.h")}));
    };
    const Code readBack = Put("self.h", Call("file_text_open_read", {Add(Get("self.@working_directory"), Str("from_b.txt"))})) +
                          WiredPrint("run:back", Call("file_text_read_string", {Get("self.h")})) +
                          Do(Call("file_text_close", {Get("self.h")}));
    const Code launcher =
        If(Truth(Call("jxg_player_restarted")), readBack + Do(Call("game_end", {Num(0)})),
           WriteText(Str("games/parent.txt"), Get("self.@working_directory")) +
               Do(Call("jxg_player_run", {Str("games/b.win"), Str("b_saves"), Str(""), Str("")})));
    const Code other =
        Put("self.h", Call("file_text_open_read", {Str("parent.txt")})) +
        Put("self.parent", Call("file_text_read_string", {Get("self.h")})) + Do(Call("file_text_close", {Get("self.h")})) +
        WriteText(Add(Get("self.parent"), Str("from_b.txt")), Str("written by b")) +
        WiredPrint("run:exists", Call("file_exists", {Add(Get("self.parent"), Str("from_b.txt"))})) +
        WiredPrint("run:outside", Call("file_text_open_write", {Str(outside)})) + Do(Call("game_end", {Num(0)}));
    const fs::path games = fs::path(dataHome) / "Test" / "games";
    fs::create_directories(games);
    ASSERT_TRUE(AssembleGameFile(Program(other), Parts(), (games / "b.win").string()));
    const WiredRunResult r = Start(Program(launcher), false);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.lines, (std::vector<std::string>{"run:exists 1", "run:outside -1", "run:back written by b"})) << r.output;
    // The one refusal is the outside name's: a file the launched game may reach is found without one.
    EXPECT_EQ(LinesStartingWith(r.output, "Error! not allowing file operation"),
              std::vector<std::string>{"Error! not allowing file operation with filename '" + outside + "'."})
        << r.output;
    EXPECT_FALSE(fs::exists(outside));
}

// The legacy actions of motion, paths and game files reach the built-ins behind them.
TEST_F(WiringRun, LegacyActionsReachTheirBuiltins) {
    const Code create = WiredPrint("act:empty", Call("action_if_empty", {Num(0), Num(0), Num(0)})) +
                        WiredPrint("act:collision", Call("action_if_collision", {Num(0), Num(0), Num(1)})) +
                        Do(Call("action_path_end")) + Do(Call("action_save_game", {Str("act.sav")})) +
                        Do(Call("game_end", {Num(0)}));
    const WiredRunResult r = Start(Program(create), false);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.lines, (std::vector<std::string>{"act:empty 1", "act:collision 0"})) << r.output;
    EXPECT_EQ(r.output.find("not available"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::exists(fs::path(dataHome) / "Test" / "act.sav"));
}

// sprite_width and its relatives measure the instance's sprite through the sprite table.
TEST_F(WiringRun, SpriteMeasuresOfTheInstanceComeFromItsSprite) {
    const Code create = Put("self.@sprite_index", Num(0)) + Put("self.@image_xscale", Num(2)) +
                        WiredPrint("spr:width", Get("self.@sprite_width")) + WiredPrint("spr:height", Get("self.@sprite_height")) +
                        WiredPrint("spr:xoffset", Get("self.@sprite_xoffset")) + Do(Call("game_end", {Num(0)}));
    const WiredRunResult r = Start(Program(create), false);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.lines, (std::vector<std::string>{"spr:width 8", "spr:height 4", "spr:xoffset 0"})) << r.output;
}

// ----- the achievement cache -----

TEST_F(WiringRun, AchievementCacheIsReadAtStartAndWrittenBackWhole) {
    // Two whole records and a third cut short: only the whole ones come back.
    auto Record = [](uint32_t kind, const std::string& name, uint32_t value) {
        std::string r;
        for (int i = 0; i < 4; ++i) r += char(kind >> (8 * i));
        r += name;
        r += '\0';
        for (int i = 0; i < 4; ++i) r += char(value >> (8 * i));
        return r;
    };
    const std::string whole = Record(1, "high", 1234) + Record(2, "first_win", 0x3F800000u);
    const fs::path file = fs::path(dataHome) / "Test" / "playerachievementcache.dat";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << whole << std::string("\x03\0\0\0cut", 7);
    const WiredRunResult r = Start(Program(Do(Call("game_end", {Num(0)}))), false);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::ifstream in(file, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, whole);
}

}  // namespace
