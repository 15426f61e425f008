// obj_zslive.cpp - the live-coding kit's controller object. This build carries no kit: the object
// keeps only its PreCreate event.
#include "game/game_code.h"

void zsl_Object_obj_zslive_PreCreate_0(CInstance* self, CInstance* other) {
    game::Frame frame("zsl_Object_obj_zslive_PreCreate_0");
    frame.Line(1);
    game::EventInherited(self, other);
}
