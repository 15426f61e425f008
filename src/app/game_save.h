// game_save.h - saving and loading the whole game: the header values, the global variables,
// cameras, the live rooms with their instances and layers, and the input section, in one typed
// byte stream. Saving happens at once; loading is queued and replaces the state at the start of
// the next step, when no event is running.
#pragma once

#include <cstdint>

#include "datafile/save_stream.h"

class IBuffer;


// game_save: the state into a new growable buffer, written to the save area.
void Game_SaveToFile(const char* name);
// game_save_buffer: the state into a buffer of the table; false when there is no such buffer.
bool Game_Serialise(int32_t bufferIndex);
void Game_SerialiseInto(IBuffer* buffer);
// game_load: the file read into a new buffer, queued.
void Game_LoadFromFile(const char* name);
// The load room code: no room change pending, the input cleared, and the file game_load last
// named read again (a null name when it named none).
void Run_LoadGame();
// game_load_buffer: the buffer queued (a later request replaces an earlier one).
bool Game_QueueLoadBuffer(int32_t bufferIndex);
// At the start of the step: a queued load replaces the game state. A save that cannot be read
// whole is reported and the state it began to replace is put back. True when a load happened.
bool Game_ProcessQueuedLoad();
// Forgets a queued load (a new run; the buffer table starts empty).
void Game_ResetLoadQueue();

// game_end, game_restart, game_save, game_load and their buffer forms, sleep and the transition
// queries.
void Builtins_RegisterGame();
// The entry compiled scripts call for game_end (the runtime error path ends the game through it).
void Game_EndWithCode(int32_t argc, const RValue* args);
