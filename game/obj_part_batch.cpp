// obj_part_batch.cpp - a batch of 120 particle types handed over by the particle system: its alarm
// 0 fires once the longest-lived of its particles has died and destroys the batch, whose Destroy
// event destroys the types.
#include "game/game_code.h"
#include "world/compiled_entries.h"

using namespace game;

void zsl_Object_obj_part_batch_Create_0(CInstance* self, CInstance*) {
    Frame frame("zsl_Object_obj_part_batch_Create_0");
    frame.Line(2);
    SetElementReal(self, v_part_type, 0, 0);
}

void zsl_Object_obj_part_batch_Destroy_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_part_batch_Destroy_0");
    frame.Line(2);
    Val r;
    zsl_Script_scr_psys_batch_flush(self, other, &r.v, 0, nullptr);
}

void zsl_Object_obj_part_batch_Alarm_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_part_batch_Alarm_0");
    frame.Line(2);
    Inline_InstanceDestroy(self, other, 0, nullptr);
}

void zsl_Object_obj_part_batch_PreCreate_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_part_batch_PreCreate_0");
    frame.Line(1);
    EventInherited(self, other);
}
