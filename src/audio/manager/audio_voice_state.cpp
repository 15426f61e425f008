// audio_voice_state.cpp - what scripts ask of sounds and voices (playing, paused, existing,
// type, name, length), their gain with timed fades, pitch, track position, and the tick.
#include <algorithm>

#include "audio/al.h"
#include "audio/alu.h"
#include "audio/assets/audio_group.h"
#include "audio/assets/sound_asset.h"
#include "audio/emitter/audio_emitter.h"
#include "audio/manager/audio_manager.h"
#include "runtime/support/console.h"
#include "runtime/support/timing.h"

namespace {

// Voice ids start one above the base, since nextVoiceId begins at 400001, so the bare value 400000
// is not taken for a voice. Lower ids name sounds by range, and most calls below branch on this
// test first.
bool IsVoiceId(int32_t id) { return id > AUDIO_VOICE_BASE; }
bool VoiceIsPlayQueueId(int32_t id) { return id >= AUDIO_PLAY_QUEUE_BASE && id < AUDIO_STREAM_BASE; }

int32_t VoiceSourceState(const CAudioVoice* voice) {
    // Stays AL_INITIAL when the query fails, so a voice without a source reads as neither playing
    // nor paused.
    int32_t state = AL_INITIAL;
    alGetSourcei(Audio_VoiceSource(voice), AL_SOURCE_STATE, &state);
    return state;
}

bool HasSource(const CAudioVoice* voice) { return Audio_VoiceSource(voice) != 0; }

// Voice gain x sound gain (1 when the sound is gone) x emitter gain.
float SourceGain(const CAudioVoice* voice) {
    const CAudioSound* sound = Audio_GetSound(voice->soundId);
    float gain = voice->gain * (sound ? sound->gain : 1.0f);
    if (voice->emitter) gain *= voice->emitter->gain;
    return gain;
}

// A voice with a pending stop is left alone, so a gain change cannot reach its source during the
// countdown.
void ApplyGain(const CAudioVoice* voice) {
    if (voice->active && voice->stopping == 0 && HasSource(voice))
        alSourcef(Audio_VoiceSource(voice), AL_GAIN, SourceGain(voice));
}

// Sets a gain now (time 0) or starts a fade to it; answers true when the gain changed at once.
bool SetGainOrFade(float* gain, float* fadeStart, float* fadeTarget, uint64_t* fadeStartTime, uint64_t* fadeEndTime,
                   float target, int32_t timeMs) {
    if (target < 0) target = 0;
    if (timeMs <= 0) {
        // Equal gain alone is not enough to return early: a running fade may be passing through
        // that very value and must still be cancelled.
        if (*gain == target && *fadeEndTime == 0) return false;
        Audio_StoreGain(gain, target);
        *fadeEndTime = 0;
        return true;
    }
    // The start is the gain of this moment, so a fade that replaces a running one goes on from
    // where that one had got to, without a jump. The time is scaled by 1000 to the clock's unit:
    // 500 ms puts the end 500000 after now. As timeMs is at least 1 here, the span that
    // Audio_FadeStep divides by is never zero.
    const uint64_t now = Timing_Time();
    *fadeStart = *gain;
    *fadeTarget = target;
    *fadeStartTime = now;
    *fadeEndTime = now + static_cast<uint64_t>(timeMs) * 1000u;
    return false;
}

CAudioVoice* QueuePlayer(int32_t queueId) {
    for (CAudioVoice* voice : g_Audio.voices)
        if (voice && voice->stopping == 0 && voice->soundId == queueId) return voice;
    return nullptr;
}

// A voice that cannot be asked answers 0: null, a finished stream, no streaming layer, or a source
// query that fails and leaves the preset value.
float VoiceTrackPos(const CAudioVoice* voice) {
    if (!voice) return 0.0f;
    if (voice->streamed) {
        // Streamed positions belong to the streaming layer.
        const AudioLayerHooks& layers = Audio_LayerHooks();
        return !voice->finished && layers.streamTrackPos ? layers.streamTrackPos(voice) : 0.0f;
    }
    float seconds = 0.0f;
    alGetSourcef(Audio_VoiceSource(voice), AL_SEC_OFFSET, &seconds);
    return seconds;
}

void FadeSounds(std::vector<CAudioSound*>& table, uint64_t now) {
    for (CAudioSound* sound : table)
        if (sound)
            Audio_FadeStep(&sound->gain, sound->fadeStartGain, sound->fadeTargetGain, sound->fadeStartTime,
                           &sound->fadeEndTime, now);
}

// A stop counter of 1 becomes 2 on the next tick and 3 on the one after, where the voice is
// stopped at once. Meanwhile the early return keeps fades and gain writes away from the source.
void TickVoice(CAudioVoice* voice, uint64_t now) {
    if (voice->stopping > 0) {
        ++voice->stopping;
        if (voice->stopping == 3)
            Audio_StopVoice(voice, true);
        else if (voice->stopping > 3)
            voice->stopping = 0;
        return;
    }
    Audio_FadeStep(&voice->gain, voice->fadeStartGain, voice->fadeTargetGain, voice->fadeStartTime,
                   &voice->fadeEndTime, now);
    // Written every tick, not only during a voice fade, because the sound's or the emitter's gain
    // may have moved as well. This is how a fade on a sound record becomes audible.
    if (HasSource(voice)) alSourcef(Audio_VoiceSource(voice), AL_GAIN, SourceGain(voice));
}

}  // namespace

// Voices with a pending stop are not found, so calls that look a voice up here treat it as gone
// from the moment its stop is requested, before the source falls silent.
CAudioVoice* Audio_FindVoice(int32_t voiceId) {
    for (CAudioVoice* voice : g_Audio.voices)
        if (voice && voice->active && voice->stopping == 0 && voice->voiceId == voiceId) return voice;
    return nullptr;
}

CAudioVoice* Audio_FindQueueVoice(int32_t queueId) { return QueuePlayer(queueId); }

// A paused voice counts as playing. For streamed sounds the source state is not asked: the voice
// plays for as long as it is active, and it ends when the streaming layer releases it.
bool Audio_VoiceIsPlaying(const CAudioVoice* voice) {
    if (!voice || !voice->active) return false;
    const CAudioSound* sound = Audio_GetSound(voice->soundId);
    if (!sound) return false;
    if (sound->Streamed()) return true;
    const int32_t state = VoiceSourceState(voice);
    return state == AL_PLAYING || state == AL_PAUSED;
}

bool Audio_IsPlaying(int32_t id) {
    if (!Audio_Active()) return false;
    if (IsVoiceId(id)) return Audio_VoiceIsPlaying(Audio_FindVoice(id));
    for (const CAudioVoice* voice : g_Audio.voices)
        if (voice && voice->soundId == id && voice->stopping == 0 && Audio_VoiceIsPlaying(voice)) return true;
    return false;
}

bool Audio_IsPaused(int32_t id) {
    if (!Audio_Active()) return false;
    // Scans the list itself instead of using Audio_FindVoice, so a voice with a pending stop is
    // still considered. For a sound id, one paused voice is enough.
    for (const CAudioVoice* voice : g_Audio.voices) {
        if (!voice || !voice->active) continue;
        if ((IsVoiceId(id) ? voice->voiceId : voice->soundId) != id) continue;
        if (VoiceSourceState(voice) == AL_PAUSED) return true;
    }
    return false;
}

bool Audio_Exists(int32_t id) {
    if (!Audio_Active()) return false;
    if (IsVoiceId(id)) return Audio_VoiceIsPlaying(Audio_FindVoice(id));
    if (id >= AUDIO_PLAY_QUEUE_BASE && id < AUDIO_VOICE_BASE) return true;
    if (id >= 0 && id < Audio_SoundAssetCount()) return Audio_SoundAsset(id) != nullptr;
    return false;
}

int32_t Audio_GetType(int32_t id) {
    if (g_Audio.disabled) return -1;
    const CAudioSound* sound = Audio_GetSound(id);
    if (!sound) return -1;
    // Only a sound streamed from its own file is type 1; one decoded from compressed bytes in
    // memory is type 0, although Streamed() is true for both.
    return sound->streamedFromFile ? 1 : 0;
}

const char* Audio_GetName(int32_t id) {
    if (!Audio_Active()) return "<undefined>";
    if (IsVoiceId(id)) {
        // Swaps the voice id for the id of the sound it plays. If no voice matches, the id is
        // still in the voice range, which the test after the loop turns into the undefined name.
        for (const CAudioVoice* voice : g_Audio.voices)
            if (voice && voice->voiceId == id) id = voice->soundId;
        if (IsVoiceId(id)) return "<undefined>";
    }
    const char* name = Audio_SoundName(id);
    return name ? name : "<undefined>";
}

float Audio_GetSoundLength(int32_t id) {
    if (!Audio_Active()) return -1.0f;
    if (IsVoiceId(id)) {
        const CAudioVoice* voice = Audio_FindVoice(id);
        if (!voice) return -1.0f;
        id = voice->soundId;
    }
    CAudioSound* sound = Audio_GetSound(id);
    if (!sound) return -1.0f;
    // The computed length is kept in the record, so the buffer is measured or the stream opened
    // only until a positive length is known.
    if (sound->length > 0) return sound->length;
    // A group's loader thread makes its sounds' buffers: none of them is read before the load ends.
    if (AudioGroup_State(sound->group) == AUDIOGROUP_LOADING) return sound->length;
    const int32_t buffer = Audio_SoundBuffer(sound);
    if (!sound->Streamed() && buffer != 0) {
        int32_t size = 0, bits = 0, channels = 0, frequency = 0;
        alGetBufferi(buffer, AL_SIZE, &size);
        alGetBufferi(buffer, AL_BITS, &bits);
        alGetBufferi(buffer, AL_CHANNELS, &channels);
        alGetBufferi(buffer, AL_FREQUENCY, &frequency);
        // These checks also protect the divisions below: fewer than 8 bits would make the bytes
        // per sample zero.
        if (alGetError() != AL_NO_ERROR || bits < 8 || channels <= 0 || frequency <= 0) return -1.0f;
        // Bytes to frames: 176400 bytes in 2 channels of 16 bits give 176400 / 2 / 2 = 44100
        // frames, which is 1 second at 44100 Hz.
        const uint32_t frames = static_cast<uint32_t>(size) / static_cast<uint32_t>(channels) /
                                (static_cast<uint32_t>(bits) / 8u);
        sound->length = static_cast<float>(frames) / static_cast<float>(frequency);
    } else if (sound->Streamed() && Audio_LayerHooks().streamReadInfo) {
        Audio_LayerHooks().streamReadInfo(sound);
    }
    return sound->length;
}

// Linear from start to target. A fade from 1 to 0 that starts at 1000000 and ends at 1500000 gives
// 0.5 at 1250000. Once the end has passed, the exact target is stored and the end time cleared,
// which marks the fade as over.
void Audio_FadeStep(float* gain, float startGain, float targetGain, uint64_t startTime, uint64_t* endTime,
                    uint64_t now) {
    if (static_cast<int64_t>(*endTime) <= 0) return;
    if (now > *endTime) {
        Audio_StoreGain(gain, targetGain);
        *endTime = 0;
        return;
    }
    // Taking the smaller of start and now keeps the unsigned subtraction from wrapping when now
    // lies before the start; the elapsed time is then 0 and the gain stays at its start value.
    const double elapsed = static_cast<double>(std::min(now, *endTime) - std::min(startTime, now));
    const double span = static_cast<double>(*endTime - startTime);
    Audio_StoreGain(gain, static_cast<float>(startGain + (static_cast<double>(targetGain) - startGain) * (elapsed / span)));
}

void Audio_SetVoiceGain(CAudioVoice* voice, float gain, int32_t timeMs) {
    if (!voice) return;
    if (SetGainOrFade(&voice->gain, &voice->fadeStartGain, &voice->fadeTargetGain, &voice->fadeStartTime,
                      &voice->fadeEndTime, gain, timeMs))
        ApplyGain(voice);
}

void Audio_SetSoundGain(int32_t id, float gain, int32_t timeMs) {
    if (!Audio_Active()) return;
    if (IsVoiceId(id)) {
        Audio_SetVoiceGain(Audio_FindVoice(id), gain, timeMs);
        return;
    }
    CAudioSound* sound = Audio_GetSound(id);
    if (!sound) return;
    if (!SetGainOrFade(&sound->gain, &sound->fadeStartGain, &sound->fadeTargetGain, &sound->fadeStartTime,
                       &sound->fadeEndTime, gain, timeMs))
        return;
    // Only an immediate change is pushed to the sources here. A fade returns above and reaches
    // them through the ticks.
    for (const CAudioVoice* voice : g_Audio.voices)
        if (voice && voice->soundId == id) ApplyGain(voice);
}

float Audio_GetSoundGain(int32_t id) {
    if (!Audio_Active()) return 0.0f;
    if (IsVoiceId(id)) {
        const CAudioVoice* voice = Audio_FindVoice(id);
        return voice ? voice->gain : 0.0f;
    }
    const CAudioSound* sound = Audio_GetSound(id);
    return sound ? sound->gain : 0.0f;
}

void Audio_SetSoundPitch(int32_t id, float pitch) {
    if (!Audio_Active()) return;
    // Clamped before it is stored, so the getter answers the limited value: a request for 0 reads
    // back as 0.0039.
    pitch = std::clamp(pitch, AUDIO_MIN_PITCH, AUDIO_MAX_PITCH);
    if (IsVoiceId(id)) {
        CAudioVoice* voice = Audio_FindVoice(id);
        if (!voice) return;
        voice->pitch = pitch;
        if (HasSource(voice)) alSourcef(Audio_VoiceSource(voice), AL_PITCH, pitch);
        return;
    }
    CAudioSound* sound = Audio_GetSound(id);
    if (!sound) return;
    sound->pitch = pitch;
    for (const CAudioVoice* voice : g_Audio.voices) {
        if (!voice || voice->soundId != id || !voice->active || voice->stopping != 0 || !HasSource(voice)) continue;
        alSourcef(Audio_VoiceSource(voice), AL_PITCH, pitch * (voice->emitter ? voice->emitter->pitch : 1.0f));
    }
}

float Audio_GetSoundPitch(int32_t id) {
    if (!Audio_Active()) return 1.0f;
    if (IsVoiceId(id)) {
        const CAudioVoice* voice = Audio_FindVoice(id);
        return voice ? voice->pitch : 1.0f;
    }
    const CAudioSound* sound = Audio_GetSound(id);
    return sound ? sound->pitch : 1.0f;
}

void Audio_SetTrackPos(int32_t id, float seconds) {
    if (!Audio_Active()) return;
    if (seconds < 0) seconds = 0;
    if (VoiceIsPlayQueueId(id)) {
        MainConsole->Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    if (!IsVoiceId(id)) {
        CAudioSound* sound = Audio_GetSound(id);
        // Only stored as the sound's start position; voices already playing it do not move. A
        // position at or past the end is ignored, and so is any position while the length is
        // unknown (0 or -1).
        if (sound && seconds < Audio_GetSoundLength(id)) sound->startPosition = seconds;
        return;
    }
    CAudioVoice* voice = Audio_FindVoice(id);
    if (!voice) return;
    if (voice->streamed) {
        if (Audio_LayerHooks().streamSeek) Audio_LayerHooks().streamSeek(voice->sourceIndex, seconds);
        return;
    }
    if (!Audio_VoiceIsPlaying(voice)) return;
    alSourcef(Audio_VoiceSource(voice), AL_SEC_OFFSET, seconds);
    if (alGetError() != AL_NO_ERROR) MainConsole->Output("Set track position failed");
}

float Audio_GetTrackPos(int32_t id) {
    if (!Audio_Active()) return 0.0f;
    // A queue has no position of its own, so the voice playing it answers, or 0 when there is
    // none.
    if (VoiceIsPlayQueueId(id)) return VoiceTrackPos(QueuePlayer(id));
    if (!IsVoiceId(id)) {
        const CAudioSound* sound = Audio_GetSound(id);
        return sound ? sound->startPosition : 0.0f;
    }
    return VoiceTrackPos(Audio_FindVoice(id));
}

void Audio_Tick() {
    if (!g_Audio.inUse) return;
    // The clock is read once and shared by every fade of the tick. It is also handed to the engine
    // before the disabled check, so time stamps advance even when audio is disabled.
    g_Audio.tickTime = Timing_Time();
    const uint64_t now = g_Audio.tickTime;
    AL_SetPlayTimeStamp(static_cast<int64_t>(now));
    if (!g_Audio.firstTickSeen) {
        g_Audio.firstTickSeen = true;
        // Seeds the mix time only when the mixer has not set one yet, so a real value is not
        // overwritten.
        if (ALu_GetLastMixTime() == 0) ALu_SetLastMixTime(static_cast<int64_t>(now));
    }
    if (g_Audio.disabled) return;
    AudioGroup_Tick();
    Audio_ListenerTick();
    Audio_CheckALError("Audio_Tick Start");
    const AudioLayerHooks& layers = Audio_LayerHooks();
    if (layers.streamTick) layers.streamTick();
    // Sound fades run before the voice loop because the voices multiply in the sound's gain; in
    // the other order each source would lag one tick behind.
    for (int32_t i = 0; i < Audio_SoundAssetCount(); ++i) {
        CAudioSound* sound = Audio_SoundAsset(i);
        if (sound)
            Audio_FadeStep(&sound->gain, sound->fadeStartGain, sound->fadeTargetGain, sound->fadeStartTime,
                           &sound->fadeEndTime, now);
    }
    FadeSounds(g_Audio.bufferSounds, now);
    FadeSounds(g_Audio.playQueues, now);
    // audio_sound_gain starts a fade on a stream's record as on any sound's: without this step
    // the stream's gain would never move from where the fade began.
    FadeSounds(g_Audio.streams, now);
    for (CAudioVoice* voice : g_Audio.voices)
        if (voice && voice->active) TickVoice(voice, now);
    Audio_EmittersTick();
    if (layers.recordersTick) layers.recordersTick();
    if (layers.reclaimQueue) {
        for (size_t slot = 0; slot < g_Audio.playQueues.size(); ++slot) {
            CAudioSound* queue = g_Audio.playQueues[slot];
            if (!queue) continue;
            // Rebuilds the id from the slot: slot 3 is queue 200003.
            const int32_t queueId = AUDIO_PLAY_QUEUE_BASE + static_cast<int32_t>(slot);
            // The voice is null when nothing plays the queue, so the hook must accept that. False
            // tells it that the voice is not being released.
            layers.reclaimQueue(QueuePlayer(queueId), queue, false);
        }
    }
    Audio_CheckALError("Audio_Tick End");
}
