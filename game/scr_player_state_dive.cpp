// scr_player_state_dive.cpp - run every step: counts the dive cooldown down, starts a dive on
// Space, and while diving pulls the velocity toward the dive and ends the dive after its length.
#include "game/game_code.h"

#include "data/builtins/math_routines.h"

using namespace game;

// Runs the whole dive from one call per unfrozen player Step, using dive_cooldown before it and
// dive_timer during it. The call that sees Space also makes the first pull, along the player's
// current move_dir.
RValue* zsl_Script_scr_player_state_dive(CInstance* self, CInstance* other, RValue* result, int, RValue**) {
    Frame frame("zsl_Script_scr_player_state_dive");
    ScriptEntry(result);
    if (LiveCall(self, other)) {
        GetGlobal("g_live_result", result);
        return result;
    }
    frame.Line(3);
    // Counting before the key test means a cooldown of 10 lets Space through on the tenth call.
    if (Is(self, v_dive_cooldown)) Set(self, v_dive_cooldown, Get(self, v_dive_cooldown) - 1);
    frame.Line(6);
    if (KeyPressed(32) && !Is(self, v_dive_cooldown)) SetInt64(self, v_state, kDive);
    frame.Line(9);
    if (GetInt64(self, v_state) != kDive) return result;
    frame.Line(10);
    const double speed = Get(self, v_dive_speed), dir = Get(self, v_move_dir);
    const double tx = Math_LengthdirX(float(speed), float(dir)), ty = Math_LengthdirY(float(speed), float(dir));
    const double xspd = Get(self, v_xspd), yspd = Get(self, v_yspd);
    // Halves the gap to the dive speed: from 0 toward 20 this pull alone gives 10, 15, 17.5.
    Set(self, v_xspd, xspd + (tx - xspd) * 0.5);
    frame.Line(11);
    Set(self, v_yspd, yspd + (ty - yspd) * 0.5);
    frame.Line(13);
    Set(self, v_dive_timer, Get(self, v_dive_timer) - 1);
    frame.Line(14);
    Set(self, v_sprite_index, 1);
    frame.Line(15);
    Set(self, v_anim_spd, 0.2);
    frame.Line(17);
    // From 25 the timer reaches 0 on the 25th diving call. It is refilled here, ready for the next
    // dive.
    if (Compare(Get(self, v_dive_timer), 0) == 0) {
        frame.Line(18);
        SetOnObject(kObjPlayer, v_combo_multiplier, 1);
        frame.Line(19);
        Set(self, v_dive_timer, Get(self, v_dive_length));
        frame.Line(20);
        Set(self, v_dive_cooldown, 10);
        frame.Line(21);
        SetInt64(self, v_state, kIdle);
    }
    return result;
}
