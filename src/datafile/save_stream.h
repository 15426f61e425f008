// save_stream.h - the saved game's typed byte stream and the hooks through which subsystems add
// their sections (cameras, input) to a saved game; the shell's save and load drive them.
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
