// game_bytecode.cpp - the bytecode of the game's entries. Entries without a body here yet run as
// nothing (scripts return 0), exactly as their compiled counterparts that are still to be built.
#include "gamedata/game_bytecode.h"

#include <map>
#include <sstream>

#include "asm/assembler.h"
#include "game/manifest_table.h"
#include "gamedata/game_datafile.h"

namespace gamedata {

namespace {

// A real stored into a variable reference.
std::string SetReal(const std::string& ref, double value) {
    std::ostringstream s;
    s.precision(17);
    s << "    push.d " << value << "\n    conv.d.v\n    pop.v.v " << ref << "\n";
    return s.str();
}
std::string SetState(int64_t state) {
    return "    push.l " + std::to_string(state) + "\n    conv.l.v\n    pop.v.v self.state\n";
}
const char* const kInherited = "    call.i event_inherited 0\n    popz.v\n";
const char* const kReturnZero = "    push.d 0\n    conv.d.v\n    ret.v\n";

std::string StateScript(int sprite, double animSpeed) {
    return SetReal("self.@sprite_index", sprite) + SetReal("self.anim_spd", animSpeed) + kReturnZero;
}

std::string PlayerCreate() {
    std::string s = SetState(0);
    const std::pair<const char*, double> first[] = {{"xspd", 0},       {"yspd", 0},           {"move_dir", 0},
                                                    {"move_dir_x", 0}, {"move_dir_y", 0},     {"move_spd", 0},
                                                    {"sprint_spd", 0}, {"acceleration_spd", 0.5},
                                                    {"dive_speed", 20}, {"dive_length", 25}};
    for (const auto& [name, value] : first) s += SetReal(std::string("self.") + name, value);
    s += "    push.v self.dive_length\n    pop.v.v self.dive_timer\n";
    const std::pair<const char*, double> rest[] = {{"dive_cooldown", 10}, {"combo_multiplier", 1}, {"freeze", 0},
                                                   {"@image_speed", 0},   {"anim_spd", 0.05},      {"x_flip", 1},
                                                   {"y_flip", 1},         {"points", 0},           {"combo_points", 0}};
    for (const auto& [name, value] : rest) s += SetReal(std::string("self.") + name, value);
    return s;
}

// Bodies by compiled name; PreCreate events and scripts without a body get their defaults.
const std::map<std::string, std::string>& Bodies() {
    static const std::map<std::string, std::string> bodies = {
        {"zsl_Script_macros", kReturnZero},
        {"zsl_Script_scr_phync", "    push.v arg.0\n    ret.v\n"},
        {"zsl_Script_scr_player_state_idle", StateScript(0, 0.05)},
        {"zsl_Script_scr_player_state_move", StateScript(2, 0.25)},
        {"zsl_Script_scr_player_state_sprint", StateScript(3, 0.5)},
        {"zsl_Script_scr_player_state_laugh", StateScript(0, 0.4)},
        {"zsl_Script_netlog_preinit", SetReal("global.netlog_ready", 0) + kReturnZero},
        {"zsl_Object_obj_load_Create_0", SetReal("global.max_particles", 500) + SetReal("global.part_force_spawn", 0)},
        {"zsl_Object_obj_load_Step_0", "    call.i room_goto_next 0\n    popz.v\n"},
        {"zsl_Object_obj_player_Create_0", PlayerCreate()},
        {"zsl_Room_rm_game_Create", "    call.i netlog_preinit 0\n    popz.v\n"},
    };
    return bodies;
}

}  // namespace

std::string BytecodeProgram() {
    std::string program;
    for (int32_t c = 0; c < game::kCodeCount; ++c) {
        const game::CodeInfo& info = game::kCodeTable[c];
        program += std::string(".code ") + info.compiledName + "\n";
        if (info.scriptName) program += std::string(".script ") + info.scriptName + "\n";
        const auto body = Bodies().find(info.compiledName);
        if (body != Bodies().end()) program += body->second;
        else if (info.scriptName) program += kReturnZero;
        else if (info.object >= 0 && info.eventType == 14) program += kInherited;
    }
    return program;
}

std::vector<uint8_t> BytecodeFile(std::string* error) {
    bytecode::GameParts parts;
    parts.header = Header;
    parts.chunks = WriteWorld;
    std::vector<uint8_t> bytes;
    if (!bytecode::Assemble(BytecodeProgram(), &bytes, error, parts)) return {};
    return bytes;
}

}  // namespace gamedata
