// game_bytecode.cpp - the bytecode of the game's entries, one ".code" per manifest entry in code-index
// order; the bodies come from one file per part of the game (game_bytecode_*.cpp).
#include "gamedata/game_bytecode.h"

#include <map>
#include <sstream>

#include "asm/assembler.h"
#include "game/manifest_table.h"
#include "gamedata/game_bytecode_parts.h"
#include "gamedata/game_datafile.h"

namespace gamedata {

namespace {

const char* const kInherited = "    call.i event_inherited 0\n    popz.v\n";
const char* const kReturnZero = "    push.d 0\n    conv.d.v\n    ret.v\n";

// Bodies by compiled name; PreCreate events and scripts without a body get their defaults.
const BodyMap& Bodies() {
    static const BodyMap bodies = [] {
        BodyMap b;
        b["zsl_Script_macros"] = kReturnZero;
        b["zsl_Script_scr_phync"] = "    push.v arg.0\n    ret.v\n";
        AddPlayerBodies(b);
        AddNetlogBodies(b);
        AddMushroomBodies(b);
        AddParticleBodies(b);
        AddRowBodies(b);
        return b;
    }();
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
