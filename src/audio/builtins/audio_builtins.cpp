// audio_builtins.cpp - the audio manager's built-ins: thin wrappers that read their arguments,
// call one operation of the manager, the emitters, the listener or the audio groups, and store
// the result as a number (texts for the two name look-ups). Registered in a fixed order after the
// legacy sound family, which fixes their indexes in the built-in table.
#include <tuple>

#include "audio/builtins/audio_builtins.h"

#include "draw/debug_overlay.h"
#include "audio/assets/audio_group.h"
#include "audio/assets/sound_asset.h"
#include "audio/builtins/audio_builtins_internal.h"
#include "audio/emitter/audio_emitter.h"
#include "data/builtins/builtin_table.h"
#include "runtime/support/console.h"

namespace {

// Gives scripts their audio functions: each wrapper converts its arguments, makes one call into
// the audio code and stores what comes back as a number or a text. Truth values go through SetBool
// as 1 or 0 and listener masks through SetMask. Wrappers without an answer leave the result as
// they found it. The kAudio table ties each script name to its wrapper and argument count, and
// Audio_RegisterBuiltins hands that table to the built-in system and connects the two debug
// panels. The wrappers hold no state of their own, so what lasts between calls lives in the audio
// code they call.
void SetBool(RValue* result, bool value) { Value_SetReal(result, value ? 1.0 : 0.0); }
// A double holds every 32-bit unsigned value exactly, so a mask with all bits set reaches the
// script as 4294967295 and not as -1.
void SetMask(RValue* result, uint32_t mask) { Value_SetReal(result, double(mask)); }

// ----- Listener -----
AUDIO_BUILTIN(F_AudioListenerPosition) {
    // The braces of the tuple make the arguments convert strictly from left to right, an order a
    // plain call would leave to the compiler. The wrappers with several arguments use this form,
    // so that when more than one argument is bad, the first is met first.
    std::apply(Audio_ListenerPosition, std::tuple{JXGF(args, 0), JXGF(args, 1), JXGF(args, 2)});
}
AUDIO_BUILTIN(F_AudioListenerVelocity) {
    std::apply(Audio_ListenerVelocity, std::tuple{JXGF(args, 0), JXGF(args, 1), JXGF(args, 2)});
}
AUDIO_BUILTIN(F_AudioListenerOrientation) {
    // All six numbers go over in script order, with no regrouping or normalising here.
    std::apply(Audio_ListenerOrientation,
               std::tuple{JXGF(args, 0), JXGF(args, 1), JXGF(args, 2), JXGF(args, 3), JXGF(args, 4), JXGF(args, 5)});
}
// The indexed forms act on listener 0 only.
AUDIO_BUILTIN(F_AudioListenerSetPosition) {
    // Argument 0 is the listener index, so the coordinates start at 1: a call with (0, 10, 20, 30)
    // does what audio_listener_position does with (10, 20, 30). For another index nothing happens,
    // there is no message, and the remaining arguments are not read.
    if (JXGI32(args, 0) == 0) {
        std::apply(Audio_ListenerPosition, std::tuple{JXGF(args, 1), JXGF(args, 2), JXGF(args, 3)});
    }
}
AUDIO_BUILTIN(F_AudioListenerSetVelocity) {
    // Follows the same rule as the position: an index other than 0 is ignored silently.
    if (JXGI32(args, 0) == 0) {
        std::apply(Audio_ListenerVelocity, std::tuple{JXGF(args, 1), JXGF(args, 2), JXGF(args, 3)});
    }
}
AUDIO_BUILTIN(F_AudioListenerSetOrientation) {
    // The index shifts the six orientation values to arguments 1 to 6, which is why the table
    // gives this form seven arguments and the older form six.
    if (JXGI32(args, 0) == 0) {
        std::apply(Audio_ListenerOrientation,
                   std::tuple{JXGF(args, 1), JXGF(args, 2), JXGF(args, 3), JXGF(args, 4), JXGF(args, 5), JXGF(args, 6)});
    }
}
AUDIO_BUILTIN(F_AudioListenerGetData) { Value_SetReal(result, Audio_ListenerGetData(JXGI32(args, 0))); }
// The form without an index always sets listener 0, so audio_master_gain(0.5) equals
// audio_set_master_gain(0, 0.5).
AUDIO_BUILTIN(F_AudioMasterGain) { Audio_SetMasterGain(0, JXGF(args, 0)); }
// Unlike the listener setters above, this passes the index on without testing it; the manager
// decides what an index other than 0 means.
AUDIO_BUILTIN(F_AudioSetMasterGain) { std::apply(Audio_SetMasterGain, std::tuple{JXGI32(args, 0), JXGF(args, 1)}); }
AUDIO_BUILTIN(F_AudioGetMasterGain) { Value_SetReal(result, Audio_GetMasterGain(JXGI32(args, 0))); }
AUDIO_BUILTIN(F_AudioGetListenerInfo) { Value_SetReal(result, Audio_GetListenerInfo(JXGI32(args, 0))); }
// A constant that agrees with the indexed setters, which accept only index 0. Supporting more
// listeners would mean changing both.
AUDIO_BUILTIN(F_AudioGetListenerCount) { Value_SetReal(result, 1); }
AUDIO_BUILTIN(F_AudioGetListenerMask) { SetMask(result, Audio_GetListenerMask()); }
// Masks are read unsigned here and returned through SetMask, so the top bit does not turn into a
// sign on the way in or out.
AUDIO_BUILTIN(F_AudioSetListenerMask) { Audio_SetListenerMask(JXGU32(args, 0)); }
AUDIO_BUILTIN(F_AudioFalloffSetModel) { Audio_FalloffSetModel(JXGI32(args, 0)); }

// ----- Emitters -----
AUDIO_BUILTIN(F_AudioEmitterCreate) { Value_SetReal(result, Audio_CreateEmitter()); }
AUDIO_BUILTIN(F_AudioEmitterFree) { Audio_FreeEmitter(JXGI32(args, 0)); }
AUDIO_BUILTIN(F_AudioEmitterExists) { SetBool(result, Audio_EmitterExists(JXGI32(args, 0))); }
AUDIO_BUILTIN(F_AudioEmitterPosition) {
    // An emitter call puts the emitter id first as an integer and the values after it as floats.
    // The getter must suit the parameter: std::apply would accept an integer for a float without
    // complaint, and the fraction would already be gone.
    std::apply(Audio_EmitterPosition, std::tuple{JXGI32(args, 0), JXGF(args, 1), JXGF(args, 2), JXGF(args, 3)});
}
AUDIO_BUILTIN(F_AudioEmitterVelocity) {
    std::apply(Audio_EmitterVelocity, std::tuple{JXGI32(args, 0), JXGF(args, 1), JXGF(args, 2), JXGF(args, 3)});
}
AUDIO_BUILTIN(F_AudioEmitterGain) { std::apply(Audio_EmitterGain, std::tuple{JXGI32(args, 0), JXGF(args, 1)}); }
AUDIO_BUILTIN(F_AudioEmitterPitch) { std::apply(Audio_EmitterPitch, std::tuple{JXGI32(args, 0), JXGF(args, 1)}); }
AUDIO_BUILTIN(F_AudioEmitterFalloff) {
    std::apply(Audio_EmitterFalloff, std::tuple{JXGI32(args, 0), JXGF(args, 1), JXGF(args, 2), JXGF(args, 3)});
}
AUDIO_BUILTIN(F_AudioEmitterGetGain) { Value_SetReal(result, Audio_EmitterGetGain(JXGI32(args, 0))); }
AUDIO_BUILTIN(F_AudioEmitterGetPitch) { Value_SetReal(result, Audio_EmitterGetPitch(JXGI32(args, 0))); }
// One function serves six getters through a selector: 0 to 2 give the position's x, y and z, and 3
// to 5 the velocity's. The numbers must stay in step with Audio_EmitterGetCoordinate, since a
// wrong one still compiles and returns another coordinate.
AUDIO_BUILTIN(F_AudioEmitterGetX) { Value_SetReal(result, Audio_EmitterGetCoordinate(JXGI32(args, 0), 0)); }
AUDIO_BUILTIN(F_AudioEmitterGetY) { Value_SetReal(result, Audio_EmitterGetCoordinate(JXGI32(args, 0), 1)); }
AUDIO_BUILTIN(F_AudioEmitterGetZ) { Value_SetReal(result, Audio_EmitterGetCoordinate(JXGI32(args, 0), 2)); }
// The velocity half of the selector starts here, so each velocity axis is its position axis plus
// 3.
AUDIO_BUILTIN(F_AudioEmitterGetVx) { Value_SetReal(result, Audio_EmitterGetCoordinate(JXGI32(args, 0), 3)); }
AUDIO_BUILTIN(F_AudioEmitterGetVy) { Value_SetReal(result, Audio_EmitterGetCoordinate(JXGI32(args, 0), 4)); }
AUDIO_BUILTIN(F_AudioEmitterGetVz) { Value_SetReal(result, Audio_EmitterGetCoordinate(JXGI32(args, 0), 5)); }
AUDIO_BUILTIN(F_AudioEmitterGetListenerMask) { SetMask(result, Audio_EmitterGetListenerMask(JXGI32(args, 0))); }
AUDIO_BUILTIN(F_AudioEmitterSetListenerMask) {
    std::apply(Audio_EmitterSetListenerMask, std::tuple{JXGI32(args, 0), JXGU32(args, 1)});
}

// ----- Playing and voices -----
AUDIO_BUILTIN(F_AudioPlaySound) {
    // The order differs between the play calls: here the float is the second argument, while
    // audio_play_sound_on and audio_play_sound_at take theirs last. Copying a line from one
    // wrapper to another therefore needs the getters checked again.
    Value_SetReal(result, std::apply(Audio_PlaySimpleSound, std::tuple{JXGI32(args, 0), JXGF(args, 1), JXGI32(args, 2)}));
}
AUDIO_BUILTIN(F_AudioPlaySoundOn) {
    Value_SetReal(result,
                  std::apply(Audio_PlaySound, std::tuple{JXGI32(args, 0), JXGI32(args, 1), JXGI32(args, 2), JXGF(args, 3)}));
}
AUDIO_BUILTIN(F_AudioPlaySoundAt) {
    // Nine arguments arrive in one call: the sound, six floats, an integer and a last float. The
    // result is stored as a number, as in the other play calls.
    Value_SetReal(result, std::apply(Audio_PlaySoundAt,
                                     std::tuple{JXGI32(args, 0), JXGF(args, 1), JXGF(args, 2), JXGF(args, 3), JXGF(args, 4),
                                                JXGF(args, 5), JXGF(args, 6), JXGI32(args, 7), JXGF(args, 8)}));
}
// The id is passed on as it came, with no test here of whether it names a sound or a playing
// voice.
AUDIO_BUILTIN(F_AudioStopSound) { Audio_StopSound(JXGI32(args, 0)); }
AUDIO_BUILTIN(F_AudioPauseSound) { Audio_PauseSound(JXGI32(args, 0)); }
AUDIO_BUILTIN(F_AudioResumeSound) { Audio_ResumeSound(JXGI32(args, 0)); }
AUDIO_BUILTIN(F_AudioPauseAll) { Audio_PauseAll(); }
AUDIO_BUILTIN(F_AudioResumeAll) { Audio_ResumeAll(); }
// Scripts' stop-all is the deferred one; game end stops at once.
AUDIO_BUILTIN(F_AudioStopAll) { Audio_StopAll(false); }
AUDIO_BUILTIN(F_AudioIsPlaying) { SetBool(result, Audio_IsPlaying(JXGI32(args, 0))); }
AUDIO_BUILTIN(F_AudioIsPaused) { SetBool(result, Audio_IsPaused(JXGI32(args, 0))); }
// Registered under two names, audio_exists and audio_sound_is_playable, so a change here alters
// both.
AUDIO_BUILTIN(F_AudioExists) { SetBool(result, Audio_Exists(JXGI32(args, 0))); }
// Reports the manager's own flag, which can be false, whereas audio_system_is_available answers 1
// in every case.
AUDIO_BUILTIN(F_AudioSystem) { SetBool(result, g_Audio.inUse); }
AUDIO_BUILTIN(F_AudioGetType) { Value_SetReal(result, Audio_GetType(JXGI32(args, 0))); }
AUDIO_BUILTIN(F_AudioGetName) { Value_SetString(result, Audio_GetName(JXGI32(args, 0))); }
AUDIO_BUILTIN(F_AudioSoundLength) { Value_SetReal(result, Audio_GetSoundLength(JXGI32(args, 0))); }
// A new count rebuilds the voice list, so voice pointers kept elsewhere can go stale. The play
// queues look theirs up in the list before each use for this reason.
AUDIO_BUILTIN(F_AudioChannelNum) { Audio_SetChannelCount(JXGI32(args, 0)); }
// The third argument is a time in milliseconds, the same value F_AudioGroupSetGain passes on for
// each sound of a group.
AUDIO_BUILTIN(F_AudioSoundGain) { std::apply(Audio_SetSoundGain, std::tuple{JXGI32(args, 0), JXGF(args, 1), JXGI32(args, 2)}); }
AUDIO_BUILTIN(F_AudioSoundPitch) { std::apply(Audio_SetSoundPitch, std::tuple{JXGI32(args, 0), JXGF(args, 1)}); }
AUDIO_BUILTIN(F_AudioSoundGetGain) { Value_SetReal(result, Audio_GetSoundGain(JXGI32(args, 0))); }
AUDIO_BUILTIN(F_AudioSoundGetPitch) { Value_SetReal(result, Audio_GetSoundPitch(JXGI32(args, 0))); }
AUDIO_BUILTIN(F_AudioSoundSetTrackPosition) { std::apply(Audio_SetTrackPos, std::tuple{JXGI32(args, 0), JXGF(args, 1)}); }
AUDIO_BUILTIN(F_AudioSoundGetTrackPosition) { Value_SetReal(result, Audio_GetTrackPos(JXGI32(args, 0))); }
AUDIO_BUILTIN(F_AudioSoundGetListenerMask) { SetMask(result, Audio_SoundGetListenerMask(JXGI32(args, 0))); }
AUDIO_BUILTIN(F_AudioSoundSetListenerMask) {
    std::apply(Audio_SoundSetListenerMask, std::tuple{JXGI32(args, 0), JXGU32(args, 1)});
}

// The system-wide query answers even when audio is disabled.
void F_AudioSystemIsAvailable(RValue* result, CInstance*, CInstance*, int, RValue*) { Value_SetReal(result, 1); }

// ----- The music built-ins of the older interface: a log line each -----
AUDIO_BUILTIN(F_AudioPlayMusic) { MainConsole->Output("audio_play_music :: deprecated function\n"); }
// The old music functions keep their names and table rows, so scripts that call them still find
// them, but they read no argument and touch no sound.
AUDIO_BUILTIN(F_AudioStopMusic) { MainConsole->Output("audio_stop_music :: deprecated function\n"); }
AUDIO_BUILTIN(F_AudioPauseMusic) { MainConsole->Output("audio_pause_music :: deprecated function\n"); }
AUDIO_BUILTIN(F_AudioResumeMusic) { MainConsole->Output("audio_resume_music :: deprecated function\n"); }
AUDIO_BUILTIN(F_AudioMusicGain) { MainConsole->Output("audio_music_gain :: deprecated function\n"); }
AUDIO_BUILTIN(F_AudioMusicIsPlaying) {
    MainConsole->Output("audio_music_is_playing :: deprecated function\n");
    // The one old music function that gives an answer: it stores 0, so a script that tests it sees
    // no music playing.
    Value_SetReal(result, 0);
}

// ----- Audio groups -----
AUDIO_BUILTIN(F_AudioGroupLoad) { SetBool(result, AudioGroup_LoadFile(JXGI32(args, 0))); }
// The truth value is whatever the group code returns; an unknown group number is not caught here.
AUDIO_BUILTIN(F_AudioGroupUnload) { SetBool(result, AudioGroup_Unload(JXGI32(args, 0))); }
AUDIO_BUILTIN(F_AudioGroupIsLoaded) { SetBool(result, AudioGroup_IsLoaded(JXGI32(args, 0))); }
AUDIO_BUILTIN(F_AudioGroupLoadProgress) { Value_SetReal(result, AudioGroup_LoadProgress(JXGI32(args, 0))); }
AUDIO_BUILTIN(F_AudioGroupName) { Value_SetString(result, AudioGroup_Name(JXGI32(args, 0))); }
AUDIO_BUILTIN(F_AudioGroupStopAll) { AudioGroup_StopAll(JXGI32(args, 0)); }
AUDIO_BUILTIN(F_AudioGroupSetGain) {
    const int32_t group = JXGI32(args, 0);
    const float gain = JXGF(args, 1);
    const int32_t timeMs = JXGI32(args, 2);
    // The group has no gain of its own in this call. Each sound asset whose group matches gets the
    // call audio_sound_gain would make, and empty asset slots are skipped. With sounds 0 and 2 in
    // group 1 and sound 1 in group 0, setting group 1 changes ids 0 and 2. A group without sounds
    // changes nothing.
    for (int32_t id = 0; id < Audio_SoundAssetCount(); ++id)
        if (const CAudioSound* sound = Audio_SoundAsset(id); sound && sound->group == group)
            Audio_SetSoundGain(id, gain, timeMs);
}

// ----- Debug panels: each switches every other overlay panel off -----
AUDIO_BUILTIN(F_AudioDebug) { DebugOverlay_SetFlags(JXGR(args, 0) > 0 ? OVERLAY_FLAG_AUDIO : 0); }

// Each row holds the script name, the wrapper and the argument count, which should cover the
// highest argument the wrapper reads. A row put in front of audio_system would shift it and the 89
// rows after it by one index, so a new built-in belongs at the end. Some wrappers, such as those
// for sync groups, streams and recording, are not defined in this file but hold their place in the
// same order.
constexpr BuiltinEntry kAudio[] = {
    {"audio_listener_position", F_AudioListenerPosition, 3},
    {"audio_listener_velocity", F_AudioListenerVelocity, 3},
    {"audio_listener_orientation", F_AudioListenerOrientation, 6},
    {"audio_emitter_position", F_AudioEmitterPosition, 4},
    {"audio_emitter_velocity", F_AudioEmitterVelocity, 4},
    {"audio_system", F_AudioSystem, 0},
    {"audio_emitter_create", F_AudioEmitterCreate, 0},
    {"audio_emitter_free", F_AudioEmitterFree, 1},
    {"audio_play_sound", F_AudioPlaySound, 3},
    {"audio_play_sound_on", F_AudioPlaySoundOn, 4},
    {"audio_play_sound_at", F_AudioPlaySoundAt, 9},
    {"audio_falloff_set_model", F_AudioFalloffSetModel, 1},
    {"audio_stop_sound", F_AudioStopSound, 1},
    {"audio_pause_sound", F_AudioPauseSound, 1},
    {"audio_resume_sound", F_AudioResumeSound, 1},
    {"audio_pause_all", F_AudioPauseAll, 0},
    {"audio_resume_all", F_AudioResumeAll, 0},
    {"audio_is_playing", F_AudioIsPlaying, 1},
    {"audio_is_paused", F_AudioIsPaused, 1},
    {"audio_exists", F_AudioExists, 1},
    {"audio_system_is_available", F_AudioSystemIsAvailable, 0},
    {"audio_sound_is_playable", F_AudioExists, 1},
    {"audio_master_gain", F_AudioMasterGain, 1},
    {"audio_emitter_exists", F_AudioEmitterExists, 1},
    {"audio_get_type", F_AudioGetType, 1},
    {"audio_emitter_gain", F_AudioEmitterGain, 2},
    {"audio_emitter_pitch", F_AudioEmitterPitch, 2},
    {"audio_emitter_falloff", F_AudioEmitterFalloff, 4},
    {"audio_channel_num", F_AudioChannelNum, 1},
    {"audio_play_music", F_AudioPlayMusic, 2},
    {"audio_stop_music", F_AudioStopMusic, 0},
    {"audio_pause_music", F_AudioPauseMusic, 0},
    {"audio_resume_music", F_AudioResumeMusic, 0},
    {"audio_music_is_playing", F_AudioMusicIsPlaying, 0},
    {"audio_music_gain", F_AudioMusicGain, 2},
    {"audio_sound_gain", F_AudioSoundGain, 3},
    {"audio_sound_pitch", F_AudioSoundPitch, 2},
    {"audio_stop_all", F_AudioStopAll, 0},
    {"audio_sound_length", F_AudioSoundLength, 1},
    {"audio_emitter_get_gain", F_AudioEmitterGetGain, 1},
    {"audio_emitter_get_pitch", F_AudioEmitterGetPitch, 1},
    {"audio_emitter_get_x", F_AudioEmitterGetX, 1},
    {"audio_emitter_get_y", F_AudioEmitterGetY, 1},
    {"audio_emitter_get_z", F_AudioEmitterGetZ, 1},
    {"audio_emitter_get_vx", F_AudioEmitterGetVx, 1},
    {"audio_emitter_get_vy", F_AudioEmitterGetVy, 1},
    {"audio_emitter_get_vz", F_AudioEmitterGetVz, 1},
    {"audio_listener_set_position", F_AudioListenerSetPosition, 4},
    {"audio_listener_set_velocity", F_AudioListenerSetVelocity, 4},
    {"audio_listener_set_orientation", F_AudioListenerSetOrientation, 7},
    {"audio_listener_get_data", F_AudioListenerGetData, 1},
    {"audio_set_master_gain", F_AudioSetMasterGain, 2},
    {"audio_get_master_gain", F_AudioGetMasterGain, 1},
    {"audio_sound_get_gain", F_AudioSoundGetGain, 1},
    {"audio_sound_get_pitch", F_AudioSoundGetPitch, 1},
    {"audio_get_name", F_AudioGetName, 1},
    {"audio_sound_set_track_position", F_AudioSoundSetTrackPosition, 2},
    {"audio_sound_get_track_position", F_AudioSoundGetTrackPosition, 1},
    {"audio_group_load", F_AudioGroupLoad, 1},
    {"audio_group_unload", F_AudioGroupUnload, 1},
    {"audio_group_is_loaded", F_AudioGroupIsLoaded, 1},
    {"audio_group_load_progress", F_AudioGroupLoadProgress, 1},
    {"audio_group_name", F_AudioGroupName, 1},
    {"audio_group_stop_all", F_AudioGroupStopAll, 1},
    {"audio_group_set_gain", F_AudioGroupSetGain, 3},
    {"audio_create_buffer_sound", F_AudioCreateBufferSound, 6},
    {"audio_free_buffer_sound", F_AudioFreeBufferSound, 1},
    {"audio_create_play_queue", F_AudioCreatePlayQueue, 3},
    {"audio_free_play_queue", F_AudioFreePlayQueue, 1},
    {"audio_queue_sound", F_AudioQueueSound, 4},
    {"audio_start_recording", F_AudioStartRecording, 1},
    {"audio_stop_recording", F_AudioStopRecording, 1},
    {"audio_get_recorder_count", F_AudioGetRecorderCount, 0},
    {"audio_get_recorder_info", F_AudioGetRecorderInfo, 1},
    {"audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1},
    {"audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2},
    {"audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1},
    {"audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2},
    {"audio_get_listener_mask", F_AudioGetListenerMask, 0},
    {"audio_set_listener_mask", F_AudioSetListenerMask, 1},
    {"audio_get_listener_info", F_AudioGetListenerInfo, 1},
    {"audio_get_listener_count", F_AudioGetListenerCount, 0},
    {"audio_create_sync_group", F_AudioCreateSyncGroup, 1},
    {"audio_destroy_sync_group", F_AudioDestroySyncGroup, 1},
    // Registered with four arguments; only the group and the sound are read.
    {"audio_play_in_sync_group", F_AudioPlayInSyncGroup, 4},
    {"audio_start_sync_group", F_AudioStartSyncGroup, 1},
    {"audio_pause_sync_group", F_AudioPauseSyncGroup, 1},
    {"audio_resume_sync_group", F_AudioResumeSyncGroup, 1},
    {"audio_stop_sync_group", F_AudioStopSyncGroup, 1},
    {"audio_sync_group_get_track_pos", F_AudioSyncGroupGetTrackPos, 1},
    {"audio_sync_group_debug", F_AudioSyncGroupDebug, 1},
    {"audio_sync_group_is_playing", F_AudioSyncGroupIsPlaying, 1},
    {"audio_create_stream", F_AudioCreateStream, 1},
    {"audio_destroy_stream", F_AudioDestroyStream, 1},
    {"audio_debug", F_AudioDebug, 1},
};
// Stops the build when a row is added or lost, since that would move the indexes of whatever is
// registered next. It does not notice two rows that changed places.
static_assert(sizeof kAudio / sizeof kAudio[0] == 95, "the audio family has 95 built-ins");

}  // namespace

void Audio_RegisterBuiltins() {
    // The array itself is the template argument, which requires static storage; a plain local
    // array would not compile here.
    Builtins_AddTable<kAudio>();
    // Only ties the drawing function to its flag. The panel shows once audio_debug is called with
    // a number above 0; 0 or a negative number clears the flags.
    DebugOverlay_SetPanel(OVERLAY_FLAG_AUDIO, AudioDebug_DrawSourcesPanel);
    // The sync group panel has a flag of its own, which audio_debug does not set.
    DebugOverlay_SetPanel(OVERLAY_FLAG_AUDIO2, AudioDebug_DrawSyncGroupPanel);
}
