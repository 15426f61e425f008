// builtins_sound.h - the legacy sound built-ins of the resource family (sound_exists ...
// sound_restore, audio_delete); they step aside while the game uses the newer audio system.
// The sound tables belong to the audio layer, which installs them here; until it does, there are
// no sounds: queries answer as for a missing sound, sound_add fails with -1 and deletes report.
#pragma once

#include <cstdint>

struct SoundResourceServices {
    // The legacy sound table.
    bool (*exists)(int32_t index) = nullptr;
    const char* (*name)(int32_t index) = nullptr;  // "<undefined>" for no sound
    // The kind and preload flag of a legacy sound record; false when there is none.
    bool (*record)(int32_t index, int32_t* kind, bool* preload) = nullptr;
    int32_t (*add)(const char* file, int32_t kind, bool preload) = nullptr;  // -1 when loading fails
    bool (*replace)(int32_t index, const char* file, int32_t kind, bool preload) = nullptr;
    bool (*remove)(int32_t index) = nullptr;
    void (*discard)(int32_t index) = nullptr;
    void (*restore)(int32_t index) = nullptr;
    // The newer audio system's assets.
    bool (*audioExists)(int32_t id) = nullptr;
    const char* (*audioName)(int32_t id) = nullptr;
};
// Installs the tables (a default-constructed value removes them).
void Sound_SetResourceServices(const SoundResourceServices& services);

void Sound_RegisterResourceBuiltins();
