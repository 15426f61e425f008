// game_bytecode_parts.h - the bodies of the game's bytecode entries, by compiled name, gathered
// from one file per part of the game.
#pragma once

#include <map>
#include <string>

namespace gamedata {

using BodyMap = std::map<std::string, std::string>;

// The loader, the player and its state scripts.
void AddPlayerBodies(BodyMap& bodies);
// trace, the network log client and the playing room's creation code.
void AddNetlogBodies(BodyMap& bodies);
// The mushrooms, their director, the point display and the GUI line.
void AddMushroomBodies(BodyMap& bodies);
// The particle system and batch objects and the particle scripts.
void AddParticleBodies(BodyMap& bodies);
// scr_string_to_rows.
void AddRowBodies(BodyMap& bodies);

}  // namespace gamedata
