// scr_psys_pause.cpp - automatic update of every system of every particle system instance set to
// the flag: false freezes every particle, true lets them move again.
#include "game/game_code.h"

#include "runtime/value/value_convert.h"

#include "runtime/support/error.h"

using namespace game;

RValue* zsl_Script_scr_psys_pause(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args) {
    Frame frame("zsl_Script_scr_psys_pause");
    ScriptEntry(result);
    if (argc < 1) {
        Error_Runtime("referencing argument index out of range %d", 0);
        return result;
    }
    static Builtin length{"array_length_1d"}, update{"part_system_automatic_update"};
    const double flag = Value_ToReal(args[0]);
    frame.Line(2);
    With(self, other, kObjParticleSystem, [&](CInstance* s, CInstance* o) {
        Val systems, count;
        GetValue(s, v_psys, &systems.v);
        Call(s, o, &count.v, length, {&systems.v});
        for (int32_t i = 0; i < int32_t(count.Real()); ++i) {
            frame.Line(3);
            CallReal(s, o, update, {GetElementReal(s, v_psys, i), flag});
        }
        frame.Line(5);
        CallReal(s, o, update, {Get(s, v_psys_light_over), flag});
        CallReal(s, o, update, {Get(s, v_psys_light), flag});
    });
    return result;
}
