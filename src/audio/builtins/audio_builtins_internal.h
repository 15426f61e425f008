// audio_builtins_internal.h - what the files of the audio built-ins share: the routine shape that
// answers at once (result untouched) while audio is disabled, and the routines of the run-time
// sound records and sync groups, kept in their own file.
#pragma once

#include "audio/manager/audio_manager.h"
#include "runtime/code/function_registry.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

// A built-in whose body runs only while audio is not disabled (-noaudio): a disabled run leaves
// the result as the caller initialised it.
#define AUDIO_BUILTIN(name)                                                                   \
    void name##Body(RValue* result, RValue* args);                                           \
    void name(RValue* result, CInstance*, CInstance*, int, RValue* args) {                   \
        if (g_Audio.disabled) return;                                                        \
        name##Body(result, args);                                                            \
    }                                                                                        \
    void name##Body([[maybe_unused]] RValue* result, [[maybe_unused]] RValue* args)

#define AUDIO_ROUTINE(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

// Buffer sounds, play queues, recording, streams.
AUDIO_ROUTINE(F_AudioCreateBufferSound);
AUDIO_ROUTINE(F_AudioFreeBufferSound);
AUDIO_ROUTINE(F_AudioCreatePlayQueue);
AUDIO_ROUTINE(F_AudioFreePlayQueue);
AUDIO_ROUTINE(F_AudioQueueSound);
AUDIO_ROUTINE(F_AudioStartRecording);
AUDIO_ROUTINE(F_AudioStopRecording);
AUDIO_ROUTINE(F_AudioGetRecorderCount);
AUDIO_ROUTINE(F_AudioGetRecorderInfo);
AUDIO_ROUTINE(F_AudioCreateStream);
AUDIO_ROUTINE(F_AudioDestroyStream);
// Sync groups.
AUDIO_ROUTINE(F_AudioCreateSyncGroup);
AUDIO_ROUTINE(F_AudioDestroySyncGroup);
AUDIO_ROUTINE(F_AudioPlayInSyncGroup);
AUDIO_ROUTINE(F_AudioStartSyncGroup);
AUDIO_ROUTINE(F_AudioPauseSyncGroup);
AUDIO_ROUTINE(F_AudioResumeSyncGroup);
AUDIO_ROUTINE(F_AudioStopSyncGroup);
AUDIO_ROUTINE(F_AudioSyncGroupGetTrackPos);
AUDIO_ROUTINE(F_AudioSyncGroupDebug);
AUDIO_ROUTINE(F_AudioSyncGroupIsPlaying);

// The two panels (audio_debug_panels.cpp) and the sync group the second one shows.
void AudioDebug_DrawSourcesPanel();
void AudioDebug_DrawSyncGroupPanel();
void AudioDebug_SetSyncGroup(int32_t group);
int32_t AudioDebug_SyncGroup();
