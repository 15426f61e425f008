// scr_psys_init_optimization.cpp - the four tuning rows on every particle system instance: from
// 5, 10, 15 and 20 times max_particles live batches on, lives shrink and emissions are dropped.
#include "game/game_code.h"

using namespace game;

// Fills three parallel arrays, one entry per row, on each particle system instance. The counter is
// cleared first, so another run overwrites the same four entries instead of adding more.
RValue* zsl_Script_scr_psys_init_optimization(CInstance* self, CInstance* other, RValue* result, int, RValue**) {
    Frame frame("zsl_Script_scr_psys_init_optimization");
    ScriptEntry(result);
    struct Row {
        double threshold, lifeMulti, remove;
    };
    // As part_remove_percentage, the last value is a chance tested per particle: 0.25 ends an
    // emission about one time in four, 1.0 at the first particle that is not forced.
    static constexpr Row kRows[] = {{5, 0.9, 0.25}, {10, 0.8, 0.5}, {15, 0.7, 0.75}, {20, 0.6, 1.0}};
    frame.Line(2);
    With(self, other, kObjParticleSystem, [&](CInstance* s, CInstance*) {
        Set(s, v_part_batch_count_max_number, 0);
        for (const Row& row : kRows) {
            frame.Line(4);
            // The counter doubles as the next free index, 0 to 3.
            const int32_t i = int32_t(Get(s, v_part_batch_count_max_number));
            SetElementReal(s, v_part_batch_count_max, i, row.threshold);
            frame.Line(5);
            SetElementReal(s, v_part_batch_count_max_life_multi, i, row.lifeMulti);
            frame.Line(6);
            SetElementReal(s, v_part_batch_count_max_remove_percentage, i, row.remove);
            frame.Line(7);
            Set(s, v_part_batch_count_max_number, i + 1);
        }
        frame.Line(25);
        // Only the counter returns to 0; the rows stay in the arrays.
        Set(s, v_part_batch_count_max_number, 0);
    });
    return result;
}
