// obj_point_displayer.cpp - the floating number of the last collection: it rises one pixel a step
// for 30 steps from where the mushroom stood and shows for 50 steps.
#include "game/game_code.h"

using namespace game;

// Shows a number driven by two separate counters: score_timer decides whether it is drawn and
// float_timer how far it has risen. Create leaves both at rest, so nothing appears until other
// code raises score_timer. Step then moves the counters and Draw reads them.
void zsl_Object_obj_point_displayer_Create_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_point_displayer_Create_0");
    if (LiveCall(self, other)) return;
    const std::pair<int32_t, Var*> lines[] = {{3, &v_score_timer}, {4, &v_float_timer}, {5, &v_posx}, {6, &v_posy},
                                              {8, &v_point}};
    for (const auto& [line, var] : lines) {
        frame.Line(line);
        // float_timer rests at 30, its end value, so Step leaves it alone; a rise begins when it
        // is put back to 0.
        Set(self, *var, var == &v_float_timer ? 30 : 0);
    }
}

void zsl_Object_obj_point_displayer_Step_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_point_displayer_Step_0");
    if (LiveCall(self, other)) return;
    frame.Line(2);
    if (Is(self, v_score_timer)) Set(self, v_score_timer, Get(self, v_score_timer) - 1);
    frame.Line(4);
    // Stops at 30, so the number then hangs still for as long as score_timer lasts.
    if (Compare(Get(self, v_float_timer), 30) < 0) Set(self, v_float_timer, Get(self, v_float_timer) + 1);
}

void zsl_Object_obj_point_displayer_Draw_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_point_displayer_Draw_0");
    if (LiveCall(self, other)) return;
    static Builtin font{"draw_set_font"}, text{"draw_text"}, string{"string"};
    frame.Line(2);
    if (!Is(self, v_score_timer)) return;
    frame.Line(3);
    Val zero(0.0);
    CallDo(self, other, font, {&zero.v});
    frame.Line(4);
    // Subtracting moves up the screen: posy 200 with float_timer 12 draws at 188, and at 170 once
    // the rise is over.
    Val point(Get(self, v_point)), shown, x(Get(self, v_posx)), y(Get(self, v_posy) - Get(self, v_float_timer));
    Call(self, other, &shown.v, string, {&point.v});
    CallDo(self, other, text, {&x.v, &y.v, &shown.v});
}

void zsl_Object_obj_point_displayer_PreCreate_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_point_displayer_PreCreate_0");
    frame.Line(1);
    EventInherited(self, other);
}
