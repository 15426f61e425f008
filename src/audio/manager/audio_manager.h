// audio_manager.h - the sound system of games that select it: one integer id space over sound
// assets, buffer sounds, play queues, streams and voices; a fixed pool of engine sources with a
// voice record per source; allocation with reuse and stealing by priority; deferred stops, gain
// fades, pitch, track positions and the per-frame tick. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/assets/sound_asset.h"

struct CAudioEmitter;

constexpr int32_t AUDIO_BUFFER_SOUND_BASE = 100000;
constexpr int32_t AUDIO_PLAY_QUEUE_BASE = 200000;
constexpr int32_t AUDIO_STREAM_BASE = 300000;
constexpr int32_t AUDIO_VOICE_BASE = 400000;
constexpr int32_t AUDIO_DEFAULT_SOURCES = 128;
// The most channels audio_channel_num sets (larger requests take this many).
constexpr int32_t AUDIO_MAX_CHANNELS = 1024;
// The priority of a voice whose stop is pending: the first to be stolen.
constexpr float AUDIO_STOPPING_PRIORITY = -1e9f;
constexpr float AUDIO_MIN_PITCH = 0.0039f;
constexpr float AUDIO_MAX_PITCH = 256.0f;

// One playing instance; its position in the voice list equals its source index.
struct CAudioVoice {
    bool loop = false;
    bool active = false;
    int32_t stopping = 0;  // ticks of a pending stop (1 to 3)
    bool streamed = false;
    bool finished = false;
    int32_t sourceIndex = -1;
    int32_t voiceId = 0;
    int32_t soundId = 0;
    float priority = 1.0f;
    float pitch = 1.0f;
    float gain = 1.0f;
    int32_t syncGroup = -1;
    uint32_t listenerMask = 1;
    float fadeStartGain = 0.0f;
    float fadeTargetGain = 0.0f;
    uint64_t fadeStartTime = 0;
    uint64_t fadeEndTime = 0;  // 0: no fade
    CAudioEmitter* emitter = nullptr;
};

struct AudioManagerState {
    bool inUse = false;
    bool disabled = false;
    int32_t sourceCount = AUDIO_DEFAULT_SOURCES;
    std::vector<int32_t> sources;  // engine source names
    int32_t voiceLimit = AUDIO_DEFAULT_SOURCES - 1;
    int32_t nextVoiceId = AUDIO_VOICE_BASE + 1;
    uint32_t defaultListenerMask = 1;
    float defaultMaxDistance = 100000.0f;
    int32_t falloffModel = 0;
    uint64_t tickTime = 0;
    bool firstTickSeen = false;
    // Tables addressed by id - range base; empty slots are null. The manager owns the records;
    // the sound assets live in their own table (audio/assets).
    std::vector<CAudioSound*> bufferSounds;
    std::vector<CAudioSound*> playQueues;
    std::vector<CAudioSound*> streams;
    std::vector<CAudioVoice*> voices;
};
// Lives as long as the process: a headless run that ends from inside the game (its room's creation
// code, a fatal error) leaves through exit() without the audio shutdown, and tables destroyed with
// the statics would leave the records they hold (a stream never destroyed) unreachable.
extern AudioManagerState& g_Audio;

// What the streaming, queue and recording layers (built apart) give the manager. Null members:
// the layer is absent (a streamed sound does not start, nothing is reclaimed or delivered).
struct AudioLayerHooks {
    void (*streamInit)(int32_t sources) = nullptr;
    void (*streamShutdown)() = nullptr;
    // Starts the sound on the source's channel; -1 when it cannot.
    int32_t (*streamPlay)(int32_t sourceIndex, CAudioSound* sound, bool loop, float start, uint32_t mask,
                          int32_t syncGroup) = nullptr;
    void (*streamStop)(int32_t sourceIndex) = nullptr;
    void (*streamSeek)(int32_t sourceIndex, float seconds) = nullptr;
    // The per-tick update over the voice list (releases voices whose channel went idle).
    void (*streamTick)() = nullptr;
    // Seconds a streamed voice has played (its channel's pieces and the source's offset).
    float (*streamTrackPos)(const CAudioVoice* voice) = nullptr;
    // Opens a streamed sound once to learn its length, rate, channels and frames.
    bool (*streamReadInfo)(CAudioSound* sound) = nullptr;
    // Reclaims the played buffers of a play queue's source (`shutdown`: the voice is released).
    void (*reclaimQueue)(CAudioVoice* voice, CAudioSound* queue, bool shutdown) = nullptr;
    void (*recordersTick)() = nullptr;
    void (*recordersStop)() = nullptr;
    // Raises an asynchronous event with a ds map (the request list; it frees the map after).
    void (*postAsyncEvent)(int32_t mapIndex, int32_t subNumber) = nullptr;
};
void Audio_SetLayerHooks(const AudioLayerHooks& hooks);
const AudioLayerHooks& Audio_LayerHooks();

// The game's option flag and -noaudio. Every operation answers its neutral result unless the
// manager is in use and audio is not disabled.
void Audio_Configure(bool inUse, bool disabled);
bool Audio_Active();

void Audio_Init();
void Audio_CreateSources(int32_t n);
// audio_channel_num: the new source count is m + (m mod 4) with m = max(n, 2).
void Audio_SetChannelCount(int32_t n);
void Audio_Shutdown();
// Logs and answers the engine's pending error (0: none).
int32_t Audio_CheckALError(const char* tag);
constexpr int32_t AUDIO_ASYNC_SYSTEM_EVENT = 75;
// The "audio_system_status" event of the game start.
void Audio_PostSystemStatus();

// Id resolution: a sound-like record, or null (voices are not sounds).
CAudioSound* Audio_GetSound(int32_t id);

// Playing. Each answers the voice id, -1 without a voice, 0 for an unknown sound (see each).
int32_t Audio_PlaySimpleSound(int32_t soundId, float priority, int32_t loop);
int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float referenceDistance, float maxDistance,
                          float factor, int32_t loop, float priority);
CAudioVoice* Audio_AllocVoice(int32_t soundId, float priority);
bool Audio_StartVoice(CAudioSound* sound, CAudioVoice* voice);
void Audio_StopVoice(CAudioVoice* voice, bool atOnce);
void Audio_ReleaseVoice(CAudioVoice* voice);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool atOnce);
void Audio_PauseVoice(CAudioVoice* voice);
void Audio_PauseSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeVoice(CAudioVoice* voice);
void Audio_ResumeSound(int32_t id);
void Audio_ResumeAll();
// The engine source name of a voice (0 when it has none).
int32_t Audio_VoiceSource(const CAudioVoice* voice);
// A sound's engine buffer as the engine knows it (0 when none).
int32_t Audio_SoundBuffer(const CAudioSound* sound);

// Queries.
CAudioVoice* Audio_FindVoice(int32_t voiceId);
CAudioVoice* Audio_FindQueueVoice(int32_t queueId);
bool Audio_VoiceIsPlaying(const CAudioVoice* voice);
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
bool Audio_Exists(int32_t id);
int32_t Audio_GetType(int32_t id);
const char* Audio_GetName(int32_t id);
float Audio_GetSoundLength(int32_t id);

// Gain, pitch and position.
void Audio_SetVoiceGain(CAudioVoice* voice, float gain, int32_t timeMs);
void Audio_SetSoundGain(int32_t id, float gain, int32_t timeMs);
float Audio_GetSoundGain(int32_t id);
void Audio_SetSoundPitch(int32_t id, float pitch);
float Audio_GetSoundPitch(int32_t id);
void Audio_SetTrackPos(int32_t id, float seconds);
float Audio_GetTrackPos(int32_t id);
// Moves a running fade of (gain, start, target, start time, end time) to `now`.
void Audio_FadeStep(float* gain, float startGain, float targetGain, uint64_t startTime, uint64_t* endTime, uint64_t now);

// Whether the sound's group is loaded (group 0 always is).
bool Audio_GroupLoaded(int32_t group);
// Whether an active voice plays a sound asset of the group; the deferred stop of all of them.
bool Audio_GroupPlaying(int32_t group);
void Audio_StopGroup(int32_t group);
// Once per frame.
void Audio_Tick();
