// script_table.cpp - the compiled build's script table, filled from the manifest in code-index
// order, and its registration with the runner before start-up.
#include "game/script_table.h"

#include <iterator>

#include "game/game_code.h"
#include "runtime/code/code_link.h"

namespace game {

namespace {

CompiledScriptEntry g_entries[kCodeCount] = {
#define GAME_SCRIPT(name) {"zsl_Script_" #name, zsl_Script_##name, nullptr},
#define GAME_EVENT(object, word, number, type, sub) \
    {"zsl_Object_" #object "_" #word "_" #number, nullptr, zsl_Object_##object##_##word##_##number},
#define GAME_ROOM_CODE(room) {"zsl_Room_" #room "_Create", nullptr, zsl_Room_##room##_Create},
#include "game/manifest.def"
#undef GAME_SCRIPT
#undef GAME_EVENT
#undef GAME_ROOM_CODE
};

// The variable names of the game's code: each is an instance slot and a global slot, bound by
// name when the data file is loaded.
NameBinding g_names[] = {
    {"acceleration_spd", -1},
    {"anim_spd", -1},
    {"combo_multiplier", -1},
    {"combo_points", -1},
    {"destroy", -1},
    {"dive_cooldown", -1},
    {"dive_length", -1},
    {"dive_speed", -1},
    {"dive_timer", -1},
    {"float_timer", -1},
    {"freeze", -1},
    {"growth_speed", -1},
    {"growth_timer", -1},
    {"gui_h", -1},
    {"gui_w", -1},
    {"interact_timer", -1},
    {"max_particles", -1},
    {"move_dir", -1},
    {"move_dir_x", -1},
    {"move_dir_y", -1},
    {"move_spd", -1},
    {"mushroom_spawn_timer", -1},
    {"netlog_buffer", -1},
    {"netlog_net_script", -1},
    {"netlog_ready", -1},
    {"netlog_socket", -1},
    {"part_batch_count__index", -1},
    {"part_batch_count_max", -1},
    {"part_batch_count_max_life_multi", -1},
    {"part_batch_count_max_number", -1},
    {"part_batch_count_max_remove_percentage", -1},
    {"part_batch_size", -1},
    {"part_execute_flush", -1},
    {"part_force_spawn", -1},
    {"part_highest_timer", -1},
    {"part_life_multi", -1},
    {"part_number", -1},
    {"part_remove_percentage", -1},
    {"part_type", -1},
    {"point", -1},
    {"point_value", -1},
    {"points", -1},
    {"posx", -1},
    {"posy", -1},
    {"psys", -1},
    {"psys_height", -1},
    {"psys_light", -1},
    {"psys_light_over", -1},
    {"score_timer", -1},
    {"sprint_spd", -1},
    {"state", -1},
    {"trace_name", -1},
    {"x_flip", -1},
    {"xspd", -1},
    {"y_flip", -1},
    {"yspd", -1},
    {"_pt", -1},
    {"g_live_result", -1},
};
NameBinding* g_nameList[std::size(g_names) + 1];

// The runner links the game in: its script table is the link's from the start.
const bool g_registered = (CodeLink_SetFill(ScriptTable_Fill), true);

}  // namespace

void ScriptTable_Fill(CompiledCodeLink* link) {
    (void)g_registered;
    for (size_t i = 0; i < std::size(g_names); ++i) {
        g_names[i].id = -1;
        g_nameList[i] = &g_names[i];
    }
    g_nameList[std::size(g_names)] = nullptr;
    link->variableNames = g_nameList;
    link->instanceCount = int32_t(std::size(g_names));
    link->globalCount = int32_t(std::size(g_names));
    link->entryCount = kCodeCount;
    link->scripts = g_entries;
}

}  // namespace game
