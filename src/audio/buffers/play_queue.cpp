// play_queue.cpp - play queues: one voice whose source plays buffer sounds one after another;
// each buffer played is unqueued, its buffer sound freed and the script told ("Audio Playback").
#include <algorithm>

#include "audio/al.h"
#include "audio/buffers/audio_buffers.h"
#include "audio/manager/audio_manager.h"
#include "data/buffer/buffer.h"
#include "data/ds/ds_tables.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"

namespace {

constexpr int32_t kQueueMinRate = 1000;
constexpr int32_t kQueueMaxRate = 48000;
constexpr float kQueuePriority = 10.0f;

bool QueueIsPlayQueueId(int32_t id) { return id >= AUDIO_PLAY_QUEUE_BASE && id < AUDIO_STREAM_BASE; }

CAudioSound* QueueRecord(int32_t queueId) {
    if (!QueueIsPlayQueueId(queueId)) return nullptr;
    const size_t slot = static_cast<size_t>(queueId - AUDIO_PLAY_QUEUE_BASE);
    return slot < g_Audio.playQueues.size() ? g_Audio.playQueues[slot] : nullptr;
}

int32_t SourceInt(int32_t source, int32_t param) {
    int32_t value = 0;
    alGetSourcei(source, param, &value);
    return value;
}

// The queue's own voice while it still plays the queue (voices outlive their sounds and are
// reused; the list is rebuilt when the channel count changes).
CAudioVoice* LiveQueueVoice(CAudioSound* queue, int32_t queueId) {
    CAudioVoice* voice = queue->queueVoice;
    if (!voice || std::find(g_Audio.voices.begin(), g_Audio.voices.end(), voice) == g_Audio.voices.end()) return nullptr;
    return voice->soundId == queueId ? voice : nullptr;
}

CAudioVoice* NewQueueVoice(int32_t queueId, const CAudioSound* queue) {
    CAudioVoice* voice = Audio_AllocVoice(queueId, kQueuePriority);
    if (!voice) return nullptr;
    const bool reused = voice->soundId == queueId;
    voice->voiceId = g_Audio.nextVoiceId++;
    voice->soundId = queueId;
    voice->gain = 1.0f;
    voice->pitch = 1.0f;  // not the pitch of the voice the record played before
    voice->fadeEndTime = 0;
    voice->listenerMask = g_Audio.defaultListenerMask;
    voice->loop = false;
    voice->priority = kQueuePriority;
    const int32_t source = Audio_VoiceSource(voice);
    alSourcef(source, AL_MAX_DISTANCE, g_Audio.defaultMaxDistance);
    alSourcef(source, AL_GAIN, queue->gain);
    alSourcef(source, AL_PITCH, queue->pitch);
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSource3f(source, AL_VELOCITY, 0, 0, 0);
    alSourcei(source, AL_DISTANCE_MODEL, AL_NONE);
    // A record that played something else may still hold that sound's buffer; the source takes
    // the head of the queue as its buffer only when it holds none.
    if (!reused) alSourcei(source, AL_BUFFER, 0);
    return voice;
}

// The engine counts every buffer of a stopped source's queue as processed only when the source
// is stopped by a call: a queue that played to its end keeps its last buffer unprocessed. That
// buffer has been heard all the same, so it is counted here, and reported like the others.
bool CountPlayedOutQueue(int32_t source) {
    if (SourceInt(source, AL_SOURCE_STATE) != AL_STOPPED || SourceInt(source, AL_BUFFER) != 0) return false;
    if (SourceInt(source, AL_BUFFERS_QUEUED) <= SourceInt(source, AL_BUFFERS_PROCESSED)) return false;
    alSourceStop(source);
    return true;
}

// The lowest buffer sound slot that plays `engineBuffer`, or -1.
int32_t BufferSoundIdOf(int32_t engineBuffer) {
    for (size_t slot = 0; slot < g_Audio.bufferSounds.size(); ++slot) {
        const CAudioSound* sound = g_Audio.bufferSounds[slot];
        if (sound && sound->engineBuffer == engineBuffer) return AUDIO_BUFFER_SOUND_BASE + static_cast<int32_t>(slot);
    }
    return -1;
}

void PostPlayed(int32_t queueId, int32_t bufferIndex, bool shutdown) {
    const DsMapPair pairs[] = {{"queue_id", double(queueId), nullptr},
                               {"buffer_id", double(bufferIndex), nullptr},
                               {"queue_shutdown", shutdown ? 1.0 : 0.0, nullptr}};
    const int32_t map = DsMap_CreateFromPairs(3, pairs);
    if (Audio_LayerHooks().postAsyncEvent)
        Audio_LayerHooks().postAsyncEvent(map, AUDIO_ASYNC_PLAYBACK_EVENT);
    else
        DsMap_Destroy(map);
}

}  // namespace

int32_t Audio_CreatePlayQueue(int32_t dataType, int32_t sampleRate, int32_t channels) {
    if (channels < 0 || channels > 2) {
        Error_Show("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    const int32_t rate = std::clamp(sampleRate, kQueueMinRate, kQueueMaxRate);
    if (dataType != eBuffer_U8 && dataType != eBuffer_S16) {
        Error_Show("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    std::vector<CAudioSound*>& table = g_Audio.playQueues;
    size_t slot = std::find(table.begin(), table.end(), nullptr) - table.begin();
    if (slot == table.size()) table.push_back(nullptr);
    auto* queue = new CAudioSound();
    queue->engineBuffer = -1;
    queue->channels = 1;
    queue->length = 0.0f;
    queue->sampleRate = rate;
    queue->queueFormat = dataType;
    queue->queueChannels = channels;
    queue->queueVoice = nullptr;
    queue->isPlayQueue = true;
    table[slot] = queue;
    const int32_t queueId = AUDIO_PLAY_QUEUE_BASE + static_cast<int32_t>(slot);
    MainConsole->Output("create queue %d\n", queueId);
    return queueId;
}

int32_t Audio_QueueSound(int32_t queueId, int32_t bufferIndex, int32_t offset, int32_t length) {
    if (!Audio_Active()) return -1;
    CAudioSound* queue = QueueRecord(queueId);
    if (!queue) {
        MainConsole->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
        return -1;
    }
    const int32_t soundId =
        Audio_CreateBufferSound(bufferIndex, queue->queueFormat, queue->sampleRate, offset, length, queue->queueChannels);
    const CAudioSound* sound = Audio_GetSound(soundId);
    if (!sound) {
        MainConsole->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", soundId);
        return -1;
    }
    CAudioVoice* voice = LiveQueueVoice(queue, queueId);
    if (!voice) {
        voice = NewQueueVoice(queueId, queue);
        if (!voice) {
            Audio_FreeBufferSound(soundId);
            return -1;
        }
        queue->queueVoice = voice;
    }
    const int32_t source = Audio_VoiceSource(voice);
    // A queue that played to its end is reclaimed before it takes more: the new buffer must not
    // follow buffers that were already heard.
    if (CountPlayedOutQueue(source)) Audio_ReclaimQueueBuffers(voice, queue, false);
    if (sound->HasBuffer()) {
        const int32_t engineBuffer = sound->engineBuffer;
        alSourceQueueBuffers(source, 1, &engineBuffer);
        if (alGetError() != AL_NO_ERROR) MainConsole->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
        alSourcei(source, AL_LOOPING, 0);
    }
    if (alGetError() != AL_NO_ERROR) MainConsole->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
    return voice->voiceId;
}

void Audio_ReclaimQueueBuffers(CAudioVoice* voice, CAudioSound* /*queue*/, bool shutdown) {
    if (!voice) return;
    const int32_t source = Audio_VoiceSource(voice);
    if (!shutdown) CountPlayedOutQueue(source);
    for (int32_t processed = SourceInt(source, AL_BUFFERS_PROCESSED); processed > 0; --processed) {
        int32_t engineBuffer = 0;
        alSourceUnqueueBuffers(source, 1, &engineBuffer);
        const int32_t bufferSoundId = BufferSoundIdOf(engineBuffer);
        int32_t bufferIndex = -1;
        if (bufferSoundId >= 0) {
            bufferIndex = Audio_GetSound(bufferSoundId)->bufferIndex;
            Audio_FreeBufferSound(bufferSoundId);
        }
        if (QueueIsPlayQueueId(voice->soundId)) PostPlayed(voice->soundId, bufferIndex, shutdown);
    }
}

int32_t Audio_FreePlayQueue(int32_t queueId) {
    CAudioSound* queue = QueueRecord(queueId);
    if (!queue) return 0;
    if (CAudioVoice* voice = LiveQueueVoice(queue, queueId)) {
        const int32_t source = Audio_VoiceSource(voice);
        alSourcePlay(source);
        alSourceStop(source);
        Audio_ReclaimQueueBuffers(voice, queue, true);
        Audio_StopVoice(voice, true);
    }
    delete queue;
    g_Audio.playQueues[static_cast<size_t>(queueId - AUDIO_PLAY_QUEUE_BASE)] = nullptr;
    return 1;
}
