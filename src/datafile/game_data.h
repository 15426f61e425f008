// game_data.h - the data file of the running game: reading it once, the header pass over its chunks
// and the main chunk walk that dispatches every chunk to its reader.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/code/data_image.h"

// Reads the game: builds the compiled-code link, then uses its embedded image or reads `path`
// (the game folder and working folder are taken from its folder when not set yet, and
// options.ini beside it is read). A file that cannot be read ends the run ("Unable to find
// game!!: %s" in the message box, exit code 1).
bool RunnerLoadGame(const char* path);
// Takes an image already in memory (tests, embedded data).
void GameData_SetImage(std::vector<uint8_t> bytes);
const DataImage& GameData_Image();
// The program's options file (options.ini beside the game file), or null.
class IniFile;
IniFile* GameData_OptionsIni();
bool GameData_Contains(const void* p);
void GameData_Free();

// The header pass: the frame is checked (a damaged frame ends the run), then the header (format
// switches, names, window, flags; the registration chain runs as the pass-0 reader of the header
// tag), CODE, STRG and VARI are read.
bool LoadGameHeader();
// The compiled build runs each code entry through the routine compiled for it: a data file with
// more code entries than the build holds routines for would run those events as nothing at all.
// False (after the load error is shown and the run ended) when the loaded file is such a file.
bool GameData_CompiledRoutinesCoverCode();
// The main walk: variables of the link, the global object (and, with the generational collector,
// the collector thread), every chunk in file order, a collector step, then the link's names are
// bound. False when an unknown chunk was met.
bool LoadGameChunks();
// Logs "LoadGameData()" and runs the main walk (game preparation).
bool LoadGameData();

// Readers of chunks owned by other subsystems register here; a known tag without a reader is
// skipped. `pass` 0 is the header pass (GEN8 only), 1 the main walk.
using ChunkReaderFn = bool (*)(DataImage& image, const DataChunk& chunk);
void GameData_SetChunkReader(int pass, uint32_t tag, ChunkReaderFn fn);
void GameData_ClearChunkReaders();
// The pass of a chunk's owning subsystem in the main walk (the object chunk's reader, the world's),
// run before the pass-1 readers of the same tag.
constexpr int CHUNK_PASS_OWNER = 2;
// Runs once every chunk of the main walk is read and the code verified: the asset tables' name
// lookups are set up there (installed at start-up by the shell).
void GameData_SetWalkEndHook(void (*hook)());
