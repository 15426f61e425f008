// audio_group.h - audio groups: sets of sound assets whose data lives in their own file
// "audiogroup%d.dat", loaded on a thread of the group's own and unloaded at run time. Group 0 is
// the default group: always loaded, never read from a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum AudioGroupState : int32_t {
    AUDIOGROUP_UNLOADED = 0,
    AUDIOGROUP_LOADING = 1,
    AUDIOGROUP_LOADED = 2,
    AUDIOGROUP_UNLOADING = 3,
};

// What the groups ask of the voices (the audio manager installs them). Unset: no voice plays.
struct AudioGroupVoiceHooks {
    // Whether an active voice plays a sound of the group.
    bool (*groupPlaying)(int32_t group) = nullptr;
    // Stops (deferred) every active voice of a sound of the group.
    void (*stopGroup)(int32_t group) = nullptr;
};
void AudioGroup_SetVoiceHooks(const AudioGroupVoiceHooks& hooks);
// The asynchronous event sub-number of a finished load.
constexpr int32_t ASYNC_EVENT_AUDIOGROUP_LOAD = 72;
// Posts the "audiogroup_load" asynchronous event of a finished load (the request list installs
// it); unset, finished loads post nothing.
void AudioGroup_SetLoadedEventHook(void (*post)(int32_t group));

// Makes one unloaded group record per name (ids are the positions); the old records are freed.
void AudioGroup_Create(const std::vector<std::string>& names);
int32_t AudioGroup_Count();
// Builds every group's sound list from the sound assets (asset order).
void AudioGroup_ListSounds();

// audio_group_load: starts loading the group's file on its thread; true when a load started.
bool AudioGroup_LoadFile(int32_t group);
// audio_group_unload: true when the loaded group goes to unloading (its voices are stopped; its
// data is freed once none of them plays).
bool AudioGroup_Unload(int32_t group);
// The group step of the audio tick: finished loads become loaded (and post their event),
// unloading groups with no sound playing are freed.
void AudioGroup_Tick();

bool AudioGroup_IsLoaded(int32_t group);
int32_t AudioGroup_LoadProgress(int32_t group);
// The name, or "<undefined>".
const char* AudioGroup_Name(int32_t group);
// The group's state; unloaded for ids out of range.
AudioGroupState AudioGroup_State(int32_t group);
// The group's sound list (empty for ids out of range).
const std::vector<struct CAudioSound*>& AudioGroup_Sounds(int32_t group);
// audio_group_stop_all.
void AudioGroup_StopAll(int32_t group);

// Frees every group with its thread (waited for), sound list, file data and name. Runs before
// the sound assets are freed: a load thread still preparing them is waited for.
void AudioGroup_Free();
