// Whole runs of runner-bytecode in a window on SDL's offscreen driver (Mesa's software GL): a probe
// object draws into surfaces and the room, reads the pixels back with surface_getpixel and prints
// them with the answers of the drawing built-ins, one "@tag value" line each. The tables cover the
// pre-draw pass whatever the clear and application-surface settings, layers drawn under their
// shaders, surfaces that cannot be made, sizes past the limits failing at once, tiled drawing at
// tiny scales, text heights with blank lines, the pixel edges of the primitives, grabs outside a
// surface, run-time sprite frames trimmed by an automatic collision box, page-entry texture
// coordinates of fonts and of pages stored at a reduced scale, sprite fonts of sprites without
// page entries, images saved under any name, the multisample mask and the display reset.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "datafile/background_chunk.h"
#include "datafile/font_chunk.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "datafile/room_layers_chunk.h"
#include "datafile/shader_chunk.h"
#include "datafile/skeleton_fixture.h"
#include "datafile/sprite_chunk.h"
#include "datafile/texture_chunks.h"
#include "gamedata/asm_text.h"

namespace {

namespace fs = std::filesystem;
using namespace gamedata::zasm;

// Event numbers of the probe object's events.
constexpr int32_t kCreate = 0, kStepType = 3, kDrawType = 8;
constexpr int32_t kDraw = 0, kPreDraw = 76, kPostDraw = 77;

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

// One game: code entries in code-index order (the probe object's events name them by index),
// scripts among them, and the room as each case wants it.
struct DrawGame {
    struct Entry {
        std::string name;
        Code body;
        bool script = false;
    };
    std::vector<Entry> code;
    std::vector<datafile::ObjectEventRecord> events;
    bool clearDisplay = true;
    uint32_t majorVersion = 2;  // below 2: the legacy built-in families instead of the newer ones
    bool extraAssets = false;   // spr_half, bg_half and spr_skel (WriteAssets)
    std::function<void(datafile::RoomRecord&)> room;  // changes to the probe room

    int32_t Add(const std::string& name, const Code& body, bool script = false) {
        code.push_back({name, body, script});
        return int32_t(code.size()) - 1;
    }
    void On(int32_t type, int32_t sub, const std::string& name, const Code& body) {
        events.push_back({type, sub, Add(name, body)});
    }
    std::string Program() const {
        std::string text;
        for (const Entry& e : code) {
            text += ".code " + e.name + "\n";
            if (e.script) text += ".script " + e.name + "\n";
            text += e.body;
        }
        return text;
    }
};

// "@tag value" on the standard output.
Code Print(const std::string& tag, const Code& value) {
    return Do(Call("show_debug_message", {Add(Str("@" + tag + " "), Call("string", {value}))}));
}
Code Invoke(const std::string& fn, std::vector<Code> args = {}) { return Do(Call(fn, std::move(args))); }
Code N(double v) { return Num(v); }
// A condition as a value (1 or 0).
Code Truth01(const Code& condition) { return condition + Line("conv.b.v"); }

// The pages, sprite, font and shader every game carries: page 0 holds spr_red's one 4x4 opaque red
// frame, page 1 (64 x 64) the font's region at (16, 8), 32 x 16; shd_green multiplies by green.
// With `extra`, also spr_half and bg_half: a 12 x 12 frame whose 8 x 8 image, trimmed 2 pixels
// from the left and top, is stored at half scale (4 x 4) at (0, 40) of page 1; spr_skel, a
// skeleton sprite; and spr_dot, a 4 x 4 frame on page 0 opaque only at (1, 2), with a full box.
void WriteAssets(datafile::Writer& w, bool version2, bool extra) {
    using namespace datafile;
    const std::vector<uint32_t> red(16, 0xFF0000FFu);
    std::vector<uint32_t> dot(16, 0);
    dot[2 * 4 + 1] = 0xFF00FF00u;  // (1, 2)
    const PackedFrames frames = extra ? PackFrames({red, dot}, 4, 4, 0) : PackFrames({red}, 4, 4, 0);
    TexturePageItem fontItem({16, 8, 32, 16, 0, 0, 32, 16, 32, 16}, 1);
    std::vector<TexturePageItem> pageItems{frames.items[0], fontItem};
    if (extra) {
        pageItems.push_back(TexturePageItem({0, 40, 4, 4, 2, 2, 8, 8, 12, 12}, 1));
        pageItems.push_back(frames.items[1]);
    }
    const std::vector<Label> items = WriteTpag(w, pageItems);
    SpriteInfo sprite;
    sprite.name = "spr_red";
    sprite.width = sprite.height = 4;
    sprite.bboxRight = sprite.bboxBottom = 3;
    sprite.frames = {items[0]};
    sprite.masks = {MaskFromAlpha(red)};
    std::vector<SpriteInfo> sprites{sprite};
    if (extra) {
        SpriteInfo half;
        half.name = "spr_half";
        half.width = half.height = 12;
        half.bboxLeft = half.bboxTop = 2;
        half.bboxRight = half.bboxBottom = 9;
        half.frames = {items[2]};
        SpriteInfo skel;
        skel.name = "spr_skel";
        skel.width = skel.height = 200;
        skel.extended = true;
        skel.kind = 2;
        skel.skeleton = SkeletonFixtureRecord();
        SpriteInfo dotted;
        dotted.name = "spr_dot";
        dotted.width = dotted.height = 4;
        dotted.bboxMode = 1;
        dotted.bboxRight = dotted.bboxBottom = 3;
        dotted.frames = {items[3]};
        sprites.push_back(half);
        sprites.push_back(skel);
        sprites.push_back(dotted);
        BackgroundInfo background;
        background.name = "bg_half";
        background.item = items[2];
        WriteBgnd(w, {background});
    }
    WriteSprt(w, sprites, version2);
    FontInfo font;
    font.name = "fnt_probe";
    font.page = items[1];
    for (uint16_t c : {uint16_t('A'), uint16_t('B')}) {
        GlyphInfo g;
        g.ch = c;
        g.w = 6;
        g.h = 6;
        g.shift = 6;
        font.glyphs.push_back(g);
    }
    WriteFont(w, {font}, Gen8Info{}.formatVersion);
    WriteTxtr(w, {TexturePage(0, 0, MakePngImage(frames.pageWidth, frames.pageHeight, frames.texels)),
                  TexturePage(0, 0, MakePngImage(64, 64, std::vector<uint32_t>(64 * 64, 0xFFFFFFFFu)))},
              version2);
    ShaderBlobInfo vertex, pixel;
    vertex.buffers = {{"VSConstants", 0, 320}};
    vertex.variables = {{"zp_Matrices", 0, 0, 320, 5, 4, 4, 5}};
    vertex.inputs = {{"POSITION", 0}, {"color", 0}};
    vertex.code =
        "layout(std140) uniform VSConstants { mat4 zp_Matrices[5]; };\n"
        "layout(location = 0) in vec3 in_Position;\n"
        "layout(location = 1) in vec4 in_Colour;\n"
        "out vec4 v_colour;\n"
        "void main() { v_colour = in_Colour; gl_Position = GfxClip(zp_Matrices[4] * vec4(in_Position, 1.0)); }\n";
    pixel.code = "in vec4 v_colour;\nout vec4 fragColour;\nvoid main() { fragColour = v_colour * vec4(0.0, 1.0, 0.0, 1.0); }\n";
    ShaderInfo shader;
    shader.name = "shd_green";
    shader.vertex = vertex;
    shader.pixel = pixel;
    shader.attributes = {"in_Position", "in_Colour"};
    WriteShdr(w, {shader});
}

struct RunResult {
    int exitCode = -1;
    std::string output;
    std::map<std::string, std::string> tags;  // the first value printed under each tag
    std::string Tag(const std::string& tag) const {
        auto it = tags.find(tag);
        return it == tags.end() ? "(none)" : it->second;
    }
    double Number(const std::string& tag) const {
        auto it = tags.find(tag);
        return it == tags.end() ? -99999 : std::stod(it->second);
    }
};

class DrawRun : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        dir = ::testing::TempDir() + "draw_run_" + std::to_string(getpid()) + "/";
        fs::create_directories(dir + "xdg");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Assembles the game (obj_probe in a 64 x 64 room, on layer "lay_probe") and runs it in an
    // offscreen window until it ends itself (headless: without a graphics device).
    RunResult Run(const DrawGame& game, bool headless = false) {
        bytecode::GameParts parts;
        parts.header = [&game](datafile::Gen8Info& h) {
            h.majorVersion = game.majorVersion;
            h.roomOrder = {0};
            h.gameSpeed = 1000;
            h.lastInstanceId = 100002;
            h.windowWidth = 64;
            h.windowHeight = 64;
        };
        parts.chunks = [&game](datafile::Writer& w) {
            WriteAssets(w, game.majorVersion >= 2, game.extraAssets);
            datafile::ObjectRecord probe;
            probe.name = "obj_probe";
            probe.events = game.events;
            datafile::WriteObjects(w, {probe}, 17);
            datafile::RoomRecord room;
            room.name = "rm_probe";
            room.width = room.height = 64;
            room.speed = 1000;
            room.roomFormat = 2;
            room.backgroundColour = 0x404040;
            room.clearDisplayBuffer = game.clearDisplay;
            datafile::RoomInstanceRecordInfo inst;
            inst.object = 0;
            inst.id = 100001;
            room.instances = {inst};
            datafile::RoomLayerRecord layer;
            layer.name = "lay_probe";
            layer.id = 1;
            layer.instanceIds = {100001};
            room.layers = {layer};
            if (game.room) game.room(room);
            datafile::WriteRooms(w, {room});
        };
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(bytecode::Assemble(game.Program(), &bytes, &error, parts)) << error;
        const std::string file = dir + "game.win";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        const std::string out = dir + "out.txt";
        const std::string exe = (fs::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode").string();
        EXPECT_TRUE(fs::exists(exe)) << exe;
        // The run ends the process from inside an event: what it held is not freed, by design.
        // A headless run is given no display and no video driver at all.
        const std::string env = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ") +
                                (headless ? "" : "SDL_VIDEODRIVER=offscreen ") + "XDG_DATA_HOME=" + dir +
                                "xdg ASAN_OPTIONS=detect_leaks=0 ";
        const int status = std::system((env + exe + " -game " + file + " -noaudio" + (headless ? " -headless" : "") + " > " + out + " 2>&1").c_str());
        RunResult r;
        std::ifstream in(out);
        r.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::stringstream lines(r.output);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line[0] != '@') continue;
            const size_t space = line.find(' ');
            const std::string tag = line.substr(1, space - 1);
            if (!r.tags.count(tag)) r.tags[tag] = space == std::string::npos ? "" : line.substr(space + 1);
        }
        return r;
    }
};


// ----- the probe's code -----

// `body` once, in the first draw event, then the game ends.
DrawGame OnceInDraw(const Code& body) {
    DrawGame g;
    g.On(kCreate, 0, "probe_create", Put("self.done", N(0)));
    g.On(kDrawType, kDraw, "probe_draw",
         If(Cmp(Get("self.done"), "eq", N(0)), Put("self.done", N(1)) + body + Invoke("game_end", {N(0)})));
    return g;
}

// `body` in the create event, then the game ends (for runs without a device).
DrawGame InCreate(const Code& body) {
    DrawGame g;
    g.On(kCreate, 0, "probe_create", body + Invoke("game_end", {N(0)}));
    return g;
}

Code NewSurface(const std::string& var, int w, int h) { return Put("self." + var, Call("surface_create", {N(w), N(h)})); }
Code DrawInto(const std::string& var, uint32_t background, const Code& draw) {
    return Invoke("surface_set_target", {Get("self." + var)}) + Invoke("draw_clear", {N(background)}) + draw +
           Invoke("surface_reset_target");
}
Code PrintPixel(const std::string& tag, const std::string& var, int x, int y) {
    return Print(tag, Call("surface_getpixel", {Get("self." + var), N(x), N(y)}));
}
Code Asset(const char* name) { return Call("asset_get_index", {Str(name)}); }
Code LayerId() { return Call("layer_get_id", {Str("lay_probe")}); }
Code Chr(int c) { return Call("chr", {N(c)}); }

// ----- the pre-draw pass -----

TEST_F(DrawRun, PreDrawEventAndLayerScriptsRunEveryFrameWhateverTheClearAndSurfaceSettings) {
    struct Case {
        bool clearDisplay, appSurface;
    };
    for (const Case& c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
        SCOPED_TRACE(std::string("clear display ") + (c.clearDisplay ? "on" : "off") + ", application surface " +
                     (c.appSurface ? "on" : "off"));
        DrawGame g;
        g.clearDisplay = c.clearDisplay;
        Code create = Put("global.pre", N(0)) + Put("global.layer_pre", N(0)) + Put("global.post", N(0)) +
                      Invoke("layer_script_begin", {LayerId(), Asset("scr_layer_count")});
        if (!c.appSurface) create += Invoke("application_surface_enable", {N(0)});
        g.On(kCreate, 0, "probe_create", create);
        g.On(kDrawType, kPreDraw, "probe_pre_draw", Inc("global.pre", 1));
        g.On(kDrawType, kPostDraw, "probe_post_draw",
             Inc("global.post", 1) + If(Cmp(Get("global.post"), "eq", N(3)),
                                        Print("pre", Get("global.pre")) + Print("layer_pre", Get("global.layer_pre")) +
                                            Invoke("game_end", {N(0)})));
        g.Add("scr_layer_count", If(Cmp(Get("self.@event_number"), "eq", N(kPreDraw)), Inc("global.layer_pre", 1)), true);
        const RunResult r = Run(g);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.Tag("pre"), "3") << r.output;
        EXPECT_EQ(r.Tag("layer_pre"), "3") << r.output;
    }
}

// Three probes on one layer, each with all eight draw events; every event prints "@ev <sub-number>
// <id>", and the draw event draws into a surface. A windowed run and a headless one (no display,
// no device) print the same passes in the same order, two frames of them: game logic in draw and
// GUI events runs in both, and a surface's set and reset pair up without a device too.
TEST_F(DrawRun, EveryDrawEventRunsInItsPassOrderWindowedAndHeadless) {
    constexpr int32_t kDrawBegin = 72, kDrawEnd = 73, kGuiBegin = 74, kGui = 64, kGuiEnd = 75;
    const std::vector<int32_t> passes{kPreDraw, kDrawBegin, kDraw, kDrawEnd, kPostDraw, kGuiBegin, kGui, kGuiEnd};
    DrawGame g;
    g.room = [](datafile::RoomRecord& room) {
        for (int32_t id : {100002, 100003}) {
            datafile::RoomInstanceRecordInfo more;
            more.object = 0;
            more.id = id;
            room.instances.push_back(more);
            room.layers[0].instanceIds.push_back(id);
        }
    };
    for (int32_t sub : passes) {
        Code body = Print("ev", Add(Str(std::to_string(sub) + " "), Call("string", {Get("self.@id")})));
        if (sub == kDraw) body += DrawInto("s", kRed, Invoke("draw_rectangle", {N(0), N(0), N(3), N(3), N(0)}));
        // The sixth GUI end is the last probe's in the second frame.
        if (sub == kGuiEnd)
            body += Inc("global.gui_ends", 1) +
                    If(Cmp(Get("global.gui_ends"), "eq", N(6)), Invoke("game_end", {N(0)}));
        g.On(kDrawType, sub, "probe_draw_" + std::to_string(sub), body);
    }
    g.On(kCreate, 0, "probe_create", Put("global.gui_ends", N(0)) + NewSurface("s", 4, 4));
    auto events = [](const RunResult& r) {
        std::vector<std::string> lines;
        std::stringstream in(r.output);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("@ev ", 0) == 0) lines.push_back(line.substr(4));
        return lines;
    };
    const RunResult windowed = Run(g);
    ASSERT_EQ(windowed.exitCode, 0) << windowed.output;
    const std::vector<std::string> order = events(windowed);
    ASSERT_GE(order.size(), 3u) << windowed.output;
    // Each pass walks the probes in the order the first one did.
    std::vector<std::string> ids;
    for (size_t i = 0; i < 3; ++i) ids.push_back(order[i].substr(order[i].find(' ') + 1));
    std::vector<std::string> expected;
    for (int frame = 0; frame < 2; ++frame)
        for (int32_t sub : passes)
            for (const std::string& id : ids) expected.push_back(std::to_string(sub) + " " + id);
    EXPECT_EQ(order, expected) << windowed.output;

    const RunResult headless = Run(g, /*headless=*/true);
    EXPECT_EQ(headless.exitCode, 0) << headless.output;
    EXPECT_EQ(events(headless), order) << headless.output;
}

// ----- layer shaders -----

TEST_F(DrawRun, ALayerIsDrawnUnderItsShaderAndTheShaderEndsWithTheLayer) {
    // Two probes draw a white half of the room each: the left one on the shaded layer, the right one
    // on a layer in front of it without a shader.
    DrawGame g;
    g.room = [](datafile::RoomRecord& room) {
        datafile::RoomInstanceRecordInfo right;
        right.object = 0;
        right.id = 100002;
        right.x = 32;
        room.instances.push_back(right);
        datafile::RoomLayerRecord plain;
        plain.name = "lay_plain";
        plain.id = 2;
        plain.depth = -10;
        plain.instanceIds = {100002};
        room.layers.push_back(plain);
    };
    g.On(kCreate, 0, "probe_create",
         If(Cmp(Get("self.@x"), "eq", N(0)),
            Invoke("layer_shader", {LayerId(), Asset("shd_green")}) +
                Print("layer_shader", Call("layer_get_shader", {LayerId()}))));
    g.On(kDrawType, kDraw, "probe_draw",
         Invoke("draw_set_colour", {N(kWhite)}) +
             Invoke("draw_rectangle", {Get("self.@x"), N(0), Add(Get("self.@x"), N(31)), N(63), N(0)}));
    // Read once, by the unshaded probe.
    g.On(kDrawType, kPostDraw, "probe_post_draw",
         If(Cmp(Get("self.@x"), "eq", N(32)),
            Print("shaded", Call("surface_getpixel", {Get("self.@application_surface"), N(8), N(8)})) +
                Print("unshaded", Call("surface_getpixel", {Get("self.@application_surface"), N(40), N(8)})) +
                Invoke("game_end", {N(0)})));
    const RunResult r = Run(g);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.Tag("layer_shader"), "0") << r.output;
    EXPECT_EQ(r.Number("shaded"), kGreen) << r.output;
    EXPECT_EQ(r.Number("unshaded"), kWhite) << r.output;
}

// ----- surfaces that cannot be made -----

TEST_F(DrawRun, SurfacesThatCannotBeMadeAnswerMinusOne) {
    const RunResult r = Run(OnceInDraw(
        Print("huge", Call("surface_create", {N(100000), N(100000)})) +
        Print("wide", Call("surface_create", {N(100000), N(8)})) +
        Print("special1", Call("surface_create_special", {N(8), N(8), N(1)})) +
        Print("special2", Call("surface_create_special", {N(8), N(8), N(2)})) + NewSurface("s", 16, 16) +
        Print("made", Truth01(Cmp(Get("self.s"), "ge", N(0)))) + Print("set", Call("surface_set_target", {Get("self.s")})) +
        Invoke("surface_reset_target")));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const char* tag : {"huge", "wide", "special1", "special2"}) EXPECT_EQ(r.Tag(tag), "-1") << tag << "\n" << r.output;
    EXPECT_EQ(r.Tag("made"), "1") << r.output;
    EXPECT_EQ(r.Tag("set"), "1") << r.output;
}

// ----- sizes past the limits -----

TEST_F(DrawRun, SizesPastTheLimitsFailTheCallAtOnceNamingTheSize) {
    const Code system = Put("self.ps", Call("part_system_create")) + Put("self.pt", Call("part_type_create")) +
                        Invoke("part_particles_create", {Get("self.ps"), N(0), N(0), Get("self.pt"), N(1000)}) +
                        Print("fine", Call("part_particles_count", {Get("self.ps")}));
    const Code emitter = system + Put("self.pe", Call("part_emitter_create", {Get("self.ps")})) +
                         Invoke("part_emitter_region", {Get("self.ps"), Get("self.pe"), N(0), N(10), N(0), N(10), N(0), N(0)});
    const Code map = Put("self.tm", Call("layer_tilemap_create", {LayerId(), N(0), N(0), N(0), N(10), N(10)})) +
                     Print("fine", Call("tilemap_get_width", {Get("self.tm")}));
    struct Case {
        const char* name;
        Code code;
        const char* fine;
        const char* message;
    };
    const Case cases[] = {
        {"particles", system + Invoke("part_particles_create", {Get("self.ps"), N(0), N(0), Get("self.pt"), N(1e9)}),
         "1000", "part_particles_create() - 1000000000 particles"},
        {"burst", emitter + Invoke("part_emitter_burst", {Get("self.ps"), Get("self.pe"), Get("self.pt"), N(2e9)}), "1000",
         "part_emitter_burst() - 2000000000 particles"},
        {"stream", emitter + Invoke("part_emitter_stream", {Get("self.ps"), Get("self.pe"), Get("self.pt"), N(1e8)}),
         "1000", "part_emitter_stream() - 100000000 particles"},
        {"tile map", Put("self.big", Call("layer_tilemap_create", {LayerId(), N(0), N(0), N(0), N(100000), N(100000)})),
         nullptr, "layer_tilemap_create() - a tile map of 100000 x 100000 cells"},
        {"tile map width", map + Invoke("tilemap_set_width", {Get("self.tm"), N(2e9)}), "10",
         "tilemap_set_width() - a tile map of 2000000000 x 10 cells"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = Run(InCreate(c.code + Print("survived", N(1))), /*headless=*/true);
        EXPECT_NE(r.exitCode, 0) << r.output;
        if (c.fine) {
            EXPECT_EQ(r.Tag("fine"), c.fine) << r.output;
        }
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_EQ(r.Tag("survived"), "(none)") << r.output;
        EXPECT_EQ(r.output.find("Out of Memory"), std::string::npos) << r.output;
    }
}

// ----- tiled drawing -----

TEST_F(DrawRun, TiledDrawingAtATinyScaleCoversTheAreaInBoundedWork) {
    Code body;
    const double scales[] = {0.0001, 0.01, 0.5, 1};
    for (size_t i = 0; i < std::size(scales); ++i) {
        const std::string s = "s" + std::to_string(i);
        body += NewSurface(s, 32, 32) +
                DrawInto(s, kBlue,
                         Invoke("draw_sprite_tiled_ext",
                             {Asset("spr_red"), N(0), N(1), N(1), N(scales[i]), N(scales[i]), N(kWhite), N(1)})) +
                PrintPixel(s + "_centre", s, 16, 16) + PrintPixel(s + "_corner", s, 31, 31) +
                PrintPixel(s + "_origin", s, 0, 0);
    }
    const RunResult r = Run(OnceInDraw(body));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (size_t i = 0; i < std::size(scales); ++i) {
        SCOPED_TRACE(scales[i]);
        const std::string s = "s" + std::to_string(i);
        for (const char* where : {"_centre", "_corner", "_origin"}) EXPECT_EQ(r.Number(s + where), kRed) << where << "\n" << r.output;
    }
}

// ----- text measuring -----

TEST_F(DrawRun, TextHeightsCountBlankLinesOnlyWithoutAWidthLimit) {
    const Code blank = Add(Add(Add(Str("A"), Chr(10)), Chr(10)), Str("B"));
    const Code twoLines = Add(Add(Str("A"), Chr(10)), Str("B"));
    struct Case {
        const char* tag;
        Code height;
        int lines;
    };
    const Case cases[] = {
        {"blank_limited", Call("string_height_ext", {blank, N(-1), N(100)}), 2},
        {"two_limited", Call("string_height_ext", {twoLines, N(-1), N(100)}), 2},
        {"blank_unlimited", Call("string_height_ext", {blank, N(-1), N(-1)}), 3},
        {"blank_plain", Call("string_height", {blank}), 3},
        {"blank_narrow", Call("string_height_ext", {Add(Add(Str("A A"), Chr(10)), Add(Chr(10), Str("B"))), N(-1), N(8)}), 3},
    };
    Code body = Invoke("draw_set_font", {Asset("fnt_probe")}) + Print("line", Call("string_height", {Str("A")}));
    for (const Case& c : cases) body += Print(c.tag, c.height);
    const RunResult r = Run(OnceInDraw(body));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const double line = r.Number("line");
    EXPECT_GT(line, 0) << r.output;
    for (const Case& c : cases) EXPECT_EQ(r.Number(c.tag), c.lines * line) << c.tag << "\n" << r.output;
}

// ----- pixel edges -----

TEST_F(DrawRun, PrimitivesLightTheirCornerPixels) {
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    struct Case {
        const char* name;
        uint32_t background;
        Code draw;
        std::vector<Probe> probes;
    };
    const Code white = Invoke("draw_set_colour", {N(kWhite)});
    // The pixels of a 4..14 x 4..12 outline, and those just beside it.
    auto outline = [](uint32_t lit, uint32_t dark) {
        return std::vector<Probe>{{4, 4, lit},   {14, 4, lit},  {4, 12, lit},  {14, 12, lit}, {9, 4, lit},
                                  {4, 8, lit},   {14, 8, lit},  {9, 12, lit},  {5, 5, dark},  {15, 5, dark},
                                  {3, 4, dark},  {4, 3, dark},  {15, 12, dark}, {14, 13, dark}, {13, 11, dark},
                                  {15, 13, dark}};
    };
    std::vector<Probe> bar = outline(kBlack, kBlue);
    bar.erase(bar.begin() + 8, bar.begin() + 9);  // (5, 5) holds the fill
    bar.erase(bar.begin() + 13, bar.begin() + 14);  // and so does (13, 11), the back
    for (Probe p : {Probe{6, 8, kGreen}, Probe{5, 5, kGreen}, Probe{12, 8, kRed}, Probe{13, 11, kRed}}) bar.push_back(p);
    const std::vector<Case> cases = {
        {"outlined rectangle", kBlack, white + Invoke("draw_rectangle", {N(4), N(4), N(14), N(12), N(1)}),
         outline(kWhite, kBlack)},
        {"outlined colour rectangle", kBlack,
         Invoke("draw_rectangle_colour", {N(4), N(4), N(14), N(12), N(kWhite), N(kWhite), N(kWhite), N(kWhite), N(1)}),
         outline(kWhite, kBlack)},
        {"filled rectangle", kBlack, white + Invoke("draw_rectangle", {N(4), N(4), N(14), N(12), N(0)}),
         {{4, 4, kWhite}, {14, 4, kWhite}, {4, 12, kWhite}, {14, 12, kWhite}, {9, 8, kWhite}, {3, 4, kBlack},
          {4, 3, kBlack}, {15, 12, kBlack}, {14, 13, kBlack}}},
        {"health bar with back and border", kBlue,
         Invoke("draw_healthbar", {N(4), N(4), N(14), N(12), N(50), N(kRed), N(kGreen), N(kGreen), N(0), N(1), N(1)}), bar},
        {"points", kBlack, white + Invoke("draw_point", {N(0), N(0)}) + Invoke("draw_point", {N(7), N(9)}),
         {{0, 0, kWhite}, {7, 9, kWhite}, {1, 1, kBlack}, {1, 0, kBlack}, {0, 1, kBlack}, {8, 10, kBlack}, {6, 8, kBlack}}},
        {"line", kBlack, white + Invoke("draw_line", {N(2), N(20), N(12), N(20)}),
         {{2, 20, kWhite}, {7, 20, kWhite}, {11, 20, kWhite}, {1, 20, kBlack}, {2, 19, kBlack}, {2, 21, kBlack}}},
        {"outlined triangle", kBlack, white + Invoke("draw_triangle", {N(4), N(4), N(14), N(4), N(4), N(14), N(1)}),
         {{4, 4, kWhite}, {14, 4, kWhite}, {4, 14, kWhite}, {9, 4, kWhite}, {4, 9, kWhite}, {5, 5, kBlack},
          {3, 4, kBlack}, {15, 4, kBlack}, {4, 15, kBlack}}},
    };
    Code body = NewSurface("s", 32, 32);
    for (size_t i = 0; i < cases.size(); ++i) {
        body += DrawInto("s", cases[i].background, cases[i].draw);
        for (const Probe& p : cases[i].probes)
            body += PrintPixel("c" + std::to_string(i) + "_" + std::to_string(p.x) + "_" + std::to_string(p.y), "s", p.x, p.y);
    }
    const RunResult r = Run(OnceInDraw(body));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        for (const Probe& p : cases[i].probes) {
            const std::string tag = "c" + std::to_string(i) + "_" + std::to_string(p.x) + "_" + std::to_string(p.y);
            EXPECT_EQ(r.Number(tag), p.colour) << "pixel (" << p.x << ", " << p.y << ")";
        }
    }
}

// ----- the surface stack -----

// What a reset of the draw target gives back besides the target. The no-cull switch (legacy
// built-ins): an orthographic projection switches sprite culling off, a perspective one inside a
// nested surface switches it on, and the reset puts it off again, so a sprite drawn where the view
// matrix (set directly) shows it, though outside the view area, is drawn. The active camera (newer
// built-ins): a perspective camera's own view and projection come back, not a 2D view of its area,
// and the camera is active again.
TEST_F(DrawRun, ASurfaceResetGivesBackTheNoCullSwitchAndTheCamerasMatrices) {
    const Code shifted =
        Call("matrix_multiply", {Call("matrix_build", {N(-64), N(0), N(0), N(0), N(0), N(0), N(1), N(1), N(1)}),
                                 Call("matrix_get", {N(0)})});
    DrawGame legacy = OnceInDraw(
        NewSurface("t", 64, 64) + NewSurface("s", 8, 8) + Invoke("surface_set_target", {Get("self.t")}) +
        Invoke("draw_clear", {N(kBlack)}) + Invoke("d3d_set_projection_ortho", {N(0), N(0), N(64), N(64), N(0)}) +
        Invoke("surface_set_target", {Get("self.s")}) +
        Invoke("d3d_set_projection_perspective", {N(0), N(0), N(8), N(8), N(0)}) + Invoke("surface_reset_target") +
        Invoke("matrix_set", {N(0), shifted}) + Invoke("draw_sprite", {Asset("spr_red"), N(0), N(100), N(10)}) +
        Invoke("surface_reset_target") + PrintPixel("beyond_area", "t", 37, 11));
    legacy.majorVersion = 1;
    const RunResult l = Run(legacy);
    EXPECT_EQ(l.exitCode, 0) << l.output;
    EXPECT_EQ(l.Number("beyond_area"), kRed) << l.output;

    const Code camera =
        NewSurface("s", 8, 8) + Put("self.cam", Call("camera_get_active")) +
        Invoke("camera_set_view_mat",
               {Get("self.cam"), Call("matrix_build_lookat", {N(32), N(32), N(-50), N(32), N(32), N(0), N(0), N(1), N(0)})}) +
        Invoke("camera_set_proj_mat",
               {Get("self.cam"), Call("matrix_build_projection_perspective_fov", {N(60), N(1), N(1), N(1000)})}) +
        Invoke("camera_apply", {Get("self.cam")}) + Put("self.v0", Call("matrix_get", {N(0)})) +
        Put("self.p0", Call("matrix_get", {N(1)})) + Invoke("surface_set_target", {Get("self.s")}) +
        Invoke("surface_reset_target") +
        Print("view", Call("array_equals", {Get("self.v0"), Call("matrix_get", {N(0)})})) +
        Print("projection", Call("array_equals", {Get("self.p0"), Call("matrix_get", {N(1)})})) +
        Print("active", Truth01(Cmp(Call("camera_get_active"), "eq", Get("self.cam"))));
    const RunResult r = Run(OnceInDraw(camera));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.Tag("view"), "1") << r.output;
    EXPECT_EQ(r.Tag("projection"), "1") << r.output;
    EXPECT_EQ(r.Tag("active"), "1") << r.output;
}

// ----- grabs from surfaces -----

TEST_F(DrawRun, SpritesGrabbedOutsideASurfaceKeepTheirSizeWithTransparentPixels) {
    auto grab = [](const std::string& var, int x, int y) {
        return Put("self." + var, Call("sprite_create_from_surface",
                                       {Get("self.s"), N(x), N(y), N(4), N(4), N(0), N(0), N(0), N(0)}));
    };
    const Code drawn = NewSurface("d", 8, 8) +
                       DrawInto("d", kBlue,
                                Invoke("draw_sprite", {Get("self.outside"), N(0), N(0), N(0)}) +
                                    Invoke("draw_sprite", {Get("self.half"), N(0), N(0), N(4)}));
    const RunResult r = Run(OnceInDraw(
        NewSurface("s", 16, 16) + DrawInto("s", kRed, "") + grab("outside", 100, 100) + grab("half", -2, 0) +
        Print("frames", Call("sprite_get_number", {Get("self.outside")})) +
        Print("width", Call("sprite_get_width", {Get("self.outside")})) +
        Print("height", Call("sprite_get_height", {Get("self.outside")})) + drawn + PrintPixel("outside", "d", 1, 1) +
        PrintPixel("half_clipped", "d", 1, 5) + PrintPixel("half_read", "d", 3, 5)));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.Tag("frames"), "1") << r.output;
    EXPECT_EQ(r.Tag("width"), "4") << r.output;
    EXPECT_EQ(r.Tag("height"), "4") << r.output;
    EXPECT_EQ(r.Number("outside"), kBlue) << r.output;
    EXPECT_EQ(r.Number("half_clipped"), kBlue) << r.output;
    EXPECT_EQ(r.Number("half_read"), kRed) << r.output;
}

// Two frames grabbed from a 16 x 4 surface: frame 0 opaque over columns 5..8 and rows 1..2, frame
// 1 over columns 2..8 and rows 0..3. An automatic collision box trims each frame's entry to its
// opaque pixels: the texture coordinates and a proportional sprite font see the trimmed frames,
// and the sprite still draws its pixels where they were.
TEST_F(DrawRun, AnAutomaticCollisionBoxTrimsTheFramesOfARunTimeSprite) {
    auto frame = [](int left, int top, int right, int bottom) {
        return Invoke("surface_set_target", {Get("self.s")}) + Invoke("draw_clear_alpha", {N(kBlack), N(0)}) +
               Invoke("draw_set_colour", {N(kWhite)}) +
               Invoke("draw_rectangle", {N(left), N(top), N(right), N(bottom), N(0)}) + Invoke("surface_reset_target");
    };
    const int kUvScale[8] = {16, 4, 16, 4, 1, 1, 16, 4};
    Code body = NewSurface("s", 16, 4) + frame(5, 1, 8, 2) +
                Put("self.spr", Call("sprite_create_from_surface",
                                     {Get("self.s"), N(0), N(0), N(16), N(4), N(0), N(0), N(0), N(0)})) +
                frame(2, 0, 8, 3) +
                Invoke("sprite_add_from_surface", {Get("self.spr"), Get("self.s"), N(0), N(0), N(16), N(4), N(0), N(0)}) +
                Invoke("sprite_collision_mask", {Get("self.spr"), N(1), N(0), N(0), N(0), N(0), N(0), N(0), N(0)});
    for (int f = 0; f < 2; ++f) {
        body += Put("self.uvs", Call("sprite_get_uvs", {Get("self.spr"), N(f)}));
        // Scaled to whole texels and pixels of the 16 x 4 frame.
        for (int i = 0; i < 8; ++i)
            body += Print("uv" + std::to_string(f) + std::to_string(i), Mul(At("self.uvs", N(i)), N(kUvScale[i])));
    }
    body += Put("self.fnt", Call("font_add_sprite", {Get("self.spr"), N('A'), N(1), N(1)})) +
            Invoke("draw_set_font", {Get("self.fnt")});
    for (const char* text : {"A", "B", "AB"}) body += Print(std::string("width_") + text, Call("string_width", {Str(text)}));
    body += NewSurface("d", 16, 4) +
            DrawInto("d", kBlue, Invoke("draw_sprite", {Get("self.spr"), N(0), N(0), N(0)}));
    const int probes[][2] = {{5, 1}, {8, 2}, {4, 1}, {9, 2}, {5, 0}, {5, 3}};
    for (const auto& p : probes) body += PrintPixel("d_" + std::to_string(p[0]) + "_" + std::to_string(p[1]), "d", p[0], p[1]);
    const RunResult r = Run(OnceInDraw(body));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // [0..3] the stored image on the frame's own 16 x 4 texture, [4, 5] its offsets in the frame,
    // [6, 7] its share of the frame (all scaled as printed).
    const std::vector<std::vector<double>> uvs = {{5, 1, 9, 3, 5, 1, 4, 2}, {2, 0, 9, 4, 2, 0, 7, 4}};
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(r.Number("uv" + std::to_string(f) + std::to_string(i)), uvs[size_t(f)][size_t(i)])
                << "frame " << f << ", value " << i << "\n"
                << r.output;
    // Glyph widths: the trimmed width and the separation of 1.
    EXPECT_EQ(r.Tag("width_A"), "5") << r.output;
    EXPECT_EQ(r.Tag("width_B"), "8") << r.output;
    EXPECT_EQ(r.Tag("width_AB"), "13") << r.output;
    EXPECT_EQ(r.Number("d_5_1"), kWhite) << r.output;
    EXPECT_EQ(r.Number("d_8_2"), kWhite) << r.output;
    for (const char* outside : {"d_4_1", "d_9_2", "d_5_0", "d_5_3"}) EXPECT_EQ(r.Number(outside), kBlue) << outside << "\n" << r.output;
}

// ----- texture coordinates and the device's multisample counts -----

TEST_F(DrawRun, FontPageEntriesGiveTheirRegionAndTheMultisampleMaskHoldsSampleCounts) {
    Code body = Put("self.uvs", Call("texture_get_uvs", {Call("font_get_texture", {Asset("fnt_probe")})}));
    for (int i = 0; i < 4; ++i) body += Print("uv" + std::to_string(i), Mul(At("self.uvs", N(i)), N(64)));
    body += Print("aa", Get("self.@display_aa"));
    const RunResult r = Run(OnceInDraw(body));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The region at (16, 8), 32 x 16, on the 64 x 64 page.
    EXPECT_EQ(r.Tag("uv0"), "16") << r.output;
    EXPECT_EQ(r.Tag("uv1"), "8") << r.output;
    EXPECT_EQ(r.Tag("uv2"), "48") << r.output;
    EXPECT_EQ(r.Tag("uv3"), "24") << r.output;
    // One bit per usable count: 2 (0x2), 4 (0x4), 8 (0x8), 16 (0x10); the software rasteriser has some.
    const double aa = r.Number("aa");
    EXPECT_GT(aa, 0) << r.output;
    EXPECT_EQ(int64_t(aa) & ~int64_t(0x1E), 0) << r.output;
}

// ----- page entries stored at a reduced scale, sprite fonts and image files by any name -----

// spr_half and bg_half share one entry stored at half scale: every coordinate query of the
// sprite, the background and their texture handles gives the same eight values. A skeleton
// sprite (2147483647 frames, no page entries) makes an empty font at once and draws opaque with
// draw_sprite; an image saved under a ".json" name is still loaded as an image when it holds no
// skeleton; a background duplicated from a scaled page keeps its size; and an automatic box of a
// data-file sprite is measured on its frames.
TEST_F(DrawRun, CoordinateQueriesAgreeOnScaledPagesAndSpriteFontsAndFilesTakeWhatTheyCanUse) {
    const char* queries[][2] = {
        {"sprite", "sprite_get_uvs"},
        {"background", "background_get_uvs"},
        {"sprite_texture", "texture_get_uvs"},
        {"background_texture", "texture_get_uvs"},
    };
    const Code sources[] = {
        Call("sprite_get_uvs", {Asset("spr_half"), N(0)}),
        Call("background_get_uvs", {Asset("bg_half"), N(0)}),
        Call("texture_get_uvs", {Call("sprite_get_texture", {Asset("spr_half"), N(0)})}),
        Call("texture_get_uvs", {Call("background_get_texture", {Asset("bg_half")})}),
    };
    // Texels of the 64 x 64 page, pixels of the frame, and twelfths of the 12 x 12 frame.
    const int scale[8] = {64, 64, 64, 64, 1, 1, 12, 12};
    const double expected[8] = {0, 40, 8, 48, 2, 2, 4, 4};
    Code body;
    for (size_t q = 0; q < std::size(queries); ++q) {
        body += Put("self.uvs", sources[q]);
        for (int i = 0; i < 8; ++i)
            body += Print(std::string(queries[q][0]) + std::to_string(i), Mul(At("self.uvs", N(i)), N(scale[i])));
    }
    struct FontCase {
        const char* tag;
        Code font;
    };
    const FontCase fonts[] = {
        {"skeleton_font", Call("font_add_sprite", {Asset("spr_skel"), N('A'), N(0), N(0)})},
        {"skeleton_font_ext", Call("font_add_sprite_ext", {Asset("spr_skel"), Str("AB"), N(0), N(0)})},
    };
    for (const FontCase& f : fonts)
        body += Put("self.fnt", f.font) + Invoke("draw_set_font", {Get("self.fnt")}) +
                Print(f.tag, Call("string_width", {Str("AB")}));
    body += NewSurface("s", 8, 4) + DrawInto("s", kRed, "") + Invoke("surface_save", {Get("self.s"), Str("pic.json")}) +
            Put("self.pic", Call("sprite_add", {Str("pic.json"), N(1), N(0), N(0), N(0), N(0)})) +
            Print("added", Truth01(Cmp(Get("self.pic"), "ge", N(0)))) +
            Print("added_width", Call("sprite_get_width", {Get("self.pic")})) +
            Print("replaced", Call("sprite_replace", {Get("self.pic"), Str("pic.json"), N(2), N(0), N(0), N(0), N(0)})) +
            Print("replaced_width", Call("sprite_get_width", {Get("self.pic")})) +
            Print("replaced_frames", Call("sprite_get_number", {Get("self.pic")}));
    // A duplicate of the background reads its frame back at the stored scale (6 x 6 with the
    // margins) and keeps drawing it 12 x 12, as the source does.
    body += Put("self.dup", Call("background_duplicate", {Asset("bg_half")})) +
            Print("dup_width", Call("background_get_width", {Get("self.dup")})) +
            Put("self.uvs", Call("background_get_uvs", {Get("self.dup"), N(0)}));
    for (int i : {2, 4, 6}) body += Print("dup_uv" + std::to_string(i), Mul(At("self.uvs", N(i)), N(scale[i])));
    // draw_sprite of a skeleton sprite (its first animation at frame 0: the red arm stands 20 wide
    // from x, from y - 20 up to y - 80) draws opaque whatever the draw alpha.
    body += NewSurface("k", 64, 64) + Invoke("draw_set_alpha", {N(0.5)}) +
            DrawInto("k", kBlack, Invoke("draw_sprite", {Asset("spr_skel"), N(0), N(10), N(70)})) +
            Invoke("draw_set_alpha", {N(1)}) + PrintPixel("skeleton_arm", "k", 20, 40);
    // An automatic box for a data-file sprite measures the frames read back from its page.
    body += Invoke("sprite_set_bbox_mode", {Asset("spr_dot"), N(0)});
    for (const char* edge : {"left", "top", "right", "bottom"})
        body += Print(std::string("dot_") + edge, Call(std::string("sprite_get_bbox_") + edge, {Asset("spr_dot")}));
    DrawGame g = OnceInDraw(body);
    g.extraAssets = true;
    const RunResult r = Run(g);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const auto& q : queries)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(r.Number(q[0] + std::to_string(i)), expected[i]) << q[0] << " value " << i << "\n" << r.output;
    for (const FontCase& f : fonts) EXPECT_EQ(r.Tag(f.tag), "0") << f.tag << "\n" << r.output;
    EXPECT_EQ(r.Tag("added"), "1") << r.output;
    EXPECT_EQ(r.Tag("added_width"), "8") << r.output;
    EXPECT_EQ(r.Tag("replaced"), "1") << r.output;
    EXPECT_EQ(r.Tag("replaced_width"), "4") << r.output;
    EXPECT_EQ(r.Tag("replaced_frames"), "2") << r.output;
    EXPECT_EQ(r.Tag("dup_width"), "12") << r.output;
    // Its own 6 x 6 texture: the drawn 12 pixels span twice the texture, the stored 6 half the frame.
    EXPECT_EQ(r.Number("dup_uv2"), 128) << r.output;
    EXPECT_EQ(r.Number("dup_uv4"), 0) << r.output;
    EXPECT_EQ(r.Number("dup_uv6"), 6) << r.output;
    EXPECT_EQ(r.Number("skeleton_arm"), kRed) << r.output;
    EXPECT_EQ(r.Tag("dot_left") + " " + r.Tag("dot_top") + " " + r.Tag("dot_right") + " " + r.Tag("dot_bottom"), "1 2 1 2")
        << r.output;
}

// ----- alpha test -----

// A white 2 x 2 cell for each alpha a (0..255) at (2 (a mod 16), 2 (a div 16)), drawn unblended with
// the alpha test on against the reference a - `below`; draw_set_alpha((a + 0.5) / 255) gives the
// alpha byte a (127 is draw_set_alpha(0.5)).
Code AlphaTestGrid(const std::string& var, int below) {
    const Code a = Get("self.a"), row = IntDiv(Get("self.a"), N(16));
    const Code x = Mul(Sub(a, Mul(row, N(16))), N(2)), y = Mul(row, N(2));
    const Code cell = Invoke("gpu_set_alphatestref", {Sub(a, N(below))}) +
                      Invoke("draw_set_alpha", {Div(Add(a, N(0.5)), N(255))}) +
                      Invoke("draw_rectangle", {x, y, Add(x, N(1)), Add(y, N(1)), N(0)}) + Inc("self.a", 1);
    return DrawInto(var, kBlack,
                    Invoke("gpu_set_blendenable", {N(0)}) + Invoke("gpu_set_alphatestenable", {N(1)}) +
                        Put("self.a", N(0)) + While(Cmp(Get("self.a"), "lt", N(256)), cell) +
                        Invoke("gpu_set_alphatestenable", {N(0)}) + Invoke("gpu_set_blendenable", {N(1)}));
}

// " a" for each alpha from `from` whose cell in `var` is (`lit`) or is not (not `lit`) lit.
Code AlphaCellsList(const std::string& var, const std::string& list, int from, bool lit) {
    const Code a = Get("self.a"), row = IntDiv(Get("self.a"), N(16));
    const Code pixel = Call("surface_getpixel", {Get("self." + var), Mul(Sub(a, Mul(row, N(16))), N(2)), Mul(row, N(2))});
    const Code add = Put("self." + list, Add(Add(Get("self." + list), Str(" ")), Call("string", {a})));
    return Put("self." + list, Str("")) + Put("self.a", N(from)) +
           While(Cmp(Get("self.a"), "lt", N(256)), If(Cmp(pixel, lit ? "ne" : "eq", N(0)), add) + Inc("self.a", 1));
}

// The test discards an alpha equal to its reference and draws one a step above it, for every alpha,
// through gpu_set_alphatestenable and gpu_set_alphatestref.
TEST_F(DrawRun, TheAlphaTestDiscardsAnAlphaEqualToTheReferenceAndDrawsOneStepAbove) {
    const Code body = NewSurface("s", 32, 32) + NewSurface("t", 32, 32) + Invoke("draw_set_colour", {N(kWhite)}) +
                      AlphaTestGrid("s", 0) + AlphaTestGrid("t", 1) + Invoke("draw_set_alpha", {N(1)}) +
                      AlphaCellsList("s", "kept", 0, true) + AlphaCellsList("t", "dropped", 1, false) +
                      Print("kept", Get("self.kept")) + Print("dropped", Get("self.dropped")) +
                      PrintPixel("half_equal", "s", 30, 14) + PrintPixel("half_above", "t", 30, 14);
    const RunResult r = Run(OnceInDraw(body));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.Tag("kept"), "") << "alphas drawn against an equal reference";
    EXPECT_EQ(r.Tag("dropped"), "") << "alphas discarded against the reference one step below";
    // Alpha 127 (draw_set_alpha(0.5)) at cell (15, 7).
    EXPECT_EQ(r.Number("half_equal"), kBlack) << r.output;
    EXPECT_EQ(r.Number("half_above"), kWhite) << r.output;
}

// ----- display reset -----

TEST_F(DrawRun, ADisplayResetFreesEverySurfaceAtTheNextFrame) {
    DrawGame g;
    g.On(kCreate, 0, "probe_create",
         Put("self.frame", N(0)) + NewSurface("s", 8, 8) + Print("before", Call("surface_exists", {Get("self.s")})) +
             Invoke("display_reset", {N(0), N(0)}));
    g.On(kStepType, 0, "probe_step",
         Inc("self.frame", 1) +
             If(Cmp(Get("self.frame"), "eq", N(3)),
                Print("exists", Call("surface_exists", {Get("self.s")})) +
                    Print("width", Call("surface_get_width", {Get("self.s")})) +
                    Print("app", Call("surface_exists", {Get("self.@application_surface")})) +
                    Print("next", Truth01(Cmp(Call("surface_create", {N(8), N(8)}), "gt", Get("self.s")))) +
                    Invoke("game_end", {N(0)})));
    const RunResult r = Run(g);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.Tag("before"), "1") << r.output;
    EXPECT_EQ(r.Tag("exists"), "0") << r.output;
    EXPECT_EQ(r.Tag("width"), "-1") << r.output;
    EXPECT_EQ(r.Tag("app"), "1") << r.output;
    EXPECT_EQ(r.Tag("next"), "1") << r.output;
}

}  // namespace
