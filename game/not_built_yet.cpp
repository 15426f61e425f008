// not_built_yet.cpp - the entries of the mushrooms, the particle batching and the GUI, which are built
// later: each keeps its place in the script table (so every code index already matches the data
// file), scripts return 0, events do nothing, and PreCreate events perform the inherited event.
#include "game/game_code.h"

// The parameters are unnamed because none is read; a caller may pass any arguments and gets the
// real 0, not a string or an array.
RValue* zsl_Script_scr_string_to_rows(CInstance*, CInstance*, RValue* result, int, RValue**) {
    game::Frame frame("zsl_Script_scr_string_to_rows");
    return game::ScriptEntry(result);
}

// Leaves self unchanged: a caller that expects instance variables to be set up finds them as they
// were.
RValue* zsl_Script_scr_psys_init(CInstance*, CInstance*, RValue* result, int, RValue**) {
    game::Frame frame("zsl_Script_scr_psys_init");
    return game::ScriptEntry(result);
}

// Sets no thresholds or factors on the instance; only the result is written.
RValue* zsl_Script_scr_psys_init_optimization(CInstance*, CInstance*, RValue* result, int, RValue**) {
    game::Frame frame("zsl_Script_scr_psys_init_optimization");
    return game::ScriptEntry(result);
}

// Takes any argc without checking it and never touches args, so even a long argument list such as
// the mushroom's 47 values has no effect and creates nothing.
RValue* zsl_Script_scr_psys_part_create(CInstance*, CInstance*, RValue* result, int, RValue**) {
    game::Frame frame("zsl_Script_scr_psys_part_create");
    return game::ScriptEntry(result);
}

// Destroys nothing: whatever types the calling batch holds stay as they are.
RValue* zsl_Script_scr_psys_batch_flush(CInstance*, CInstance*, RValue* result, int, RValue**) {
    game::Frame frame("zsl_Script_scr_psys_batch_flush");
    return game::ScriptEntry(result);
}

// Like the batch flush, it releases nothing, so it may be called repeatedly.
RValue* zsl_Script_scr_psys_flush(CInstance*, CInstance*, RValue* result, int, RValue**) {
    game::Frame frame("zsl_Script_scr_psys_flush");
    return game::ScriptEntry(result);
}

// Changes no state, so there is nothing to undo after a call.
RValue* zsl_Script_scr_psys_pause(CInstance*, CInstance*, RValue* result, int, RValue**) {
    game::Frame frame("zsl_Script_scr_psys_pause");
    return game::ScriptEntry(result);
}

// Doesn't read or change the part_force_spawn global.
RValue* zsl_Script_scr_psys_part_force_spawn(CInstance*, CInstance*, RValue* result, int, RValue**) {
    game::Frame frame("zsl_Script_scr_psys_part_force_spawn");
    return game::ScriptEntry(result);
}

// The Frame is the whole body here and in the other empty events: it names the running entry until
// the function returns. No instance variable gets a starting value.
void zsl_Object_obj_mushroom_Create_0(CInstance*, CInstance*) {
    game::Frame frame("zsl_Object_obj_mushroom_Create_0");
}

// Gives no points and leaves the player and the point display alone.
void zsl_Object_obj_mushroom_Destroy_0(CInstance*, CInstance*) {
    game::Frame frame("zsl_Object_obj_mushroom_Destroy_0");
}

// Counts no timer down and never destroys the instance.
void zsl_Object_obj_mushroom_Step_0(CInstance*, CInstance*) {
    game::Frame frame("zsl_Object_obj_mushroom_Step_0");
}

// An object with its own Draw event isn't drawn by default, so an empty body leaves the mushroom
// invisible.
void zsl_Object_obj_mushroom_Draw_0(CInstance*, CInstance*) {
    game::Frame frame("zsl_Object_obj_mushroom_Draw_0");
}

// Unlike the empty events, this one has work to do: it passes self and other on unchanged, so the
// inherited event acts on the same instance.
void zsl_Object_obj_mushroom_PreCreate_0(CInstance* self, CInstance* other) {
    game::Frame frame("zsl_Object_obj_mushroom_PreCreate_0");
    frame.Line(1);
    game::EventInherited(self, other);
}

// Doesn't create the part_type array on the instance.
void zsl_Object_obj_part_batch_Create_0(CInstance*, CInstance*) {
    game::Frame frame("zsl_Object_obj_part_batch_Create_0");
}

void zsl_Object_obj_part_batch_Destroy_0(CInstance*, CInstance*) {
    game::Frame frame("zsl_Object_obj_part_batch_Destroy_0");
}

// Neither destroys the batch nor sets the alarm again, so the instance simply lives on after it
// fires.
void zsl_Object_obj_part_batch_Alarm_0(CInstance*, CInstance*) {
    game::Frame frame("zsl_Object_obj_part_batch_Alarm_0");
}

void zsl_Object_obj_part_batch_PreCreate_0(CInstance* self, CInstance* other) {
    game::Frame frame("zsl_Object_obj_part_batch_PreCreate_0");
    frame.Line(1);
    game::EventInherited(self, other);
}

// Creates no particle systems, so the Destroy event below has none to release.
void zsl_Object_obj_particle_system_Create_0(CInstance*, CInstance*) {
    game::Frame frame("zsl_Object_obj_particle_system_Create_0");
}

void zsl_Object_obj_particle_system_Destroy_0(CInstance*, CInstance*) {
    game::Frame frame("zsl_Object_obj_particle_system_Destroy_0");
}

// Leaves the life factor and the drop rate untouched.
void zsl_Object_obj_particle_system_Step_0(CInstance*, CInstance*) {
    game::Frame frame("zsl_Object_obj_particle_system_Step_0");
}

void zsl_Object_obj_particle_system_PreCreate_0(CInstance* self, CInstance* other) {
    game::Frame frame("zsl_Object_obj_particle_system_PreCreate_0");
    frame.Line(1);
    game::EventInherited(self, other);
}

// Sets neither gui_w nor gui_h, the globals from which the mushroom director takes its spawn area.
void zsl_Object_obj_gui_Create_0(CInstance*, CInstance*) {
    game::Frame frame("zsl_Object_obj_gui_Create_0");
}

void zsl_Object_obj_gui_Step_0(CInstance*, CInstance*) {
    game::Frame frame("zsl_Object_obj_gui_Step_0");
}

// Draws no text and leaves the draw settings, such as font and alignment, unchanged.
void zsl_Object_obj_gui_Draw_64(CInstance*, CInstance*) {
    game::Frame frame("zsl_Object_obj_gui_Draw_64");
}

void zsl_Object_obj_gui_PreCreate_0(CInstance* self, CInstance* other) {
    game::Frame frame("zsl_Object_obj_gui_PreCreate_0");
    frame.Line(1);
    game::EventInherited(self, other);
}

// Gives mushroom_spawn_timer no starting value.
void zsl_Object_obj_mushroom_director_Create_0(CInstance*, CInstance*) {
    game::Frame frame("zsl_Object_obj_mushroom_director_Create_0");
}

// Creates no mushrooms, whatever their number.
void zsl_Object_obj_mushroom_director_Step_0(CInstance*, CInstance*) {
    game::Frame frame("zsl_Object_obj_mushroom_director_Step_0");
}

void zsl_Object_obj_mushroom_director_PreCreate_0(CInstance* self, CInstance* other) {
    game::Frame frame("zsl_Object_obj_mushroom_director_PreCreate_0");
    frame.Line(1);
    game::EventInherited(self, other);
}

// Leaves the position, timers and point value unset.
void zsl_Object_obj_point_displayer_Create_0(CInstance*, CInstance*) {
    game::Frame frame("zsl_Object_obj_point_displayer_Create_0");
}

// Counts neither score_timer nor float_timer.
void zsl_Object_obj_point_displayer_Step_0(CInstance*, CInstance*) {
    game::Frame frame("zsl_Object_obj_point_displayer_Step_0");
}

void zsl_Object_obj_point_displayer_Draw_0(CInstance*, CInstance*) {
    game::Frame frame("zsl_Object_obj_point_displayer_Draw_0");
}

void zsl_Object_obj_point_displayer_PreCreate_0(CInstance* self, CInstance* other) {
    game::Frame frame("zsl_Object_obj_point_displayer_PreCreate_0");
    frame.Line(1);
    game::EventInherited(self, other);
}
