// game_code.h - the declarations of every compiled function of the game, from the manifest, and the
// instance variables the game's code names.
#pragma once

#include <cstdint>

#include "game/manifest.h"
#include "game/zsl.h"

class CInstance;
struct RValue;

#define GAME_SCRIPT(name) RValue* zsl_Script_##name(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
#define GAME_EVENT(object, word, number, type, sub) void zsl_Object_##object##_##word##_##number(CInstance* self, CInstance* other);
#define GAME_ROOM_CODE(room) void zsl_Room_##room##_Create(CInstance* self, CInstance* other);
#include "game/manifest.def"
#undef GAME_SCRIPT
#undef GAME_EVENT
#undef GAME_ROOM_CODE

namespace game {

// A script's entry: the old result is released and becomes the real 0, so a script that returns
// nothing returns 0.
inline RValue* ScriptEntry(RValue* result) {
    Value_Free(result);
    Value_SetReal(result, 0);
    return result;
}

// Calls another compiled script with no arguments (its result is dropped).
#define GAME_CALL_SCRIPT(name, self, other)                 \
    do {                                                    \
        ::game::Val callResult;                             \
        zsl_Script_##name(self, other, &callResult.v, 0, nullptr); \
    } while (0)

// The event-inherited built-in, which every PreCreate event performs.
void EventInherited(CInstance* self, CInstance* other);

// The player's states.
enum PlayerState : int64_t { kIdle = 0, kMove = 1, kSprint = 2, kDive = 3, kLaugh = 4 };

// Variables the game's code names.
inline Var v_x{"x"}, v_y{"y"}, v_sprite_index{"sprite_index"}, v_image_index{"image_index"},
    v_image_speed{"image_speed"}, v_image_angle{"image_angle"}, v_depth{"depth"};
inline Var v_state{"state"}, v_xspd{"xspd"}, v_yspd{"yspd"}, v_move_dir{"move_dir"}, v_move_dir_x{"move_dir_x"},
    v_move_dir_y{"move_dir_y"}, v_move_spd{"move_spd"}, v_sprint_spd{"sprint_spd"},
    v_acceleration_spd{"acceleration_spd"}, v_dive_speed{"dive_speed"}, v_dive_length{"dive_length"},
    v_dive_timer{"dive_timer"}, v_dive_cooldown{"dive_cooldown"}, v_combo_multiplier{"combo_multiplier"},
    v_freeze{"freeze"}, v_anim_spd{"anim_spd"}, v_x_flip{"x_flip"}, v_y_flip{"y_flip"}, v_points{"points"},
    v_combo_points{"combo_points"}, v_destroy{"destroy"}, v_interact_timer{"interact_timer"};
inline Var v_alarm{"alarm"}, v_growth_speed{"growth_speed"}, v_growth_timer{"growth_timer"},
    v_point_value{"point_value"}, v_mushroom_spawn_timer{"mushroom_spawn_timer"}, v_score_timer{"score_timer"},
    v_float_timer{"float_timer"}, v_posx{"posx"}, v_posy{"posy"}, v_point{"point"};
inline Var v_part_number{"part_number"}, v_part_type{"part_type"}, v_part_highest_timer{"part_highest_timer"},
    v_part_batch_size{"part_batch_size"}, v_part_batch_count__index{"part_batch_count__index"},
    v_trace_name{"trace_name"}, v_part_remove_percentage{"part_remove_percentage"},
    v_part_life_multi{"part_life_multi"}, v_part_batch_count_max{"part_batch_count_max"},
    v_part_batch_count_max_life_multi{"part_batch_count_max_life_multi"},
    v_part_batch_count_max_remove_percentage{"part_batch_count_max_remove_percentage"},
    v_part_batch_count_max_number{"part_batch_count_max_number"}, v_psys_height{"psys_height"}, v_psys{"psys"},
    v_psys_light{"psys_light"}, v_psys_light_over{"psys_light_over"}, v_part_execute_flush{"part_execute_flush"},
    v_pt{"_pt"};

}  // namespace game
