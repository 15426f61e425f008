// audio_emitter.cpp - emitters and the voices on them, the listener, listener masks and the
// falloff model.
#include "audio/emitter/audio_emitter.h"

#include "audio/al.h"
#include "audio/manager/audio_manager.h"
#include "data/ds/ds_tables.h"
#include "runtime/support/console.h"

namespace {

// Emitter records live for the whole process: the audio shutdown keeps them for the game a game
// change starts next, so the list frees them only when the process ends.
struct EmitterList {
    // A slot's index is the emitter number given to callers, so the code here reuses slots in
    // place and never shifts them. Slots not used yet are null.
    std::vector<CAudioEmitter*> slots;
    ~EmitterList() {
        for (CAudioEmitter* emitter : slots) delete emitter;
    }
};
EmitterList g_emitterList;
std::vector<CAudioEmitter*>& g_emitters = g_emitterList.slots;
// Null until Audio_CreateListener and again after Audio_DestroyListener; the listener functions
// check it before use.
CAudioListener* g_listener = nullptr;

constexpr int32_t kEmitterGrowth = 8;
constexpr int32_t kModelCount = 7;
// Indexed by the model number in g_Audio.falloffModel, so the order matters: 0 is no falloff, 4 is
// the clamped linear model. A new entry needs kModelCount raised with it.
const int32_t kEngineModels[kModelCount] = {AL_NONE,
                                            AL_INVERSE_DISTANCE,
                                            AL_INVERSE_DISTANCE_CLAMPED,
                                            AL_LINEAR_DISTANCE,
                                            AL_LINEAR_DISTANCE_CLAMPED,
                                            AL_EXPONENT_DISTANCE,
                                            AL_EXPONENT_DISTANCE_CLAMPED};

// Puts a record back to its defaults but keeps its voice list. Voices in that list may still point
// at this emitter, and Audio_EmittersTick needs the entries to let go of them; dropping the list
// here would leave those pointers behind.
void ResetEmitter(CAudioEmitter* emitter) {
    std::vector<CAudioVoice*> voices;
    voices.swap(emitter->voices);
    *emitter = CAudioEmitter();
    // The default mask is copied now, so a later Audio_SetListenerMask does not change this
    // emitter.
    emitter->listenerMask = g_Audio.defaultListenerMask;
    emitter->active = true;
    emitter->voices.swap(voices);
}

CAudioEmitter* NewEmitter() {
    auto* emitter = new CAudioEmitter();
    ResetEmitter(emitter);
    return emitter;
}

// A voice keeps just the id of its sound, so the sound is looked up again each time in case it no
// longer exists.
bool HasSound(const CAudioVoice* voice) { return Audio_GetSound(voice->soundId) != nullptr; }

// Judges by the voice's own record, without asking whether it is playing: it must be active, not
// on its way to a stop, and have a source, 0 meaning none.
bool VoiceAudible(const CAudioVoice* voice) {
    return voice->active && voice->stopping == 0 && Audio_VoiceSource(voice) != 0;
}

// Sets a parameter on every playing voice of the emitter.
template <typename Fn>
void ForPlayingVoices(CAudioEmitter* emitter, Fn fn) {
    // Null entries are normal here, since a voice that leaves has its slot nulled and the list is
    // not compacted.
    for (CAudioVoice* voice : emitter->voices)
        if (voice && Audio_VoiceIsPlaying(voice)) fn(voice, Audio_VoiceSource(voice));
}

// Links the voice and its emitter both ways. The voice takes the first slot that is empty,
// inactive or already its own, and the list grows when there is none: with an active voice, a null
// and another active voice, it goes into the second slot.
void JoinEmitter(CAudioEmitter* emitter, CAudioVoice* voice) {
    voice->emitter = emitter;
    // The mask is a copy: Audio_EmitterSetListenerMask changes the emitter's field and leaves
    // voices that have already joined as they are.
    voice->listenerMask = emitter->listenerMask;
    for (CAudioVoice*& slot : emitter->voices) {
        if (slot == nullptr || !slot->active || slot == voice) {
            slot = voice;
            return;
        }
    }
    emitter->voices.push_back(voice);
}

// A voice that ended by itself still holds its sound's buffer as its source's current buffer:
// the record goes back to the allocator as it is, and a play queue that gets it next would play
// that buffer instead of its own. A stopped source without a queue lets go of it here (a queue's
// buffers are reclaimed by the queue, which needs their processed count).
void DetachEndedBuffer(const CAudioVoice* voice) {
    if (voice->streamed) return;  // the streaming layer owns a streamed voice's buffers
    const int32_t source = Audio_VoiceSource(voice);
    if (source == 0) return;
    // Starting from 0 means that a failed state query matches neither state below, and the buffer
    // is then left attached.
    int32_t state = 0, queued = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    // OpenAL refuses to change the buffer of a playing or paused source, hence the state check;
    // buffer 0 detaches the current one.
    if ((state == AL_STOPPED || state == AL_INITIAL) && queued == 0) alSourcei(source, AL_BUFFER, 0);
}

// Takes the slot by reference so that the list entry itself becomes null while the list keeps its
// length, which lets Audio_EmittersTick call this inside its loop. The buffer is detached first,
// while the voice's record is still as it was; the slot must not be null.
void ClearDropped(CAudioVoice*& slot) {
    DetachEndedBuffer(slot);
    slot->active = false;
    slot->stopping = 0;
    slot->finished = false;
    slot->emitter = nullptr;
    slot = nullptr;
}

}  // namespace

// Hands out the list itself, so callers meet null slots and inactive emitters.
std::vector<CAudioEmitter*>& Audio_Emitters() { return g_emitters; }

// Null for an index out of range and for a slot not used yet. A freed emitter is still returned,
// so a caller that cares must check active itself.
CAudioEmitter* Audio_GetEmitter(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(g_emitters.size())) return nullptr;
    return g_emitters[static_cast<size_t>(index)];
}

CAudioListener* Audio_Listener() { return g_listener; }

// A second call keeps the existing listener with its settings.
void Audio_CreateListener() {
    if (!g_listener) g_listener = new CAudioListener();
}

void Audio_DestroyListener() {
    delete g_listener;
    g_listener = nullptr;
}

// Takes the first slot that is empty or freed, and otherwise adds eight. With 8 active emitters
// the list grows to 16, the new one gets index 8, and 9 to 15 stay null for later calls. Returns
// -1 while audio is not active.
int32_t Audio_CreateEmitter() {
    if (!Audio_Active()) return -1;
    const int32_t length = static_cast<int32_t>(g_emitters.size());
    for (int32_t i = 0; i < length; ++i) {
        // The reference lets the new record be stored straight into the list; it must not be kept
        // past the resize below.
        CAudioEmitter*& slot = g_emitters[static_cast<size_t>(i)];
        if (!slot) {
            slot = NewEmitter();
            return i;
        }
        if (!slot->active) {
            ResetEmitter(slot);
            return i;
        }
    }
    g_emitters.resize(static_cast<size_t>(length + kEmitterGrowth), nullptr);
    g_emitters[static_cast<size_t>(length)] = NewEmitter();
    return length;
}

bool Audio_EmitterExists(int32_t index) {
    const CAudioEmitter* emitter = Audio_GetEmitter(index);
    return Audio_Active() && emitter && emitter->active;
}

// Stops the emitter's voices and marks the record free, but neither deletes it nor empties its
// voice list. Audio_CreateEmitter may hand the same index out again.
void Audio_FreeEmitter(int32_t index) {
    if (!Audio_Active()) return;
    CAudioEmitter* emitter = Audio_GetEmitter(index);
    if (!emitter) return;
    for (CAudioVoice* voice : emitter->voices)
        if (voice && VoiceAudible(voice)) Audio_StopSound(voice->voiceId);
    emitter->active = false;
}

// Stores the position alone; Audio_EmittersTick passes it to sources already playing, and
// Audio_PlaySound to a new one.
void Audio_EmitterPosition(int32_t index, float x, float y, float z) {
    CAudioEmitter* emitter = Audio_GetEmitter(index);
    if (!Audio_Active() || !emitter) return;
    emitter->x = x;
    emitter->y = y;
    emitter->z = z;
}

// Like the position, this reaches playing sources at the next Audio_EmittersTick.
void Audio_EmitterVelocity(int32_t index, float vx, float vy, float vz) {
    CAudioEmitter* emitter = Audio_GetEmitter(index);
    if (!Audio_Active() || !emitter) return;
    emitter->vx = vx;
    emitter->vy = vy;
    emitter->vz = vz;
}

// Which picks 0 to 2 for x, y, z and 3 to 5 for the velocity, so 4 gives vy. Any other number
// gives 0, as does a missing emitter.
float Audio_EmitterGetCoordinate(int32_t index, int32_t which) {
    const CAudioEmitter* emitter = Audio_GetEmitter(index);
    if (!Audio_Active() || !emitter) return 0.0f;
    const float values[6] = {emitter->x, emitter->y, emitter->z, emitter->vx, emitter->vy, emitter->vz};
    return (which >= 0 && which < 6) ? values[which] : 0.0f;
}

// A negative gain is ignored and the old one stays. The new gain counts for sounds started
// afterwards; unlike the pitch, it is not sent to playing sources here.
void Audio_EmitterGain(int32_t index, float gain) {
    CAudioEmitter* emitter = Audio_GetEmitter(index);
    if (Audio_Active() && emitter && gain >= 0) emitter->gain = gain;
}

float Audio_EmitterGetGain(int32_t index) {
    const CAudioEmitter* emitter = Audio_GetEmitter(index);
    return (Audio_Active() && emitter) ? emitter->gain : 0.0f;
}

// Stores the pitch and applies it at once to the voices already sounding; a negative pitch changes
// nothing.
void Audio_EmitterPitch(int32_t index, float pitch) {
    CAudioEmitter* emitter = Audio_GetEmitter(index);
    if (!Audio_Active() || !emitter || pitch < 0) return;
    emitter->pitch = pitch;
    for (CAudioVoice* voice : emitter->voices) {
        if (!voice || !VoiceAudible(voice)) continue;
        const CAudioSound* sound = Audio_GetSound(voice->soundId);
        // The same product as in Audio_PlaySound: a sound pitch of 2.0 on an emitter at 1.5 plays
        // at 3.0. Setting the emitter's pitch alone would lose the sound's own.
        if (sound) alSourcef(Audio_VoiceSource(voice), AL_PITCH, sound->pitch * pitch);
    }
}

// The fallback is 1, the pitch that changes nothing, while the gain falls back to 0.
float Audio_EmitterGetPitch(int32_t index) {
    const CAudioEmitter* emitter = Audio_GetEmitter(index);
    return (Audio_Active() && emitter) ? emitter->pitch : 1.0f;
}

// Stores the three values for sounds started later and sends them to the voices playing now.
void Audio_EmitterFalloff(int32_t index, float referenceDistance, float maxDistance, float factor) {
    CAudioEmitter* emitter = Audio_GetEmitter(index);
    if (!Audio_Active() || !emitter) return;
    emitter->referenceDistance = referenceDistance;
    emitter->maxDistance = maxDistance;
    emitter->factor = factor;
    ForPlayingVoices(emitter, [&](CAudioVoice*, int32_t source) {
        alSourcef(source, AL_MAX_DISTANCE, maxDistance);
        alSourcef(source, AL_REFERENCE_DISTANCE, referenceDistance);
        alSourcef(source, AL_ROLLOFF_FACTOR, factor);
    });
    // Checked once after the loop, so one message covers all the voices and does not tell which
    // failed.
    if (alGetError() != AL_NO_ERROR) MainConsole->Output("Error updating emitter\n");
}

// Without an emitter the answer is mask 1, the bit Audio_GetListenerInfo reports for listener 0.
uint32_t Audio_EmitterGetListenerMask(int32_t index) {
    const CAudioEmitter* emitter = Audio_GetEmitter(index);
    return (Audio_Active() && emitter) ? emitter->listenerMask : 1u;
}

void Audio_EmitterSetListenerMask(int32_t index, uint32_t mask) {
    CAudioEmitter* emitter = Audio_GetEmitter(index);
    if (Audio_Active() && emitter) emitter->listenerMask = mask;
}

// Starts a sound on an emitter and returns the new voice's id. The result is -1 when audio is
// inactive, the emitter is unusable or no voice can be had, and 0 when the sound is unknown or its
// group is not loaded. All these checks come before a voice is taken.
int32_t Audio_PlaySound(int32_t emitterIndex, int32_t soundId, int32_t loop, float priority) {
    if (!Audio_Active()) return -1;
    // Reading the error also clears it, so one left by earlier calls is reported here and not
    // blamed on the steps below.
    if (alGetError() != AL_NO_ERROR) MainConsole->Output("Error prior to playing sample 2 %d\n", soundId);
    if (emitterIndex < 0 || emitterIndex >= static_cast<int32_t>(g_emitters.size())) return -1;
    CAudioEmitter* emitter = g_emitters[static_cast<size_t>(emitterIndex)];
    if (!emitter || !emitter->active) {
        MainConsole->Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterIndex);
        return -1;
    }
    CAudioSound* sound = Audio_GetSound(soundId);
    if (!sound) {
        MainConsole->Output("Error: no sound exists for soundid %d\n", soundId);
        return 0;
    }
    if (!Audio_GroupLoaded(sound->group)) {
        const char* name = Audio_SoundName(soundId);
        MainConsole->Output("%s: Audio Group %d is not loaded\n", name ? name : "<undefined>", sound->group);
        return 0;
    }
    CAudioVoice* voice = Audio_AllocVoice(soundId, priority);
    if (!voice) return -1;
    // The id changes with each play even when the record is reused, so it differs from the one the
    // record had before.
    voice->voiceId = g_Audio.nextVoiceId++;
    voice->soundId = soundId;
    // Any number from 1 up loops; 0 and negative numbers play once.
    voice->loop = loop >= 1;
    voice->priority = priority;
    voice->gain = 1.0f;
    voice->pitch = 1.0f;  // not the pitch of the voice the record played before
    voice->fadeEndTime = 0;
    // Done before the start, so the voice already has its emitter and listener mask when
    // Audio_StartVoice runs.
    JoinEmitter(emitter, voice);
    if (alGetError() != AL_NO_ERROR) MainConsole->Output("Error prior to playing sample %d\n", soundId);
    const int32_t source = Audio_VoiceSource(voice);
    // Positions are in world coordinates, not relative to the listener, so the falloff depends on
    // the distance between the two.
    alSourcei(source, AL_SOURCE_RELATIVE, 0);
    alSourcef(source, AL_MAX_DISTANCE, emitter->maxDistance);
    alSourcei(source, AL_DISTANCE_MODEL, Audio_FalloffEngineModel());
    // Sound and emitter gains multiply: 0.5 and 0.8 give 0.4.
    alSourcef(source, AL_GAIN, sound->gain * emitter->gain);
    alSourcef(source, AL_PITCH, emitter->pitch * sound->pitch);
    alSourcef(source, AL_REFERENCE_DISTANCE, emitter->referenceDistance);
    alSourcef(source, AL_ROLLOFF_FACTOR, emitter->factor);
    alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
    alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
    // Started after its parameters are set, so the sound does not begin with the values the source
    // had from its last use.
    Audio_StartVoice(sound, voice);
    if (alGetError() != AL_NO_ERROR) MainConsole->Output("Error playing sample %d\n", soundId);
    return voice->voiceId;
}

// Nulls the voice's slots instead of erasing them, so the list keeps its length and a loop running
// over it stays valid. Does nothing for a voice without an emitter.
void Audio_EmitterRemoveVoice(CAudioVoice* voice) {
    if (!voice || !voice->emitter) return;
    for (CAudioVoice*& slot : voice->emitter->voices)
        if (slot == voice) slot = nullptr;
    voice->emitter = nullptr;
}

// Unlinks the voices of inactive emitters too. The back pointers are cleared first, because once
// the list is empty the voices can no longer be reached from here.
void Audio_EmittersClearVoices() {
    for (CAudioEmitter* emitter : g_emitters) {
        if (!emitter) continue;
        for (CAudioVoice* voice : emitter->voices)
            if (voice) voice->emitter = nullptr;
        emitter->voices.clear();
    }
}

// Drops voices that have ended and passes the emitter's stored position and velocity to the rest.
// Freed emitters are skipped, so their lists stay untouched until the slot is in use again.
void Audio_EmittersTick() {
    for (CAudioEmitter* emitter : g_emitters) {
        if (!emitter || !emitter->active) continue;
        for (CAudioVoice*& slot : emitter->voices) {
            if (!slot) continue;
            // The active check comes first, so an inactive record is dropped without looking up
            // its sound or asking whether it plays.
            if (!slot->active || !HasSound(slot) || !Audio_VoiceIsPlaying(slot)) {
                ClearDropped(slot);
                continue;
            }
            const int32_t source = Audio_VoiceSource(slot);
            alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
            alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
            if (alGetError() != AL_NO_ERROR) MainConsole->Output("Error updating emitter\n");
        }
    }
}

// Counts the records that exist, freed ones waiting for reuse included; null slots do not count.
int32_t Audio_EmitterCount() {
    int32_t count = 0;
    for (const CAudioEmitter* emitter : g_emitters)
        if (emitter) ++count;
    return count;
}

// Stored here and sent to the engine by Audio_ListenerTick.
void Audio_ListenerPosition(float x, float y, float z) {
    if (!Audio_Active() || !g_listener) return;
    g_listener->position[0] = x;
    g_listener->position[1] = y;
    g_listener->position[2] = z;
}

void Audio_ListenerVelocity(float vx, float vy, float vz) {
    if (!Audio_Active() || !g_listener) return;
    g_listener->velocity[0] = vx;
    g_listener->velocity[1] = vy;
    g_listener->velocity[2] = vz;
}

void Audio_ListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ) {
    if (!Audio_Active() || !g_listener) return;
    const float at[3] = {atX, atY, atZ};
    const float up[3] = {upX, upY, upZ};
    for (int i = 0; i < 3; ++i) {
        g_listener->lookAt[i] = at[i];
        g_listener->up[i] = up[i];
    }
}

// Sends the stored listener state to the engine. The alListener calls need a current context, so
// that is what is checked here.
void Audio_ListenerTick() {
    if (!g_listener || !AL_GetCurrentContext()) return;
    const float* p = g_listener->position;
    const float* v = g_listener->velocity;
    alListener3f(AL_POSITION, p[0], p[1], p[2]);
    // The error is read after each call, so that the message names the setting that failed.
    int32_t error = alGetError();
    if (error != AL_NO_ERROR) MainConsole->Output("Error setting listener position %d\n", error);
    alListener3f(AL_VELOCITY, v[0], v[1], v[2]);
    error = alGetError();
    if (error != AL_NO_ERROR) MainConsole->Output("Error setting listener velocity %d\n", error);
    // The engine takes the orientation as six numbers in a row, the look direction first and then
    // the up vector.
    const float orientation[6] = {g_listener->lookAt[0], g_listener->lookAt[1], g_listener->lookAt[2],
                                  g_listener->up[0],     g_listener->up[1],     g_listener->up[2]};
    alListenerfv(AL_ORIENTATION, orientation);
    error = alGetError();
    if (error != AL_NO_ERROR) MainConsole->Output("Error setting listener orientation %d\n", error);
}

// Builds a new map of twelve numbers at each call and returns its id. Listener 0 is the one
// accepted index; others give -1.
int32_t Audio_ListenerGetData(int32_t index) {
    if (!Audio_Active() || index != 0 || !g_listener) return -1;
    const CAudioListener& l = *g_listener;
    const DsMapPair pairs[] = {
        {"x", l.position[0], nullptr},      {"y", l.position[1], nullptr},      {"z", l.position[2], nullptr},
        {"vx", l.velocity[0], nullptr},     {"vy", l.velocity[1], nullptr},     {"vz", l.velocity[2], nullptr},
        {"lookat_x", l.lookAt[0], nullptr}, {"lookat_y", l.lookAt[1], nullptr}, {"lookat_z", l.lookAt[2], nullptr},
        {"up_x", l.up[0], nullptr},         {"up_y", l.up[1], nullptr},         {"up_z", l.up[2], nullptr},
    };
    return DsMap_CreateFromPairs(static_cast<int32_t>(sizeof pairs / sizeof pairs[0]), pairs);
}

// Index can be only 0 past the check, so the mask reported is 1. The listener record is not
// needed, as nothing is read from it.
int32_t Audio_GetListenerInfo(int32_t index) {
    if (!Audio_Active() || index != 0) return -1;
    const DsMapPair pairs[] = {
        {"name", 0, "default"},
        {"mask", static_cast<double>(1u << index), nullptr},
        {"index", static_cast<double>(index), nullptr},
    };
    return DsMap_CreateFromPairs(3, pairs);
}

// A negative gain becomes 0 rather than being refused, as an emitter's is. It goes to the engine
// at once, without waiting for Audio_ListenerTick.
void Audio_SetMasterGain(int32_t index, float gain) {
    if (!Audio_Active() || index != 0 || !g_listener) return;
    if (gain < 0) gain = 0;
    g_listener->gain = gain;
    alListenerf(AL_GAIN, gain);
}

float Audio_GetMasterGain(int32_t index) {
    if (!Audio_Active() || index != 0 || !g_listener) return 0.0f;
    return g_listener->gain;
}

uint32_t Audio_GetListenerMask() { return g_Audio.defaultListenerMask; }

// The default is copied when an emitter is created or its slot reused; existing emitters and
// voices keep their masks.
void Audio_SetListenerMask(uint32_t mask) {
    if (Audio_Active()) g_Audio.defaultListenerMask = mask;
}

// Ids up to and including AUDIO_VOICE_BASE are not looked up as voices; they give mask 1, as does
// a voice that is not found.
uint32_t Audio_SoundGetListenerMask(int32_t voiceId) {
    if (!Audio_Active() || voiceId <= AUDIO_VOICE_BASE) return 1u;
    const CAudioVoice* voice = Audio_FindVoice(voiceId);
    return voice ? voice->listenerMask : 1u;
}

// Changes one voice, in its record and on its source at once, and leaves the mask of its emitter
// alone.
void Audio_SoundSetListenerMask(int32_t voiceId, uint32_t mask) {
    if (!Audio_Active() || voiceId <= AUDIO_VOICE_BASE) return;
    CAudioVoice* voice = Audio_FindVoice(voiceId);
    if (!voice) return;
    voice->listenerMask = mask;
    alSourceListenerMask(Audio_VoiceSource(voice), mask);
}

// Keeps the model number for sounds started later and sets the engine's own model through the
// table: 3 selects AL_LINEAR_DISTANCE.
void Audio_FalloffSetModel(int32_t model) {
    if (!Audio_Active()) return;
    g_Audio.falloffModel = model;
    if (model >= 0 && model < kModelCount)
        alDistanceModel(kEngineModels[model]);
    else
        MainConsole->Output("Attempting to set audio falloff to unknown model\n");
}

// Turns the stored number into the engine's constant for a new source. A number outside the table
// gives -1 and a message at each call.
int32_t Audio_FalloffEngineModel() {
    const int32_t model = g_Audio.falloffModel;
    if (model >= 0 && model < kModelCount) return kEngineModels[model];
    MainConsole->Output("Audio falloff is an unknown model\n");
    return -1;
}
