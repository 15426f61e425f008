// sound_system.cpp - the legacy operations over the hardware slots and the sound life cycle.
#include "audio/legacy/sound_system.h"

#include <cstring>
#include <string>

#include "datafile/profiler.h"
#include "audio/legacy/sound_hardware.h"
#include "audio/legacy/sound_table.h"
#include "audio/manager/audio_manager.h"

namespace {

// Routes each legacy request either to the single music player or to the sound in a hardware slot,
// and runs the sound layers through their life cycle. Play chooses by the file's extension and
// remembers a music name in musicSound; IsPlaying and Stop compare against that name to find the
// same route again. StartUp must come before Prepare, which loads sounds into the slots, and
// Shutdown before ReleaseTable.
constexpr int32_t kProfileKindRunner = 6;
constexpr int32_t kProfileSoundTick = 17;

// The match is case-sensitive, so "TUNE.MP3" is not taken for music. The size test comes first
// because the subtraction would wrap for a text shorter than the tail.
bool EndsWith(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Only the last music started matches, and only under exactly the name it was started with.
bool IsMusic(const char* fileName) {
    const std::string& music = g_SoundHardwareState.musicSound;
    return fileName != nullptr && !music.empty() && music == fileName;
}

HardwareSound* SlotSound(int32_t slot) {
    HardwareSlot* s = HardwareSlot_Get(slot);
    return s ? s->sound : nullptr;
}

}  // namespace

// For music the slot is ignored, so a sound with slot -1 still plays if its name has a music
// extension.
void SoundLegacy_Play(const char* fileName, int32_t slot, bool loop) {
    SoundHardware* hw = g_SoundHardware;
    if (SoundHardware_Disabled() || hw == nullptr) return;
    const std::string name = fileName ? fileName : "";
    if (EndsWith(name, ".mp3")) {
        g_SoundHardwareState.musicSound = name;
        hw->PlayMP3(name.c_str(), loop);
    } else if (EndsWith(name, ".mid") || EndsWith(name, ".midi")) {
        g_SoundHardwareState.musicSound = name;
        hw->PlayMIDI(name.c_str(), loop);
    } else if (HardwareSlot_Get(slot)) {
        hw->Play(SlotSound(slot), loop);
    }
}

bool SoundLegacy_IsPlaying(const char* fileName, int32_t slot) {
    SoundHardware* hw = g_SoundHardware;
    if (SoundHardware_Disabled() || hw == nullptr) return false;
    if (IsMusic(fileName)) return hw->PlayingMP3();
    if (!HardwareSlot_Get(slot)) return false;
    return hw->Playing(SlotSound(slot));
}

void SoundLegacy_Stop(const char* fileName, int32_t slot) {
    SoundHardware* hw = g_SoundHardware;
    if (SoundHardware_Disabled() || hw == nullptr) return;
    if (IsMusic(fileName)) {
        hw->StopMusic();
        g_SoundHardwareState.musicSound.clear();
    } else if (HardwareSlot_Get(slot)) {
        hw->Stop(SlotSound(slot));
    }
}

void SoundLegacy_StopAll() {
    SoundHardware* hw = g_SoundHardware;
    if (SoundHardware_Disabled() || hw == nullptr) return;
    // Free slots are visited too; their sound is null, which Stop ignores.
    for (const HardwareSlot& slot : HardwareSlots()) hw->Stop(slot.sound);
    hw->StopMusic();
}

void SoundLegacy_Volume(int32_t slot, double volume, int32_t milliseconds) {
    SoundHardware* hw = g_SoundHardware;
    HardwareSlot* s = HardwareSlot_Get(slot);
    if (SoundHardware_Disabled() || hw == nullptr || s == nullptr) return;
    // Slots of kind 1 share the one music volume, so a change made through one of them affects
    // whatever music is playing.
    if (s->kind == 1) hw->SetMusicVolume(float(volume), milliseconds);
    else hw->SetVolume(s->sound, float(volume), milliseconds);
}

void SoundSystem_StartUp() {
    if (g_SoundHardware == nullptr) g_SoundHardware = new SoundHardware();
    g_SoundHardware->masterVolume = 1.0f;
    g_SoundHardware->Init();
    HardwareSlots_Clear();
    Audio_Init();
}

void SoundSystem_Prepare() { Sound_PrepareHardware(); }

void SoundSystem_Tick() {
    if (SoundHardware_Disabled()) return;
    // Read once, so that the begin and end markers stay paired even if profiling is switched
    // during the tick.
    const bool profiled = g_ProfilerActive;
    if (profiled) Profiler_BeginMarker(kProfileKindRunner, kProfileSoundTick);
    if (g_SoundHardware) g_SoundHardware->Tick();
    Audio_Tick();
    if (profiled) Profiler_EndMarker();
}

void SoundSystem_Shutdown() {
    // Quit also shuts the manager down, but returns early in a disabled run, hence the separate
    // call below.
    if (g_SoundHardware) g_SoundHardware->Quit();
    // A disabled run opened nothing; its manager state still goes.
    if (SoundHardware_Disabled()) Audio_Shutdown();
}

// Runs after Shutdown, when the slot table is already empty: the slot indexes still held by the
// records are then out of range, and releasing them does nothing.
void SoundSystem_ReleaseTable() { Sound_ResetTable(); }
