// game_bytecode_player.cpp - the loader, the player's events and its state scripts as bytecode,
// statement for statement the compiled routines of game/obj_player.cpp and its state scripts.
#include <utility>

#include "gamedata/asm_text.h"
#include "gamedata/game_bytecode_parts.h"

namespace gamedata {

namespace {

using namespace zasm;

// Builds the instruction text of the loader's and player's events and scripts, and files each body
// in the map under its compiled name. Helpers return Code fragments that + joins, so the order of
// the C++ statements is the order the game runs them in. The step body ties the rest together: it
// runs the state scripts, reads the keys into locals, chooses the next state and speed, moves the
// instance and then looks for a mushroom. The pieces share self variables and locals such as tx,
// moving and diving, so a piece that sets one must precede those that read it.
constexpr int64_t kIdle = 0, kMove = 1, kSprint = 2, kDive = 3, kLaugh = 4;
constexpr int kKeyW = 87, kKeyS = 83, kKeyA = 65, kKeyD = 68, kKeyShift = 16, kKeyCtrl = 17, kKeySpace = 32,
              kKeyR = 82;
constexpr int kObjPlayer = 2, kPlayerObjMushroom = 3;

Code StateIs(int64_t state) { return Cmp(Get("self.state"), "eq", Int64(state)); }
Code SetState(int64_t state) { return Put("self.state", Int64(state)); }
Code Key(const char* fn, int key) { return Truth(Call(fn, {Num(key)})); }
Code Held(int key) { return Key("keyboard_check", key); }
Code GameBytecodePlayerLocal(const char* name) { return Get(std::string("local.") + name); }

Code StateScript(int sprite, double animSpeed) {
    return Put("self.@sprite_index", Num(sprite)) + Put("self.anim_spd", Num(animSpeed)) + ReturnZero();
}

Code PlayerCreate() {
    Code s = SetState(kIdle);
    const std::pair<const char*, double> first[] = {{"xspd", 0},       {"yspd", 0},           {"move_dir", 0},
                                                    {"move_dir_x", 0}, {"move_dir_y", 0},     {"move_spd", 0},
                                                    {"sprint_spd", 0}, {"acceleration_spd", 0.5},
                                                    {"dive_speed", 20}, {"dive_length", 25}};
    for (const auto& [name, value] : first) s += Put(std::string("self.") + name, Num(value));
    // Copied from dive_length, so it must follow the first table, which sets that to 25.
    s += Put("self.dive_timer", Get("self.dive_length"));
    const std::pair<const char*, double> rest[] = {{"dive_cooldown", 10}, {"combo_multiplier", 1}, {"freeze", 0},
                                                   {"@image_speed", 0},   {"anim_spd", 0.05},      {"x_flip", 1},
                                                   {"y_flip", 1},         {"points", 0},           {"combo_points", 0}};
    for (const auto& [name, value] : rest) s += Put(std::string("self.") + name, Num(value));
    return s;
}

// v moves `share` of the way toward `target`.
Code Toward(const std::string& ref, const Code& target, double share) {
    // With a share of 0.5 and a target of 20, a value of 0 goes to 10, then 15, then 17.5.
    return Put(ref, Add(Get(ref), Mul(Sub(target, Get(ref)), Num(share))));
}

Code DiveScript() {
    // The countdown comes before the key test, so a cooldown of 1 reaches 0 and lets a press in
    // the same step start a dive.
    Code s = If(Truth(Get("self.dive_cooldown")), Inc("self.dive_cooldown", -1));
    s += If(And(Key("keyboard_check_pressed", kKeySpace), Not(Truth(Get("self.dive_cooldown")))), SetState(kDive));
    Code diving = Toward("self.xspd", Call("lengthdir_x", {Get("self.dive_speed"), Get("self.move_dir")}), 0.5);
    diving += Toward("self.yspd", Call("lengthdir_y", {Get("self.dive_speed"), Get("self.move_dir")}), 0.5);
    diving += Inc("self.dive_timer", -1);
    diving += Put("self.@sprite_index", Num(1));
    diving += Put("self.anim_spd", Num(0.2));
    // The timer counts down from 25. At 0 it is refilled for the next dive, and the cooldown of 10
    // blocks a new one meanwhile.
    diving += If(Cmp(Get("self.dive_timer"), "eq", Num(0)),
                 Put("(" + std::to_string(kObjPlayer) + ").combo_multiplier", Num(1)) +
                     Put("self.dive_timer", Get("self.dive_length")) + Put("self.dive_cooldown", Num(10)) +
                     SetState(kIdle));
    return s + If(StateIs(kDive), diving) + ReturnZero();
}

// The direction keys into local tx, ty and the moving flag: W wins over S and A over D.
Code DirectionKeys() {
    // The 50s give a direction, not a speed: W with D makes (50, -50), which point_direction turns
    // into 45 degrees because y grows downward.
    Code s = Put("local.tx", Num(0)) + Put("local.ty", Num(0)) + Put("local.moving", Num(0)) +
             Put("local.vertical", Num(0)) + Put("local.horizontal", Num(0));
    s += If(Held(kKeyW), Put("local.moving", Num(1)) + Put("local.vertical", Num(1)) + Inc("local.ty", -50));
    s += If(And(Held(kKeyS), Not(Truth(GameBytecodePlayerLocal("vertical")))),
            Put("local.moving", Num(1)) + Put("local.vertical", Num(1)) + Inc("local.ty", 50));
    s += If(Held(kKeyA), Put("local.moving", Num(1)) + Put("local.horizontal", Num(1)) + Inc("local.tx", -50));
    s += If(And(Held(kKeyD), Not(Truth(GameBytecodePlayerLocal("horizontal")))),
            Put("local.moving", Num(1)) + Put("local.horizontal", Num(1)) + Inc("local.tx", 50));
    return s;
}

Code Movement() {
    // The top speed is 10, or 15 while sprinting. Letting go of shift clamps a speed of 15
    // straight back to 10.
    const Code limit = Add(Num(10), Get("self.sprint_spd"));
    Code moving = Put("self.move_dir_x", GameBytecodePlayerLocal("tx")) + Put("self.move_dir_y", GameBytecodePlayerLocal("ty"));
    moving += Put("self.move_spd",
                  Call("clamp", {Add(Get("self.move_spd"), Get("self.acceleration_spd")), Num(0), limit}));
    moving += Put("self.move_dir", Call("point_direction", {Num(0), Num(0), GameBytecodePlayerLocal("tx"), GameBytecodePlayerLocal("ty")}));
    // A dive keeps its state here, though the keys still turn move_dir and so steer it.
    moving += If(And(Truth(GameBytecodePlayerLocal("sprint")), Not(Truth(GameBytecodePlayerLocal("diving")))), SetState(kSprint),
                 If(Not(Truth(GameBytecodePlayerLocal("diving"))), SetState(kMove)));
    // Braking takes 5 off each step, as in 15, 10, 5, 0, and leaves move_dir alone so the player
    // slides on in the last direction.
    const Code still = SetState(kIdle) + Put("self.move_spd", Call("clamp", {Sub(Get("self.move_spd"), Num(5)), Num(0), limit}));
    // The flag is taken before the state can change below. conv.b.v turns the boolean into a
    // variable value for storing. A diving player with no direction key held takes neither branch.
    return Put("local.diving", StateIs(kDive) + Line("conv.b.v")) +
           If(Truth(GameBytecodePlayerLocal("moving")), moving, If(Not(Truth(GameBytecodePlayerLocal("diving"))), still));
}

// The nearest mushroom within 40 pixels is highlighted; a laughing player collects it.
Code Interaction() {
    Code s = Put("local.nearest", Call("instance_nearest", {Get("self.@x"), Get("self.@y"), Num(kPlayerObjMushroom)}));
    // Inside With, self is the mushroom, so the timer set is the mushroom's. The laugh test after
    // it reads the player's state again.
    Code close = With(GameBytecodePlayerLocal("nearest"), Put("self.interact_timer", Num(5)));
    close += If(StateIs(kLaugh), Do(Call("instance_destroy", {GameBytecodePlayerLocal("nearest")})));
    // instance_nearest finds nothing once the mushrooms are gone, so existence is tested before
    // the distance is asked for.
    return s + If(Truth(Call("instance_exists", {GameBytecodePlayerLocal("nearest")})),
                  If(Cmp(Call("distance_to_object", {GameBytecodePlayerLocal("nearest")}), "lt", Num(40)), close));
}

Code PlayerStep() {
    // A freeze of 5 skips five whole steps, holding movement, animation and the dive timers alike.
    Code s = If(Truth(Get("self.freeze")), Inc("self.freeze", -1) + Exit());
    s += If(Key("keyboard_check_released", kKeyR), Do(Call("trace", {Str("restarted")})) + Do(Call("room_restart")));
    s += If(StateIs(kIdle), Do(Call("scr_player_state_idle")));
    // Called in every state because it also counts the cooldown and reads the dive key. Coming
    // after the idle script, it overrides the idle sprite on the step a dive begins.
    s += Do(Call("scr_player_state_dive"));
    s += If(StateIs(kMove), Do(Call("scr_player_state_move")));
    s += If(StateIs(kSprint), Do(Call("scr_player_state_sprint")));
    s += If(StateIs(kLaugh), Do(Call("scr_player_state_laugh")));
    // Create sets image_speed to 0, so this line alone advances the frames: 0.25 shows a new one
    // every four steps.
    s += Put("self.@image_index", Add(Get("self.@image_index"), Get("self.anim_spd")));
    s += DirectionKeys();
    // A dive is turned by image_angle and mirrored by y_flip, so x_flip stays 1 for it. At zero
    // speed the last facing is kept.
    s += If(Or(Cmp(Get("self.xspd"), "gt", Num(0)), StateIs(kDive)), Put("self.x_flip", Num(1)),
            If(Cmp(Get("self.xspd"), "lt", Num(0)), Put("self.x_flip", Num(-1))));
    s += Put("local.sprint", Held(kKeyShift) + Line("conv.b.v"));
    s += If(Truth(GameBytecodePlayerLocal("sprint")), Put("self.sprint_spd", Num(5)) + Put("self.acceleration_spd", Num(1)),
            Put("self.sprint_spd", Num(0)) + Put("self.acceleration_spd", Num(0.5)));
    s += Movement();
    // Must follow Movement, which has just set a still player to idle. Releasing ctrl therefore
    // ends the laugh without further code.
    s += If(And(Held(kKeyCtrl), Not(Truth(GameBytecodePlayerLocal("moving")))), SetState(kLaugh));
    // This pull comes on top of the dive's own. From rest, a dive to the right brings xspd to 10,
    // and with move_spd 0 this line lowers it to 7.
    s += Toward("self.xspd", Call("lengthdir_x", {Get("self.move_spd"), Get("self.move_dir")}), 0.3);
    s += Toward("self.yspd", Call("lengthdir_y", {Get("self.move_spd"), Get("self.move_dir")}), 0.3);
    s += Put("self.@y", Add(Get("self.@y"), Get("self.yspd")));
    s += Put("self.@x", Add(Get("self.@x"), Get("self.xspd")));
    s += Interaction();
    // Headings between 90 and 270 point left, where the rotated sprite would be upside down
    // without the vertical flip.
    const Code heading = And(Cmp(Get("self.move_dir"), "gt", Num(90)), Cmp(Get("self.move_dir"), "lt", Num(270)));
    s += If(Cmp(Get("self.@sprite_index"), "eq", Num(1)),
            Put("self.@image_angle", Get("self.move_dir")) +
                If(heading, Put("self.y_flip", Num(-1)), Put("self.y_flip", Num(1))),
            Put("self.@image_angle", Num(0)) + Put("self.y_flip", Num(1)));
    // Lower depths draw in front, so a player at y 300 (depth -300) covers something at y 200
    // (depth -200).
    s += Put("self.@depth", Neg(Get("self.@y")));
    return s;
}

// A diving player freezes a mushroom it hits once, and itself with it.
Code PlayerCollision() {
    const Code hit = Put("other.destroy", Num(1)) + Put("other.freeze", Num(5)) + Put("self.freeze", Num(5));
    // Testing destroy first keeps a lasting overlap from starting both freezes at 5 again.
    return If(StateIs(kDive), If(Not(Truth(Get("other.destroy"))), hit));
}

Code PlayerDraw() {
    const Code diveSprite = Cmp(Get("self.@sprite_index"), "eq", Num(1));
    // y less 10 while the dive sprite shows.
    Code y = Put("local.dy", Num(0)) + If(diveSprite, Put("local.dy", Num(10)));
    // The lift is applied to the drawn position alone; self.y, and the depth taken from it, stay
    // as they are. White and alpha 1 leave the sprite untinted and opaque.
    return y + Do(Call("draw_sprite_ext", {Get("self.@sprite_index"), Get("self.@image_index"), Get("self.@x"),
                                           Sub(Get("self.@y"), GameBytecodePlayerLocal("dy")), Get("self.x_flip"), Get("self.y_flip"),
                                           Get("self.@image_angle"), Num(0xFFFFFF), Num(1)}));
}

}  // namespace

void AddPlayerBodies(BodyMap& bodies) {
    bodies["zsl_Script_scr_player_state_idle"] = StateScript(0, 0.05);
    bodies["zsl_Script_scr_player_state_move"] = StateScript(2, 0.25);
    bodies["zsl_Script_scr_player_state_sprint"] = StateScript(3, 0.5);
    // Laughing reuses the idle sprite at eight times the idle animation speed.
    bodies["zsl_Script_scr_player_state_laugh"] = StateScript(0, 0.4);
    bodies["zsl_Script_scr_player_state_dive"] = DiveScript();
    bodies["zsl_Object_obj_load_Create_0"] = Put("global.max_particles", Num(500)) + Put("global.part_force_spawn", Num(0));
    bodies["zsl_Object_obj_load_Step_0"] = Do(Call("room_goto_next"));
    bodies["zsl_Object_obj_player_Create_0"] = PlayerCreate();
    bodies["zsl_Object_obj_player_Step_0"] = PlayerStep();
    bodies["zsl_Object_obj_player_Collision_050690c2_b644_4a61_8b64_44bf94b266ad"] = PlayerCollision();
    bodies["zsl_Object_obj_player_Draw_0"] = PlayerDraw();
}

}  // namespace gamedata
