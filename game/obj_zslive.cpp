// obj_zslive.cpp - the live-coding kit's controller object. This build carries no kit: the object
// keeps its PreCreate event and the kit's asynchronous networking event, which hands every
// networking event to the script the network log client registered in `netlog_net_script`.
#include "game/game_code.h"

void zsl_Object_obj_zslive_PreCreate_0(CInstance* self, CInstance* other) {
    game::Frame frame("zsl_Object_obj_zslive_PreCreate_0");
    frame.Line(1);
    game::EventInherited(self, other);
}

void zsl_Object_obj_zslive_Other_68(CInstance* self, CInstance* other) {
    game::Frame frame("zsl_Object_obj_zslive_Other_68");
    frame.Line(1);
    game::Val script;
    game::GetGlobal("netlog_net_script", &script.v);
    // Unset (the client was never started) reads as undefined, which is no script either.
    if (script.v.Kind() == KIND_UNDEFINED || game::Compare(script.Real(), 0) < 0) return;
    frame.Line(2);
    static game::Builtin execute{"script_execute"};
    game::Val r;
    game::Call(self, other, &r.v, execute, {&script.v});
}
