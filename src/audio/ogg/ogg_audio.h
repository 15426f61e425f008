// ogg_audio.h - sounds decoded while they play: four "OggThread" workers, each serving every fourth
// engine source with one decoding channel per source, fed by small command fields that the main
// thread writes under each worker's lock; and sync groups, each an "Ogg Sync Thread" of its own
// that mixes up to 32 sounds into one engine source so that they stay sample-aligned.
//
// Every member of COggAudio is called on the main thread; the workers only touch what their lock
// guards (commands, pending sounds, offsets, requests, active flags, logs) and their own channels.
#pragma once

#include <cstdint>
#include <vector>

struct CAudioSound;
struct CAudioVoice;
struct SOggChannel;
struct SOggThread;
struct SOggSyncThread;

constexpr int32_t OGG_THREAD_COUNT = 4;
// Bytes of one decoded piece: each channel feeds its source two alternating pieces.
constexpr int32_t OGG_CHUNK_BYTES = 16384;
constexpr int32_t OGG_SYNC_MAX_SOUNDS = 32;
// The workers' period in milliseconds.
constexpr int32_t OGG_PASS_MS = 16;

// Command bits of a channel (the stop command is the value alone, never combined).
constexpr uint8_t OGG_COMMAND_PLAY = 0x01;
constexpr uint8_t OGG_COMMAND_LOOP = 0x02;
constexpr uint8_t OGG_COMMAND_STOP = 0x08;
constexpr uint8_t OGG_COMMAND_SEEK = 0x10;

// A channel's decoding state.
enum OggChannelState : int32_t {
    OGG_CHANNEL_IDLE = 0,
    OGG_CHANNEL_PLAYING = 1,
    OGG_CHANNEL_LOOPING = 2,
    OGG_CHANNEL_ENDING = 3,  // the stream gave its last data; the source plays what is queued
};

// What the sync-group debug panel shows of a group (a snapshot; read on the main thread).
struct OggSyncGroupInfo {
    int32_t id = -1;
    int32_t soundsAdded = 0;
    int32_t failures = 0;
    bool playing = false;      // the scripts' playing flag
    bool looping = false;
    int32_t source = 0;        // the group's engine source
    int32_t sourceState = 0;   // AL_INITIAL, AL_PLAYING, AL_PAUSED or AL_STOPPED
    int32_t buffersQueued = 0;
    int32_t buffersProcessed = 0;
    int32_t sampleOffset = 0;  // AL_SAMPLE_OFFSET of the group's source
    int64_t syncPosition = 0;  // frames mixed so far
};

// What the panel shows of one sound of a group.
struct OggSyncSoundInfo {
    const CAudioSound* sound = nullptr;  // null: the position holds no sound yet
    int32_t state = OGG_CHANNEL_IDLE;
    bool active = false;
    int64_t decoderPosition = 0;  // the decoder's byte position after its last mix (0 unless the
                                  // group's source is playing, paused or stopped)
    int32_t channels = 0;
    int32_t rate = 0;
    int64_t totalFrames = 0;
    int64_t syncFrame = 0;        // the group's sync position modulo the sound's length
    float gain = 0.0f;            // the sound's current gain
};

class COggAudio {
public:
    COggAudio() = default;
    ~COggAudio();
    COggAudio(const COggAudio&) = delete;
    COggAudio& operator=(const COggAudio&) = delete;

    // Prepares the four workers for `sourceCount` engine sources (g_Audio.sources) without
    // starting them; a worker starts when one of its channels is first used.
    void Init(int32_t sourceCount);
    // Stops every worker and deletes every sync group.
    void Shutdown();
    // Starts worker `thread` when it is not running; false when it cannot run.
    bool StartThread(int32_t thread);

    // Plays `sound` on the channel of `sourceIndex` (sync group -1: answers the source index) or
    // adds it to a sync group (answers its position in the group); -1 when refused.
    int32_t PlaySound(int32_t sourceIndex, CAudioSound* sound, bool loop, float startOffset, uint32_t listenerMask,
                      int32_t syncGroup);
    void Pause(int32_t sourceIndex);
    void Resume(int32_t sourceIndex);
    void Stop(int32_t sourceIndex);
    void Seek(int32_t sourceIndex, float seconds);
    // The channel of a source when its worker runs (sync groups have no channel here), else null.
    SOggChannel* GetChannel(int32_t sourceIndex, int32_t syncGroup);
    // Whether the source's channel plays or is about to (read under its worker's lock).
    bool ChannelActive(int32_t sourceIndex);
    // Opens the sound's stream once to learn its length, rate, channels and frames; false when it
    // cannot be opened.
    bool ReadStreamInfo(CAudioSound* sound);
    // Position in seconds of a streamed voice's channel (buffers played, the source's offset and
    // the start offset); 0 without a channel.
    float ChannelTrackPosition(int32_t sourceIndex, const CAudioSound* sound, bool loop);
    // The per-tick step: flushes the workers' logs, releases voices whose channel went idle,
    // deletes destroyed streams that no channel plays and sync groups that gave up.
    void Update(const std::vector<CAudioVoice*>& voices);

    // ----- Sync groups (ids are slots; an id out of range or empty is ignored) -----
    int32_t CreateSyncGroup(bool looping);
    void DestroySyncGroup(int32_t group);
    void StartSyncGroup(int32_t group);
    void StopSyncGroup(int32_t group);
    void PauseSyncGroup(int32_t group);
    void ResumeSyncGroup(int32_t group);
    bool SyncGroupIsPlaying(int32_t group);
    // Seconds played by the group; -1 for an invalid group.
    float SyncGroupTrackPosition(int32_t group);
    bool SyncGroupValid(int32_t group) const;

    // ----- The sync-group debug panel -----
    int32_t DebugGroup() const { return m_debugGroup; }
    void SetDebugGroup(int32_t group) { m_debugGroup = group; }
    // Slots in the group list (the used count the panel prints), empty ones included.
    int32_t SyncGroupSlots() const { return static_cast<int32_t>(m_syncGroups.size()); }
    bool SyncGroupInfo(int32_t group, OggSyncGroupInfo* out);
    // Position 0..soundsAdded-1 of a group; false outside.
    bool SyncGroupSound(int32_t group, int32_t position, OggSyncSoundInfo* out);

    int32_t ThreadCount() const { return m_threadCount; }
    int32_t ChannelTotal() const { return m_channelTotal; }
    int32_t SourceCount() const { return m_sourceCount; }

private:
    friend struct OggAudioAccess;
    SOggThread* ThreadOf(int32_t sourceIndex, int32_t* channelIndex);
    void FlushLogs();

    std::vector<SOggThread*> m_threads;
    std::vector<SOggSyncThread*> m_syncGroups;
    int32_t m_threadCount = OGG_THREAD_COUNT;
    int32_t m_channelTotal = 0;
    int32_t m_sourceCount = 0;
    int32_t m_debugGroup = -1;
};

// The process-wide streaming layer.
COggAudio& Ogg_Audio();

// Gives the audio manager its stream hooks (init, shutdown, play, stop, seek, tick) over Ogg_Audio().
void OggAudio_InstallHooks();

// The sync-group entry points the audio built-ins call (over Ogg_Audio()).
int32_t Audio_CreateSyncGroup(bool looping);
void Audio_DestroySyncGroup(int32_t group);
int32_t Audio_PlayInSyncGroup(int32_t group, CAudioSound* sound);
void Audio_StartSyncGroup(int32_t group);
void Audio_StopSyncGroup(int32_t group);
void Audio_PauseSyncGroup(int32_t group);
void Audio_ResumeSyncGroup(int32_t group);
bool Audio_SyncGroupIsPlaying(int32_t group);
float Audio_SyncGroupGetTrackPos(int32_t group);
