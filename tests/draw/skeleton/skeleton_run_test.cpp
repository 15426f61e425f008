// Whole runs of runner-bytecode on a writer-made game holding the hand-made skeleton sprite: the
// skeleton drawn at chosen frames and read back by pixels on the software rasteriser, the
// "Animation Update" and "Animation Event" instance events, the collision tests on its bounding
// box, the skeleton built-ins in order, and a damaged skeleton record that loads as an unusable
// sprite with the error block instead of stopping the game.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "datafile/room_layers_chunk.h"
#include "datafile/skeleton_fixture.h"
#include "datafile/sprite_chunk.h"
#include "datafile/texture_chunks.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"

namespace {

using namespace gamedata::zasm;

constexpr int32_t kCreate = 0, kStep = 3, kOther = 7, kDrawType = 8;

struct SkeletonGame {
    struct Entry {
        std::string name;
        Code body;
    };
    std::vector<Entry> code;
    std::vector<datafile::ObjectEventRecord> probeEvents, skelEvents;
    datafile::SkeletonRecordInfo record = datafile::SkeletonFixtureRecord();

    int32_t Add(const std::string& name, const Code& body) {
        code.push_back({name, body});
        return int32_t(code.size()) - 1;
    }
    std::string Program() const {
        std::string text;
        for (const Entry& e : code) text += ".code " + e.name + "\n" + e.body;
        return text;
    }
};

Code Print(const std::string& tag, const Code& value) {
    return Do(Call("show_debug_message", {Add(Str("@" + tag + " "), Call("string", {value}))}));
}
Code Invoke(const std::string& fn, std::vector<Code> args = {}) { return Do(Call(fn, std::move(args))); }
Code N(double v) { return Num(v); }
Code Asset(const char* name) { return Call("asset_get_index", {Str(name)}); }
Code Bool01(const Code& condition) { return condition + Line("conv.b.v"); }

// Sprites: 0 the skeleton (precise, 30 frames a second), 1 a plain 4 x 4 bitmap. Objects: 0 the
// probe (no sprite), 1 obj_skel showing the skeleton. One 160 x 160 room; obj_skel at (80, 130).
BytecodeRun RunSkeletonGame(const SkeletonGame& game, bool draw = true) {
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.gameSpeed = 1000;
        h.lastInstanceId = 100003;
        h.windowWidth = h.windowHeight = 160;
    };
    parts.chunks = [&game](datafile::Writer& w) {
        using namespace datafile;
        const std::vector<uint32_t> grey(16, 0xFF808080u);
        const PackedFrames frames = PackFrames({grey}, 4, 4, 0);
        const std::vector<Label> items = WriteTpag(w, {frames.items[0]});
        SpriteInfo skel;
        skel.name = "spr_skel";
        skel.width = skel.height = 200;
        skel.xorigin = skel.yorigin = 100;
        skel.bboxRight = skel.bboxBottom = 199;
        skel.collisionKind = 1;
        skel.extended = true;
        skel.kind = 2;
        skel.speed = 30;
        skel.speedType = 0;
        skel.skeleton = game.record;
        SpriteInfo box;
        box.name = "spr_box";
        box.width = box.height = 4;
        box.bboxRight = box.bboxBottom = 3;
        box.frames = {items[0]};
        WriteSprt(w, {skel, box}, true);
        WriteTxtr(w, {TexturePage(0, 0, MakePngImage(frames.pageWidth, frames.pageHeight, frames.texels))}, true);
        ObjectRecord probe;
        probe.name = "obj_probe";
        probe.depth = -10;
        probe.events = game.probeEvents;
        ObjectRecord skelObject;
        skelObject.name = "obj_skel";
        skelObject.spriteField = 0;
        skelObject.events = game.skelEvents;
        WriteObjects(w, {probe, skelObject}, 17);
        RoomRecord room;
        room.name = "rm_skel";
        room.width = room.height = 160;
        room.speed = 1000;
        room.roomFormat = 2;
        RoomInstanceRecordInfo a, b;
        a.object = 0;
        a.id = 100001;
        b.object = 1;
        b.id = 100002;
        b.x = 80;
        b.y = 130;
        b.imageSpeed = 0;
        room.instances = {a, b};
        RoomLayerRecord layer;
        layer.name = "lay";
        layer.id = 1;
        layer.instanceIds = {100001, 100002};
        room.layers = {layer};
        WriteRooms(w, {room});
    };
    BytecodeRunOptions options;
    options.draw = draw;
    options.args = {"-noaudio"};
    return RunBytecodeGame(game.Program(), parts, options);
}

std::map<std::string, std::string> Tags(const std::string& output) {
    std::map<std::string, std::string> tags;
    std::stringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] != '@') continue;
        const size_t space = line.find(' ');
        const std::string tag = line.substr(1, space - 1);
        if (!tags.count(tag)) tags[tag] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return tags;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The probe counts frames in global.f and, in frame `at`, runs `body` in its draw event, then ends.
// obj_skel shows frame global.f of its animation, counts its "Animation Update" events and prints
// each "Animation Event" with its map.
SkeletonGame ProbeGame(int32_t at, const Code& body) {
    SkeletonGame g;
    g.probeEvents.push_back({kCreate, 0, g.Add("probe_create", Put("global.f", N(0)) + Put("global.updates", N(0)))});
    g.probeEvents.push_back({kStep, 0, g.Add("probe_step", Inc("global.f", 1))});
    g.probeEvents.push_back({kDrawType, 0, g.Add("probe_draw", If(Cmp(Get("global.f"), "eq", N(at)),
                                                                 body + Invoke("game_end", {N(0)})))});
    g.skelEvents.push_back({kStep, 0, g.Add("skel_step", Put("self.@image_index", Get("global.f")))});
    g.skelEvents.push_back({kOther, 58, g.Add("skel_update", Inc("global.updates", 1))});
    const auto key = [](const char* k) { return Call("ds_map_find_value", {Get("self.@event_data"), Str(k)}); };
    g.skelEvents.push_back(
        {kOther, 59, g.Add("skel_event", Print("event", Add(Add(Add(Add(key("name"), Str(":")), Call("string", {key("integer")})),
                                                                    Str(":")),
                                                                Add(Call("string", {key("track")}), Add(Str(":"), key("string")))))
                                               + Print("frame", Get("global.f")))});
    return g;
}

Code Surface(const Code& draw, double width = 64, double height = 128) {
    return Put("self.s", Call("surface_create", {N(width), N(height)})) + Invoke("surface_set_target", {Get("self.s")}) +
           Invoke("draw_clear", {N(0)}) + draw + Invoke("surface_reset_target");
}
Code Pixel(const std::string& tag, int x, int y) {
    return Print(tag, Call("surface_getpixel", {Get("self.s"), N(x), N(y)}));
}
Code DrawSkeleton(const char* animation, double frame, double x = 40, double y = 110) {
    return Invoke("draw_skeleton", {Asset("spr_skel"), Str(animation), Str("default"), N(frame), N(x), N(y), N(1),
                                    N(1), N(0), N(0xFFFFFF), N(1)});
}

TEST(SkeletonRun, TheTwoInstanceEventsAndCollisions) {
    // Twenty frames of "wave" (30 frames long): its event at frame 15 comes once. Then "swap"
    // shows the hand's bounding box, which covers x 80..100, y 30..60 in the room.
    Code body = Print("updates", Bool01(Cmp(Get("global.updates"), "gt", N(15))));
    body += With(Asset("obj_skel"), Invoke("skeleton_animation_set", {Str("swap")}) + Put("self.@image_index", N(0)));
    const auto point = [](double x, double y) {
        return Call("collision_point", {N(x), N(y), Asset("obj_skel"), N(1), N(0)});
    };
    const auto shape = [](const char* fn, double x1, double y1, double x2, double y2) {
        return Call(fn, {N(x1), N(y1), N(x2), N(y2), Asset("obj_skel"), N(1), N(0)});
    };
    const std::vector<std::pair<std::string, Code>> cases = {
        {"p_inside", point(90, 45)},
        {"p_right", point(110, 45)},
        {"p_left", point(75, 45)},
        {"l_across", shape("collision_line", 70, 45, 110, 45)},
        {"l_inside", shape("collision_line", 85, 40, 95, 50)},
        {"r_edge", shape("collision_rectangle", 70, 40, 95, 50)},
        {"r_inside", shape("collision_rectangle", 85, 40, 95, 50)},
        // Around the box, but the rectangle's diagonal (tested first) crosses it.
        {"r_diagonal", shape("collision_rectangle", 60, 20, 120, 80)},
        {"e_inside", shape("collision_ellipse", 85, 40, 95, 50)},
        {"e_outside", shape("collision_ellipse", 110, 40, 120, 50)},
    };
    for (const auto& [tag, test] : cases) body += Print(tag, Bool01(Cmp(test, "ne", N(-4))));
    body += With(Asset("obj_skel"), Put("self.a", Call("skeleton_get_minmax")) +
                                         Print("box", Add(Add(Call("string", {Call("round", {At("self.a", N(0))})}), Str(",")),
                                                          Call("string", {Call("round", {At("self.a", N(3))})}))));
    const BytecodeRun r = RunSkeletonGame(ProbeGame(20, body));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto tags = Tags(r.output);
    EXPECT_EQ(Count(r.output, "@event "), 1u) << r.output;
    EXPECT_EQ(tags.count("event") ? tags.at("event") : "", "step:7:0:");
    EXPECT_EQ(tags.count("frame") ? tags.at("frame") : "", "15");
    EXPECT_EQ(tags.at("updates"), "1");
    EXPECT_EQ(tags.count("box") ? tags.at("box") : "", "80,60");  // skeleton_get_minmax: left and bottom
    const std::map<std::string, std::string> want = {
        {"p_inside", "1"}, {"p_right", "0"},  {"p_left", "0"},   {"l_across", "1"},  {"l_inside", "0"},
        {"r_edge", "1"},   {"r_inside", "0"}, {"r_diagonal", "1"}, {"e_inside", "1"}, {"e_outside", "0"},
    };
    for (const auto& [tag, value] : want) EXPECT_EQ(tags.count(tag) ? tags.at(tag) : "(none)", value) << tag << "\n" << r.output;
}

// One run checks the pixels and the built-ins. Frame 0 drawn by draw_skeleton from the probe
// (which shows no skeleton, so a temporary pose is used): the arm's mesh (red) stands from y 90 up
// to 30, the hand (green, drawn after it) from 40 up to 10, both 20 wide from x 40. Frame 15 of
// "wave" (half a second): the arm has turned to 135 degrees about (60, 90) and its middle lies up
// and to the left. Then the built-ins in order on obj_skel, with their errors.
TEST(SkeletonRun, DrawnAtAFrameReadBackByPixelsAndTheBuiltInsInOrder) {
    const auto on = [](const Code& body) { return With(Asset("obj_skel"), body); };
    const auto call = [](const std::string& tag, const std::string& fn, std::vector<Code> args = {}) {
        return Print(tag, Call(fn, std::move(args)));
    };
    Code b = Surface(DrawSkeleton("wave", 0)) + Pixel("arm", 50, 60) + Pixel("hand", 50, 20) + Pixel("over", 50, 35) +
             Pixel("beside", 30, 60) + Surface(DrawSkeleton("wave", 15)) + Pixel("turned", 39, 69) + Pixel("left", 50, 60);
    // On the probe, which shows no skeleton.
    b += call("set_none", "skeleton_animation_set", {Str("wave")});
    b += call("set_ext_none", "skeleton_animation_set_ext", {Str("wave"), N(1)});
    b += call("get_none", "skeleton_animation_get");
    Code k;
    k += call("anim", "skeleton_animation_get");
    k += call("set", "skeleton_animation_set", {Str("swap")});
    k += call("anim2", "skeleton_animation_get");
    k += call("set_ext", "skeleton_animation_set_ext", {Str("nope"), N(1)});
    k += call("anim_ext", "skeleton_animation_get_ext", {N(1)});
    k += call("mix", "skeleton_animation_mix", {Str("swap"), Str("wave"), N(0.25)});
    k += call("clear", "skeleton_animation_clear", {N(1)});
    k += call("duration", "skeleton_animation_get_duration", {Str("wave")});
    k += call("duration_nope", "skeleton_animation_get_duration", {Str("nope")});
    k += call("frames", "skeleton_animation_get_frames", {Str("swap")});
    k += call("set_frame", "skeleton_animation_set_frame", {N(0), N(500)});
    k += call("frame", "skeleton_animation_get_frame", {N(0)});
    k += call("skin", "skeleton_skin_get");
    k += call("skin_set", "skeleton_skin_set", {Str("nope")});
    k += call("skin2", "skeleton_skin_get");
    k += call("att", "skeleton_attachment_get", {Str("hand")});
    k += call("att_set", "skeleton_attachment_set", {Str("hand"), Str("hand-box")});
    k += call("att2", "skeleton_attachment_get", {Str("hand")});
    k += call("att_nope", "skeleton_attachment_get", {Str("nope")});
    k += call("att_sprite", "skeleton_attachment_set", {Str("arm"), N(1)});
    k += call("att3", "skeleton_attachment_get", {Str("arm")});
    k += call("att_gone", "skeleton_attachment_set", {Str("arm"), N(99)});
    k += call("att4", "skeleton_attachment_get", {Str("arm")});
    k += call("col", "skeleton_slot_colour_get", {Str("hand")});
    k += call("col_set", "skeleton_slot_colour_set", {Str("hand"), N(255), N(0.5)});
    k += call("col2", "skeleton_slot_colour_get", {Str("hand")});
    k += call("alpha", "skeleton_slot_alpha_get", {Str("hand")});
    k += call("col_nope", "skeleton_slot_colour_get", {Str("nope")});
    k += Put("self.m", Call("ds_map_create"));
    k += call("bone", "skeleton_bone_data_get", {Str("arm"), Get("self.m")});
    k += Print("bone_x", Call("ds_map_find_value", {Get("self.m"), Str("x")}));
    k += Print("bone_parent", Call("ds_map_find_value", {Get("self.m"), Str("parent")}));
    k += call("bone_nope", "skeleton_bone_data_get", {Str("nope"), Get("self.m")});
    k += call("root_state", "skeleton_bone_state_get", {Str("root"), Get("self.m")});
    k += Print("root_parent", Call("ds_map_exists", {Get("self.m"), Str("parent")}));
    k += call("bounds", "skeleton_get_num_bounds");
    k += Put("self.a", Call("skeleton_get_bounds", {N(0)}));
    k += Print("bounds0", Add(Call("string", {At("self.a", N(0))}), At("self.a", N(1))));
    k += Put("self.a", Call("skeleton_get_bounds", {N(5)}));
    k += Print("bounds5", Add(Call("string", {At("self.a", N(0))}), At("self.a", N(1))));
    k += Put("self.l", Call("ds_list_create"));
    k += call("list_sprite", "skeleton_animation_list", {N(1), Get("self.l")});
    k += call("list", "skeleton_animation_list", {N(0), Get("self.l")});
    k += Print("list_n", Call("ds_list_size", {Get("self.l")}));
    k += Print("list_0", Call("ds_list_find_value", {Get("self.l"), N(0)}));
    k += call("slot_data", "skeleton_slot_data", {N(0), Get("self.l")});
    b += on(k);
    const BytecodeRun r = RunSkeletonGame(ProbeGame(1, b));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto tags = Tags(r.output);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"arm", "255"}, {"hand", "65280"}, {"over", "65280"}, {"beside", "0"}, {"turned", "255"}, {"left", "0"},
        {"set_none", "0"}, {"set_ext_none", "-1"}, {"get_none", ""},
        {"anim", "wave"}, {"set", "1"}, {"anim2", "swap"}, {"set_ext", "1"}, {"anim_ext", ""}, {"mix", "1"},
        {"clear", "0"}, {"duration", "1"}, {"duration_nope", "0"}, {"frames", "500"}, {"set_frame", "0"},
        {"frame", "0"},  // frame 500 of a 500-frame animation wraps to its start
        {"skin", "default"}, {"skin_set", "1"}, {"skin2", "default"},
        {"att", "hand"}, {"att_set", "1"}, {"att2", "hand-box"}, {"att_nope", ""},
        {"att_sprite", "1"}, {"att3", "spr_box"}, {"att_gone", "1"}, {"att4", ""},
        {"col", "4294967295"}, {"col_set", "1"}, {"col2", "4278190335"}, {"alpha", "0.50"}, {"col_nope", "-1"},
        {"bone", "1"}, {"bone_x", "10"}, {"bone_parent", "root"}, {"bone_nope", "0"}, {"root_state", "1"},
        {"root_parent", "0"}, {"bounds", "1"}, {"bounds0", "4hand-box"}, {"bounds5", "0"},
        {"list_sprite", "-1"}, {"list", "-1"}, {"list_n", "2"}, {"list_0", "wave"}, {"slot_data", "1"},
    };
    for (const auto& [tag, value] : want) EXPECT_EQ(tags.count(tag) ? tags.at(tag) : "(none)", value) << tag << "\n" << r.output;
    EXPECT_NE(r.output.find("WARNING: Could not find animation \"nope\""), std::string::npos);
    EXPECT_NE(r.output.find("skeleton_animation_list: Sprite is not a Skeleton"), std::string::npos) << r.output;
}

TEST(SkeletonRun, AnImageAngleTurnsASkeletonTheWayItTurnsABitmap) {
    // Both turned by 90, plain and mirrored in x, each pair on its own surface. The 4 x 4 box
    // stretched to 4 x 40 hangs down from its top-left origin at (100, 30): turned
    // counter-clockwise on screen it lies to the right, along y 26..30 (30..34 mirrored). The
    // skeleton at (100, 120) shows its arm standing up over x 100..120 (80..100 mirrored), y 40..100
    // when not turned: turned the same way it lies to the left, around y 110 (130 mirrored).
    struct Case {
        const char* what;
        double xscale;
        int boxCcwY, boxCwY, armCcwY, armCwY;  // where each turn would put the box and the arm
    } cases[] = {{"plain", 1, 28, 32, 110, 130}, {"mirrored", -1, 32, 28, 130, 110}};
    Code b;
    for (const Case& c : cases) {
        const std::string w = c.what;
        Code draw = Invoke("draw_sprite_ext", {Asset("spr_box"), N(0), N(100), N(30), N(c.xscale), N(10), N(90), N(0xFFFFFF), N(1)}) +
                    Invoke("draw_skeleton", {Asset("spr_skel"), Str("wave"), Str("default"), N(0), N(100), N(120), N(c.xscale),
                                             N(1), N(90), N(0xFFFFFF), N(1)});
        b += Surface(draw, 200, 160) + Pixel(w + "_box_ccw", 120, c.boxCcwY) + Pixel(w + "_box_cw", 80, c.boxCwY) +
             Pixel(w + "_arm_ccw", 50, c.armCcwY) + Pixel(w + "_arm_cw", 150, c.armCwY);
    }
    const BytecodeRun r = RunSkeletonGame(ProbeGame(1, b));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto tags = Tags(r.output);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string w = c.what;
        const std::vector<std::pair<std::string, std::string>> want = {
            {w + "_box_ccw", "8421504"}, {w + "_box_cw", "0"}, {w + "_arm_ccw", "255"}, {w + "_arm_cw", "0"}};
        for (const auto& [tag, value] : want) EXPECT_EQ(tags.count(tag) ? tags.at(tag) : "(none)", value) << tag << "\n" << r.output;
    }
}

// The fixture's arm and hand with an IK constraint turning the arm towards bone "t", which the
// "move" animation carries from (110, 20) to (60, 70) by 0.3 seconds and holds there until 0.7.
std::string IkSkeletonJson() {
    return R"({"skeleton": {"spine": "3.8.99"},
"bones": [{"name": "root"},
 {"name": "arm", "parent": "root", "length": 50, "x": 10, "y": 20, "rotation": 90},
 {"name": "hand", "parent": "arm", "length": 30, "x": 50},
 {"name": "t", "parent": "root", "x": 110, "y": 20}],
"slots": [{"name": "arm", "bone": "arm", "attachment": "arm"}, {"name": "hand", "bone": "hand", "attachment": "hand"}],
"ik": [{"name": "reach", "bones": ["arm"], "target": "t"}],
"skins": [{"name": "default", "attachments": {
 "arm": {"arm": {"x": 30, "width": 60, "height": 20}},
 "hand": {"hand": {"x": 15, "width": 30, "height": 20}}}}],
"animations": {"move": {"bones": {"t": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 0.3, "x": -50, "y": 50},
 {"time": 0.7, "x": -50, "y": 50}]}}}}})";
}

TEST(SkeletonRun, AnIkConstrainedSkeletonFollowsItsTarget) {
    // Frame 0 drawn by draw_skeleton at (20, 60): the arm points right at the target, over
    // x 30..90, y 30..50, where the arm alone would stand up over x 20..40, y 0..40. Frame 15 on
    // obj_skel at (80, 130) (or the frame before, when it was last drawn): the target is held at
    // (60, 70), so the arm points up and right at 45
    // degrees from (10, 20), and the hand bone starts 50 along it, at (45.36, 55.36) in the
    // skeleton's space: (125.36, 74.64) in the room.
    Code b = Surface(DrawSkeleton("move", 0, 20, 60)) + Pixel("reached", 60, 40) + Pixel("unconstrained", 30, 10);
    b += With(Asset("obj_skel"), Put("self.m", Call("ds_map_create")) +
                                     Invoke("skeleton_bone_state_get", {Str("hand"), Get("self.m")}) +
                                     Print("hand_x", Call("round", {Mul(Call("ds_map_find_value", {Get("self.m"), Str("worldX")}), N(10))})) +
                                     Print("hand_y", Call("round", {Mul(Call("ds_map_find_value", {Get("self.m"), Str("worldY")}), N(10))})));
    SkeletonGame g = ProbeGame(15, b);
    g.record.json = IkSkeletonJson();
    g.skelEvents.push_back({kCreate, 0, g.Add("skel_create", Invoke("skeleton_animation_set", {Str("move")}))});
    const BytecodeRun r = RunSkeletonGame(g);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto tags = Tags(r.output);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"reached", "255"}, {"unconstrained", "0"}, {"hand_x", "1254"}, {"hand_y", "746"}};
    for (const auto& [tag, value] : want) EXPECT_EQ(tags.count(tag) ? tags.at(tag) : "(none)", value) << tag << "\n" << r.output;
}

TEST(SkeletonRun, ADamagedRecordLoadsAsAnUnusableSkeletonAndSaysWhy) {
    // Headless: obj_skel's create event asks for an animation of the unusable skeleton, then ends.
    SkeletonGame g;
    g.skelEvents.push_back({kCreate, 0, g.Add("skel_create", Print("anim", Call("skeleton_animation_set", {Str("wave")})) +
                                                                  Print("alive", N(1)) + Invoke("game_end", {N(0)}))});
    g.record.json = g.record.json.substr(0, g.record.json.size() / 2);
    const BytecodeRun r = RunSkeletonGame(g, false);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Spine Error Detected: spr_skel - Invalid JSON"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(std::string(77, '!')), std::string::npos);
    EXPECT_EQ(Tags(r.output).count("alive"), 1u) << r.output;
    EXPECT_EQ(Tags(r.output)["anim"], "0");
}

}  // namespace
