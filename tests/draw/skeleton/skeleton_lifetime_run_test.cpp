// Whole runs of runner-bytecode on a writer-made game whose skeleton sprites are added from
// ".json" and ".atlas" files written beside it: what an instance's skeleton state becomes when
// the sprite it shows is deleted or replaced, or when its own "Animation Update" or "Animation
// Event" changes its sprite in the middle of the pose update, and the bound on animation tracks.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "asm/assembler.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "datafile/room_layers_chunk.h"
#include "datafile/skeleton_fixture.h"
#include "datafile/texture_chunks.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"

namespace skeleton_lifetime_run {

using namespace gamedata::zasm;

constexpr int32_t kCreateEvent = 0, kStepEvent = 3, kOtherEvent = 7, kDrawEvent = 8;
constexpr int32_t kAnimationUpdate = 58, kAnimationEvent = 59;

Code Show(const std::string& tag, const Code& value) {
    return Do(Call("show_debug_message", {Add(Str("@" + tag + " "), Call("string", {value}))}));
}
Code Perform(const std::string& fn, std::vector<Code> args = {}) { return Do(Call(fn, std::move(args))); }
Code N(double v) { return Num(v); }
Code Obj(const char* name) { return Call("asset_get_index", {Str(name)}); }
Code AddSprite(const char* file) { return Call("sprite_add", {Str(file), N(0), N(0), N(0), N(0), N(0)}); }

// The first value printed under each "@tag".
std::map<std::string, std::string> TagsOf(const std::string& output) {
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
std::string TagOr(const std::map<std::string, std::string>& tags, const std::string& tag) {
    return tags.count(tag) ? tags.at(tag) : "(none)";
}

// The game's own files: the fixture skeleton as "skel.json" and "skel2.json" (same content, each
// with its ".atlas"), their page "fixture.png", and "box.png", a 4 x 4 grey image.
class SkeletonFiles {
public:
    SkeletonFiles() {
        const std::string json = datafile::SkeletonFixtureJson(), atlas = datafile::SkeletonFixtureAtlas();
        Write("skel.json", json);
        Write("skel.atlas", atlas);
        Write("skel2.json", json);
        Write("skel2.atlas", atlas);
        WriteBytes("fixture.png", datafile::MakePngImage(datafile::SKELETON_FIXTURE_PAGE_W, datafile::SKELETON_FIXTURE_PAGE_H,
                                                         datafile::SkeletonFixturePage()));
        WriteBytes("box.png", datafile::MakePngImage(4, 4, std::vector<uint32_t>(16, 0xFF808080u)));
    }
    const std::vector<std::pair<std::string, std::string>>& Beside() const { return beside_; }

private:
    void Write(const std::string& name, const std::string& text) {
        WriteBytes(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
        WriteBytesFile(folder_ / name, bytes);
        beside_.emplace_back(folder_ / name, name);
    }
    ScratchFolder folder_{"skeleton_files"};
    std::vector<std::pair<std::string, std::string>> beside_;
};

// Objects: 0 obj_probe (no sprite, drawn after obj_skel), 1 obj_skel (no sprite of its own: its
// create event adds them). One 160 x 160 room at 1000 frames a second, obj_skel at (80, 130).
struct LifetimeGame {
    struct Entry {
        std::string name;
        Code body;
    };
    std::vector<Entry> code;
    std::vector<datafile::ObjectEventRecord> probeEvents, skelEvents;

    void Probe(int32_t type, int32_t sub, const Code& body) { probeEvents.push_back({type, sub, Add(body)}); }
    void Skel(int32_t type, int32_t sub, const Code& body) { skelEvents.push_back({type, sub, Add(body)}); }

    // Drawn offscreen, or headless (where an error is a console line, never a dialog).
    BytecodeRun Run(bool draw = true) const {
        bytecode::GameParts parts;
        parts.header = [](datafile::Gen8Info& h) {
            h.roomOrder = {0};
            h.gameSpeed = 1000;
            h.lastInstanceId = 100003;
            h.windowWidth = h.windowHeight = 160;
        };
        parts.chunks = [this](datafile::Writer& w) {
            using namespace datafile;
            ObjectRecord probe;
            probe.name = "obj_probe";
            probe.depth = -10;
            probe.events = probeEvents;
            ObjectRecord skel;
            skel.name = "obj_skel";
            skel.events = skelEvents;
            WriteObjects(w, {probe, skel}, 17);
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
        std::string program;
        for (const Entry& e : code) program += ".code " + e.name + "\n" + e.body;
        BytecodeRunOptions options;
        options.draw = draw;
        options.args = {"-noaudio"};
        options.besideGame = files.Beside();
        options.timeoutSeconds = 120;
        return RunBytecodeGame(program, parts, options);
    }

private:
    int32_t Add(const Code& body) {
        code.push_back({"code" + std::to_string(code.size()), body});
        return int32_t(code.size()) - 1;
    }
    SkeletonFiles files;
};

// ---- a skeleton sprite deleted or replaced while an instance shows it ----

// How the sprite obj_skel shows goes away after its pose was made.
struct Loss {
    const char* name;
    Code code;
};

// Each skeleton built-in on obj_skel after the loss, and what it answers: with the sprite deleted,
// replaced by a bitmap (both: no skeleton state), and replaced by another skeleton (a fresh state
// on the new data: first animation, default skin, setup pose).
struct AfterLoss {
    std::string tag;
    Code value;
    std::string deleted, bitmap, reloaded;
};

std::vector<AfterLoss> SkeletonBuiltinCases() {
    const Code m = Get("global.m"), l = Get("global.l"), box = Get("global.box");
    const auto call = [](const char* fn, std::vector<Code> args = {}) { return Call(fn, std::move(args)); };
    const Code whiteDraw = N(0xFFFFFF);
    return {
        {"anim_get", call("skeleton_animation_get"), "", "", "wave"},
        {"anim_get_ext", call("skeleton_animation_get_ext", {N(0)}), "", "", "wave"},
        {"frame_get", call("skeleton_animation_get_frame", {N(0)}), "-1", "-1", "0"},
        {"duration", call("skeleton_animation_get_duration", {Str("wave")}), "0", "0", "1"},
        {"frames", call("skeleton_animation_get_frames", {Str("swap")}), "0", "0", "500"},
        {"skin_get", call("skeleton_skin_get"), "", "", "default"},
        {"att_get", call("skeleton_attachment_get", {Str("hand")}), "", "", "hand"},
        {"colour_get", call("skeleton_slot_colour_get", {Str("hand")}), "-1", "-1", "4294967295"},
        {"alpha_get", call("skeleton_slot_alpha_get", {Str("hand")}), "-1", "-1", "1"},
        {"bone_data_get", call("skeleton_bone_data_get", {Str("arm"), m}), "-1", "-1", "1"},
        {"bone_state_get", call("skeleton_bone_state_get", {Str("arm"), m}), "-1", "-1", "1"},
        {"bone_data_set", call("skeleton_bone_data_set", {Str("arm"), m}), "-1", "-1", "1"},
        {"bone_state_set", call("skeleton_bone_state_set", {Str("arm"), m}), "-1", "-1", "1"},
        {"num_bounds", call("skeleton_get_num_bounds"), "0", "0", "0"},
        {"minmax", At("global.a", N(0)), "0", "0", "0"},
        {"bounds", At("global.b", N(0)), "0", "0", "0"},
        {"slots_instance", call("skeleton_slot_data_instance", {l}), "-1", "-1", "1"},
        {"find_slot", call("ds_list_size", {Get("global.found")}), "0", "0", "1"},  // the hand covers (90, 45)
        {"mix", call("skeleton_animation_mix", {Str("wave"), Str("swap"), N(0.1)}), "-1", "-1", "1"},
        {"clear", call("skeleton_animation_clear", {N(1)}), "0", "0", "0"},
        {"set_frame", call("skeleton_animation_set_frame", {N(0), N(3)}), "0", "0", "0"},
        {"skin_set", call("skeleton_skin_set", {Str("default")}), "-1", "-1", "1"},
        {"att_set", call("skeleton_attachment_set", {Str("hand"), Str("hand-box")}), "-1", "-1", "1"},
        {"att_create", call("skeleton_attachment_create", {Str("made"), box, N(0), N(0), N(0), N(1), N(1), N(0)}),
         "-1", "-1", "1"},
        {"att_create_colour",
         call("skeleton_attachment_create_colour", {Str("made2"), box, N(0), N(0), N(0), N(1), N(1), N(0), N(255), N(1)}),
         "-1", "-1", "1"},
        {"colour_set", call("skeleton_slot_colour_set", {Str("hand"), N(255), N(0.5)}), "-1", "-1", "1"},
        {"collision_draw", call("skeleton_collision_draw_set", {N(0)}), "-1", "-1", "1"},
        {"set_ext", call("skeleton_animation_set_ext", {Str("swap"), N(1)}), "-1", "-1", "1"},
        {"set", call("skeleton_animation_set", {Str("swap")}), "0", "0", "1"},
        // "swap" lasts half a second, at the sprite's own 30 frames a second.
        {"image_number", Get("self.@image_number"), "0", "1", "15"},
        {"draw_instance", call("draw_skeleton_instance", {Get("self.@id"), Str("swap"), Str("default"), N(0), N(40), N(110),
                                                          N(1), N(1), N(0), whiteDraw, N(1)}),
         "-1", "-1", "-1"},
        {"draw", call("draw_skeleton", {Get("global.r"), Str("wave"), Str("default"), N(0), N(40), N(110), N(1), N(1),
                                        N(0), whiteDraw, N(1)}),
         "-1", "-1", "-1"},
    };
}

// obj_skel adds the skeleton (global.r) and the box (global.box), shows the skeleton, sets "swap"
// on it and draws itself, which poses it; then the loss; then every case on obj_skel, and the
// collision built-ins of the probe asked about obj_skel. The next frame draws obj_skel again.
BytecodeRun RunAfterLoss(const Loss& loss) {
    LifetimeGame g;
    g.Probe(kCreateEvent, 0, Put("global.f", N(0)));
    g.Probe(kStepEvent, 0, Inc("global.f", 1));
    Code k = Put("global.r", AddSprite("skel.json")) + Put("global.box", AddSprite("box.png")) +
             Put("self.@sprite_index", Get("global.r")) + Perform("skeleton_animation_set", {Str("swap")}) +
             Perform("draw_self") + Show("shown", Call("skeleton_animation_get")) + loss.code;
    k += Put("global.m", Call("ds_map_create")) + Put("global.l", Call("ds_list_create")) +
         Put("global.found", Call("ds_list_create"));
    // The copy is made first, from the state as the loss left it.
    k += Put("global.copy", Call("instance_copy", {N(0)}));
    k += Put("global.a", Call("skeleton_get_minmax")) + Put("global.b", Call("skeleton_get_bounds", {N(0)}));
    k += Perform("skeleton_find_slot", {N(90), N(45), Get("global.found")});
    for (const AfterLoss& c : SkeletonBuiltinCases()) k += Show(c.tag, c.value);
    Code probe = With(Obj("obj_skel"), k);
    probe += With(Get("global.copy"), Show("copy_anim", Call("skeleton_animation_get")));
    const auto shape = [](const char* fn) {
        return Call(fn, {N(85), N(40), N(95), N(50), Obj("obj_skel"), N(1), N(0)});
    };
    probe += Show("other_point", Call("collision_point", {N(90), N(45), Obj("obj_skel"), N(1), N(0)}));
    probe += Show("other_rectangle", shape("collision_rectangle"));
    probe += Show("other_line", shape("collision_line"));
    probe += Show("other_ellipse", shape("collision_ellipse"));
    probe += Show("other_place", Call("instance_position", {N(90), N(45), Obj("obj_skel")}));
    g.Probe(kDrawEvent, 0,
            If(Cmp(Get("global.f"), "eq", N(1)), probe) +
                If(Cmp(Get("global.f"), "eq", N(3)), Show("alive", N(1)) + Perform("game_end", {N(0)})));
    return g.Run();
}

TEST(SkeletonLifetimeRun, ASpriteDeletedOrReplacedUnderAnInstanceTakesItsSkeletonStateWithIt) {
    const std::vector<Loss> losses = {
        {"deleted", Perform("sprite_delete", {Get("global.r")})},
        {"bitmap", Perform("sprite_replace", {Get("global.r"), Str("box.png"), N(1), N(0), N(0), N(0), N(0)})},
        {"reloaded", Perform("sprite_replace", {Get("global.r"), Str("skel2.json"), N(1), N(0), N(0), N(0), N(0)})},
    };
    // What another instance's collision tests find at (90, 45) and around it, and the copy's state.
    // The reloaded skeleton's collisions are only run (their answers are those of any skeleton not
    // yet posed with a bounding box); without a skeleton state obj_skel's 4 x 4 box or nothing is
    // far from the point.
    const std::map<std::string, std::vector<std::string>> others = {
        // deleted, bitmap, reloaded ("*": any answer)
        {"copy_anim", {"", "", "wave"}},      {"other_point", {"-4", "-4", "*"}},
        {"other_rectangle", {"-4", "-4", "*"}}, {"other_line", {"-4", "-4", "*"}},
        {"other_ellipse", {"-4", "-4", "*"}},   {"other_place", {"-4", "-4", "*"}},
    };
    for (size_t i = 0; i < losses.size(); ++i) {
        const Loss& loss = losses[i];
        SCOPED_TRACE(loss.name);
        const BytecodeRun r = RunAfterLoss(loss);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const auto tags = TagsOf(r.output);
        EXPECT_EQ(TagOr(tags, "shown"), "swap") << r.output;
        EXPECT_EQ(TagOr(tags, "alive"), "1") << r.output;
        for (const AfterLoss& c : SkeletonBuiltinCases()) {
            const std::string& want = i == 0 ? c.deleted : i == 1 ? c.bitmap : c.reloaded;
            EXPECT_EQ(TagOr(tags, c.tag), want) << c.tag << "\n" << r.output;
        }
        for (const auto& [tag, want] : others) {
            EXPECT_TRUE(tags.count(tag)) << tag << "\n" << r.output;
            if (want[i] != "*") {
                EXPECT_EQ(TagOr(tags, tag), want[i]) << tag << "\n" << r.output;
            }
        }
        const bool stateless = i < 2;
        EXPECT_EQ(r.output.find("does not have skeleton data") != std::string::npos, stateless) << r.output;
    }
}

// ---- the sprite changed by the instance's own skeleton events ----

struct SpriteChange {
    const char* name;
    Code code;
    std::string animationAfter;  // skeleton_animation_get on obj_skel once changed
    std::string spriteAfter;     // whether obj_skel's sprite exists then
    bool drawsOnly;              // only for the draw triggers
};

std::vector<SpriteChange> SpriteChanges() {
    return {
        {"bitmap", Put("self.@sprite_index", Get("global.box")), "", "1", false},
        {"skeleton", Put("self.@sprite_index", Get("global.r2")), "wave", "1", false},
        {"none", Put("self.@sprite_index", N(-1)), "", "0", false},
        {"deleted", Perform("sprite_delete", {Get("self.@sprite_index")}), "", "0", false},
        // Not a change of sprite: the pose is updated again, at another frame, inside its update.
        {"redraw", Inc("self.@image_index", 7) + Perform("draw_self"), "wave", "1", true},
    };
}

enum class Trigger { DrawSelf, OtherCollision };

// obj_skel shows the skeleton from its create event and draws itself with draw_self; its step moves
// image_index 50 frames a step, so that "wave" (1000 frames long here) passes its event at frame
// 500 in the tenth step. `event` (58 or 59) changes the sprite once it is armed: at once for a
// draw, or, for a collision, after the first draw posed "swap" (whose bounding box makes the
// probe's collision_point update the pose with obj_skel, raising "Animation Update").
BytecodeRun RunSpriteChange(int32_t event, const SpriteChange& change, Trigger trigger) {
    LifetimeGame g;
    const bool collide = trigger == Trigger::OtherCollision;
    g.Probe(kCreateEvent, 0, Put("global.f", N(0)) + Put("global.changed", N(0)) + Put("global.armed", N(collide ? 0 : 1)));
    Code step = Inc("global.f", 1);
    if (collide) step += Put("global.hit", Call("collision_point", {N(90), N(45), Obj("obj_skel"), N(1), N(0)}));
    g.Probe(kStepEvent, 0, step);
    const Code report = Show("changed", Get("global.changed")) +
                        With(Obj("obj_skel"), Show("anim_after", Call("skeleton_animation_get")) +
                                                  Show("sprite_after", Call("sprite_exists", {Get("self.@sprite_index")}))) +
                        Show("alive", N(1)) + Perform("game_end", {N(0)});
    g.Probe(kDrawEvent, 0, If(Cmp(Get("global.f"), "eq", N(20)), report));
    g.Skel(kCreateEvent, 0,
           Put("global.r", AddSprite("skel.json")) + Put("global.r2", AddSprite("skel2.json")) +
               Put("global.box", AddSprite("box.png")) + Put("self.@sprite_index", Get("global.r")) +
               (collide ? Perform("skeleton_animation_set", {Str("swap")}) : Code()));
    g.Skel(kStepEvent, 0, Put("self.@image_index", Mul(Get("global.f"), N(collide ? 0 : 50))));
    g.Skel(kDrawEvent, 0,
           If(Cmp(Call("sprite_exists", {Get("self.@sprite_index")}), "eq", N(1)), Perform("draw_self")) + Put("global.armed", N(1)));
    g.Skel(kOtherEvent, event,
           If(Cmp(Get("global.armed"), "eq", N(1)),
              If(Cmp(Get("global.changed"), "eq", N(0)), Put("global.changed", N(1)) + change.code)));
    return g.Run();
}

TEST(SkeletonLifetimeRun, AnInstanceChangingItsSpriteInItsOwnSkeletonEventsKeepsThePoseUntilTheUpdateEnds) {
    struct Case {
        int32_t event;
        Trigger trigger;
        const char* what;
    } cases[] = {{kAnimationUpdate, Trigger::DrawSelf, "update_draw"},
                 {kAnimationEvent, Trigger::DrawSelf, "event_draw"},
                 {kAnimationUpdate, Trigger::OtherCollision, "update_collision"}};
    for (const Case& c : cases)
        for (const SpriteChange& change : SpriteChanges()) {
            if (change.drawsOnly && c.trigger != Trigger::DrawSelf) continue;
            SCOPED_TRACE(std::string(c.what) + " " + change.name);
            const BytecodeRun r = RunSpriteChange(c.event, change, c.trigger);
            ASSERT_EQ(r.exitCode, 0) << r.output;
            const auto tags = TagsOf(r.output);
            EXPECT_EQ(TagOr(tags, "changed"), "1") << r.output;
            EXPECT_EQ(TagOr(tags, "alive"), "1") << r.output;
            EXPECT_EQ(TagOr(tags, "anim_after"), change.animationAfter) << r.output;
            EXPECT_EQ(TagOr(tags, "sprite_after"), change.spriteAfter) << r.output;
        }
}

// ---- the bound on animation tracks ----

TEST(SkeletonLifetimeRun, AnAnimationTrackPastTheLastIsAnErrorNotAnAllocation) {
    LifetimeGame g;
    Code k = Put("global.r", AddSprite("skel.json")) + Put("self.@sprite_index", Get("global.r"));
    const std::vector<std::pair<std::string, double>> tracks = {
        {"last", 1023}, {"past", 1024}, {"huge", 300000000}, {"max", 2147483647}, {"negative", -1}};
    for (const auto& [tag, track] : tracks) {
        k += Show("set_" + tag, Call("skeleton_animation_set_ext", {Str("swap"), N(track)}));
        k += Show("get_" + tag, Call("skeleton_animation_get_ext", {N(track)}));
    }
    k += Show("alive", N(1)) + Perform("game_end", {N(0)});
    g.Skel(kCreateEvent, 0, k);
    const BytecodeRun r = g.Run(false);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto tags = TagsOf(r.output);
    const std::map<std::string, std::string> want = {
        {"set_last", "1"},  {"get_last", "swap"}, {"set_past", "-1"},    {"get_past", ""},     {"set_huge", "-1"},
        {"get_huge", ""},   {"set_max", "-1"},    {"get_max", ""},       {"set_negative", "1"}, {"get_negative", ""},
        {"alive", "1"},
    };
    for (const auto& [tag, value] : want) EXPECT_EQ(TagOr(tags, tag), value) << tag << "\n" << r.output;
    for (const char* track : {"1024", "300000000", "2147483647"})
        EXPECT_NE(r.output.find(std::string("skeleton_animation_set_ext: track ") + track + " is past the last track, 1023"),
                  std::string::npos)
            << track << "\n" << r.output;
}

}  // namespace skeleton_lifetime_run
