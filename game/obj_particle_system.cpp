// obj_particle_system.cpp - the particle system instance: creates the banded systems, tunes lives
// and drop rates to the number of live batches each step, and destroys its systems and batches at
// its end.
#include "game/game_code.h"

using namespace game;

void zsl_Object_obj_particle_system_Create_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_particle_system_Create_0");
    frame.Line(3);
    Val r;
    zsl_Script_scr_psys_init(self, other, &r.v, 0, nullptr);
}

// The data file also binds this routine to the object's Room End event: a room's end destroys its
// instances without their Destroy event, and the systems, which outlive rooms, the batches and the
// waiting types would stay behind at every restart.
void zsl_Object_obj_particle_system_Destroy_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_particle_system_Destroy_0");
    frame.Line(3);
    Val r;
    zsl_Script_scr_psys_flush(self, other, &r.v, 0, nullptr);
}

// The last row whose threshold the number of live batches reaches sets the life factor and the
// drop rate.
void zsl_Object_obj_particle_system_Step_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_particle_system_Step_0");
    static Builtin number{"instance_number"}, length{"array_length_1d"};
    frame.Line(2);
    Set(self, v_part_life_multi, 1);
    frame.Line(3);
    Set(self, v_part_remove_percentage, 0);
    frame.Line(4);
    Set(self, v_part_batch_count_max_number, 0);
    Val rows, count;
    GetValue(self, v_part_batch_count_max, &rows.v);
    Call(self, other, &count.v, length, {&rows.v});
    for (int32_t i = 0; i < int32_t(count.Real()); ++i) {
        frame.Line(7);
        const double batches = CallReal(self, other, number, {kObjPartBatch});
        if (Compare(batches, GetElementReal(self, v_part_batch_count_max, i) * GlobalReal("max_particles")) >= 0) {
            frame.Line(8);
            Set(self, v_part_life_multi, GetElementReal(self, v_part_batch_count_max_life_multi, i));
            frame.Line(9);
            Set(self, v_part_remove_percentage, GetElementReal(self, v_part_batch_count_max_remove_percentage, i));
            frame.Line(10);
            Set(self, v_part_batch_count_max_number, i);
        }
    }
}

void zsl_Object_obj_particle_system_PreCreate_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_particle_system_PreCreate_0");
    frame.Line(1);
    EventInherited(self, other);
}
