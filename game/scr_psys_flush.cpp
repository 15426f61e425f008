// scr_psys_flush.cpp - the particle system instance's end: every banded system, then the light-over
// and light systems, cleared and destroyed; the types still waiting for a batch destroyed (they
// would otherwise outlive the room); then every batch instance destroyed, which destroys its types.
// Safe to run twice: what is gone already is skipped by the built-ins.
#include "game/game_code.h"
#include "world/compiled_entries.h"

using namespace game;

namespace {
void DestroySystem(CInstance* self, CInstance* other, double system) {
    static Builtin clearParticles{"part_particles_clear"}, clear{"part_system_clear"}, destroy{"part_system_destroy"};
    CallReal(self, other, clearParticles, {system});
    CallReal(self, other, clear, {system});
    CallReal(self, other, destroy, {system});
}
}  // namespace

RValue* zsl_Script_scr_psys_flush(CInstance* self, CInstance* other, RValue* result, int, RValue**) {
    Frame frame("zsl_Script_scr_psys_flush");
    ScriptEntry(result);
    static Builtin length{"array_length_1d"}, typeDestroy{"part_type_destroy"};
    frame.Line(2);
    Val systems, count;
    GetValue(self, v_psys, &systems.v);
    Call(self, other, &count.v, length, {&systems.v});
    for (int32_t i = 0; i < int32_t(count.Real()); ++i) {
        frame.Line(3);
        DestroySystem(self, other, GetElementReal(self, v_psys, i));
    }
    frame.Line(8);
    DestroySystem(self, other, Get(self, v_psys_light_over));
    frame.Line(12);
    DestroySystem(self, other, Get(self, v_psys_light));
    frame.Line(16);
    const int32_t waiting = int32_t(Get(self, v_part_number));
    for (int32_t i = 0; i < waiting; ++i) CallReal(self, other, typeDestroy, {GetElementReal(self, v_part_type, i)});
    Set(self, v_part_number, 0);
    frame.Line(18);
    With(self, other, kObjPartBatch, [](CInstance* s, CInstance* o) { Inline_InstanceDestroy(s, o, 0, nullptr); });
    return result;
}
