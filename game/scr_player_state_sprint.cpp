// scr_player_state_sprint.cpp - the player's sprint state: its sprite and animation speed.
#include "game/game_code.h"

// Selects sprite 3 at 0.5 frames a Step, so a frame lasts two Steps; when LiveCall returns true,
// g_live_result is returned and neither variable is set.
RValue* zsl_Script_scr_player_state_sprint(CInstance* self, CInstance* other, RValue* result, int, RValue**) {
    game::Frame frame("zsl_Script_scr_player_state_sprint");
    game::ScriptEntry(result);
    if (game::LiveCall(self, other)) {
        game::GetGlobal("g_live_result", result);
        return result;
    }
    frame.Line(3);
    game::Set(self, game::v_sprite_index, 3);
    frame.Line(4);
    game::Set(self, game::v_anim_spd, 0.5);
    return result;
}
