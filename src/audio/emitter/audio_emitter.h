// audio_emitter.h - positional sound: emitters (placed and moved by scripts, each with its own
// falloff, gain, pitch, listener mask and the voices playing on it), the one listener, listener
// masks and the falloff model.
#pragma once

#include <cstdint>
#include <vector>

struct CAudioVoice;

struct CAudioEmitter {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    bool active = false;
    float referenceDistance = 100.0f;
    float maxDistance = 100000.0f;
    float factor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
    std::vector<CAudioVoice*> voices;  // empty slots are null
};

struct CAudioListener {
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float lookAt[3] = {0, 0, 1};
    float up[3] = {0, 1, 0};
    float gain = 1.0f;
};

// The emitter list lives for the whole run; freed emitters are only flagged inactive.
std::vector<CAudioEmitter*>& Audio_Emitters();
// Null for an index that is out of range or an empty slot.
CAudioEmitter* Audio_GetEmitter(int32_t index);
// Null before Audio_Init.
CAudioListener* Audio_Listener();
void Audio_CreateListener();
void Audio_DestroyListener();

int32_t Audio_CreateEmitter();
bool Audio_EmitterExists(int32_t index);
void Audio_FreeEmitter(int32_t index);
void Audio_EmitterPosition(int32_t index, float x, float y, float z);
void Audio_EmitterVelocity(int32_t index, float vx, float vy, float vz);
// 0 x, 1 y, 2 z, 3 vx, 4 vy, 5 vz; 0 when the index is not valid.
float Audio_EmitterGetCoordinate(int32_t index, int32_t which);
void Audio_EmitterGain(int32_t index, float gain);
float Audio_EmitterGetGain(int32_t index);
void Audio_EmitterPitch(int32_t index, float pitch);
float Audio_EmitterGetPitch(int32_t index);
void Audio_EmitterFalloff(int32_t index, float referenceDistance, float maxDistance, float factor);
uint32_t Audio_EmitterGetListenerMask(int32_t index);
void Audio_EmitterSetListenerMask(int32_t index, uint32_t mask);
// audio_play_sound_on: the voice id, -1 without an emitter or voice, 0 for an unknown sound.
int32_t Audio_PlaySound(int32_t emitterIndex, int32_t soundId, int32_t loop, float priority);
// Takes the voice off its emitter (the slot is emptied).
void Audio_EmitterRemoveVoice(CAudioVoice* voice);
// Empties every emitter's voice list (shutdown, channel count change).
void Audio_EmittersClearVoices();
// The emitter step of the tick: positions pushed to playing voices, stopped voices dropped.
void Audio_EmittersTick();
// Filled slots of the emitter list.
int32_t Audio_EmitterCount();

// Listener.
void Audio_ListenerPosition(float x, float y, float z);
void Audio_ListenerVelocity(float vx, float vy, float vz);
void Audio_ListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);
// Pushes the listener to the engine (the listener step of the tick).
void Audio_ListenerTick();
// A new ds map of the listener's numbers for index 0; -1 otherwise.
int32_t Audio_ListenerGetData(int32_t index);
// A new ds map {"name", "mask", "index"} for index 0; -1 otherwise.
int32_t Audio_GetListenerInfo(int32_t index);
void Audio_SetMasterGain(int32_t index, float gain);
float Audio_GetMasterGain(int32_t index);
uint32_t Audio_GetListenerMask();
void Audio_SetListenerMask(uint32_t mask);
uint32_t Audio_SoundGetListenerMask(int32_t voiceId);
void Audio_SoundSetListenerMask(int32_t voiceId, uint32_t mask);

// Falloff model 0..6 and its engine distance model (-1 with a message for an unknown model).
void Audio_FalloffSetModel(int32_t model);
int32_t Audio_FalloffEngineModel();
