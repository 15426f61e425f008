// game_bytecode_particles.cpp - the particle batching as bytecode: the particle system and batch
// objects and the seven particle scripts, statement for statement the compiled routines of
// game/obj_particle_system.cpp, obj_part_batch.cpp and scr_psys_*.cpp. Random draws go through
// locals in the compiled code's order.
#include <string>

#include "gamedata/asm_text.h"
#include "gamedata/game_bytecode_parts.h"

namespace gamedata {

namespace {

using namespace zasm;

// Emits particles that each have a type of their own, and sees that those types are destroyed
// later. scr_psys_init builds the part systems; scr_psys_part_create then switches to the particle
// system instance, makes the types and collects them in part_type. A full array goes to a new
// batch instance, whose alarm destroys it and, through its destroy event, the types. The step
// event counts the living batches and shortens lives or drops emissions as they grow in number.
// Init has to run before the first emission, which reads the arrays and limits it sets.
constexpr int kObjPartBatch = 4, kObjParticleSystem = 5;
// Callers pass this number for an argument they leave out; Given tests arguments 9, 12, 25 and 26
// against it.
constexpr double kGameBytecodeParticlesNotGiven = -1234;

Code GameBytecodeParticlesLocal(const std::string& name) { return Get("local." + name); }
Code Arg(int i) { return Get("arg." + std::to_string(i)); }
Code Given(int i) { return Cmp(Arg(i), "ne", Num(kGameBytecodeParticlesNotGiven)); }

// for (local.<counter> = 0; counter < limit; counter += 1) body
Code CountTo(const std::string& counter, const Code& limit, const Code& body) {
    // The limit is text inside the loop condition, so it is evaluated again before each pass.
    // Nested loops need different counters, because the locals belong to the whole routine.
    return Put("local." + counter, Num(0)) + While(Cmp(GameBytecodeParticlesLocal(counter), "lt", limit), body + Inc("local." + counter, 1));
}
Code Length(const std::string& ref) { return Call("array_length_1d", {Get(ref)}); }

Code Init() {
    // Writing element 0 makes part_type an array from the start; part_number, not the array's
    // length, says how many entries are in use.
    Code s = Put("self.part_number", Num(0)) + PutAt("self.part_type", Num(0), Num(0)) +
             Put("self.part_batch_size", Num(120));
    for (const char* name : {"part_highest_timer", "part_batch_count__index", "trace_name", "part_remove_percentage"})
        s += Put(std::string("self.") + name, Num(0));
    s += Put("self.part_life_multi", Num(1));
    s += Do(Call("scr_psys_init_optimization"));
    s += Put("self.psys_height", Num(1920));
    // One system for each 16 pixels of height, with depth -y: 1920 gives indices 0 to 119 and
    // depths 0 to -1904. Mushrooms also use -y as depth, so particles sort among them.
    const Code band = Put("local.system", Call("part_system_create")) +
                      PutAt("self.psys", IntDiv(GameBytecodeParticlesLocal("y"), Num(16)), GameBytecodeParticlesLocal("system")) +
                      Do(Call("part_system_depth", {GameBytecodeParticlesLocal("system"), Neg(GameBytecodeParticlesLocal("y"))})) + Inc("local.y", 16);
    s += Put("local.y", Num(0)) + While(Cmp(GameBytecodeParticlesLocal("y"), "lt", Get("self.psys_height")), band);
    // With automatic drawing off, these two systems show only where something draws them
    // explicitly.
    for (const char* name : {"self.psys_light_over", "self.psys_light"})
        s += Put(name, Call("part_system_create")) + Do(Call("part_system_automatic_draw", {Get(name), Num(0)}));
    s += Put("self.part_execute_flush", Num(0));
    return s + Return(Num(1));
}

Code InitOptimization() {
    struct Row {
        double threshold, lifeMulti, remove;
    };
    // Thresholds must ascend, because Tuning lets the last row reached win. In the last row the
    // removal is 1.0, which drops every emission that is not forced.
    const Row rows[] = {{5, 0.9, 0.25}, {10, 0.8, 0.5}, {15, 0.7, 0.75}, {20, 0.6, 1.0}};
    Code body = Put("self.part_batch_count_max_number", Num(0));
    for (const Row& row : rows) {
        // This is the text of a read, not a value: it is evaluated in the game after each Inc, so
        // the same text addresses rows 0, 1, 2 and 3 in turn.
        const Code at = Get("self.part_batch_count_max_number");
        body += PutAt("self.part_batch_count_max", at, Num(row.threshold)) +
                PutAt("self.part_batch_count_max_life_multi", at, Num(row.lifeMulti)) +
                PutAt("self.part_batch_count_max_remove_percentage", at, Num(row.remove)) +
                Inc("self.part_batch_count_max_number", 1);
    }
    // The field served as the write index; from here on it holds the row Tuning has reached.
    body += Put("self.part_batch_count_max_number", Num(0));
    return With(Num(kObjParticleSystem), body) + ReturnZero();
}

// The types gathered so far go to a new batch instance, with its alarm at the longest life + 5.
Code HandOver() {
    // Runs with self as the new batch and other as the particle system. The counter is j because i
    // is still counting the emission's particles in PartCreate.
    const Code copy = CountTo("j", GameBytecodeParticlesLocal("size"), PutAt("self.part_type", GameBytecodeParticlesLocal("j"), At("other.part_type", GameBytecodeParticlesLocal("j"))));
    // The size is read before the with-statement, while self is still the particle system. Only
    // the count is reset afterwards: the old ids stay in part_type, now owned by the batch, until
    // new ones overwrite them.
    return Put("local.batch", Call("instance_create_depth", {Num(0), Num(0), Num(0), Num(kObjPartBatch)})) +
           Put("local.size", Get("self.part_batch_size")) +
           With(GameBytecodeParticlesLocal("batch"), copy + PutAt("self.@alarm", Num(0), Get("other.part_highest_timer"))) +
           Put("self.part_number", Num(0)) + Put("self.part_highest_timer", Num(0));
}

Code Band() {
    // By default the band lies 16 pixels below the particle: y 100 with offset 0 gives 116 div 16
    // = 7. When argument 5 is 1 and there is a spread, the emission's own y is used, so scattered
    // particles share a band.
    const Code computed = Put("local.by", Add(GameBytecodeParticlesLocal("py"), Num(16))) +
                          If(And(Cmp(Arg(5), "eq", Num(1)), Cmp(Arg(4), "ne", Num(0))), Put("local.by", Arg(7))) +
                          Put("local.band", IntDiv(Add(GameBytecodeParticlesLocal("by"), Arg(8)), Num(16)));
    // The clamp keeps the index within psys, 0 to 119, for positions above or below the covered
    // height. A system given in argument 12 bypasses the bands.
    return If(Given(9), Put("local.band", IntDiv(Arg(9), Num(16))), computed) +
           Put("local.band", Call("clamp", {GameBytecodeParticlesLocal("band"), Num(0), IntDiv(Sub(Get("self.psys_height"), Num(1)), Num(16))})) +
           If(Given(12), Put("local.system", Arg(12)), Put("local.system", At("self.psys", GameBytecodeParticlesLocal("band"))));
}

// One particle, on the particle system instance; sets local.cut when the drop test ends the emission.
Code EmitOne() {
    Code s = Put("local.px", Arg(6)) + Put("local.py", Arg(7));
    // Argument 4 is a diameter: 100 scatters particles up to 50 pixels from the centre.
    s += If(Cmp(Arg(4), "ne", Num(0)),
            Put("local.distance", Mul(Call("random", {Arg(4)}), Num(0.5))) +
                Put("local.heading", Call("random", {Num(360)})) +
                Put("local.px", Add(GameBytecodeParticlesLocal("px"), Call("lengthdir_x", {GameBytecodeParticlesLocal("distance"), GameBytecodeParticlesLocal("heading")}))) +
                Put("local.py", Add(GameBytecodeParticlesLocal("py"), Call("lengthdir_y", {GameBytecodeParticlesLocal("distance"), GameBytecodeParticlesLocal("heading")}))));
    // Drawn ahead of the drop test, so a dropped particle still uses up this random draw.
    s += Put("local.life", Mul(Get("self.part_life_multi"), Call("random_range", {Arg(19), Arg(20)})));
    // random(1) is drawn only when no spawn is forced.
    s += If(Not(Truth(Get("global.part_force_spawn"))),
            If(Cmp(Sub(Call("random", {Num(1)}), Get("self.part_remove_percentage")), "le", Num(0)), Put("local.cut", Num(1))));
    const Code t = GameBytecodeParticlesLocal("t");
    // Runs only for a particle that passed the drop test. Clearing the flag here makes a forced
    // spawn cover one particle; the second of the same emission is tested again.
    Code rest = Put("global.part_force_spawn", Num(0));
    // _pt remembers the newest type, which PartCreate returns.
    rest += Put("local.t", Call("part_type_create")) + Put("self._pt", t);
    rest += Do(Call("part_type_color3", {t, Arg(13), Arg(14), Arg(15)}));
    rest += Do(Call("part_type_sprite", {t, Arg(1), Arg(16), Arg(17), Arg(18)}));
    rest += Do(Call("part_type_blend", {t, Arg(2)}));
    // Minimum and maximum are equal because the value is already drawn; speed, direction, angle
    // and size below are handled the same way.
    rest += Do(Call("part_type_life", {t, GameBytecodeParticlesLocal("life"), GameBytecodeParticlesLocal("life")}));
    rest += Put("local.xs", Num(1)) + If(Truth(Arg(33)), Put("local.xs", Call("choose", {Num(-1), Num(1)})));
    rest += Put("local.ys", Num(1)) + If(Truth(Arg(34)), Put("local.ys", Call("choose", {Num(-1), Num(1)})));
    // A given scale keeps the drawn sign: 2 with a flip of -1 becomes -2.
    rest += If(Given(25), Put("local.xs", Mul(Arg(25), GameBytecodeParticlesLocal("xs"))));
    rest += If(Given(26), Put("local.ys", Mul(Arg(26), GameBytecodeParticlesLocal("ys"))));
    rest += Do(Call("part_type_scale", {t, GameBytecodeParticlesLocal("xs"), GameBytecodeParticlesLocal("ys")}));
    rest += If(Truth(Arg(32)), Put("local.quarter", Call("choose", {Num(0), Num(90), Num(180), Num(270)})) +
                                   Do(Call("part_type_orientation", {t, GameBytecodeParticlesLocal("quarter"), GameBytecodeParticlesLocal("quarter"), Num(0), Num(0), Num(0)})));
    rest += Put("local.speed", Call("random_range", {Arg(39), Arg(40)}));
    rest += Do(Call("part_type_speed", {t, GameBytecodeParticlesLocal("speed"), GameBytecodeParticlesLocal("speed"), Arg(41), Arg(42)}));
    rest += Do(Call("part_type_alpha2", {t, Arg(43), Arg(44)}));
    rest += Put("local.direction", Call("random_range", {Arg(35), Arg(36)}));
    rest += Do(Call("part_type_direction", {t, GameBytecodeParticlesLocal("direction"), GameBytecodeParticlesLocal("direction"), Arg(37), Arg(38)}));
    rest += Do(Call("part_type_gravity", {t, Arg(45), Call("round", {Arg(46)})}));
    rest += Put("local.angle", Call("random_range", {Arg(27), Arg(28)}));
    rest += Do(Call("part_type_orientation", {t, GameBytecodeParticlesLocal("angle"), GameBytecodeParticlesLocal("angle"), Arg(29), Arg(30), Arg(31)}));
    rest += PutAt("self.part_type", Get("self.part_number"), t);
    // Must come before the hand-over, which turns this maximum into the batch's alarm. The 5 extra
    // steps let a type outlive its particle: a life of 30 asks for 35.
    rest += If(Cmp(Add(GameBytecodeParticlesLocal("life"), Num(5)), "gt", Get("self.part_highest_timer")),
               Put("self.part_highest_timer", Add(GameBytecodeParticlesLocal("life"), Num(5))));
    rest += Inc("self.part_number", 1);
    rest += If(Cmp(Get("self.part_number"), "ge", Get("self.part_batch_size")), HandOver());
    rest += Band();
    // HandOver uses local.size for the batch size, so the particle's size must be drawn after it.
    rest += Put("local.size", Call("random_range", {Arg(21), Arg(22)}));
    rest += Do(Call("part_type_size", {t, GameBytecodeParticlesLocal("size"), GameBytecodeParticlesLocal("size"), Arg(23), Arg(24)}));
    // Argument 11 sends the particle to the light system instead of its band, while argument 10
    // adds a copy in the other light system.
    rest += If(Truth(Arg(11)), Do(Call("part_particles_create", {Get("self.psys_light"), GameBytecodeParticlesLocal("px"), GameBytecodeParticlesLocal("py"), t, Num(1)})));
    rest += If(Truth(Arg(10)), Do(Call("part_particles_create", {Get("self.psys_light_over"), GameBytecodeParticlesLocal("px"), GameBytecodeParticlesLocal("py"), t, Num(1)})));
    rest += If(Not(Truth(Arg(11))), Do(Call("part_particles_create", {GameBytecodeParticlesLocal("system"), GameBytecodeParticlesLocal("px"), GameBytecodeParticlesLocal("py"), t, Num(1)})));
    return s + If(Not(Truth(GameBytecodeParticlesLocal("cut"))), rest);
}

Code PartCreate() {
    // A cut stops the whole emission, not just one particle: if the third of ten fails the test,
    // two are emitted.
    const Code loop = Put("local.i", Num(0)) +
                      While(And(Cmp(GameBytecodeParticlesLocal("i"), "lt", Arg(3)), Not(Truth(GameBytecodeParticlesLocal("cut")))), EmitOne() + Inc("local.i", 1));
    // An emission cut short returns 0; one of no particles has made no type to return.
    const Code body = If(Not(Truth(GameBytecodeParticlesLocal("cut"))),
                         loop + If(And(Not(Truth(GameBytecodeParticlesLocal("cut"))), Cmp(Arg(3), "gt", Num(0))), Put("local.result", Get("self._pt"))));
    // Both locals are set outside the with-statement, so the routine returns 0 even when no
    // particle system instance exists.
    return Put("local.cut", Num(0)) + Put("local.result", Num(0)) + With(Num(kObjParticleSystem), body) +
           Return(GameBytecodeParticlesLocal("result"));
}

// The text is pasted three times and evaluated each time, so pass a plain read, never a call that
// creates something.
Code DestroySystem(const Code& system) {
    return Do(Call("part_particles_clear", {system})) + Do(Call("part_system_clear", {system})) +
           Do(Call("part_system_destroy", {system}));
}

Code Flush() {
    Code s = CountTo("i", Length("self.psys"), DestroySystem(At("self.psys", GameBytecodeParticlesLocal("i"))));
    s += DestroySystem(Get("self.psys_light_over")) + DestroySystem(Get("self.psys_light"));
    // Only the first part_number entries still belong to this instance. Ids beyond them may be
    // left over from a hand-over, and the batches destroy those themselves.
    s += Put("local.waiting", Get("self.part_number"));
    s += CountTo("i", GameBytecodeParticlesLocal("waiting"), Do(Call("part_type_destroy", {At("self.part_type", GameBytecodeParticlesLocal("i"))})));
    s += Put("self.part_number", Num(0));
    s += With(Num(kObjPartBatch), Do(Call("instance_destroy")));
    return s + ReturnZero();
}

Code BatchFlush() {
    // Reads self.part_type, so it has to run on the batch whose types are to go.
    const Code t = At("self.part_type", GameBytecodeParticlesLocal("i"));
    return CountTo("i", Length("self.part_type"),
                   Do(Call("part_type_life", {t, Num(0), Num(0)})) + Do(Call("part_type_alpha1", {t, Num(0)})) +
                       Do(Call("part_type_destroy", {t}))) +
           ReturnZero();
}

Code Pause() {
    // Argument 0 is passed on as the update switch: 0 halts the particles, 1 lets them move again.
    const auto update = [](const Code& system) { return Do(Call("part_system_automatic_update", {system, Arg(0)})); };
    return With(Num(kObjParticleSystem), CountTo("i", Length("self.psys"), update(At("self.psys", GameBytecodeParticlesLocal("i")))) +
                                             update(Get("self.psys_light_over")) + update(Get("self.psys_light"))) +
           ReturnZero();
}

Code Tuning() {
    const Code row = Put("self.part_life_multi", At("self.part_batch_count_max_life_multi", GameBytecodeParticlesLocal("i"))) +
                     Put("self.part_remove_percentage", At("self.part_batch_count_max_remove_percentage", GameBytecodeParticlesLocal("i"))) +
                     Put("self.part_batch_count_max_number", GameBytecodeParticlesLocal("i"));
    // With max_particles 1, twelve batches reach the rows for 5 and 10, giving life 0.8 and
    // removal 0.5; with max_particles 2 they reach just the first row.
    const Code reached = Cmp(Call("instance_number", {Num(kObjPartBatch)}), "ge",
                             Mul(At("self.part_batch_count_max", GameBytecodeParticlesLocal("i")), Get("global.max_particles")));
    // Starting from the defaults at each step lets the limits ease again once batches expire.
    return Put("self.part_life_multi", Num(1)) + Put("self.part_remove_percentage", Num(0)) +
           Put("self.part_batch_count_max_number", Num(0)) +
           CountTo("i", Length("self.part_batch_count_max"), If(reached, row));
}

}  // namespace

void AddParticleBodies(BodyMap& bodies) {
    bodies["zsl_Script_scr_psys_init"] = Init();
    bodies["zsl_Script_scr_psys_init_optimization"] = InitOptimization();
    bodies["zsl_Script_scr_psys_part_create"] = PartCreate();
    bodies["zsl_Script_scr_psys_batch_flush"] = BatchFlush();
    bodies["zsl_Script_scr_psys_flush"] = Flush();
    bodies["zsl_Script_scr_psys_pause"] = Pause();
    // Stays set until a particle is emitted, so it also carries over to a later emission.
    bodies["zsl_Script_scr_psys_part_force_spawn"] = Put("global.part_force_spawn", Num(1)) + ReturnZero();
    bodies["zsl_Object_obj_part_batch_Create_0"] = PutAt("self.part_type", Num(0), Num(0));
    bodies["zsl_Object_obj_part_batch_Destroy_0"] = Do(Call("scr_psys_batch_flush"));
    // The alarm merely destroys the batch; the destroy event above frees the types, so a batch
    // removed early by scr_psys_flush takes the same path.
    bodies["zsl_Object_obj_part_batch_Alarm_0"] = Do(Call("instance_destroy"));
    bodies["zsl_Object_obj_particle_system_Create_0"] = Do(Call("scr_psys_init"));
    bodies["zsl_Object_obj_particle_system_Destroy_0"] = Do(Call("scr_psys_flush"));
    bodies["zsl_Object_obj_particle_system_Step_0"] = Tuning();
}

}  // namespace gamedata
