// audio_builtins_records.cpp - the built-ins of the sound records scripts make at run time (buffer
// sounds, play queues, streams), of recording, and of sync groups: wrappers over the buffer layer
// and the Ogg streaming layer.
#include <string>
#include <tuple>

#include "draw/debug_overlay.h"
#include "audio/assets/sound_asset.h"
#include "audio/buffers/audio_buffers.h"
#include "audio/builtins/audio_builtins_internal.h"
#include "audio/ogg/ogg_audio.h"
#include "data/file/file_names.h"
#include "runtime/support/console.h"


// ----- Buffer sounds, play queues, recording and streams -----
AUDIO_BUILTIN(F_AudioCreateBufferSound) {
    Value_SetReal(result, std::apply(Audio_CreateBufferSound, std::tuple{JXGI32(args, 0), JXGI32(args, 1), JXGI32(args, 2),
                                                                         JXGI32(args, 3), JXGI32(args, 4), JXGI32(args, 5)}));
}
AUDIO_BUILTIN(F_AudioFreeBufferSound) { Value_SetReal(result, Audio_FreeBufferSound(JXGI32(args, 0))); }
AUDIO_BUILTIN(F_AudioCreatePlayQueue) {
    Value_SetReal(result, std::apply(Audio_CreatePlayQueue, std::tuple{JXGI32(args, 0), JXGI32(args, 1), JXGI32(args, 2)}));
}
AUDIO_BUILTIN(F_AudioFreePlayQueue) { Value_SetReal(result, Audio_FreePlayQueue(JXGI32(args, 0))); }
AUDIO_BUILTIN(F_AudioQueueSound) {
    Value_SetReal(result,
                  std::apply(Audio_QueueSound, std::tuple{JXGI32(args, 0), JXGI32(args, 1), JXGI32(args, 2), JXGI32(args, 3)}));
}
AUDIO_BUILTIN(F_AudioStartRecording) { Value_SetReal(result, Audio_StartRecording(JXGI32(args, 0))); }
AUDIO_BUILTIN(F_AudioStopRecording) { Value_SetReal(result, Audio_StopRecording(JXGI32(args, 0))); }
// The device list is read anew at each call.
AUDIO_BUILTIN(F_AudioGetRecorderCount) { Value_SetReal(result, Audio_EnumerateRecorders()); }
AUDIO_BUILTIN(F_AudioGetRecorderInfo) { Value_SetReal(result, Audio_GetRecorderInfo(JXGI32(args, 0))); }
AUDIO_BUILTIN(F_AudioCreateStream) { Value_SetReal(result, Audio_CreateStream(JXGS(args, 0))); }
AUDIO_BUILTIN(F_AudioDestroyStream) { Value_SetReal(result, Audio_DestroyStream(JXGI32(args, 0))); }

// ----- Sync groups -----
namespace {

// A sound streamed from a file is looked for in the game's folder the first time it is asked for.
void ResolveStreamPath(CAudioSound* sound) {
    if (!sound->streamedFromFile || !sound->resolvedPath.empty()) return;
    std::string path;
    if (LoadSave_ResolveReadName(&path, sound->fileName.c_str()) == 0 && !path.empty() &&
        LoadSave_BundleFileExists(sound->fileName.c_str()))
        sound->resolvedPath = path;
}

// The sound a sync group may take, or null after the reason.
CAudioSound* SyncGroupSound(int32_t soundId) {
    CAudioSound* sound = Audio_GetSound(soundId);
    if (!sound) {
        MainConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return nullptr;
    }
    if (!sound->Streamed()) {
        MainConsole->Output("Error: cannot play uncompressed sounds in a sync group\n");
        return nullptr;
    }
    if (!Audio_GroupLoaded(sound->group)) {
        const char* name = Audio_SoundName(soundId);
        MainConsole->Output("%s: Audio Group %d is not loaded\n", name ? name : "<undefined>", sound->group);
        return nullptr;
    }
    ResolveStreamPath(sound);
    return sound;
}

}  // namespace

AUDIO_BUILTIN(F_AudioCreateSyncGroup) {
    Value_SetReal(result, Audio_Active() ? Audio_CreateSyncGroup(JXGR(args, 0) > 0) : -1);
}
AUDIO_BUILTIN(F_AudioDestroySyncGroup) {
    if (Audio_Active()) Audio_DestroySyncGroup(JXGI32(args, 0));
}
AUDIO_BUILTIN(F_AudioPlayInSyncGroup) {
    int32_t position = -1;
    if (Audio_Active()) {
        const int32_t group = JXGI32(args, 0);
        if (CAudioSound* sound = SyncGroupSound(JXGI32(args, 1))) position = Audio_PlayInSyncGroup(group, sound);
    }
    Value_SetReal(result, position);
}
AUDIO_BUILTIN(F_AudioStartSyncGroup) {
    if (Audio_Active()) Audio_StartSyncGroup(JXGI32(args, 0));
}
AUDIO_BUILTIN(F_AudioPauseSyncGroup) {
    if (Audio_Active()) Audio_PauseSyncGroup(JXGI32(args, 0));
}
AUDIO_BUILTIN(F_AudioResumeSyncGroup) {
    if (Audio_Active()) Audio_ResumeSyncGroup(JXGI32(args, 0));
}
AUDIO_BUILTIN(F_AudioStopSyncGroup) {
    if (Audio_Active()) Audio_StopSyncGroup(JXGI32(args, 0));
}
AUDIO_BUILTIN(F_AudioSyncGroupGetTrackPos) {
    Value_SetReal(result, Audio_Active() ? Audio_SyncGroupGetTrackPos(JXGI32(args, 0)) : -1);
}
AUDIO_BUILTIN(F_AudioSyncGroupIsPlaying) {
    Value_SetReal(result, Audio_Active() && Audio_SyncGroupIsPlaying(JXGI32(args, 0)) ? 1 : 0);
}

// Shows one group's panel alone; -1 switches every overlay panel off.
AUDIO_BUILTIN(F_AudioSyncGroupDebug) {
    const int32_t group = JXGI32(args, 0);
    DebugOverlay_SetFlags(group == -1 ? 0 : OVERLAY_FLAG_AUDIO2);
    AudioDebug_SetSyncGroup(group);
}
