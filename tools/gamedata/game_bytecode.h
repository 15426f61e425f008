// game_bytecode.h - the game's code as bytecode, for runner-bytecode: the manifest's entries in the
// same order (so the same objects and rooms bind to them), assembled into a data file with the
// same world as the compiled build's file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

// The program text, one ".code" a manifest entry in code-index order.
std::string BytecodeProgram();
// The assembled data file; empty (with the message in `error`) when assembly fails.
std::vector<uint8_t> BytecodeFile(std::string* error);

}  // namespace gamedata
