// obj_player.cpp - the player: five states driven by W A S D, Shift, Space and Ctrl, smoothed
// walking and diving, hit-stop, the restart key, the nearest mushroom's interaction and drawing.
#include "game/game_code.h"

#include <algorithm>

#include "data/builtins/math_routines.h"
#include "runtime/instance/instance.h"
#include "runtime/value/value_convert.h"
#include "world/compiled_entries.h"
#include "world/run_command.h"

using namespace game;

namespace {

// Keeps the player's data in instance variables that Create fills and the other events share. A
// Step runs the script for the current state, reads the keys, picks the state for the next Step,
// then eases the velocity and moves. State scripts therefore act on the choice of the Step before,
// except that the dive script can change the state on the spot. Hitting a mushroom during a dive
// sets freeze, which holds up the following Steps. Draw relies on the flips and the angle that the
// last full Step left behind.
constexpr int32_t kKeyW = 87, kKeyS = 83, kKeyA = 65, kKeyD = 68, kKeyShift = 16, kKeyCtrl = 17, kKeyR = 82;

double Clamp(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

// The offset the direction keys ask for: W wins over S and A over D.
struct Steering {
    double x = 0, y = 0;
    bool moving = false;
};
// Screen y grows downward, so W subtracts. Move takes only the angle from these offsets, so a
// diagonal is no faster than a straight line.
Steering ReadDirectionKeys() {
    Steering s;
    bool vertical = false, horizontal = false;
    if (KeyDown(kKeyW)) s.moving = vertical = true, s.y -= 50;
    // With W and S both held, y stays -50 and the player goes up; adding both would give a zero
    // offset with moving still true.
    if (KeyDown(kKeyS) && !vertical) s.moving = vertical = true, s.y += 50;
    if (KeyDown(kKeyA)) s.moving = horizontal = true, s.x -= 50;
    if (KeyDown(kKeyD) && !horizontal) s.moving = horizontal = true, s.x += 50;
    return s;
}

// The dive script runs in any state, because it also counts the cooldown and looks for Space. It
// comes before the move, sprint and laugh checks, so a dive that starts here keeps those scripts
// from replacing its sprite in the same Step.
void RunStateScripts(CInstance* self, CInstance* other, Frame& frame) {
    frame.Line(12);
    if (GetInt64(self, v_state) == kIdle) GAME_CALL_SCRIPT(scr_player_state_idle, self, other);
    frame.Line(13);
    GAME_CALL_SCRIPT(scr_player_state_dive, self, other);
    frame.Line(14);
    if (GetInt64(self, v_state) == kMove) GAME_CALL_SCRIPT(scr_player_state_move, self, other);
    frame.Line(15);
    if (GetInt64(self, v_state) == kSprint) GAME_CALL_SCRIPT(scr_player_state_sprint, self, other);
    frame.Line(16);
    if (GetInt64(self, v_state) == kLaugh) GAME_CALL_SCRIPT(scr_player_state_laugh, self, other);
}

// Updates heading, speed and state from the keys. During a dive the state is left alone, but held
// keys still turn move_dir, which the dive script reads, so a dive can be steered.
void Move(CInstance* self, const Steering& keys, bool sprint, Frame& frame) {
    const bool diving = GetInt64(self, v_state) == kDive;
    const double limit = 10 + Get(self, v_sprint_spd);
    if (keys.moving) {
        frame.Line(52);
        Set(self, v_move_dir_x, keys.x);
        Set(self, v_move_dir_y, keys.y);
        frame.Line(54);
        // The limit is 10 walking and 15 with Shift: from rest that takes 20 Steps at 0.5 or 15
        // Steps at 1. Letting go of Shift at 15 cuts the speed to 10 at once.
        Set(self, v_move_spd, Clamp(Get(self, v_move_spd) + Get(self, v_acceleration_spd), 0, limit));
        frame.Line(55);
        // Angles run counter-clockwise from the right: W with D gives (50, -50), which is 45
        // degrees.
        Set(self, v_move_dir, Math_PointDirection(0, 0, float(keys.x), float(keys.y)));
        frame.Line(56);
        if (sprint && !diving) SetInt64(self, v_state, kSprint);
        else if (!diving) SetInt64(self, v_state, kMove);
    } else if (!diving) {
        frame.Line(61);
        SetInt64(self, v_state, kIdle);
        frame.Line(62);
        // Braking takes 5 a Step, so 10 falls to 0 in two Steps; move_dir keeps the last heading.
        Set(self, v_move_spd, Clamp(Get(self, v_move_spd) - 5, 0, limit));
    }
}

// Highlights the nearest mushroom within 40 pixels (bounding boxes); a laughing player collects it.
void Interact(CInstance* self, CInstance* other, Frame& frame) {
    static Builtin nearestFn{"instance_nearest"}, distanceFn{"distance_to_object"};
    frame.Line(80);
    Val x(Get(self, v_x)), y(Get(self, v_y)), object{double(kObjMushroom)}, nearest, distance;
    // Nearest is judged by the instances' origins, while the range test below measures between
    // bounding boxes. With no mushroom in the room the id matches no instance and the function
    // returns.
    Call(self, other, &nearest.v, nearestFn, {&x.v, &y.v, &object.v});
    CInstance* mushroom = CInstance_FindById(Value_ToInt32(&nearest.v));
    if (!mushroom) return;
    frame.Line(81);
    Call(self, other, &distance.v, distanceFn, {&nearest.v});
    // A distance of exactly 40 is already out of range.
    if (Compare(distance.Real(), 40) >= 0) return;
    frame.Line(82);
    Set(mushroom, v_interact_timer, 5);
    frame.Line(83);
    // The id argument makes this destroy the mushroom; without an argument it would act on the
    // player.
    if (GetInt64(self, v_state) == kLaugh) Inline_InstanceDestroy(self, other, 1, &nearest.v);
}

}  // namespace

void zsl_Object_obj_player_Create_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_player_Create_0");
    if (LiveCall(self, other)) return;
    struct Init {
        // The number handed to frame.Line before the variable is set.
        int32_t line;
        Var& var;
        double value;
    };
    frame.Line(15);
    SetInt64(self, v_state, kIdle);
    const Init values[] = {{21, v_xspd, 0},           {22, v_yspd, 0},          {24, v_move_dir, 0},
                           {25, v_move_dir_x, 0},     {26, v_move_dir_y, 0},    {27, v_move_spd, 0},
                           {28, v_sprint_spd, 0},     {29, v_acceleration_spd, 0.5}, {30, v_dive_speed, 20},
                           {31, v_dive_length, 25}};
    for (const Init& i : values) {
        frame.Line(i.line);
        Set(self, i.var, i.value);
    }
    frame.Line(32);
    // Copies dive_length, so it has to follow the first table; the timer starts at 25.
    Set(self, v_dive_timer, Get(self, v_dive_length));
    // image_speed 0 stops the runtime's own animation, since Step advances image_index by
    // anim_spd. The cooldown of 10 blocks Space for the first nine unfrozen Steps.
    const Init rest[] = {{33, v_dive_cooldown, 10}, {34, v_combo_multiplier, 1}, {36, v_freeze, 0},
                         {41, v_image_speed, 0},    {42, v_anim_spd, 0.05},      {43, v_x_flip, 1},
                         {44, v_y_flip, 1},         {50, v_points, 0},           {51, v_combo_points, 0}};
    for (const Init& i : rest) {
        frame.Line(i.line);
        Set(self, i.var, i.value);
    }
}

void zsl_Object_obj_player_Step_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_player_Step_0");
    if (LiveCall(self, other)) return;
    frame.Line(3);
    // A freeze of 5 makes five Steps return here, so movement, animation, dive timers and the
    // restart key all stand still.
    if (Is(self, v_freeze)) {
        frame.Line(4);
        Set(self, v_freeze, Get(self, v_freeze) - 1);
        return;
    }
    frame.Line(8);
    if (KeyReleased(kKeyR)) {
        Val text("restarted");
        RValue* args[] = {&text.v};
        Val r;
        zsl_Script_trace(self, other, &r.v, 1, args);
        frame.Line(9);
        // There is no return after this call, so the code goes on with the rest of the Step.
        Room_Restart();
    }
    RunStateScripts(self, other, frame);
    frame.Line(19);
    // Uses the speed the state script has just set: at 0.2 a frame lasts five Steps.
    Set(self, v_image_index, Get(self, v_image_index) + Get(self, v_anim_spd));
    frame.Line(22);
    const Steering keys = ReadDirectionKeys();
    frame.Line(35);
    const double xspd = Get(self, v_xspd);
    // At zero speed the last facing stays. A dive always uses 1, because its sprite is turned by
    // angle and mirrored through y_flip instead.
    if (Compare(xspd, 0) > 0 || GetInt64(self, v_state) == kDive) Set(self, v_x_flip, 1);
    else if (Compare(xspd, 0) < 0) Set(self, v_x_flip, -1);
    frame.Line(40);
    const bool sprint = KeyDown(kKeyShift);
    // Must be set before Move, which reads both values for its limit and acceleration.
    Set(self, v_sprint_spd, sprint ? 5 : 0);
    Set(self, v_acceleration_spd, sprint ? 1 : 0.5);
    Move(self, keys, sprint, frame);
    frame.Line(66);
    // Has to follow Move, which sets a still player to idle when not diving and would undo the
    // laugh. Interact below then sees the laugh state.
    if (KeyDown(kKeyCtrl) && !keys.moving) SetInt64(self, v_state, kLaugh);
    frame.Line(70);
    const double speed = Get(self, v_move_spd), dir = Get(self, v_move_dir);
    const double tx = Math_LengthdirX(float(speed), float(dir)), ty = Math_LengthdirY(float(speed), float(dir));
    const double vx = Get(self, v_xspd), vy = Get(self, v_yspd);
    // Covers 30% of the gap each Step: from 0 toward 10 the speed goes 3, 5.1, 6.57. In a dive
    // this comes on top of the dive script's own pull.
    Set(self, v_xspd, vx + (tx - vx) * 0.3);
    frame.Line(71);
    Set(self, v_yspd, vy + (ty - vy) * 0.3);
    frame.Line(73);
    Set(self, v_y, Get(self, v_y) + Get(self, v_yspd));
    frame.Line(74);
    Set(self, v_x, Get(self, v_x) + Get(self, v_xspd));
    Interact(self, other, frame);
    frame.Line(86);
    // Sprite 1 is the one the dive script sets; it is turned to the heading. Headings strictly
    // between 90 and 270 point left and would show it upside down, so y_flip becomes -1 there.
    if (Compare(Get(self, v_sprite_index), 1) == 0) {
        const double moveDir = Get(self, v_move_dir);
        Set(self, v_image_angle, moveDir);
        Set(self, v_y_flip, Compare(moveDir, 90) > 0 && Compare(moveDir, 270) < 0 ? -1 : 1);
    } else {
        Set(self, v_image_angle, 0);
        Set(self, v_y_flip, 1);
    }
    frame.Line(93);
    // Lower depths are drawn in front, so a player at y 200 (depth -200) covers something at y 100
    // with depth -100.
    Set(self, v_depth, -Get(self, v_y));
}

void zsl_Object_obj_player_Collision_050690c2_b644_4a61_8b64_44bf94b266ad(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_player_Collision_050690c2_b644_4a61_8b64_44bf94b266ad");
    if (LiveCall(self, other)) return;
    frame.Line(2);
    if (GetInt64(self, v_state) != kDive || !other) return;
    // with (other): the mushroom freezes once and is marked for destruction.
    frame.Line(4);
    // The overlap can last through the frozen Steps; without this check each new collision event
    // would set both freezes back to 5.
    if (!Is(other, v_destroy)) {
        frame.Line(5);
        Set(other, v_destroy, true);
        frame.Line(6);
        Set(other, v_freeze, 5);
        frame.Line(7);
        Set(self, v_freeze, 5);
    }
}

void zsl_Object_obj_player_Draw_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_player_Draw_0");
    if (LiveCall(self, other)) return;
    static Builtin draw{"draw_sprite_ext"};
    frame.Line(2);
    // The dive sprite is drawn 10 pixels higher; only the picture shifts, not y or depth. White as
    // the blend colour leaves the sprite untinted.
    const double sprite = Get(self, v_sprite_index);
    Val a0(sprite), a1(Get(self, v_image_index)), a2(Get(self, v_x)),
        a3(Get(self, v_y) - (Compare(sprite, 1) == 0 ? 10 : 0)), a4(Get(self, v_x_flip)), a5(Get(self, v_y_flip)),
        a6(Get(self, v_image_angle)), a7(double(0xFFFFFF)), a8(1.0), r;
    Call(self, other, &r.v, draw, {&a0.v, &a1.v, &a2.v, &a3.v, &a4.v, &a5.v, &a6.v, &a7.v, &a8.v});
}

void zsl_Object_obj_player_PreCreate_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_player_PreCreate_0");
    frame.Line(1);
    EventInherited(self, other);
}
