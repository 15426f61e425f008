// scr_phync.cpp - returns its first argument unchanged; called without arguments it reports the
// runtime's error for an argument index out of range.
#include "game/game_code.h"

#include "runtime/support/error.h"

RValue* zsl_Script_scr_phync(CInstance*, CInstance*, RValue* result, int argc, RValue** args) {
    game::Frame frame("zsl_Script_scr_phync");
    game::ScriptEntry(result);
    frame.Line(2);
    if (argc < 1) {
        Error_Runtime("referencing argument index out of range %d", 0);
        return result;
    }
    Value_Assign(result, args[0]);
    return result;
}
