// macros.cpp - the script that only holds the game's constants: no statements, returns 0.
#include "game/game_code.h"

RValue* zsl_Script_macros(CInstance*, CInstance*, RValue* result, int, RValue**) {
    game::Frame frame("zsl_Script_macros");
    return game::ScriptEntry(result);
}
