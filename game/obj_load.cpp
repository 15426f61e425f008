// obj_load.cpp - the loader: sets the particle globals, then hands over to the next room at its
// first step.
#include "game/game_code.h"

#include "world/run_command.h"

void zsl_Object_obj_load_Create_0(CInstance*, CInstance*) {
    game::Frame frame("zsl_Object_obj_load_Create_0");
    frame.Line(2);
    game::SetGlobal("max_particles", 500);
    frame.Line(3);
    game::SetGlobal("part_force_spawn", false);
}

void zsl_Object_obj_load_Step_0(CInstance*, CInstance*) {
    game::Frame frame("zsl_Object_obj_load_Step_0");
    frame.Line(3);
    Room_GotoNext();
}

void zsl_Object_obj_load_PreCreate_0(CInstance* self, CInstance* other) {
    game::Frame frame("zsl_Object_obj_load_PreCreate_0");
    frame.Line(1);
    game::EventInherited(self, other);
}
