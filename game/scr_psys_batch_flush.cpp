// scr_psys_batch_flush.cpp - a batch's end: each of its particle types gets no life and no alpha
// and is destroyed.
#include "game/game_code.h"

using namespace game;

RValue* zsl_Script_scr_psys_batch_flush(CInstance* self, CInstance* other, RValue* result, int, RValue**) {
    Frame frame("zsl_Script_scr_psys_batch_flush");
    ScriptEntry(result);
    static Builtin length{"array_length_1d"}, life{"part_type_life"}, alpha{"part_type_alpha1"},
        destroy{"part_type_destroy"};
    frame.Line(2);
    Val types;
    GetValue(self, v_part_type, &types.v);
    Val count;
    Call(self, other, &count.v, length, {&types.v});
    for (int32_t i = 0; i < int32_t(count.Real()); ++i) {
        const double type = GetElementReal(self, v_part_type, i);
        frame.Line(4);
        CallReal(self, other, life, {type, 0, 0});
        frame.Line(5);
        CallReal(self, other, alpha, {type, 0});
        frame.Line(6);
        CallReal(self, other, destroy, {type});
    }
    return result;
}
