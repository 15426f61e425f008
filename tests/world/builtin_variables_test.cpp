// The built-in variable table: every registered name in registration order with its kind
// (instance, global, platform) and its read-only and array flags; the setters' shared conversions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/builtin_variables_global.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/value/value.h"
#include "world/objects/builtin_variables.h"

namespace {

// Which block of the table a row belongs to. The rows of kTable stand in this same order, 86
// instance rows, then 120 global rows, then 6 platform rows, and the search for the first global
// row in the test below relies on the instance block coming first.
enum Kind { kInstance, kGlobal, kPlatform };
// One row of the expected table. The row's position in kTable is an expectation too, because it is
// used as the variable's id, so the struct has no id field.
struct Expected {
    const char* name;
    // Compared only with kGlobal, to find the id at which the global block begins.
    Kind kind;
    // Stands for two facts about the registered record that must agree: a read-only variable has
    // settable equal to 0 and a null setter, and a writable one has neither.
    bool readOnly;
    // True for variables read by index, such as alarm or view_xview. It is independent of
    // readOnly: phy_collision_x and background_width are arrays and read-only at once, while alarm
    // is an array that can be written.
    bool array;
};

// The row index is the variable's id: x is 0, y is 1, and argument_relative, the first global, is
// 86. A variable added to the registration needs its row at the matching position here, since a
// row that is missing or out of place shifts the ids after it and makes each shifted row fail.
// Spelling variants such as background_color and background_colour are separate rows with ids of
// their own.
const Expected kTable[] = {
    {"x", kInstance, false, false},
    {"y", kInstance, false, false},
    {"xprevious", kInstance, false, false},
    {"yprevious", kInstance, false, false},
    {"xstart", kInstance, false, false},
    {"ystart", kInstance, false, false},
    {"hspeed", kInstance, false, false},
    {"vspeed", kInstance, false, false},
    {"direction", kInstance, false, false},
    {"speed", kInstance, false, false},
    {"friction", kInstance, false, false},
    {"gravity", kInstance, false, false},
    {"gravity_direction", kInstance, false, false},
    {"in_collision_tree", kInstance, true, false},
    {"object_index", kInstance, true, false},
    {"id", kInstance, true, false},
    {"alarm", kInstance, false, true},
    {"solid", kInstance, false, false},
    {"visible", kInstance, false, false},
    {"persistent", kInstance, false, false},
    {"depth", kInstance, false, false},
    {"bbox_left", kInstance, true, false},
    {"bbox_right", kInstance, true, false},
    {"bbox_top", kInstance, true, false},
    {"bbox_bottom", kInstance, true, false},
    {"sprite_index", kInstance, false, false},
    {"image_index", kInstance, false, false},
    {"image_single", kInstance, false, false},
    {"image_number", kInstance, true, false},
    {"sprite_width", kInstance, true, false},
    {"sprite_height", kInstance, true, false},
    {"sprite_xoffset", kInstance, true, false},
    {"sprite_yoffset", kInstance, true, false},
    {"image_xscale", kInstance, false, false},
    {"image_yscale", kInstance, false, false},
    {"image_angle", kInstance, false, false},
    {"image_alpha", kInstance, false, false},
    {"image_blend", kInstance, false, false},
    {"image_speed", kInstance, false, false},
    {"mask_index", kInstance, false, false},
    {"path_index", kInstance, true, false},
    {"path_position", kInstance, false, false},
    {"path_positionprevious", kInstance, false, false},
    {"path_speed", kInstance, false, false},
    {"path_scale", kInstance, false, false},
    {"path_orientation", kInstance, false, false},
    {"path_endaction", kInstance, false, false},
    {"timeline_index", kInstance, false, false},
    {"timeline_position", kInstance, false, false},
    {"timeline_speed", kInstance, false, false},
    {"timeline_running", kInstance, false, false},
    {"timeline_loop", kInstance, false, false},
    {"async_load", kInstance, true, false},
    {"event_data", kInstance, true, false},
    {"phy_rotation", kInstance, false, false},
    {"phy_position_x", kInstance, false, false},
    {"phy_position_y", kInstance, false, false},
    {"phy_angular_velocity", kInstance, false, false},
    {"phy_linear_velocity_x", kInstance, false, false},
    {"phy_linear_velocity_y", kInstance, false, false},
    {"phy_speed_x", kInstance, false, false},
    {"phy_speed_y", kInstance, false, false},
    {"phy_angular_damping", kInstance, false, false},
    {"phy_linear_damping", kInstance, false, false},
    {"phy_bullet", kInstance, false, false},
    {"phy_fixed_rotation", kInstance, false, false},
    {"phy_active", kInstance, false, false},
    {"phy_mass", kInstance, true, false},
    {"phy_inertia", kInstance, true, false},
    {"phy_com_x", kInstance, true, false},
    {"phy_com_y", kInstance, true, false},
    {"phy_speed", kInstance, true, false},
    {"phy_dynamic", kInstance, true, false},
    {"phy_kinematic", kInstance, true, false},
    {"phy_sleeping", kInstance, true, false},
    {"phy_position_xprevious", kInstance, true, false},
    {"phy_position_yprevious", kInstance, true, false},
    {"phy_collision_points", kInstance, true, false},
    {"phy_collision_x", kInstance, true, true},
    {"phy_collision_y", kInstance, true, true},
    {"phy_col_normal_x", kInstance, true, true},
    {"phy_col_normal_y", kInstance, true, true},
    {"display_aa", kInstance, true, false},
    {"delta_time", kInstance, true, false},
    {"webgl_enabled", kInstance, true, false},
    {"layer", kInstance, false, false},
    {"argument_relative", kGlobal, true, false},
    {"argument", kGlobal, false, true},
    {"argument0", kGlobal, false, false},
    {"argument1", kGlobal, false, false},
    {"argument2", kGlobal, false, false},
    {"argument3", kGlobal, false, false},
    {"argument4", kGlobal, false, false},
    {"argument5", kGlobal, false, false},
    {"argument6", kGlobal, false, false},
    {"argument7", kGlobal, false, false},
    {"argument8", kGlobal, false, false},
    {"argument9", kGlobal, false, false},
    {"argument10", kGlobal, false, false},
    {"argument11", kGlobal, false, false},
    {"argument12", kGlobal, false, false},
    {"argument13", kGlobal, false, false},
    {"argument14", kGlobal, false, false},
    {"argument15", kGlobal, false, false},
    {"argument_count", kGlobal, true, false},
    {"debug_mode", kGlobal, true, false},
    {"pointer_invalid", kGlobal, true, false},
    {"pointer_null", kGlobal, true, false},
    {"undefined", kGlobal, true, false},
    {"NaN", kGlobal, true, false},
    {"infinity", kGlobal, true, false},
    {"room", kGlobal, false, false},
    {"room_first", kGlobal, true, false},
    {"room_last", kGlobal, true, false},
    {"transition_kind", kGlobal, false, false},
    {"transition_steps", kGlobal, false, false},
    {"score", kGlobal, false, false},
    {"lives", kGlobal, false, false},
    {"health", kGlobal, false, false},
    {"game_id", kGlobal, true, false},
    {"game_guid", kGlobal, true, false},
    {"game_display_name", kGlobal, true, false},
    {"game_project_name", kGlobal, true, false},
    {"game_save_id", kGlobal, true, false},
    {"working_directory", kGlobal, true, false},
    {"temp_directory", kGlobal, true, false},
    {"program_directory", kGlobal, true, false},
    {"instance_count", kGlobal, true, false},
    {"instance_id", kGlobal, true, true},
    {"room_width", kGlobal, false, false},
    {"room_height", kGlobal, false, false},
    {"room_caption", kGlobal, false, false},
    {"room_speed", kGlobal, false, false},
    {"room_persistent", kGlobal, false, false},
    {"background_color", kGlobal, false, false},
    {"background_showcolor", kGlobal, false, false},
    {"background_colour", kGlobal, false, false},
    {"background_showcolour", kGlobal, false, false},
    {"background_visible", kGlobal, false, true},
    {"background_foreground", kGlobal, false, true},
    {"background_index", kGlobal, false, true},
    {"background_x", kGlobal, false, true},
    {"background_y", kGlobal, false, true},
    {"background_width", kGlobal, true, true},
    {"background_height", kGlobal, true, true},
    {"background_htiled", kGlobal, false, true},
    {"background_vtiled", kGlobal, false, true},
    {"background_xscale", kGlobal, false, true},
    {"background_yscale", kGlobal, false, true},
    {"background_hspeed", kGlobal, false, true},
    {"background_vspeed", kGlobal, false, true},
    {"background_blend", kGlobal, false, true},
    {"background_alpha", kGlobal, false, true},
    {"view_enabled", kGlobal, false, false},
    {"view_current", kGlobal, true, false},
    {"view_visible", kGlobal, false, true},
    {"view_xview", kGlobal, false, true},
    {"view_yview", kGlobal, false, true},
    {"view_wview", kGlobal, false, true},
    {"view_hview", kGlobal, false, true},
    {"view_xport", kGlobal, false, true},
    {"view_yport", kGlobal, false, true},
    {"view_wport", kGlobal, false, true},
    {"view_hport", kGlobal, false, true},
    {"view_angle", kGlobal, false, true},
    {"view_hborder", kGlobal, false, true},
    {"view_vborder", kGlobal, false, true},
    {"view_hspeed", kGlobal, false, true},
    {"view_vspeed", kGlobal, false, true},
    {"view_object", kGlobal, false, true},
    {"view_surface_id", kGlobal, false, true},
    {"view_camera", kGlobal, false, true},
    {"mouse_x", kGlobal, true, false},
    {"mouse_y", kGlobal, true, false},
    {"mouse_button", kGlobal, false, false},
    {"mouse_lastbutton", kGlobal, false, false},
    {"keyboard_key", kGlobal, false, false},
    {"keyboard_lastkey", kGlobal, false, false},
    {"keyboard_lastchar", kGlobal, false, false},
    {"keyboard_string", kGlobal, false, false},
    {"cursor_sprite", kGlobal, false, false},
    {"show_score", kGlobal, false, false},
    {"show_lives", kGlobal, false, false},
    {"show_health", kGlobal, false, false},
    {"caption_score", kGlobal, false, false},
    {"caption_lives", kGlobal, false, false},
    {"caption_health", kGlobal, false, false},
    {"fps", kGlobal, true, false},
    {"fps_real", kGlobal, true, false},
    {"current_time", kGlobal, true, false},
    {"current_year", kGlobal, true, false},
    {"current_month", kGlobal, true, false},
    {"current_day", kGlobal, true, false},
    {"current_weekday", kGlobal, true, false},
    {"current_hour", kGlobal, true, false},
    {"current_minute", kGlobal, true, false},
    {"current_second", kGlobal, true, false},
    {"event_type", kGlobal, true, false},
    {"event_number", kGlobal, true, false},
    {"event_object", kGlobal, true, false},
    {"event_action", kGlobal, true, false},
    {"secure_mode", kGlobal, true, false},
    {"error_occurred", kGlobal, false, false},
    {"error_last", kGlobal, false, false},
    {"application_surface", kGlobal, true, false},
    {"font_texture_page_size", kGlobal, false, false},
    {"os_type", kPlatform, true, false},
    {"os_device", kPlatform, true, false},
    {"os_version", kPlatform, true, false},
    {"os_browser", kPlatform, true, false},
    {"browser_width", kPlatform, true, false},
    {"browser_height", kPlatform, true, false},
};

// Gives a test a freshly filled built-in table and takes it down afterwards. The table is reached
// through free functions rather than a member, so it is shared state that must not be carried from
// one test to the next.
class BuiltInVariableTable : public ::testing::Test {
protected:
    // The table is initialised first and the variables are registered into it second. Ids follow
    // from the order of registration, so a registration added before or between these calls would
    // move the ids that kTable expects.
    void SetUp() override {
        Variable_BuiltIn_Init();
        BuiltInVariables_RegisterAll();
    }
    // GoogleTest also runs this after a fatal assertion has ended the test body early, so the
    // table is released whether or not the test got through all its rows.
    void TearDown() override { Variable_BuiltIn_Free(); }
};

// Walks the registered table and kTable side by side by id, then checks where the global block
// starts. Extra, missing, renamed and reordered variables all show up, the first two through the
// count and the others through the name at each id.
TEST_F(BuiltInVariableTable, HoldsEveryNameInRegistrationOrderWithItsKindAndFlags) {
    // Taken from the array itself, so adding a row needs no second edit. The cast gives it the
    // same signed type as the ids.
    const int32_t count = static_cast<int32_t>(std::size(kTable));
    // Fatal on purpose: with differing counts the loop could ask for ids that were not registered,
    // and one missing entry would bury its cause under a failure for every later row.
    ASSERT_EQ(Variable_BuiltIn_Count(), count);
    // -1 means that no global row has been met yet. It is a usable marker because real ids start
    // at 0.
    int32_t firstGlobal = -1;
    for (int32_t id = 0; id < count; ++id) {
        const Expected& e = kTable[id];
        const BuiltInVariable* v = Variable_BuiltIn_Get(id);
        // Must be fatal, as the lines below read through v.
        ASSERT_NE(v, nullptr);
        // Adds the variable's name to each failure reported in the rest of this pass, which the
        // flag checks would otherwise print as bare true or false values.
        SCOPED_TRACE(e.name);
        // Compares the characters, not the pointers, since the registered name and the row's name
        // are separate strings.
        EXPECT_STREQ(v->name, e.name);
        EXPECT_NE(v->getter, nullptr);
        // Both sides are booleans: settable is turned into "is zero" so that it lines up with
        // readOnly. For x that is false on both sides, for id true on both.
        EXPECT_EQ(v->settable == 0, e.readOnly);
        EXPECT_EQ(v->setter == nullptr, e.readOnly);
        // The array flag is asked for by id through its own function, not read from the record v.
        EXPECT_EQ(BuiltInVariables_IsArray(id), e.array);
        // The lookup by name must lead back to the same id. This also rules out a name registered
        // twice, because one name can give only one id.
        EXPECT_EQ(Variable_BuiltIn_Find(e.name), id);
        // Keeps only the first hit: once firstGlobal is set to 86, at argument_relative, the later
        // global rows leave it alone.
        if (firstGlobal < 0 && e.kind == kGlobal) firstGlobal = id;
    }
    // variable_global_get and _set reach the globals and platform variables only.
    EXPECT_EQ(Variable_BuiltIn_MainListStart(), firstGlobal);
}

// A plain TEST without the fixture, because these conversions work on a value alone and need no
// registered table.
TEST(BuiltInVariableConversions, IntegersRoundHalvesToEvenAndBooleansNeedOne) {
    struct Case {
        double value;
        int32_t integer;
        bool boolean;
    };
    // The halves show the rounding: 0.5 goes to 0 but 1.5 and 2.5 both go to 2, and -1.5 goes to
    // -2. In each row the boolean is true exactly when the rounded integer is at least 1, so 0.5
    // is false, 0.51 is true, and -1.5 is false although it is not zero.
    const Case cases[] = {{0.5, 0, false}, {0.51, 1, true},  {1.5, 2, true},   {2.5, 2, true},
                          {-0.5, 0, false}, {0.49, 0, false}, {-1.5, -2, false}, {7.0, 7, true}};
    for (const Case& c : cases) {
        RValue v;
        // Gives the new local a defined state before Value_SetReal writes to it.
        Value_InitUndefined(&v);
        Value_SetReal(&v, c.value);
        EXPECT_EQ(BuiltInVariables_Integer(&v), c.integer) << c.value;
        EXPECT_EQ(BuiltInVariables_Boolean(&v), c.boolean) << c.value;
    }
    // A string holding a number goes through the same conversions: it is read as 2.75 first, and
    // the integer form then rounds that to 3 instead of cutting it to 2.
    RValue text;
    Value_InitUndefined(&text);
    Value_SetString(&text, "2.75");
    EXPECT_DOUBLE_EQ(BuiltInVariables_Number(&text), 2.75);
    EXPECT_EQ(BuiltInVariables_Integer(&text), 3);
    // The string value is released explicitly, unlike the plain reals in the loop above.
    Value_Free(&text);
}

// Indices 0 to 7 are kept and others fall back to entry 0, so an index outside the range reads the
// first entry; it is neither clamped to 7 nor wrapped round.
TEST(BuiltInVariableConversions, LegacyArraysReadEntryZeroOutsideTheirEight) {
    // Both ends of the valid range and one index inside it.
    for (int32_t i : {0, 3, 7}) EXPECT_EQ(BuiltInVariables_LegacyIndex(i), i);
    // The nearest index on each side, -1 and 8, fixes the bounds. With wrapping 9 would give 1,
    // and with clamping 7, so it tells those rules apart from the fallback to 0. INT32_MIN covers
    // the far negative end.
    for (int32_t i : {-1, 8, 9, INT32_MIN}) EXPECT_EQ(BuiltInVariables_LegacyIndex(i), 0);
}

}  // namespace
