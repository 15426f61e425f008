// sound_hardware.h - the legacy sound output: each loaded sound is one engine buffer on four
// sources played in turn, with a volume that fades frame by frame; the master volume; music
// played through media command strings with its own volume and fade; the hardware slot table
// the legacy sounds index. Every operation does nothing while audio is disabled (-noaudio).
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kHardwareSources = 4;

struct HardwareSound {
    int32_t buffer = 0;
    int32_t sources[kHardwareSources] = {};
    int32_t nextSource = 0;
    float volume = 1.0f;
    float fadeStep = 0.0f;
    int32_t fadeFramesLeft = 0;
};

struct HardwareSlot {
    bool inUse = false;
    int32_t kind = 0;  // the sound's kind; 3 is stored as 1
    HardwareSound* sound = nullptr;
    int32_t reserved = 0;
};

class SoundHardware {
public:
    float masterVolume = 1.0f;

    // Opens the audio output unless audio is disabled.
    void Init();
    // The audio manager's shutdown, the music's stop and the output's close.
    void Quit();
    // Fades, then feeds the music.
    void Tick();

    // A hardware sound over a RIFF WAVE image (kept, not copied), or null.
    HardwareSound* Load(const void* wave, int32_t length);
    // Stops the sound's sources and frees them, its buffer and the record.
    void Free(HardwareSound* sound);
    void Play(HardwareSound* sound, bool loop);
    bool Playing(HardwareSound* sound);
    void Stop(HardwareSound* sound);

    void PlayMP3(const char* file, bool loop);
    // MIDI music is expected as an MP3 file of the same name.
    void PlayMIDI(const char* file, bool loop);
    bool PlayingMP3();
    void StopMusic();

    void SetMasterVolume(float volume);
    // Fades the sound (or the music) to `volume` over `milliseconds` in whole frames.
    void SetVolume(HardwareSound* sound, float volume, int32_t milliseconds);
    void SetMusicVolume(float volume, int32_t milliseconds);
};

// The process's one object (null before the sound start-up).
extern SoundHardware* g_SoundHardware;

// Module state beside it.
struct SoundHardwareState {
    bool initialised = false;
    std::string musicFile;
    float musicVolume = 1.0f;
    float musicFadeStep = 0.0f;
    int32_t musicFadeFramesLeft = 0;
    // The file name of the legacy sound playing as music (empty: none).
    std::string musicSound;
    // The file name of the sound being loaded (the buffers' label).
    std::string loadingName;
};
extern SoundHardwareState g_SoundHardwareState;

// Whether -noaudio was given.
bool SoundHardware_Disabled();
// Frames of a fade: frames per second from the frame timer when it runs, else the room's speed,
// else 30.
int32_t SoundHardware_FadeFrames(int32_t milliseconds);

// The hardware slots: a new one takes the first free record, else one more.
std::vector<HardwareSlot>& HardwareSlots();
int32_t HardwareSlot_New(int32_t kind, HardwareSound* sound);
// Frees the slot's sound and makes the slot free again.
void HardwareSlot_Release(int32_t slot);
// Null for a slot out of range.
HardwareSlot* HardwareSlot_Get(int32_t slot);
// Frees every slot's sound and empties the table.
void HardwareSlots_Clear();
