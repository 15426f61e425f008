// obj_gui.cpp - the GUI layer's size and the heads-up line: the player's score at (20, 20).
#include "game/game_code.h"

using namespace game;

// Draw reads these two globals, and so does the mushroom director: with 1280 by 720 its mushrooms
// appear at x 100 to 1230 and y 50 to 670. A true LiveCall skips the rest of the event, leaving
// both unset here.
void zsl_Object_obj_gui_Create_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_gui_Create_0");
    if (LiveCall(self, other)) return;
    frame.Line(3);
    SetGlobal("gui_w", 1280);
    frame.Line(5);
    SetGlobal("gui_h", 720);
}

void zsl_Object_obj_gui_Step_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_gui_Step_0");
    if (LiveCall(self, other)) return;
}

// Sets the GUI size, font and alignments itself on every draw, so the line doesn't depend on what
// was drawn before it.
void zsl_Object_obj_gui_Draw_64(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_gui_Draw_64");
    if (LiveCall(self, other)) return;
    static Builtin guiSize{"display_set_gui_size"}, font{"draw_set_font"}, halign{"draw_set_halign"},
        valign{"draw_set_valign"}, text{"draw_text"}, string{"string"};
    frame.Line(2);
    Val w, h, r;
    GetGlobal("gui_w", &w.v);
    GetGlobal("gui_h", &h.v);
    CallDo(self, other, guiSize, {&w.v, &h.v});
    Val zero(0.0), one(1.0);
    frame.Line(3);
    CallDo(self, other, font, {&zero.v});
    frame.Line(4);
    CallDo(self, other, halign, {&zero.v});
    frame.Line(5);
    CallDo(self, other, valign, {&one.v});
    frame.Line(6);
    // Points can be fractional, since a dive multiplies them by a combo that grows in steps of
    // 0.1; the string built-in decides how they are written.
    Val points(GetFromObject(kObjPlayer, v_points)), shown;
    Call(self, other, &shown.v, string, {&points.v});
    Val line(("mushroon power: " + shown.Text()).c_str()), x(20.0), y(20.0);
    CallDo(self, other, text, {&x.v, &y.v, &line.v});
}

void zsl_Object_obj_gui_PreCreate_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_gui_PreCreate_0");
    frame.Line(1);
    EventInherited(self, other);
}
