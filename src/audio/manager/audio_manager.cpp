// audio_manager.cpp - voices over a fixed pool of engine sources: start-up and shutdown, id
// resolution, allocation (reuse, then growth, then stealing by priority), start, stop, pause
// and resume.
#include "audio/manager/audio_manager.h"

#include <algorithm>

#include "audio/al.h"
#include "audio/assets/audio_group.h"
#include "audio/emitter/audio_emitter.h"
#include "data/ds/ds_tables.h"
#include "runtime/support/console.h"
#include "runtime/support/seam_registry.h"

// Plays sounds as voices, each tied by index to one engine source, and hands out a fresh id for
// every play. The play functions resolve the sound, get a voice from Audio_AllocVoice, set up its
// source and pass both to Audio_StartVoice. Stopping goes through Audio_StopVoice, which either
// mutes and marks the voice or ends it at once through Audio_ReleaseVoice or the streaming layer.
// Streams and play queues are reached through the layer hooks, which may be unset. Audio_Configure
// must come before Audio_Init, because its flags decide whether anything starts. The shared state
// is never deleted, so it stays valid until the process ends.
AudioManagerState& g_Audio = *new AudioManagerState;

namespace {

Seam<AudioLayerHooks> g_layers{"Audio_SetLayerHooks"};

void FreeSounds(std::vector<CAudioSound*>& table) {
    for (CAudioSound*& sound : table) delete sound;
    table.clear();
}

CAudioSound* Slot(const std::vector<CAudioSound*>& table, int32_t slot) {
    return (slot >= 0 && slot < static_cast<int32_t>(table.size())) ? table[static_cast<size_t>(slot)] : nullptr;
}

// The range is half-open: the base of the streams is no longer a queue.
bool ManagerIsPlayQueueId(int32_t id) { return id >= AUDIO_PLAY_QUEUE_BASE && id < AUDIO_STREAM_BASE; }

int32_t ManagerSourceState(const CAudioVoice* voice) {
    // Starts as AL_INITIAL so that a query that writes nothing reads as an idle source.
    int32_t state = AL_INITIAL;
    alGetSourcei(Audio_VoiceSource(voice), AL_SOURCE_STATE, &state);
    return state;
}

bool GroupLoaded(const CAudioSound* sound) { return Audio_GroupLoaded(sound->group); }

const char* SoundLabel(int32_t soundId) {
    const char* name = Audio_SoundName(soundId);
    return name ? name : "<undefined>";
}

// Sound and group tests shared by the play forms; `missing` is what an unknown sound answers.
CAudioSound* PlayableSound(int32_t soundId, int32_t missing, int32_t unloaded, int32_t* result) {
    // The two failure answers are parameters because the play forms differ: Audio_PlaySimpleSound
    // gives 0 for an unknown sound and -1 for an unloaded group, Audio_PlaySoundAt 0 for both. The
    // result is written only when null is returned.
    CAudioSound* sound = Audio_GetSound(soundId);
    if (!sound) {
        MainConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        *result = missing;
        return nullptr;
    }
    if (!GroupLoaded(sound)) {
        MainConsole->Output("%s: Audio Group %d is not loaded\n", SoundLabel(soundId), sound->group);
        *result = unloaded;
        return nullptr;
    }
    return sound;
}

void FillVoice(CAudioVoice* voice, int32_t soundId, int32_t loop, float priority) {
    // A new id for every play means that a handle to an earlier play no longer matches once the
    // record is reused.
    voice->voiceId = g_Audio.nextVoiceId++;
    voice->soundId = soundId;
    voice->gain = 1.0f;
    // The record may come back from a voice whose pitch a script set: the new voice plays at the
    // sound's pitch, and its own pitch must say so.
    voice->pitch = 1.0f;
    voice->fadeEndTime = 0;
    voice->listenerMask = g_Audio.defaultListenerMask;
    voice->loop = loop >= 1;
    voice->priority = priority;
}

void ErrorLine(const char* format, int32_t value) {
    if (alGetError() != AL_NO_ERROR) MainConsole->Output(format, value);
}

void ErrorLine(const char* text) {
    if (alGetError() != AL_NO_ERROR) MainConsole->Output("%s", text);
}

// Callers pass the record's own position in the voice table, so voice i always uses source i.
CAudioVoice* NewVoiceRecord(int32_t sourceIndex) {
    auto* voice = new CAudioVoice();
    voice->sourceIndex = sourceIndex;
    voice->listenerMask = g_Audio.defaultListenerMask;
    return voice;
}

// The voice to steal: the lowest priority strictly below `priority`, the earliest on a tie.
CAudioVoice* StealCandidate(float priority, bool newStreamed) {
    CAudioVoice* best = nullptr;
    for (CAudioVoice* voice : g_Audio.voices) {
        // A streamed voice may be taken only for another streamed sound; a plain sound has to find
        // a plain victim.
        if (!voice || (voice->streamed && !newStreamed)) continue;
        // Equal priority is not enough: a new sound at 10 cannot displace a voice at 10, only one
        // below it.
        if (voice->priority >= priority) continue;
        if (!best || voice->priority < best->priority) best = voice;
    }
    return best;
}

void DeleteSources() {
    // Detaching the buffers first leaves no source holding one when the sounds are freed later.
    for (int32_t source : g_Audio.sources) alSourcei(source, AL_BUFFER, 0);
    if (!g_Audio.sources.empty()) alDeleteSources(static_cast<int32_t>(g_Audio.sources.size()), g_Audio.sources.data());
    g_Audio.sources.clear();
}

void DeleteVoices() {
    for (CAudioVoice*& voice : g_Audio.voices) delete voice;
    g_Audio.voices.clear();
}

template <typename Fn>
void ForVoicesOf(int32_t id, Fn fn) {
    // An id above the voice base names one play, and a lower one a sound with perhaps many voices.
    // Idle records keep their last soundId and are passed on too, so the callback must check for
    // active itself.
    if (id > AUDIO_VOICE_BASE) {
        for (CAudioVoice* voice : g_Audio.voices)
            if (voice && voice->voiceId == id) fn(voice);
        return;
    }
    for (CAudioVoice* voice : g_Audio.voices)
        if (voice && voice->soundId == id) fn(voice);
}

}  // namespace

void Audio_SetLayerHooks(const AudioLayerHooks& hooks) { g_layers = hooks; }
const AudioLayerHooks& Audio_LayerHooks() { return g_layers; }

// Group 0 counts as loaded without asking, so its sounds never wait for a group load.
bool Audio_GroupLoaded(int32_t group) { return group == 0 || AudioGroup_IsLoaded(group); }

bool Audio_GroupPlaying(int32_t group) {
    for (const CAudioVoice* voice : g_Audio.voices) {
        if (!voice || !voice->active) continue;
        // Only sound assets belong to a group; ids from the buffer sounds upwards are left out.
        const CAudioSound* sound = voice->soundId < AUDIO_BUFFER_SOUND_BASE ? Audio_SoundAsset(voice->soundId) : nullptr;
        if (sound && sound->group == group) return true;
    }
    return false;
}

void Audio_StopGroup(int32_t group) {
    for (CAudioVoice* voice : g_Audio.voices) {
        if (!voice || !voice->active) continue;
        const CAudioSound* sound = voice->soundId < AUDIO_BUFFER_SOUND_BASE ? Audio_SoundAsset(voice->soundId) : nullptr;
        // This is the gradual stop, so the group's voices stay active, and Audio_GroupPlaying
        // stays true, until they are finished off later.
        if (sound && sound->group == group) Audio_StopVoice(voice, false);
    }
}

// Only sets flags. It has to precede Audio_Init, and clearing inUse has to wait until after
// Audio_Shutdown, which does nothing without it.
void Audio_Configure(bool inUse, bool disabled) {
    g_Audio.inUse = inUse;
    g_Audio.disabled = disabled;
}

bool Audio_Active() { return g_Audio.inUse && !g_Audio.disabled; }

int32_t Audio_CheckALError(const char* tag) {
    const int32_t error = alGetError();
    if (error == AL_NO_ERROR) return 0;
    if (tag)
        MainConsole->Output("OpenAL error: %d (%s)\n", error, tag);
    else
        MainConsole->Output("OpenAL error: %d\n", error);
    return error;
}

void Audio_Init() {
    if (g_Audio.disabled) {
        // Clearing inUse makes later checks of that flag alone, as in Audio_StopAll and
        // Audio_Shutdown, return at once in a disabled run.
        g_Audio.inUse = false;
        return;
    }
    if (!g_Audio.inUse) return;
    AudioGroupVoiceHooks groupHooks;
    groupHooks.groupPlaying = Audio_GroupPlaying;
    groupHooks.stopGroup = Audio_StopGroup;
    AudioGroup_SetVoiceHooks(groupHooks);
    if (!Audio_Listener()) Audio_CreateListener();
    // The limit is stored as one less than the number of sources before a start, so adding 1 gives
    // the full count.
    Audio_CreateSources(g_Audio.voiceLimit + 1);
    alDistanceModel(AL_INVERSE_DISTANCE);
    alListener3f(AL_POSITION, 0, 0, 0);
    // The first three numbers are the direction faced and the last three the up direction: the
    // listener looks along +z with +y up.
    const float orientation[6] = {0, 0, 1, 0, 1, 0};
    alListenerfv(AL_ORIENTATION, orientation);
    Audio_CheckALError("Audio_Init");
}

// Expects the voice table to be empty, since voices refer to sources by index. The streaming layer
// is started after the sources exist and gets the same count.
void Audio_CreateSources(int32_t n) {
    g_Audio.sourceCount = n;
    g_Audio.voiceLimit = n - 1;
    g_Audio.sources.assign(static_cast<size_t>(n), 0);
    alGenSources(n, g_Audio.sources.data());
    const int32_t error = alGetError();
    if (error != AL_NO_ERROR) MainConsole->Output("Error creating audio sources %d\n", error);
    if (g_layers.streamInit) g_layers.streamInit(n);
    // From here the limit equals the number of sources, so the voice table can grow to indexes 0
    // to n - 1 and each has a source.
    g_Audio.voiceLimit = n;
    Audio_CheckALError("Audio_CreateSources");
}

void Audio_SetChannelCount(int32_t n) {
    if (!Audio_Active()) return;
    // The count is bounded before the rounding step: a huge request would overflow it and ask
    // the mixer for more sources than memory holds.
    const int32_t m = std::clamp(n, 2, AUDIO_MAX_CHANNELS);
    // Adds the remainder of a division by 4: 6 becomes 8, 8 stays 8 and 5 becomes 6.
    const int32_t count = m + (m % 4);
    // Asking for the count already in use must not go on, because the rebuild below cuts off
    // everything that is playing.
    if (count == g_Audio.sourceCount) return;
    MainConsole->Output("Audio setting channel count to %d\n", count);
    // Voices and streams end while their sources still exist; only then may the sources and
    // records be deleted.
    Audio_StopAll(true);
    if (g_layers.streamShutdown) g_layers.streamShutdown();
    // Voices on emitters are about to be deleted: the emitters must not keep them.
    Audio_EmittersClearVoices();
    DeleteSources();
    DeleteVoices();
    Audio_CreateSources(count);
}

void Audio_Shutdown() {
    if (!g_Audio.inUse) return;
    if (g_layers.recordersStop) g_layers.recordersStop();
    // Voices are stopped while the sounds still exist, because Audio_StopVoice looks up each sound
    // to choose how to stop it.
    Audio_StopAll(true);
    if (g_layers.streamShutdown) g_layers.streamShutdown();
    AudioGroup_Free();
    Audio_EmittersClearVoices();
    // Sources go before the sounds, so that no source still holds a buffer when the sounds are
    // freed.
    DeleteSources();
    Audio_FreeSounds();
    DeleteVoices();
    FreeSounds(g_Audio.bufferSounds);
    FreeSounds(g_Audio.playQueues);
    FreeSounds(g_Audio.streams);
    Audio_DestroyListener();
    g_Audio.sourceCount = AUDIO_DEFAULT_SOURCES;
    // One below the source count, the form Audio_Init expects, so a restart creates the default
    // number again.
    g_Audio.voiceLimit = AUDIO_DEFAULT_SOURCES - 1;
    g_Audio.firstTickSeen = false;
}

void Audio_PostSystemStatus() {
    // Checked before the map is created, since without a poster nobody would receive it.
    if (!g_layers.postAsyncEvent) return;
    const DsMapPair pairs[] = {{"event_type", 0, "audio_system_status"}, {"status", 0, "available"}};
    g_layers.postAsyncEvent(DsMap_CreateFromPairs(2, pairs), AUDIO_ASYNC_SYSTEM_EVENT);
}

// The id ranges follow each other: assets, buffer sounds, play queues, streams, then voices. The
// id AUDIO_PLAY_QUEUE_BASE + 2 gives the third play queue. A voice handle or a negative id gives
// null, so callers holding a handle must first go through the voice's soundId.
CAudioSound* Audio_GetSound(int32_t id) {
    if (id >= 0 && id < AUDIO_BUFFER_SOUND_BASE) return Audio_SoundAsset(id);
    if (id < AUDIO_PLAY_QUEUE_BASE && id >= AUDIO_BUFFER_SOUND_BASE)
        return Slot(g_Audio.bufferSounds, id - AUDIO_BUFFER_SOUND_BASE);
    if (id < AUDIO_STREAM_BASE && id >= AUDIO_PLAY_QUEUE_BASE)
        return Slot(g_Audio.playQueues, id - AUDIO_PLAY_QUEUE_BASE);
    if (id < AUDIO_VOICE_BASE && id >= AUDIO_STREAM_BASE) {
        CAudioSound* stream = Slot(g_Audio.streams, id - AUDIO_STREAM_BASE);
        // A destroyed stream may still be in the table, but here it counts as no sound, which also
        // makes Audio_StopVoice treat its voice as a plain one.
        return (stream && !stream->destroyed) ? stream : nullptr;
    }
    return nullptr;
}

// Gives 0 when there is no voice or its index is outside the source table, as after the sources
// were deleted.
int32_t Audio_VoiceSource(const CAudioVoice* voice) {
    if (!voice || voice->sourceIndex < 0 || voice->sourceIndex >= static_cast<int32_t>(g_Audio.sources.size())) return 0;
    return g_Audio.sources[static_cast<size_t>(voice->sourceIndex)];
}

int32_t Audio_SoundBuffer(const CAudioSound* sound) {
    return (sound && sound->engineBuffer > 0) ? sound->engineBuffer : 0;
}

// Answers the new voice's id, 0 for an unknown sound, or -1 when audio is inactive, the group is
// not loaded, no voice can be had or the queue is already playing.
int32_t Audio_PlaySimpleSound(int32_t soundId, float priority, int32_t loop) {
    if (!Audio_Active()) return -1;
    int32_t result = -1;
    CAudioSound* sound = PlayableSound(soundId, 0, -1, &result);
    if (!sound) return result;
    CAudioVoice* voice = Audio_AllocVoice(soundId, priority);
    if (!voice) return -1;
    const int32_t source = Audio_VoiceSource(voice);
    // A play queue gets its existing voice back from Audio_AllocVoice. This test must precede
    // FillVoice, which would give a playing voice a new id and break the handle the script holds.
    if (ManagerIsPlayQueueId(soundId) && ManagerSourceState(voice) == AL_PLAYING) return -1;
    // Reports and clears any older error, so that the check after the start speaks for this sound
    // only.
    ErrorLine("Error before playing sample %d\n", soundId);
    FillVoice(voice, soundId, loop, priority);
    alSourcef(source, AL_MAX_DISTANCE, g_Audio.defaultMaxDistance);
    alSourcef(source, AL_GAIN, sound->gain);
    alSourcef(source, AL_PITCH, sound->pitch);
    // Relative mode with position 0 puts the source at the listener, so the sound stays centred
    // wherever the listener moves.
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    // A source last played at a place keeps that voice's falloff, and an unclamped model scales
    // the gain even at the listener (reference 100 and factor 0.5 double it): a plain voice takes
    // none, whatever its record played before.
    alSourcei(source, AL_DISTANCE_MODEL, AL_NONE);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSource3f(source, AL_VELOCITY, 0, 0, 0);
    Audio_StartVoice(sound, voice);
    ErrorLine("Error playing simple sound %d\n", soundId);
    return voice->voiceId;
}

int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float referenceDistance, float maxDistance,
                          float factor, int32_t loop, float priority) {
    if (!Audio_Active()) return -1;
    int32_t result = -1;
    CAudioSound* sound = PlayableSound(soundId, 0, 0, &result);
    if (!sound) return result;
    CAudioVoice* voice = Audio_AllocVoice(soundId, priority);
    if (!voice) return -1;
    const int32_t source = Audio_VoiceSource(voice);
    ErrorLine("Error prior to playing sample\n");
    FillVoice(voice, soundId, loop, priority);
    // The position is in world space here; the record may have last been used for a plain voice,
    // which sets this to 1.
    alSourcei(source, AL_SOURCE_RELATIVE, 0);
    alSourcef(source, AL_GAIN, sound->gain);
    alSourcef(source, AL_PITCH, sound->pitch);
    alSourcef(source, AL_MAX_DISTANCE, maxDistance);
    // The model, reference distance and factor are set on every play because the source keeps the
    // values of whatever used it before.
    alSourcei(source, AL_DISTANCE_MODEL, Audio_FalloffEngineModel());
    alSourcef(source, AL_REFERENCE_DISTANCE, referenceDistance);
    alSourcef(source, AL_ROLLOFF_FACTOR, factor);
    ErrorLine("Error setting sample buffer\n");
    Audio_StartVoice(sound, voice);
    ErrorLine("Error playing sample\n");
    alSource3f(source, AL_POSITION, x, y, z);
    alSource3f(source, AL_VELOCITY, 0, 0, 0);
    ErrorLine("Error updating sample position\n");
    return voice->voiceId;
}

// Returns a record ready to be filled, or null when every voice is busy and none has a lower
// priority. The caller must call FillVoice before starting it, since a reused record still carries
// the old sound's id, priority and loop flag.
CAudioVoice* Audio_AllocVoice(int32_t soundId, float priority) {
    if (g_Audio.disabled) return nullptr;
    const CAudioSound* sound = Audio_GetSound(soundId);
    const bool newStreamed = sound && sound->Streamed();
    if (ManagerIsPlayQueueId(soundId)) {
        // A queue that already has a voice keeps it, so its buffers are not split over two
        // sources.
        if (CAudioVoice* voice = Audio_FindQueueVoice(soundId)) return voice;
    }
    for (CAudioVoice* voice : g_Audio.voices) {
        if (!voice) continue;
        if (ManagerIsPlayQueueId(voice->soundId)) {
            int32_t queued = 0;
            alGetSourcei(Audio_VoiceSource(voice), AL_BUFFERS_QUEUED, &queued);
            // A queue's voice that still has buffers queued is not free, even when it is inactive
            // or its source has stopped.
            if (queued > 0) continue;
        }
        if (!voice->active) return voice;
        if (!voice->streamed) {
            const int32_t state = ManagerSourceState(voice);
            // A plain sound that has run out is noticed here by its source's state; the record
            // still says active and has to be released before reuse.
            if (state == AL_STOPPED || state == AL_INITIAL) {
                Audio_ReleaseVoice(voice);
                return voice;
            }
        } else if (voice->finished && newStreamed && voice->stopping == 0) {
            Audio_EmitterRemoveVoice(voice);
            return voice;
        }
    }
    if (static_cast<int32_t>(g_Audio.voices.size()) < g_Audio.voiceLimit) {
        // The current size becomes the source index: with 5 records the new one is number 5 and
        // uses source 5.
        CAudioVoice* voice = NewVoiceRecord(static_cast<int32_t>(g_Audio.voices.size()));
        g_Audio.voices.push_back(voice);
        return voice;
    }
    CAudioVoice* victim = StealCandidate(priority, newStreamed);
    if (!victim) return nullptr;
    // The stop is immediate because the source is needed now; a gradual stop would leave it
    // running.
    Audio_StopVoice(victim, true);
    return victim;
}

// Starts the voice in one of three ways: a queue's source already has its buffers and is just
// played, a plain sound attaches its buffer first, and a streamed one is left to the streaming
// hook. False means nothing started: a plain sound without a buffer, no streaming hook, or a hook
// that answered -1.
bool Audio_StartVoice(CAudioSound* sound, CAudioVoice* voice) {
    const int32_t source = Audio_VoiceSource(voice);
    bool started = false;
    if (sound->isPlayQueue) {
        alSourcePlay(source);
        started = true;
    } else if (!sound->Streamed()) {
        if (sound->engineBuffer > 0) {
            alSourcei(source, AL_BUFFER, sound->engineBuffer);
            alBufferLabel(sound->engineBuffer, sound->fileName.c_str());
            ErrorLine("Error setting sample buffer\n");
            alSourcei(source, AL_LOOPING, voice->loop ? 1 : 0);
            alSourcePlayWithMask(source, voice->listenerMask);
            // After the play: the engine starts a stopped source from its beginning.
            if (sound->startPosition > 0) {
                alSourcef(source, AL_SEC_OFFSET, sound->startPosition);
                ErrorLine("set track position offset failed");
            }
            started = true;
        }
    } else if (g_layers.streamPlay) {
        started = g_layers.streamPlay(voice->sourceIndex, sound, voice->loop, sound->startPosition, voice->listenerMask,
                                      -1) != -1;
    }
    if (!started) {
        // The emitter must not go on steering a voice that never started.
        Audio_EmitterRemoveVoice(voice);
        return false;
    }
    // The flags change only after a successful start, so a free record that fails to start stays
    // inactive and can be handed out again.
    voice->finished = false;
    voice->streamed = sound->Streamed();
    voice->active = true;
    return true;
}

void Audio_StopVoice(CAudioVoice* voice, bool atOnce) {
    // A queue's voice may be stopped even when inactive, because its source can still hold buffers
    // that must be handed back.
    if (!voice || !(voice->active || ManagerIsPlayQueueId(voice->soundId))) return;
    // The gradual stop only mutes and marks the voice; the source keeps running and the record
    // stays active until something ends it. Repeating it changes nothing, but a stop at once still
    // goes through.
    if (!atOnce) {
        if (voice->stopping != 0) return;
        voice->stopping = 1;
        voice->gain = 0.0f;
        voice->priority = AUDIO_STOPPING_PRIORITY;
        alSourcef(Audio_VoiceSource(voice), AL_GAIN, 0.0f);
        return;
    }
    voice->finished = true;
    // A streamed voice whose sound is gone cannot be left to the streaming layer, so it is stopped
    // directly like a plain one.
    if (!voice->streamed || !Audio_GetSound(voice->soundId)) {
        alSourceStop(Audio_VoiceSource(voice));
        const int32_t error = alGetError();
        if (error != AL_NO_ERROR) MainConsole->Output("Error stopping sound %d error code %d\n", voice->soundId, error);
        Audio_ReleaseVoice(voice);
        return;
    }
    if (g_layers.streamStop)
        g_layers.streamStop(voice->sourceIndex);
    else
        Audio_ReleaseVoice(voice);  // no streaming layer to report the channel idle
}

// Makes the record free for the next Audio_AllocVoice but keeps its soundId, which the queue hook
// below still needs.
void Audio_ReleaseVoice(CAudioVoice* voice) {
    voice->active = false;
    voice->stopping = 0;
    voice->finished = false;
    Audio_EmitterRemoveVoice(voice);
    // The queue's buffers are handed back before the source's buffer is cleared, which would drop
    // the queue.
    if (g_layers.reclaimQueue && ManagerIsPlayQueueId(voice->soundId))
        g_layers.reclaimQueue(voice, Audio_GetSound(voice->soundId), true);
    // The engine rejects this on a playing or paused source, so callers stop the source or see
    // that it has stopped first.
    alSourcei(Audio_VoiceSource(voice), AL_BUFFER, 0);
}

// A voice handle stops one play; a sound id stops each of its voices not yet finished. Both use
// the gradual stop, so the voices still count as active right after the call.
void Audio_StopSound(int32_t id) {
    if (!Audio_Active()) return;
    if (id > AUDIO_VOICE_BASE) {
        Audio_StopVoice(Audio_FindVoice(id), false);
        return;
    }
    for (CAudioVoice* voice : g_Audio.voices)
        if (voice && voice->soundId == id && !voice->finished) Audio_StopVoice(voice, false);
}

void Audio_StopAll(bool atOnce) {
    // Tests inUse alone, not Audio_Active, so it also works while shutting down. Audio_StopVoice
    // skips empty and idle records.
    if (!g_Audio.inUse) return;
    for (CAudioVoice* voice : g_Audio.voices) Audio_StopVoice(voice, atOnce);
}

void Audio_PauseVoice(CAudioVoice* voice) {
    if (!voice || !voice->active || !Audio_GetSound(voice->soundId)) return;
    // Only a playing source is paused. One that has ended stays stopped, so a later resume does
    // not start it again from the beginning.
    if (ManagerSourceState(voice) != AL_PLAYING) return;
    alSourcePause(Audio_VoiceSource(voice));
    const int32_t error = alGetError();
    if (error != AL_NO_ERROR && !voice->streamed)
        MainConsole->Output("Error pausing sound %d error code %d\n", voice->soundId, error);
}

void Audio_ResumeVoice(CAudioVoice* voice) {
    if (!voice || !voice->active || !Audio_GetSound(voice->soundId)) return;
    // Playing a stopped source would restart it, so only a paused one is resumed.
    if (ManagerSourceState(voice) != AL_PAUSED) return;
    if (voice->streamed) alSourcePlay(Audio_VoiceSource(voice));
    else alSourcePlayWithMask(Audio_VoiceSource(voice), voice->listenerMask);
    const int32_t error = alGetError();
    if (error != AL_NO_ERROR && !voice->streamed)
        MainConsole->Output("Error resuming sound %d error code %d\n", voice->soundId, error);
}

void Audio_PauseSound(int32_t id) {
    if (!Audio_Active()) return;
    if (id > AUDIO_VOICE_BASE) {
        Audio_PauseVoice(Audio_FindVoice(id));
        return;
    }
    ForVoicesOf(id, [](CAudioVoice* voice) { Audio_PauseVoice(voice); });
}

void Audio_ResumeSound(int32_t id) {
    if (!Audio_Active()) return;
    if (id > AUDIO_VOICE_BASE) {
        Audio_ResumeVoice(Audio_FindVoice(id));
        return;
    }
    ForVoicesOf(id, [](CAudioVoice* voice) { Audio_ResumeVoice(voice); });
}

void Audio_PauseAll() {
    if (!Audio_Active()) return;
    for (CAudioVoice* voice : g_Audio.voices) Audio_PauseVoice(voice);
}

// Nothing records who paused a voice, so this also resumes voices that were paused one by one
// before Audio_PauseAll.
void Audio_ResumeAll() {
    if (!Audio_Active()) return;
    for (CAudioVoice* voice : g_Audio.voices) Audio_ResumeVoice(voice);
}
