// scr_psys_init.cpp - the particle system instance's start: its counters, the tuning rows, one
// particle system per 16-pixel band of 1920 pixels (depth minus the band's top) and the two light
// systems, which are not drawn automatically. Returns 1.
#include "game/game_code.h"

using namespace game;

// Prepares the state that the emitting and flushing scripts share: the type list with its counter,
// the batch size, and the array of band systems. Emission finds a band by dividing y by 16 and
// limits it by psys_height, so the band size and height here must agree with that.
RValue* zsl_Script_scr_psys_init(CInstance* self, CInstance* other, RValue* result, int, RValue**) {
    Frame frame("zsl_Script_scr_psys_init");
    ScriptEntry(result);
    static Builtin create{"part_system_create"}, depth{"part_system_depth"}, autoDraw{"part_system_automatic_draw"};
    frame.Line(2);
    Set(self, v_part_number, 0);
    frame.Line(3);
    // Writing element 0 makes part_type an array before any particle type is stored.
    SetElementReal(self, v_part_type, 0, 0);
    const std::pair<int32_t, Var*> zeros[] = {{4, &v_part_highest_timer}, {6, &v_part_batch_count__index},
                                              {7, &v_trace_name}, {8, &v_part_remove_percentage}};
    frame.Line(5);
    Set(self, v_part_batch_size, 120);
    for (const auto& [line, var] : zeros) {
        frame.Line(line);
        Set(self, *var, 0);
    }
    frame.Line(9);
    Set(self, v_part_life_multi, 1);
    frame.Line(11);
    Val r;
    zsl_Script_scr_psys_init_optimization(self, other, &r.v, 0, nullptr);
    frame.Line(13);
    Set(self, v_psys_height, 1920);
    // Makes 120 systems: index 0 for y 0 up to index 119 for y 1904.
    for (int32_t y = 0; Compare(y, Get(self, v_psys_height)) < 0; y += 16) {
        frame.Line(15);
        const double system = CallReal(self, other, create, {});
        SetElementReal(self, v_psys, y / 16, system);
        frame.Line(16);
        // Depth -y matches the player's own depth rule: a player at y 200 is drawn over the band
        // at 192 and behind the one at 208.
        CallReal(self, other, depth, {system, double(-y)});
    }
    frame.Line(19);
    Set(self, v_psys_light_over, CallReal(self, other, create, {}));
    CallReal(self, other, autoDraw, {Get(self, v_psys_light_over), 0});
    frame.Line(21);
    Set(self, v_psys_light, CallReal(self, other, create, {}));
    CallReal(self, other, autoDraw, {Get(self, v_psys_light), 0});
    frame.Line(24);
    Set(self, v_part_execute_flush, 0);
    Value_SetReal(result, 1);
    return result;
}
