// obj_mushroom.cpp - a mushroom: ripens through four stages every 100 running steps, stands still
// while hit, destroys itself once a diving player has hit it, and scores, bursts and shows its
// points when destroyed; drawn yellow, with a half-transparent green silhouette while the player
// stands near it.
#include "game/game_code.h"

#include "runtime/instance/instance.h"
#include "world/compiled_entries.h"

using namespace game;

namespace {

// point_value and image_index of each stage.
constexpr double kStageValue[] = {5, 10, 20, 0};

// Starts the particle burst at the mushroom's place by calling scr_psys_part_create directly with
// its full argument list. The direction is the player's move_dir after a dive and 0 otherwise.
void Burst(CInstance* self, CInstance* other, double direction) {
    static Builtin irandomRange{"irandom_range"};
    // Both ends are included, so this is -1, 0 or 1. It goes into slot 37.
    const double turn = CallReal(self, other, irandomRange, {-1, 1});
    const double x = Get(self, v_x), y = Get(self, v_y);
    // Arguments go by position, counted from 0: x and y are slots 6 and 7, direction fills 35 and
    // 36. kNotGiven holds the place of an argument left out, so that those after it keep their
    // slots.
    const double numbers[] = {0,         5,         0,          10,         0,          0,  x,  y,  0,         kNotGiven,
                              0,         0,         kNotGiven,  16777215,   16777215,   16777215, 1, 1, 0, 1,
                              30,        0.1,       0.5,        0,          0,          kNotGiven, kNotGiven, 0, 360, 0,
                              0,         0,         1,          1,          1,          direction, direction, turn, 20, 5,
                              10,        0,         0,          1,          1,          0,  270};
    // Ties the list to the two arrays below: adding or dropping a number stops the build instead
    // of leaving the loop out of step with the list.
    static_assert(std::size(numbers) == 47);
    Val values[47];
    RValue* args[47];
    for (int i = 0; i < 47; ++i) {
        // Slot 0 is passed as a string, so the 0 at the head of the list only keeps the count
        // right.
        if (i == 0) Value_SetString(&values[i].v, "");
        else Value_SetReal(&values[i].v, numbers[i]);
        // args only points into values, so both arrays have to outlive the call below.
        args[i] = &values[i].v;
    }
    Val r;
    zsl_Script_scr_psys_part_create(self, other, &r.v, 47, args);
}

}  // namespace

void zsl_Object_obj_mushroom_Create_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_mushroom_Create_0");
    if (LiveCall(self, other)) return;
    frame.Line(3);
    Set(self, v_interact_timer, 0);
    frame.Line(4);
    Set(self, v_destroy, false);
    frame.Line(5);
    Set(self, v_freeze, 0);
    frame.Line(6);
    Set(self, v_state, 0);
    frame.Line(7);
    Set(self, v_growth_speed, 100);
    frame.Line(8);
    // Copied from growth_speed, so the first stage lasts as long as the later ones.
    Set(self, v_growth_timer, Get(self, v_growth_speed));
    frame.Line(10);
    // The first full Step replaces this with the value of stage 0, which is 5; a mushroom
    // destroyed before that scores 0.
    Set(self, v_point_value, 0);
}

// Scoring: a dive scores the value times the combo and raises the combo; anything else scores the
// plain value. The point display moves to the mushroom.
void zsl_Object_obj_mushroom_Destroy_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_mushroom_Destroy_0");
    if (LiveCall(self, other)) return;
    frame.Line(2);
    const double value = Get(self, v_point_value);
    // Looks at the player's state at the moment of destruction, not at the moment of the hit.
    if (GetFromObject(kObjPlayer, v_state) == double(kDive)) {
        // Uses the combo from before the raise below: a value of 20 with a combo of 1.2 gives 24
        // points, and the next dive counts with 1.3.
        const double points = value * GetFromObject(kObjPlayer, v_combo_multiplier);
        frame.Line(3);
        SetOnObject(kObjPlayer, v_points, GetFromObject(kObjPlayer, v_points) + points);
        frame.Line(4);
        SetOnObject(kObjPointDisplayer, v_point, points);
        frame.Line(5);
        SetOnObject(kObjPlayer, v_combo_multiplier, GetFromObject(kObjPlayer, v_combo_multiplier) + 0.1);
        frame.Line(6);
        Burst(self, other, GetFromObject(kObjPlayer, v_move_dir));
    } else {
        frame.Line(9);
        SetOnObject(kObjPlayer, v_points, GetFromObject(kObjPlayer, v_points) + value);
        frame.Line(10);
        SetOnObject(kObjPointDisplayer, v_point, value);
        frame.Line(11);
        // Outside a dive the combo is neither used nor changed.
        Burst(self, other, 0);
    }
    frame.Line(14);
    SetOnObject(kObjPointDisplayer, v_posx, Get(self, v_x));
    frame.Line(15);
    SetOnObject(kObjPointDisplayer, v_posy, Get(self, v_y));
    frame.Line(16);
    // Both timers restart along with the new place and points, so the latest destroyed mushroom
    // replaces the one being shown.
    SetOnObject(kObjPointDisplayer, v_score_timer, 50);
    frame.Line(17);
    SetOnObject(kObjPointDisplayer, v_float_timer, 0);
}

// The order matters: a freeze blocks everything below it, destruction comes next, then growth, and
// the value and image are taken from the stage after growth.
void zsl_Object_obj_mushroom_Step_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_mushroom_Step_0");
    if (LiveCall(self, other)) return;
    frame.Line(2);
    // With freeze at 3, three steps only count down and the fourth runs in full. A pending destroy
    // therefore waits until the freeze is over.
    if (Is(self, v_freeze)) {
        frame.Line(3);
        Set(self, v_freeze, Get(self, v_freeze) - 1);
        return;
    }
    frame.Line(6);
    if (Is(self, v_destroy)) {
        // No return follows, so the remaining lines of this step still run for the instance.
        Inline_InstanceDestroy(self, other, 0, nullptr);
    }
    frame.Line(9);
    // The timer takes 100 steps from 100 to 0 and the stage rises on the step after, so a stage
    // lasts 101 unfrozen steps. Stage 3 is the last; its timer stays at 0.
    if (Is(self, v_growth_timer)) {
        Set(self, v_growth_timer, Get(self, v_growth_timer) - 1);
    } else if (Compare(Get(self, v_state), 3) != 0) {
        frame.Line(11);
        Set(self, v_state, Get(self, v_state) + 1);
        frame.Line(12);
        Set(self, v_growth_timer, Get(self, v_growth_speed));
    }
    frame.Line(15);
    const double stage = Get(self, v_state);
    // Writes the value and the image together: stage 2 gives 20 points and image 2, stage 3 gives
    // 0 points. A state that equals none of the four leaves both as they were.
    for (int s = 0; s < 4; ++s)
        if (Compare(stage, s) == 0) {
            Set(self, v_point_value, kStageValue[s]);
            Set(self, v_image_index, s);
        }
    frame.Line(22);
    // Lower depths are drawn in front, so a mushroom at y 300 (depth -300) covers one at y 200
    // (depth -200), as if it stood nearer.
    Set(self, v_depth, -Get(self, v_y));
    frame.Line(24);
    // Not reached while frozen, so the green silhouette that Draw shows above 0 holds for the
    // length of a freeze.
    if (Is(self, v_interact_timer)) Set(self, v_interact_timer, Get(self, v_interact_timer) - 1);
    frame.Line(26);
    Val combo;
    // Hands the player's current combo to the trace script on every unfrozen step, once per
    // mushroom.
    Value_SetReal(&combo.v, GetFromObject(kObjPlayer, v_combo_multiplier));
    RValue* args[] = {&combo.v};
    Val r;
    zsl_Script_trace(self, other, &r.v, 1, args);
}

void zsl_Object_obj_mushroom_Draw_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_mushroom_Draw_0");
    if (LiveCall(self, other)) return;
    static Builtin draw{"draw_sprite_ext"}, fog{"gpu_set_fog"};
    // Draws the current sprite and image at the mushroom's place, unscaled and unrotated; only
    // colour and alpha differ between the two passes.
    auto drawSprite = [&](double colour, double alpha) {
        Val a0(Get(self, v_sprite_index)), a1(Get(self, v_image_index)), a2(Get(self, v_x)), a3(Get(self, v_y)),
            a4(1.0), a5(1.0), a6(0.0), a7(colour), a8(alpha);
        CallDo(self, other, draw, {&a0.v, &a1.v, &a2.v, &a3.v, &a4.v, &a5.v, &a6.v, &a7.v, &a8.v});
    };
    frame.Line(2);
    // Colours are stored as blue, green, red from the high byte down, so 0x00FFFF is full green
    // and red: yellow.
    drawSprite(0x00FFFF, 1);
    frame.Line(4);
    if (Compare(Get(self, v_interact_timer), 0) > 0) {
        Val on(1.0), off(0.0), green(65280.0), start(1.0), end(1.0);
        frame.Line(5);
        // Fog replaces the sprite's own colours with flat green (65280 is 0x00FF00), which turns
        // the second pass into a silhouette laid over the first.
        CallDo(self, other, fog, {&on.v, &green.v, &start.v, &end.v});
        frame.Line(6);
        drawSprite(0x00FF00, 0.5);
        frame.Line(7);
        // Fog is a global draw setting: left on, it would colour whatever is drawn after this
        // mushroom as well.
        CallDo(self, other, fog, {&off.v, &green.v, &start.v, &end.v});
    }
}

// Doesn't go through LiveCall as the other events here do, so the inherited event is performed
// every time.
void zsl_Object_obj_mushroom_PreCreate_0(CInstance* self, CInstance* other) {
    Frame frame("zsl_Object_obj_mushroom_PreCreate_0");
    frame.Line(1);
    EventInherited(self, other);
}
