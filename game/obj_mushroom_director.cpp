// obj_mushroom_director.cpp - keeps up to ten mushrooms on the field: one more every 20 steps at a
// random place inside the GUI area.
#include "game/game_code.h"

using namespace game;

void zsl_Object_obj_mushroom_director_Create_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_mushroom_director_Create_0");
    if (LiveCall(self, other)) return;
    frame.Line(4);
    Set(self, v_mushroom_spawn_timer, 0);
}

void zsl_Object_obj_mushroom_director_Step_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_mushroom_director_Step_0");
    if (LiveCall(self, other)) return;
    static Builtin number{"instance_number"}, irandomRange{"irandom_range"}, create{"instance_create_depth"};
    frame.Line(2);
    if (Is(self, v_mushroom_spawn_timer)) Set(self, v_mushroom_spawn_timer, Get(self, v_mushroom_spawn_timer) - 1);
    frame.Line(4);
    if (Is(self, v_mushroom_spawn_timer) || Compare(CallReal(self, other, number, {kObjMushroom}), 9) > 0) return;
    frame.Line(5);
    // The place is drawn x first, then y.
    const double x = CallReal(self, other, irandomRange, {100, GlobalReal("gui_w") - 50});
    const double y = CallReal(self, other, irandomRange, {50, GlobalReal("gui_h") - 50});
    CallReal(self, other, create, {x, y, 1, kObjMushroom});
    frame.Line(6);
    Set(self, v_mushroom_spawn_timer, 20);
}

void zsl_Object_obj_mushroom_director_PreCreate_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_mushroom_director_PreCreate_0");
    frame.Line(1);
    EventInherited(self, other);
}
