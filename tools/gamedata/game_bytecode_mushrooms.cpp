// game_bytecode_mushrooms.cpp - the mushrooms, the mushroom director, the point display and the GUI
// line as bytecode, statement for statement the compiled routines of game/obj_mushroom.cpp,
// obj_mushroom_director.cpp, obj_point_displayer.cpp and obj_gui.cpp. Random draws are stored in
// locals first, so that they happen in the compiled code's order (arguments are pushed last first).
#include <string>

#include "gamedata/asm_text.h"
#include "gamedata/game_bytecode_parts.h"

namespace gamedata {

namespace {

using namespace zasm;

// Builds assembler text and runs none of it: AddMushroomBodies files each text under a compiled
// name, where BytecodeProgram looks it up. In the game the director spawns mushrooms, a mushroom's
// step turns its growth state into point_value, and its destroy event pays that value out. The
// payout writes straight into two other objects: the player (2) gets points and combo, the
// displayer (8) the number, place and timers it then animates. The GUI line shows the player's
// total.
const std::string kPlayer = "(2).", kDisplayer = "(8).";
constexpr int kObjMushroom = 3;
// Must equal the marker the particle scripts compare against; any other number would be taken
// there as a real argument.
constexpr double kNotGiven = -1234;

Code Local(const char* name) { return Get(std::string("local.") + name); }

Code MushroomCreate() {
    return Put("self.interact_timer", Num(0)) + Put("self.destroy", Num(0)) + Put("self.freeze", Num(0)) +
           Put("self.state", Num(0)) + Put("self.growth_speed", Num(100)) +
           Put("self.growth_timer", Get("self.growth_speed")) + Put("self.point_value", Num(0));
}

Code MushroomStep() {
    // The Exit ends the whole event, so a frozen mushroom neither grows, nor updates its value,
    // nor traces.
    Code s = If(Truth(Get("self.freeze")), Inc("self.freeze", -1) + Exit());
    s += If(Truth(Get("self.destroy")), Do(Call("instance_destroy")));
    // A timer of 100 reaches 0 on the 100th step and the state rises on the 101st. At state 3
    // nothing resets the timer, so growth stops there.
    s += If(Truth(Get("self.growth_timer")), Inc("self.growth_timer", -1),
            If(Cmp(Get("self.state"), "ne", Num(3)),
               Inc("self.state", 1) + Put("self.growth_timer", Get("self.growth_speed"))));
    // Indexed by state: 5, 10 and 20 points while growing, and 0 for a mushroom left until state
    // 3.
    const double values[] = {5, 10, 20, 0};
    for (int stage = 0; stage < 4; ++stage)
        s += If(Cmp(Get("self.state"), "eq", Num(stage)),
                Put("self.point_value", Num(values[stage])) + Put("self.@image_index", Num(stage)));
    s += Put("self.@depth", Neg(Get("self.@y")));
    s += If(Truth(Get("self.interact_timer")), Inc("self.interact_timer", -1));
    s += Do(Call("trace", {Get(kPlayer + "combo_multiplier")}));
    return s;
}

// The burst of a collected mushroom: ten particles flying off in `direction`.
Code Burst(const Code& direction) {
    // The order here is the parameter order of scr_psys_part_create, arguments 0 to 46, so an
    // entry added or dropped shifts all later ones. The 10 in the next list is argument 3, the
    // particle count.
    const double n = kNotGiven;
    std::vector<Code> args = {Str("")};
    const double numbers[] = {5, 0, 10, 0, 0};
    for (double v : numbers) args.push_back(Num(v));
    args.push_back(Get("self.@x"));
    args.push_back(Get("self.@y"));
    const double middle[] = {0, n, 0, 0, n, 16777215, 16777215, 16777215, 1, 1, 0, 1, 30, 0.1, 0.5, 0, 0, n, n,
                             0, 360, 0, 0, 0, 1, 1, 1};
    for (double v : middle) args.push_back(Num(v));
    args.push_back(direction);
    args.push_back(direction);
    args.push_back(Local("turn"));
    const double last[] = {20, 5, 10, 0, 0, 1, 1, 0, 270};
    for (double v : last) args.push_back(Num(v));
    // Drawn once before the call, so the whole burst shares one turn of -1, 0 or 1.
    return Put("local.turn", Call("irandom_range", {Num(-1), Num(1)})) + Do(Call("scr_psys_part_create", args));
}

Code MushroomDestroy() {
    // The award uses the multiplier before it is raised: value 20 at 1.5 pays 30, and the next
    // dive counts at 1.6.
    const Code dive = Put("local.points", Mul(Local("value"), Get(kPlayer + "combo_multiplier"))) +
                      Put(kPlayer + "points", Add(Get(kPlayer + "points"), Local("points"))) +
                      Put(kDisplayer + "point", Local("points")) +
                      Put(kPlayer + "combo_multiplier", Add(Get(kPlayer + "combo_multiplier"), Num(0.1))) +
                      Burst(Get(kPlayer + "move_dir"));
    const Code plain = Put(kPlayer + "points", Add(Get(kPlayer + "points"), Local("value"))) +
                       Put(kDisplayer + "point", Local("value")) + Burst(Num(0));
    // Both branches read local.value, so it is set first. Timers 50 and 0 restart the displayer's
    // animation, replacing a number still on show.
    return Put("local.value", Get("self.point_value")) + If(Cmp(Get(kPlayer + "state"), "eq", Int64(3)), dive, plain) +
           Put(kDisplayer + "posx", Get("self.@x")) + Put(kDisplayer + "posy", Get("self.@y")) +
           Put(kDisplayer + "score_timer", Num(50)) + Put(kDisplayer + "float_timer", Num(0));
}

Code DrawMushroom(double colour, double alpha) {
    return Do(Call("draw_sprite_ext", {Get("self.@sprite_index"), Get("self.@image_index"), Get("self.@x"),
                                       Get("self.@y"), Num(1), Num(1), Num(0), Num(colour), Num(alpha)}));
}

Code MushroomDraw() {
    // Fog is global draw state: it is switched on for the green overlay alone, and off again so
    // that later drawing keeps its colours.
    const auto fog = [](double on) { return Do(Call("gpu_set_fog", {Num(on), Num(65280), Num(1), Num(1)})); };
    return DrawMushroom(0x00FFFF, 1) +
           If(Cmp(Get("self.interact_timer"), "gt", Num(0)), fog(1) + DrawMushroom(0x00FF00, 0.5) + fog(0));
}

Code DirectorStep() {
    Code s = If(Truth(Get("self.mushroom_spawn_timer")), Inc("self.mushroom_spawn_timer", -1));
    // With a 1280 by 720 GUI, x falls in 100 to 1230 and y in 50 to 670.
    const Code spawn = Put("local.x", Call("irandom_range", {Num(100), Sub(Get("global.gui_w"), Num(50))})) +
                       Put("local.y", Call("irandom_range", {Num(50), Sub(Get("global.gui_h"), Num(50))})) +
                       Do(Call("instance_create_depth", {Local("x"), Local("y"), Num(1), Num(kObjMushroom)})) +
                       Put("self.mushroom_spawn_timer", Num(20));
    // The timer was lowered just above, so spawns come 20 steps apart. With ten mushrooms standing
    // it waits at 0, and a free place is filled at the next step.
    return s + If(And(Not(Truth(Get("self.mushroom_spawn_timer"))),
                      Cmp(Call("instance_number", {Num(kObjMushroom)}), "le", Num(9))),
                  spawn);
}

// The float timer starts at its end value, 30, so nothing climbs until a payout sets it to 0.
Code DisplayerCreate() {
    return Put("self.score_timer", Num(0)) + Put("self.float_timer", Num(30)) + Put("self.posx", Num(0)) +
           Put("self.posy", Num(0)) + Put("self.point", Num(0));
}

Code DisplayerStep() {
    return If(Truth(Get("self.score_timer")), Inc("self.score_timer", -1)) +
           If(Cmp(Get("self.float_timer"), "lt", Num(30)), Inc("self.float_timer", 1));
}

Code DisplayerDraw() {
    // The text climbs 30 pixels in 30 steps, then rests until the 50 steps of score_timer are
    // over.
    return If(Truth(Get("self.score_timer")),
              Do(Call("draw_set_font", {Num(0)})) +
                  Do(Call("draw_text", {Get("self.posx"), Sub(Get("self.posy"), Get("self.float_timer")),
                                        Call("string", {Get("self.point")})})));
}

Code GuiDraw() {
    return Do(Call("display_set_gui_size", {Get("global.gui_w"), Get("global.gui_h")})) +
           Do(Call("draw_set_font", {Num(0)})) + Do(Call("draw_set_halign", {Num(0)})) +
           Do(Call("draw_set_valign", {Num(1)})) +
           Do(Call("draw_text", {Num(20), Num(20), Add(Str("mushroon power: "), Call("string", {Get(kPlayer + "points")}))}));
}

}  // namespace

// A key that matches no compiledName in the code table is never looked up, and nothing reports it.
void AddMushroomBodies(BodyMap& bodies) {
    bodies["zsl_Object_obj_mushroom_Create_0"] = MushroomCreate();
    bodies["zsl_Object_obj_mushroom_Destroy_0"] = MushroomDestroy();
    bodies["zsl_Object_obj_mushroom_Step_0"] = MushroomStep();
    bodies["zsl_Object_obj_mushroom_Draw_0"] = MushroomDraw();
    bodies["zsl_Object_obj_mushroom_director_Create_0"] = Put("self.mushroom_spawn_timer", Num(0));
    bodies["zsl_Object_obj_mushroom_director_Step_0"] = DirectorStep();
    bodies["zsl_Object_obj_point_displayer_Create_0"] = DisplayerCreate();
    bodies["zsl_Object_obj_point_displayer_Step_0"] = DisplayerStep();
    bodies["zsl_Object_obj_point_displayer_Draw_0"] = DisplayerDraw();
    bodies["zsl_Object_obj_gui_Create_0"] = Put("global.gui_w", Num(1280)) + Put("global.gui_h", Num(720));
    bodies["zsl_Object_obj_gui_Step_0"] = "";
    bodies["zsl_Object_obj_gui_Draw_64"] = GuiDraw();
}

}  // namespace gamedata
