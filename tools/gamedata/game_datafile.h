// game_datafile.h - the game's data file, written from the manifest: header (version-2 mode),
// options, sprites on texture pages, objects 0-8 with their event tables, scripts and the two
// rooms. The compiled build's file carries no bytecode; the bytecode build's file carries the same
// world with the code assembled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/header_chunks.h"
#include "datafile/writer.h"

namespace gamedata {

// Header settings of the game (room order, speed, window, version-2 mode).
void Header(datafile::Gen8Info& h);
// Every chunk but the header and the code: options, sprites and pages, objects, rooms.
void WriteWorld(datafile::Writer& w);
// The file the compiled runner plays: header, world and the script names.
std::vector<uint8_t> CompiledFile();

}  // namespace gamedata
