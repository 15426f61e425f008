// scr_player_state_laugh.cpp - the player's laugh state: its sprite and animation speed.
#include "game/game_code.h"

// Selects sprite 0 at 0.4 frames a Step, so a frame lasts two and a half Steps; when LiveCall
// returns true, g_live_result is returned instead.
RValue* zsl_Script_scr_player_state_laugh(CInstance* self, CInstance* other, RValue* result, int, RValue**) {
    game::Frame frame("zsl_Script_scr_player_state_laugh");
    game::ScriptEntry(result);
    if (game::LiveCall(self, other)) {
        game::GetGlobal("g_live_result", result);
        return result;
    }
    frame.Line(3);
    game::Set(self, game::v_sprite_index, 0);
    frame.Line(4);
    game::Set(self, game::v_anim_spd, 0.4);
    return result;
}
