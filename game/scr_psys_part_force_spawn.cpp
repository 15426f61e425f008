// scr_psys_part_force_spawn.cpp - lets the next particle through whatever the drop rate.
#include "game/game_code.h"

RValue* zsl_Script_scr_psys_part_force_spawn(CInstance*, CInstance*, RValue* result, int, RValue**) {
    game::Frame frame("zsl_Script_scr_psys_part_force_spawn");
    game::ScriptEntry(result);
    frame.Line(2);
    game::SetGlobal("part_force_spawn", true);
    return result;
}
