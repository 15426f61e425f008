// game_save.h - saving and loading the whole game: the header values, the global variables,
// cameras, the live rooms with their instances and layers, and the input section, in one typed
// byte stream. Saving happens at once; loading is queued and replaces the state at the start of
// the next step, when no event is running.
#pragma once

#include <cstdint>

#include "runtime/instance/save_buffer.h"

class IBuffer;

constexpr int32_t GAME_SAVE_VERSION = 852;

// A saved game's stream over a byte buffer: the typed items of the runtime's save buffer plus
// 64-bit reals. A read that runs past the written bytes answers 0 (an empty text, an undefined
// value) and marks the stream failed, so a damaged save is noticed instead of read as data.
class GameSaveStream : public ISaveBuffer {
public:
    explicit GameSaveStream(IBuffer* buffer);
    ~GameSaveStream() override;

    void WriteS32(int32_t v) override;
    void WriteU32(uint32_t v) override;
    void WriteF32(float v) override;
    void WriteF64(double v);
    void WriteBool(bool v) { WriteS32(v ? 1 : 0); }
    void WriteString(const char* text) override;
    void WriteValue(const RValue* v) override;
    int32_t ReadS32() override;
    uint32_t ReadU32() override;
    float ReadF32() override;
    double ReadF64();
    bool ReadBool() { return ReadS32() > 0; }
    char* ReadString() override;
    void ReadValue(RValue* v) override;
    int64_t Remaining() const override;

    bool Failed() const { return m_failed; }
    void Fail() { m_failed = true; }
    // A count of records each at least `minBytes` long: false (and failed) when the stream cannot
    // hold that many.
    bool CountFits(int32_t count, int64_t minBytes);

private:
    bool Has(int64_t bytes);
    IBuffer* m_buffer;
    class Buffer_SaveAdapter* m_adapter;
    bool m_failed = false;
};

// What the saved game holds of subsystems that are not part of the shell; each owner installs
// its writer and reader. Without one, the section is written empty and skipped when read.
struct GameSaveHooks {
    void (*writeCameras)(GameSaveStream& s) = nullptr;
    bool (*readCameras)(GameSaveStream& s) = nullptr;
    void (*writeInput)(GameSaveStream& s) = nullptr;
    bool (*readInput)(GameSaveStream& s) = nullptr;
};
void Game_SetSaveHooks(const GameSaveHooks& hooks);
const GameSaveHooks& Game_SaveHooks();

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
