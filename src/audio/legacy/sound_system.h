// sound_system.h - the legacy play, stop and volume operations (the sound built-ins and the
// legacy actions use them), and the sound start-up, preparation, per-frame tick and shutdown
// that every game runs: the output opens here, and the audio manager starts, ticks and stops
// inside them.
#pragma once

#include <cstdint>

// Music files (".mp3", ".mid", ".midi") play as the music; others on the slot's sound.
void SoundLegacy_Play(const char* fileName, int32_t slot, bool loop);
bool SoundLegacy_IsPlaying(const char* fileName, int32_t slot);
void SoundLegacy_Stop(const char* fileName, int32_t slot);
void SoundLegacy_StopAll();
// Fades the slot's sound (the music for a slot of kind 1).
void SoundLegacy_Volume(int32_t slot, double volume, int32_t milliseconds);

// The output, the hardware slots emptied, then the audio manager's start.
void SoundSystem_StartUp();
// Preloaded sounds get their hardware slots.
void SoundSystem_Prepare();
// Once per frame: fades, music, then the audio manager's tick.
void SoundSystem_Tick();
// The manager's shutdown, the music's stop and the output's close.
void SoundSystem_Shutdown();
// Frees every legacy sound (the shutdown chain).
void SoundSystem_ReleaseTable();
