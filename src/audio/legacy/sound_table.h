// sound_table.h - the legacy sound resources: the table read from SOND (names, kinds, file names,
// volumes) with each sound's WAVE image in AUDO, sounds added from files, and the loading of a
// sound into a hardware slot. Used by the chunk walk, the resource built-ins and the legacy
// actions. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/file/stream.h"
#include "runtime/code/data_image.h"

class CSound {
public:
    CSound() { Reset(); }
    ~CSound() { Reset(); }
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // Frees the texts, the stream and the hardware slot; the values of an empty record.
    void Reset();
    // Loads the record from a file of the save area or the game folder; false when there is none.
    bool LoadFromFile(const char* file, int32_t kind, bool preload);
    // The hardware slot, loading the sound first when it has none (-1: it cannot be loaded).
    int32_t GetHardwareId();
    // Gives the hardware slot back; the next use loads the sound again.
    void Discard();

    int32_t kind = -1;
    std::string extension;  // with its dot
    std::string fileName;
    std::unique_ptr<CStream> stream;
    bool preload = true;
    int32_t effects = 0;
    double volume = 1.0;
    double pan = 0.0;
    int32_t hardwareSlot = -1;
    // The WAVE image of the sound's AUDO entry (null: none).
    const uint8_t* sampleData = nullptr;
    int32_t sampleLength = 0;
    int32_t audioIndex = 0;

private:
    void LoadIntoHardware();
};

// SOND: the table and its names ("Sound_Init()"). False for a damaged chunk.
bool Sound_Init(const DataImage& image, const DataChunk& chunk);
// AUDO: every sound's WAVE image ("Wave_Init()"). False for a damaged chunk.
bool Wave_Init(const DataImage& image, const DataChunk& chunk);
// Frees every record and empties the table.
void Sound_ResetTable();

CSound* Sound_Get(int32_t index);
bool Sound_Exists(int32_t index);
int32_t Sound_Find(const char* name);
// "<undefined>" for no sound.
const char* Sound_GetName(int32_t index);
int32_t Sound_Count();
// A new entry named after the file; its index, or -1 when the file cannot be loaded.
int32_t Sound_Add(const char* file, int32_t kind, bool preload);
bool Sound_Delete(int32_t index);
bool Sound_Replace(int32_t index, const char* file, int32_t kind, bool preload);
// Every defined sound whose preload flag is set gets its hardware slot.
void Sound_PrepareHardware();
