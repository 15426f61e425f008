// sound_hardware.cpp - the legacy sound output over the engine and the music over media
// command strings. Engine errors after each call are printed and otherwise ignored.
#include "audio/legacy/sound_hardware.h"

#include <algorithm>
#include <cstring>

#include "datafile/command_line.h"
#include "datafile/frame_seams.h"
#include "audio/al.h"
#include "audio/alc_device.h"
#include "audio/manager/audio_manager.h"
#include "audio/mci/mci.h"
#include "audio/mci/mci_music.h"
#include "world/world_state.h"
#include "runtime/support/console.h"

// Plays each loaded sound on a small group of engine sources and passes music to the Mp3
// functions, with volume changes spread over ticks. Load makes a sound, a slot record holds it by
// index, and Free or the release of its slot ends it. SetVolume and SetMusicVolume only store a
// step and a frame count; Tick applies them and pushes the result to whatever is sounding. The
// music's name, volume and fade live in g_SoundHardwareState, and an empty musicFile means that no
// music was started. Init comes first, and Quit must free the slots while the output is still
// open.
SoundHardware* g_SoundHardware = nullptr;
SoundHardwareState g_SoundHardwareState;

namespace {

std::vector<HardwareSlot> g_slots;
bool g_outputOpened = false;

// Reading the engine's error also clears it, so a call straight after an operation reports that
// operation and leaves nothing behind for the next check.
void PrintError() {
    const int32_t error = alGetError();
    if (error != AL_NO_ERROR) MainConsole->Output("AL Error : %08x(%d)\n", error, error);
}

bool SourcePlaying(int32_t source) {
    int32_t state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    PrintError();
    return state == AL_PLAYING;
}

}  // namespace

bool SoundHardware_Disabled() { return !g_RunnerOptions.audio; }

// Turns a time into a count of ticks, never less than 1, so callers can divide by it. At 60 frames
// per second a frame is 1000 / 60 = 16 ms in whole numbers, and 500 ms gives 31 frames; 0 ms gives
// 1. The inner max keeps the divisor at 1 when the rate is above 1000.
int32_t SoundHardware_FadeFrames(int32_t milliseconds) {
    int32_t fps = 30;
    if (g_FrameTimer.speed > 0) fps = static_cast<int32_t>(g_FrameTimer.speed);
    else if (g_World.roomSpeed > 0) fps = g_World.roomSpeed;
    // A timer speed between 0 and 1 is cut to 0 by the cast, which would divide by zero below.
    if (fps <= 0) fps = 30;
    const int32_t frames = milliseconds / std::max(1, 1000 / fps);
    return std::max(1, frames);
}

void SoundHardware::Init() {
    if (SoundHardware_Disabled()) return;
    // Set whether or not the output opens: Quit still has music and slots to clean up, and it
    // checks g_outputOpened separately before closing the output.
    g_SoundHardwareState.initialised = true;
    g_SoundHardwareState.musicFile.clear();
    g_outputOpened = OpenAL_Init();
    PrintError();
}

void SoundHardware::Quit() {
    // The state reset at the end clears initialised, so a second Quit returns here.
    if (SoundHardware_Disabled() || !g_SoundHardwareState.initialised) return;
    Audio_Shutdown();
    // The music and the aliases scripts opened go before the output: their sources live there.
    Mp3_Stop();
    MCI_CloseAll();
    Mp3_Reset();
    // Freeing the slots stops and deletes engine sources, so it has to come before the output
    // closes.
    HardwareSlots_Clear();
    if (g_outputOpened) OpenAL_Shutdown();
    g_outputOpened = false;
    g_SoundHardwareState = SoundHardwareState();
}

HardwareSound* SoundHardware::Load(const void* wave, int32_t length) {
    if (SoundHardware_Disabled()) return nullptr;
    const int32_t buffer = AL_LoadWavFromMemory(wave, length);
    if (buffer == 0) {
        MainConsole->Output("error on loading sfx\n");
        // Clears the error the failed load may have left, so that a later check does not report it
        // as its own.
        alGetError();
        return nullptr;
    }
    const int32_t error = alGetError();
    if (error != AL_NO_ERROR) {
        MainConsole->Output("AL error on load %08x(%d)\n", error, error);
        return nullptr;
    }
    HardwareSound* sound = new HardwareSound();
    sound->buffer = buffer;
    // The four sources share one buffer, which lets up to four plays of the same sound overlap
    // without copying its samples.
    alGenSources(kHardwareSources, sound->sources);
    PrintError();
    for (int32_t source : sound->sources) {
        alSourcei(source, AL_BUFFER, buffer);
        PrintError();
        alBufferLabel(buffer, g_SoundHardwareState.loadingName.c_str());
        PrintError();
    }
    return sound;
}

// Needs no disabled check: Load returns null in a disabled run, and null is accepted here. The
// pointer is dead afterwards, so the owner must drop it, as HardwareSlot_Release does by resetting
// the record.
void SoundHardware::Free(HardwareSound* sound) {
    if (sound == nullptr) return;
    for (int32_t source : sound->sources) alSourceStop(source);
    // Sources go before the buffer, because the engine refuses to delete a buffer that a source
    // still uses.
    alDeleteSources(kHardwareSources, sound->sources);
    alDeleteBuffers(1, &sound->buffer);
    alGetError();
    delete sound;
}

void SoundHardware::Play(HardwareSound* sound, bool loop) {
    if (SoundHardware_Disabled() || sound == nullptr) return;
    // Sources are taken in turn 0, 1, 2, 3, 0, without looking for an idle one. A fifth play
    // therefore restarts the source of the first, cutting it off if it is still sounding.
    const int32_t source = sound->sources[sound->nextSource];
    sound->nextSource = (sound->nextSource + 1) % kHardwareSources;
    // The gain is set on every play because Tick updates only sources that are sounding; an idle
    // one may hold an old level. A volume of 0.5 under a master volume of 0.8 gives 0.4.
    alSourcef(source, AL_GAIN, sound->volume * masterVolume);
    PrintError();
    alSourcei(source, AL_LOOPING, loop ? 1 : 0);
    PrintError();
    alSourcePlay(source);
    PrintError();
}

// True while at least one of the sources sounds, so overlapping plays count as one playing sound.
// A paused source does not count.
bool SoundHardware::Playing(HardwareSound* sound) {
    if (SoundHardware_Disabled() || sound == nullptr) return false;
    for (int32_t source : sound->sources)
        if (SourcePlaying(source)) return true;
    return false;
}

void SoundHardware::Stop(HardwareSound* sound) {
    if (SoundHardware_Disabled() || sound == nullptr) return;
    for (int32_t source : sound->sources) {
        alSourceStop(source);
        PrintError();
    }
}

void SoundHardware::PlayMP3(const char* file, bool loop) {
    if (SoundHardware_Disabled()) return;
    // The old music is stopped before its name is overwritten, since StopMusic also clears
    // musicFile.
    if (!g_SoundHardwareState.musicFile.empty()) StopMusic();
    g_SoundHardwareState.musicFile = file ? file : "";
    Mp3_Play(g_SoundHardwareState.musicFile.c_str(), loop, g_SoundHardwareState.musicVolume);
}

void SoundHardware::PlayMIDI(const char* file, bool loop) {
    if (SoundHardware_Disabled()) return;
    if (!g_SoundHardwareState.musicFile.empty()) StopMusic();
    std::string name = file ? file : "";
    const size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of("/\\");
    // Only a dot after the last separator starts an extension. "music/tune.mid" becomes
    // "music/tune.mp3", while "a.b/tune" keeps its folder's dot and becomes "a.b/tune.mp3".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
    g_SoundHardwareState.musicFile = name + ".mp3";
    Mp3_Play(g_SoundHardwareState.musicFile.c_str(), loop, g_SoundHardwareState.musicVolume);
}

bool SoundHardware::PlayingMP3() {
    if (SoundHardware_Disabled()) return false;
    return Mp3_Playing();
}

void SoundHardware::StopMusic() {
    if (SoundHardware_Disabled()) return;
    g_SoundHardwareState.musicFile.clear();
    Mp3_Stop();
}

// Only stores the factor. Sources already sounding keep their gain until a fade step touches their
// sound; otherwise it takes effect at the next Play.
void SoundHardware::SetMasterVolume(float volume) {
    if (SoundHardware_Disabled()) return;
    masterVolume = volume;
}

// Starts from the current volume, so a call during a fade replaces it without a jump. Going from 1
// to 0 over 500 ms at 30 frames per second takes 500 / 33 = 15 frames with a step of about -0.067.
// With 0 ms the change still waits for the next Tick.
void SoundHardware::SetVolume(HardwareSound* sound, float volume, int32_t milliseconds) {
    if (SoundHardware_Disabled() || sound == nullptr) return;
    const int32_t frames = SoundHardware_FadeFrames(milliseconds);
    sound->fadeFramesLeft = frames;
    sound->fadeStep = (volume - sound->volume) / float(frames);
}

void SoundHardware::SetMusicVolume(float volume, int32_t milliseconds) {
    if (SoundHardware_Disabled()) return;
    const int32_t frames = SoundHardware_FadeFrames(milliseconds);
    g_SoundHardwareState.musicFadeFramesLeft = frames;
    g_SoundHardwareState.musicFadeStep = (volume - g_SoundHardwareState.musicVolume) / float(frames);
}

void SoundHardware::Tick() {
    if (SoundHardware_Disabled()) return;
    // Picks up an error left by calls made since the last check, before this tick's own calls can
    // add to it.
    const int32_t error = alGetError();
    if (error != AL_NO_ERROR) MainConsole->Output("OpenAL error: %d (%s)\n", error, "SoundHardware::Tick");
    for (HardwareSlot& slot : g_slots) {
        HardwareSound* sound = slot.sound;
        if (!slot.inUse || sound == nullptr || sound->fadeFramesLeft <= 0) continue;
        // The clamp keeps summed rounding errors, or a target outside the range, from taking the
        // volume out of 0 to 1.
        sound->volume = std::clamp(sound->volume + sound->fadeStep, 0.0f, 1.0f);
        --sound->fadeFramesLeft;
        // Idle sources are skipped; Play gives them the current volume when they are next used.
        for (int32_t source : sound->sources)
            if (SourcePlaying(source)) alSourcef(source, AL_GAIN, masterVolume * sound->volume);
    }
    SoundHardwareState& s = g_SoundHardwareState;
    if (s.musicFadeFramesLeft > 0) {
        --s.musicFadeFramesLeft;
        s.musicVolume += s.musicFadeStep;
        Mp3_SetVolume(s.musicVolume);
    }
    MCI_Tick();
}

std::vector<HardwareSlot>& HardwareSlots() { return g_slots; }

// Returns an index rather than a pointer because adding a record can move the whole table; a
// pointer from HardwareSlot_Get must not be kept across this call. Kind 3 is stored as 1 so that
// the volume functions need to test only one music kind.
int32_t HardwareSlot_New(int32_t kind, HardwareSound* sound) {
    auto it = std::find_if(g_slots.begin(), g_slots.end(), [](const HardwareSlot& s) { return !s.inUse; });
    if (it == g_slots.end()) it = g_slots.insert(g_slots.end(), HardwareSlot());
    it->inUse = true;
    it->kind = kind == 3 ? 1 : kind;
    it->sound = sound;
    it->reserved = 0;
    return static_cast<int32_t>(it - g_slots.begin());
}

// The record stays in the table as a free one, so the indexes other sounds hold remain right. An
// index from before the table was emptied is out of range and does nothing, which lets sounds be
// reset after Quit.
void HardwareSlot_Release(int32_t slot) {
    HardwareSlot* s = HardwareSlot_Get(slot);
    if (s == nullptr) return;
    if (g_SoundHardware) g_SoundHardware->Free(s->sound);
    else delete s->sound;
    *s = HardwareSlot();
}

// Checks the range only: a free slot also gives a record, with a null sound that Play, Playing and
// Stop ignore.
HardwareSlot* HardwareSlot_Get(int32_t slot) {
    return slot >= 0 && size_t(slot) < g_slots.size() ? &g_slots[size_t(slot)] : nullptr;
}

void HardwareSlots_Clear() {
    for (size_t i = 0; i < g_slots.size(); ++i) HardwareSlot_Release(int32_t(i));
    g_slots.clear();
}
