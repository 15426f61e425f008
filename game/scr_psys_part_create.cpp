// scr_psys_part_create.cpp - emits particles, each with a particle type of its own (its own life,
// size, speed, direction and orientation), on the particle system instance: the types are handed
// over to a batch instance every 120, each particle goes to the system of its 16-pixel band (or
// the light systems), and the drop rate may cut the emission short. Returns the last type
// created, or 0 when the emission was cut short (or there is no particle system instance).
#include "game/game_code.h"

#include <algorithm>
#include <cmath>

#include "runtime/support/error.h"
#include "runtime/value/value_convert.h"

using namespace game;

namespace {

constexpr int kArgCount = 47;

struct Emission {
    RValue** args;
    double R(int i) const { return Value_ToReal(args[i]); }
    bool B(int i) const { return Value_ToBool(args[i]); }
    bool Given(int i) const {
        Val notGiven(kNotGiven);
        return Compare(args[i], &notGiven.v) != 0;
    }
};

Builtin s_random{"random"}, s_randomRange{"random_range"}, s_choose{"choose"}, s_lengthdirX{"lengthdir_x"},
    s_lengthdirY{"lengthdir_y"}, s_typeCreate{"part_type_create"}, s_color3{"part_type_color3"},
    s_sprite{"part_type_sprite"}, s_blend{"part_type_blend"}, s_life{"part_type_life"}, s_scale{"part_type_scale"},
    s_orientation{"part_type_orientation"}, s_speed{"part_type_speed"}, s_alpha2{"part_type_alpha2"},
    s_direction{"part_type_direction"}, s_gravity{"part_type_gravity"}, s_size{"part_type_size"},
    s_round{"round"}, s_createDepth{"instance_create_depth"}, s_particles{"part_particles_create"};

// A scale sign: -1 or 1 at random when the mirror flag is set, else 1.
double MirrorSign(CInstance* self, CInstance* other, bool mirror) {
    return mirror ? CallReal(self, other, s_choose, {-1, 1}) : 1;
}

// Hands the types gathered so far to a new batch instance, whose alarm fires when the longest-lived
// of their particles has died.
void HandOver(CInstance* self, CInstance* other) {
    const double batchId = CallReal(self, other, s_createDepth, {0, 0, 0, kObjPartBatch});
    const int32_t size = int32_t(Get(self, v_part_batch_size));
    With(self, other, int32_t(batchId), [&](CInstance* batch, CInstance* system) {
        for (int32_t i = 0; i < size; ++i) SetElementReal(batch, v_part_type, i, GetElementReal(system, v_part_type, i));
        SetElementReal(batch, v_alarm, 0, Get(system, v_part_highest_timer));
    });
    Set(self, v_part_number, 0);
    Set(self, v_part_highest_timer, 0);
}

// The band of a particle: the given band y, else the unspread y or the particle's y + 16, plus
// the depth offset; 16 pixels a band, truncated toward zero, within the systems there are.
int32_t Band(CInstance* self, const Emission& e, double particleY) {
    double bandY;
    if (e.Given(9)) {
        bandY = e.R(9);
    } else {
        bandY = (Compare(e.R(5), 1) == 0 && Compare(e.R(4), 0) != 0) ? e.R(7) : particleY + 16;
        bandY += e.R(8);
    }
    const int64_t band = int64_t(std::trunc(bandY)) / 16;
    const int64_t last = int64_t(std::trunc(Get(self, v_psys_height) - 1)) / 16;
    return int32_t(std::clamp<int64_t>(band, 0, last));
}

// One particle; false when the drop test ends the emission.
bool EmitOne(CInstance* self, CInstance* other, const Emission& e, Frame& frame) {
    frame.Line(6);
    double px = e.R(6), py = e.R(7);
    if (Compare(e.R(4), 0) != 0) {
        const double distance = CallReal(self, other, s_random, {e.R(4)}) * 0.5;
        const double direction = CallReal(self, other, s_random, {360});
        px += CallReal(self, other, s_lengthdirX, {distance, direction});
        py += CallReal(self, other, s_lengthdirY, {distance, direction});
    }
    frame.Line(12);
    const double life = Get(self, v_part_life_multi) * CallReal(self, other, s_randomRange, {e.R(19), e.R(20)});
    frame.Line(14);
    Val forced;
    GetGlobal("part_force_spawn", &forced.v);
    if (!forced.Truth() && Compare(CallReal(self, other, s_random, {1}) - Get(self, v_part_remove_percentage), 0) <= 0)
        return false;
    frame.Line(16);
    SetGlobal("part_force_spawn", false);
    frame.Line(18);
    const double type = CallReal(self, other, s_typeCreate, {});
    Set(self, v_pt, type);
    frame.Line(19);
    CallReal(self, other, s_color3, {type, e.R(13), e.R(14), e.R(15)});
    CallReal(self, other, s_sprite, {type, e.R(1), e.R(16), e.R(17), e.R(18)});
    CallReal(self, other, s_blend, {type, e.R(2)});
    CallReal(self, other, s_life, {type, life, life});
    frame.Line(24);
    double xs = MirrorSign(self, other, e.B(33));
    double ys = MirrorSign(self, other, e.B(34));
    if (e.Given(25)) xs = e.R(25) * xs;
    if (e.Given(26)) ys = e.R(26) * ys;
    CallReal(self, other, s_scale, {type, xs, ys});
    frame.Line(30);
    if (e.B(32)) {
        const double quarter = CallReal(self, other, s_choose, {0, 90, 180, 270});
        CallReal(self, other, s_orientation, {type, quarter, quarter, 0, 0, 0});
    }
    frame.Line(33);
    const double speed = CallReal(self, other, s_randomRange, {e.R(39), e.R(40)});
    CallReal(self, other, s_speed, {type, speed, speed, e.R(41), e.R(42)});
    frame.Line(35);
    CallReal(self, other, s_alpha2, {type, e.R(43), e.R(44)});
    frame.Line(36);
    const double direction = CallReal(self, other, s_randomRange, {e.R(35), e.R(36)});
    CallReal(self, other, s_direction, {type, direction, direction, e.R(37), e.R(38)});
    frame.Line(38);
    CallReal(self, other, s_gravity, {type, e.R(45), CallReal(self, other, s_round, {e.R(46)})});
    const double angle = CallReal(self, other, s_randomRange, {e.R(27), e.R(28)});
    CallReal(self, other, s_orientation, {type, angle, angle, e.R(29), e.R(30), e.R(31)});
    frame.Line(41);
    const int32_t number = int32_t(Get(self, v_part_number));
    SetElementReal(self, v_part_type, number, type);
    if (Compare(life + 5, Get(self, v_part_highest_timer)) > 0) Set(self, v_part_highest_timer, life + 5);
    Set(self, v_part_number, number + 1);
    frame.Line(45);
    if (Compare(Get(self, v_part_number), Get(self, v_part_batch_size)) >= 0) HandOver(self, other);
    frame.Line(52);
    const int32_t band = Band(self, e, py);
    const double system = e.Given(12) ? e.R(12) : GetElementReal(self, v_psys, band);
    frame.Line(58);
    const double size = CallReal(self, other, s_randomRange, {e.R(21), e.R(22)});
    CallReal(self, other, s_size, {type, size, size, e.R(23), e.R(24)});
    frame.Line(60);
    if (e.B(11)) CallReal(self, other, s_particles, {Get(self, v_psys_light), px, py, type, 1});
    if (e.B(10)) CallReal(self, other, s_particles, {Get(self, v_psys_light_over), px, py, type, 1});
    if (!e.B(11)) CallReal(self, other, s_particles, {system, px, py, type, 1});
    return true;
}

}  // namespace

RValue* zsl_Script_scr_psys_part_create(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args) {
    Frame frame("zsl_Script_scr_psys_part_create");
    ScriptEntry(result);
    if (argc < kArgCount) {
        Error_Runtime("referencing argument index out of range %d", argc);
        return result;
    }
    const Emission e{args};
    bool cut = false;
    frame.Line(3);
    With(self, other, kObjParticleSystem, [&](CInstance* system, CInstance* caller) {
        if (cut) return;
        const int32_t count = int32_t(e.R(3));
        for (int32_t i = 0; i < count; ++i)
            if (!EmitOne(system, caller, e, frame)) {
                cut = true;
                Value_SetReal(result, 0);
                return;
            }
        frame.Line(66);
        // An emission of no particles has made no type to return.
        if (count > 0) GetValue(system, v_pt, result);
    });
    return result;
}
