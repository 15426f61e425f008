// ogg_audio.cpp - the main thread's side of the streaming layer: the workers and their channels,
// commands to channels and sync groups, stream information, the per-tick update and the audio
// manager's stream hooks.
#include "audio/ogg/ogg_audio.h"

#include <cmath>
#include <mutex>

#include "audio/al.h"
#include "audio/assets/sound_asset.h"
#include "audio/manager/audio_manager.h"
#include "audio/ogg/ogg_internal.h"
#include "data/file/file_names.h"
#include "runtime/support/console.h"

namespace {

// A start offset has to be above this before a play also asks for a seek; zero and negative
// offsets start at the beginning.
constexpr float kMinOffset = 0.0f;

// Maps a voice's index to its engine source. An index outside the list gives 0, which is never a
// valid source name, so callers can test for it instead of checking the range themselves.
int32_t SourceName(int32_t sourceIndex) {
    if (sourceIndex < 0 || sourceIndex >= static_cast<int32_t>(g_Audio.sources.size())) return 0;
    return g_Audio.sources[static_cast<size_t>(sourceIndex)];
}

// The state starts as 0, so a query that writes nothing matches neither AL_PLAYING nor AL_PAUSED,
// and Pause and Resume then do nothing.
int32_t OggSourceState(int32_t source) {
    int32_t state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// Call it only while no worker runs on these channels: before the thread starts, after a failed
// start, or after Join. The snapshot holds one entry per channel, so both lists are emptied
// together.
void FreeThreadChannels(SOggThread* thread) {
    for (SOggChannel* channel : thread->channels) {
        OggChannel_Destroy(channel);
        delete channel;
    }
    thread->channels.clear();
    thread->snapshot.clear();
}

}  // namespace

// Fills in the sound's path once. Sounds that stream from memory and sounds already resolved
// return true without touching the disk. A failure leaves resolvedPath empty, so the next call
// searches again, and PlaySound uses that emptiness as its sign of failure.
bool OggStream_ResolvePath(CAudioSound* sound) {
    if (!sound->streamedFromFile || !sound->resolvedPath.empty()) return true;
    std::string path;
    LoadSave_ResolveReadName(&path, sound->fileName.c_str());
    // A resolved name of 1024 characters or more is treated like a missing file.
    if (path.size() >= 1024 || !LoadSave_BundleFileExists(path.c_str())) {
        MainConsole->Output("can't find file for %s at %s\n", sound->fileName.c_str(), path.c_str());
        return false;
    }
    sound->resolvedPath = path;
    return true;
}

COggAudio& Ogg_Audio() {
    static COggAudio audio;
    return audio;
}

COggAudio::~COggAudio() { Shutdown(); }

// Makes the worker records only; the threads and their channels wait for StartThread. Shutdown
// comes first, so a second Init drops the old workers and sync groups before the new counts are
// set.
void COggAudio::Init(int32_t sourceCount) {
    Shutdown();
    m_threadCount = OGG_THREAD_COUNT;
    m_sourceCount = sourceCount > 0 ? sourceCount : 0;
    // Rounds down to a whole number of channels per worker: with four workers, 10 sources give 8
    // channels, and sources 8 and 9 cannot stream.
    m_channelTotal = m_sourceCount - m_sourceCount % m_threadCount;
    for (int32_t t = 0; t < m_threadCount; ++t) {
        SOggThread* thread = new SOggThread();
        thread->first = t;
        m_threads.push_back(thread);
    }
}

// Builds worker t's channels and starts its thread on first need; later calls return true at once.
// Every failure after the first channel is made frees the channels again and leaves `started`
// false, so a later call can try afresh.
bool COggAudio::StartThread(int32_t t) {
    if (t < 0 || t >= static_cast<int32_t>(m_threads.size())) return false;
    SOggThread* thread = m_threads[static_cast<size_t>(t)];
    if (thread->started) return true;
    const int32_t perThread = m_channelTotal / m_threadCount;
    // The second test asks whether the worker's last channel would fall past the last source. With
    // 8 sources and four workers, worker 3 ends at 1 * 4 + 3 = 7, which still fits.
    if (perThread <= 0 || (perThread - 1) * m_threadCount + t >= m_sourceCount) return false;
    for (int32_t i = 0; i < perThread; ++i) {
        SOggChannel* channel = new SOggChannel();
        // Sources are dealt out to the workers in turn: of 8 sources and four workers, worker 1
        // gets 1 and 5. ThreadOf, GetChannel and ChannelActive rely on this same layout when they
        // divide by the worker count.
        channel->voiceIndex = t + i * m_threadCount;
        channel->source = SourceName(channel->voiceIndex);
        Audio_CheckALError("SOggChannel before alGenBuffers");
        const bool made = OggChannel_Create(channel, true);
        Audio_CheckALError("SOggChannel alGenBuffers");
        // The channel joins the list before `made` is tested, so that FreeThreadChannels also
        // destroys and deletes the one that failed.
        thread->channels.push_back(channel);
        if (!made) {
            MainConsole->Output("Error %d creating ogg thread\n", -1);
            FreeThreadChannels(thread);
            return false;
        }
    }
    // The snapshot and the quit flag must be ready before Start, because the worker may run at
    // once.
    thread->snapshot.assign(thread->channels.size(), 0);
    thread->quit = false;
    if (!thread->thread.Start(OggThread_Run, thread, "OggThread", THREAD_PRIORITY_TIME_CRITICAL)) {
        MainConsole->Output("Error %d creating ogg thread\n", thread->thread.LastError());
        FreeThreadChannels(thread);
        return false;
    }
    // Set only after the thread runs. GetChannel, Update, FlushLogs and Shutdown use it to tell a
    // live worker from an empty record.
    thread->started = true;
    return true;
}

// Finds the worker and channel that serve a source, starting the worker if needed: with four
// workers, source 5 is channel 1 of worker 1. Stop and Seek come through here too, so they can
// also start a worker. GetChannel is the lookup without that effect.
SOggThread* COggAudio::ThreadOf(int32_t sourceIndex, int32_t* channelIndex) {
    // Sources past the last whole row of four have no channel.
    if (sourceIndex < 0 || sourceIndex >= m_channelTotal || m_threads.empty()) return nullptr;
    const int32_t t = sourceIndex % m_threadCount;
    if (!StartThread(t)) return nullptr;
    *channelIndex = sourceIndex / m_threadCount;
    SOggThread* thread = m_threads[static_cast<size_t>(t)];
    if (*channelIndex >= static_cast<int32_t>(thread->channels.size())) return nullptr;
    return thread;
}

// Does not decode anything: it leaves a command in the channel for the worker to pick up. Returns
// the source index, or -1 when the sound, its file, the group or the channel is not to be had.
// With a sync group the result is that of OggSync_AddSound instead.
int32_t COggAudio::PlaySound(int32_t sourceIndex, CAudioSound* sound, bool loop, float startOffset,
                             uint32_t listenerMask, int32_t syncGroup) {
    if (sound == nullptr) return -1;
    if (sound->streamedFromFile && sound->resolvedPath.empty()) OggStream_ResolvePath(sound);
    if (sound->streamedFromFile && sound->resolvedPath.empty()) {
        MainConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n", sound->fileName.c_str());
        return -1;
    }
    // A group takes only the sound and the listener mask; the source index, loop flag and start
    // offset are ignored on this path.
    if (syncGroup != -1) {
        if (!SyncGroupValid(syncGroup)) return -1;
        return OggSync_AddSound(m_syncGroups[static_cast<size_t>(syncGroup)], sound, listenerMask);
    }
    int32_t index = 0;
    SOggThread* thread = ThreadOf(sourceIndex, &index);
    if (thread == nullptr) return -1;
    SOggChannel* channel = thread->channels[static_cast<size_t>(index)];
    {
        // Command, offset, sound and mask are written under one lock, so the worker cannot take a
        // play with half of its values from the sound before.
        std::lock_guard<CMutex> guard(thread->lock);
        // A plain assignment, not an OR: a new play replaces whatever command was still waiting, a
        // stop included.
        channel->command = loop ? (OGG_COMMAND_PLAY | OGG_COMMAND_LOOP) : OGG_COMMAND_PLAY;
        if (startOffset > kMinOffset) {
            channel->command |= OGG_COMMAND_SEEK;
            channel->startOffset = startOffset;
        } else {
            // ChannelTrackPosition adds startOffset to the time played, so an offset left from an
            // earlier sound would shift the reported position.
            channel->startOffset = 0.0f;
        }
        channel->pendingSound = sound;
        channel->pendingMask = listenerMask;
        // Set here rather than left to the worker: Update releases a streamed voice whose channel
        // is not active, and would otherwise drop this one if a tick came before the worker took
        // the command.
        channel->active = true;
        channel->buffersPlayed.store(0, std::memory_order_relaxed);
    }
    alBufferLabel(channel->engineBuffers[0], sound->fileName.c_str());
    alBufferLabel(channel->engineBuffers[1], sound->fileName.c_str());
    return sourceIndex;
}

// Acts on the engine source directly, without a command or the worker's lock. A source that is not
// playing is left alone.
void COggAudio::Pause(int32_t sourceIndex) {
    const int32_t source = SourceName(sourceIndex);
    if (source != 0 && OggSourceState(source) == AL_PLAYING) alSourcePause(source);
}

// Only a paused source goes on; a stopped or fresh one is not started from here.
void COggAudio::Resume(int32_t sourceIndex) {
    const int32_t source = SourceName(sourceIndex);
    if (source != 0 && OggSourceState(source) == AL_PAUSED) alSourcePlay(source);
}

void COggAudio::Stop(int32_t sourceIndex) {
    int32_t index = 0;
    SOggThread* thread = ThreadOf(sourceIndex, &index);
    if (thread == nullptr) return;
    std::lock_guard<CMutex> guard(thread->lock);
    // Overwrites any waiting command, so a play not yet taken is cancelled along with its loop and
    // seek flags. Here `active` stays as it is.
    thread->channels[static_cast<size_t>(index)]->command = OGG_COMMAND_STOP;
}

// Asks the worker to move to a time in seconds; negative times become 0.
void COggAudio::Seek(int32_t sourceIndex, float seconds) {
    int32_t index = 0;
    SOggThread* thread = ThreadOf(sourceIndex, &index);
    if (thread == nullptr) return;
    std::lock_guard<CMutex> guard(thread->lock);
    SOggChannel* channel = thread->channels[static_cast<size_t>(index)];
    // A stop waiting to be taken stays a stop.
    if (channel->command == OGG_COMMAND_STOP) return;
    // Added to the waiting command, not put in its place: a play with loop that the worker has not
    // taken yet becomes play, loop and seek, and starts at the new offset.
    channel->command |= OGG_COMMAND_SEEK;
    channel->startOffset = seconds > 0.0f ? seconds : 0.0f;
}

// Looks a channel up without starting its worker, so a mere query creates no thread. Null for a
// sync group, for a source without a channel, and while the worker has not started.
SOggChannel* COggAudio::GetChannel(int32_t sourceIndex, int32_t syncGroup) {
    if (syncGroup != -1) return nullptr;
    if (sourceIndex < 0 || sourceIndex >= m_channelTotal || m_threads.empty()) return nullptr;
    SOggThread* thread = m_threads[static_cast<size_t>(sourceIndex % m_threadCount)];
    if (!thread->started) return nullptr;
    const size_t index = static_cast<size_t>(sourceIndex / m_threadCount);
    return index < thread->channels.size() ? thread->channels[index] : nullptr;
}

bool COggAudio::ChannelActive(int32_t sourceIndex) {
    SOggChannel* channel = GetChannel(sourceIndex, -1);
    if (channel == nullptr) return false;
    std::lock_guard<CMutex> guard(m_threads[static_cast<size_t>(sourceIndex % m_threadCount)]->lock);
    return channel->active;
}

// Reads rate, channels and length through a decoder of its own, so a channel playing the same
// sound keeps its place. On failure the sound's fields stay as they were.
bool COggAudio::ReadStreamInfo(CAudioSound* sound) {
    if (sound == nullptr || !sound->Streamed()) return false;
    if (sound->streamedFromFile && !OggStream_ResolvePath(sound)) return false;
    OggStream stream;
    // From its file when it streams from one (as the channels read it), else from memory.
    const int result = sound->streamedFromFile ? stream.OpenFile(sound->resolvedPath)
                                               : stream.OpenMemory(sound->compressedData, sound->compressedLength);
    if (result != 0) return false;
    const int64_t total = stream.PcmTotal();
    const int32_t rate = stream.Rate();
    sound->sampleRate = rate;
    sound->channels = stream.Channels();
    // An unknown or negative total is stored as 0, and the length follows it. 441000 samples at
    // 44100 Hz give 10 seconds.
    sound->totalSamples = total > 0 ? total : 0;
    sound->length = total > 0 && rate > 0 ? static_cast<float>(static_cast<double>(total) / rate) : 0.0f;
    return true;
}

// Time played since the last start, plus the offset that start began from. Returns 0 without a
// channel, a sound or a known sample rate, so the caller should have read the stream's information
// first.
float COggAudio::ChannelTrackPosition(int32_t sourceIndex, const CAudioSound* sound, bool loop) {
    SOggChannel* channel = GetChannel(sourceIndex, -1);
    if (channel == nullptr || sound == nullptr || sound->sampleRate <= 0) return 0.0f;
    const int32_t source = SourceName(sourceIndex);
    int32_t offset = 0;
    int32_t processed = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    // A channel count not yet read counts as one, which keeps the division below from dividing by
    // zero. A frame takes 2 bytes per channel, hence the chunk size over 2 * channels.
    const int32_t channels = sound->channels > 0 ? sound->channels : 1;
    const int64_t frames = static_cast<int64_t>(OGG_CHUNK_BYTES / (2 * channels)) *
                               (channel->buffersPlayed.load(std::memory_order_relaxed) + processed) +
                           offset;
    float position = static_cast<float>(static_cast<double>(frames) / sound->sampleRate) + channel->startOffset;
    // Past the end, a looping sound wraps and another one stays at its length: 23 seconds into a
    // 10-second sound reads 3 when looping, 10 when not. With an unknown length (0) the time just
    // runs on.
    if (sound->length > 0 && position > sound->length) position = loop ? std::fmod(position, sound->length) : sound->length;
    return position;
}

void COggAudio::FlushLogs() {
    for (SOggThread* thread : m_threads)
        if (thread->started) OggLog_Flush(&thread->log, &thread->lock, thread->first);
}

// Run once per tick. Brings voices and channels into agreement, deletes destroyed streams nobody
// uses any more, and removes sync groups that gave up. Each lock is held only briefly, so the
// decoding threads are not kept waiting through a whole pass.
void COggAudio::Update(const std::vector<CAudioVoice*>& voices) {
    FlushLogs();
    for (SOggThread* thread : m_threads) {
        if (!thread->started) continue;
        for (SOggChannel* channel : thread->channels) {
            // The voice list can be shorter than the channel list, so the index is checked before
            // use.
            if (channel->voiceIndex < 0 || channel->voiceIndex >= static_cast<int32_t>(voices.size())) continue;
            CAudioVoice* voice = voices[static_cast<size_t>(channel->voiceIndex)];
            if (voice == nullptr) continue;
            bool active = false;
            {
                std::lock_guard<CMutex> guard(thread->lock);
                active = channel->active;
                // The manager let the voice go without a stop (its sound was deleted): the
                // channel must not go on feeding a source that another voice may take.
                if (active && !(voice->active && voice->streamed) && channel->command == 0)
                    channel->command = OGG_COMMAND_STOP;
            }
            // The opposite case: the channel is done while the voice still counts as playing, so
            // the voice is given back. This works from the copy of `active`, after the worker's
            // lock is released.
            if (voice->active && voice->streamed && !active) Audio_ReleaseVoice(voice);
        }
    }
    // Destroyed streams go once no channel decodes them or is about to.
    for (size_t slot = g_Audio.streams.size(); slot-- > 0;) {
        // Deleted streams leave a null slot instead of being erased, so the other streams keep
        // their positions in the list.
        CAudioSound* stream = g_Audio.streams[slot];
        if (stream == nullptr || !stream->destroyed) continue;
        int32_t users = 0;
        for (SOggThread* thread : m_threads) {
            if (!thread->started) continue;
            std::lock_guard<CMutex> guard(thread->lock);
            for (SOggChannel* channel : thread->channels)
                if (channel->active && (channel->sound == stream || channel->pendingSound == stream)) ++users;
        }
        // In a group a channel counts as a user whether active or not: a destroyed stream stays in
        // memory as long as a group's channel still points to it.
        for (SOggSyncThread* group : m_syncGroups) {
            if (group == nullptr) continue;
            std::lock_guard<CMutex> guard(group->lock);
            for (SOggChannel& channel : group->channels)
                if (channel.sound == stream || channel.pendingSound == stream) ++users;
        }
        if (users > 0) continue;
        delete stream;
        g_Audio.streams[slot] = nullptr;
    }
    for (size_t id = 0; id < m_syncGroups.size(); ++id) {
        SOggSyncThread* group = m_syncGroups[id];
        if (group == nullptr) continue;
        OggLog_Flush(&group->log, &group->lock, group->id);
        bool gaveUp = false;
        {
            std::lock_guard<CMutex> guard(group->lock);
            // Copied out so that the guard is gone before OggSync_Destroy: the lock belongs to the
            // group and must not be held while the group is taken down.
            gaveUp = group->gaveUp;
        }
        if (gaveUp) {
            OggSync_Destroy(group);
            // The slot stays in the list as null, so other groups keep their ids and
            // CreateSyncGroup can use it again.
            m_syncGroups[id] = nullptr;
            if (m_debugGroup == static_cast<int32_t>(id)) m_debugGroup = -1;
        }
    }
}

// Also run by Init and the destructor; a second call finds empty lists and does no harm.
void COggAudio::Shutdown() {
    for (SOggThread* thread : m_threads) {
        if (thread->started) {
            {
                std::lock_guard<CMutex> guard(thread->lock);
                // Order matters: the quit flag is set and the thread joined before anything is
                // freed, since the worker uses its channels until it ends. The last flush comes
                // after Join, to catch what the worker logged on its way out.
                thread->quit = true;
            }
            thread->thread.RequestStop();
            thread->thread.Join();
            OggLog_Flush(&thread->log, &thread->lock, thread->first);
        }
        FreeThreadChannels(thread);
        delete thread;
    }
    m_threads.clear();
    for (SOggSyncThread* group : m_syncGroups) OggSync_Destroy(group);
    m_syncGroups.clear();
    m_debugGroup = -1;
    m_channelTotal = 0;
    m_sourceCount = 0;
}

// ----- Sync groups -----

bool COggAudio::SyncGroupValid(int32_t group) const {
    // An id is a slot in the list, and the slot of a destroyed group is null, so range and pointer
    // are both tested.
    return group >= 0 && group < static_cast<int32_t>(m_syncGroups.size()) && m_syncGroups[static_cast<size_t>(group)];
}

// Takes the lowest free slot and returns it as the id: after groups 0, 1 and 2 are made and 1 is
// destroyed, the next group is 1 again. A caller must therefore forget an id once its group is
// gone. Returns -1 on failure.
int32_t COggAudio::CreateSyncGroup(bool looping) {
    size_t slot = 0;
    while (slot < m_syncGroups.size() && m_syncGroups[slot] != nullptr) ++slot;
    if (slot == m_syncGroups.size()) {
        // The list grows by eight slots at a time.
        if (m_syncGroups.capacity() == m_syncGroups.size()) m_syncGroups.reserve(m_syncGroups.size() + 8);
        m_syncGroups.push_back(nullptr);
    }
    SOggSyncThread* group = OggSync_Create(static_cast<int32_t>(slot), looping);
    Audio_CheckALError("Audio_CreateSyncGroup");
    if (group == nullptr) {
        // A failed create takes an empty last slot off again, so failures do not lengthen the
        // list.
        if (slot + 1 == m_syncGroups.size()) m_syncGroups.pop_back();
        return -1;
    }
    m_syncGroups[slot] = group;
    return static_cast<int32_t>(slot);
}

void COggAudio::DestroySyncGroup(int32_t group) {
    if (!SyncGroupValid(group)) return;
    OggSync_Destroy(m_syncGroups[static_cast<size_t>(group)]);
    m_syncGroups[static_cast<size_t>(group)] = nullptr;
    if (m_debugGroup == group) m_debugGroup = -1;
}

// Leaves a request for the group's thread. A group with no sounds is not started.
void COggAudio::StartSyncGroup(int32_t id) {
    if (!SyncGroupValid(id)) return;
    SOggSyncThread* group = m_syncGroups[static_cast<size_t>(id)];
    if (group->soundsAdded <= 0) return;
    std::lock_guard<CMutex> guard(group->lock);
    group->startRequest = true;
    // Set along with the request, so SyncGroupIsPlaying answers true at once and not only after
    // the thread has acted; StopSyncGroup clears it in the same way.
    group->playing = true;
}

void COggAudio::StopSyncGroup(int32_t id) {
    if (!SyncGroupValid(id)) return;
    SOggSyncThread* group = m_syncGroups[static_cast<size_t>(id)];
    std::lock_guard<CMutex> guard(group->lock);
    group->stopRequest = true;
    group->playing = false;
}

// Only the request is set: `playing` is not changed here, so pausing does not by itself make
// SyncGroupIsPlaying answer false.
void COggAudio::PauseSyncGroup(int32_t id) {
    if (!SyncGroupValid(id)) return;
    SOggSyncThread* group = m_syncGroups[static_cast<size_t>(id)];
    std::lock_guard<CMutex> guard(group->lock);
    group->pauseRequest = true;
}

void COggAudio::ResumeSyncGroup(int32_t id) {
    if (!SyncGroupValid(id)) return;
    SOggSyncThread* group = m_syncGroups[static_cast<size_t>(id)];
    std::lock_guard<CMutex> guard(group->lock);
    group->resumeRequest = true;
}

bool COggAudio::SyncGroupIsPlaying(int32_t id) {
    if (!SyncGroupValid(id)) return false;
    SOggSyncThread* group = m_syncGroups[static_cast<size_t>(id)];
    std::lock_guard<CMutex> guard(group->lock);
    return group->playing;
}

// Seconds played, measured at the rate of the group's first sound: 88200 frames at 44100 Hz are 2
// seconds. Returns -1 for an invalid group, which sets that apart from a group still at 0.
float COggAudio::SyncGroupTrackPosition(int32_t id) {
    if (!SyncGroupValid(id)) return -1.0f;
    SOggSyncThread* group = m_syncGroups[static_cast<size_t>(id)];
    int32_t offset = 0;
    alGetSourcei(group->source, AL_SAMPLE_OFFSET, &offset);
    CAudioSound* first = nullptr;
    {
        std::lock_guard<CMutex> guard(group->lock);
        // Until the group's thread has taken the first sound over, it is found only as the pending
        // one.
        first = group->channels[0].sound ? group->channels[0].sound : group->channels[0].pendingSound;
    }
    // Used when the group has no sound yet or its stream cannot be read, so the division always
    // has a rate above zero.
    int32_t rate = 44100;
    if (first != nullptr) {
        if (first->sampleRate <= 0) ReadStreamInfo(first);
        if (first->sampleRate > 0) rate = first->sampleRate;
    }
    const int64_t frames = offset + group->lastChunkPosition.load(std::memory_order_relaxed);
    return static_cast<float>(static_cast<double>(frames) / rate);
}

// Gathers a group's state for display or queries. Lock, atomics and engine are read one after
// another while the group's thread runs on, so the values need not belong to the same instant. On
// false, `out` is untouched.
bool COggAudio::SyncGroupInfo(int32_t id, OggSyncGroupInfo* out) {
    if (!SyncGroupValid(id) || out == nullptr) return false;
    SOggSyncThread* group = m_syncGroups[static_cast<size_t>(id)];
    out->id = id;
    out->soundsAdded = group->soundsAdded;
    out->failures = group->failures.load(std::memory_order_relaxed);
    {
        std::lock_guard<CMutex> guard(group->lock);
        out->playing = group->playing;
        out->looping = group->loop;
    }
    out->source = group->source;
    alGetSourcei(group->source, AL_SOURCE_STATE, &out->sourceState);
    alGetSourcei(group->source, AL_BUFFERS_QUEUED, &out->buffersQueued);
    alGetSourcei(group->source, AL_BUFFERS_PROCESSED, &out->buffersProcessed);
    alGetSourcei(group->source, AL_SAMPLE_OFFSET, &out->sampleOffset);
    out->syncPosition = group->syncPosition.load(std::memory_order_relaxed);
    return true;
}

// Describes the sound at a position in the order of adding. A channel without a sound still
// returns true, with a null sound, the `active` flag and the 44100 default rate.
bool COggAudio::SyncGroupSound(int32_t id, int32_t position, OggSyncSoundInfo* out) {
    if (!SyncGroupValid(id) || out == nullptr) return false;
    SOggSyncThread* group = m_syncGroups[static_cast<size_t>(id)];
    if (position < 0 || position >= group->soundsAdded) return false;
    SOggChannel* channel = &group->channels[position];
    *out = OggSyncSoundInfo();
    CAudioSound* sound = nullptr;
    {
        std::lock_guard<CMutex> guard(group->lock);
        sound = channel->sound ? channel->sound : channel->pendingSound;
        out->active = channel->active;
    }
    out->sound = sound;
    out->rate = 44100;
    if (sound == nullptr) return true;
    if (sound->sampleRate <= 0) ReadStreamInfo(sound);
    out->channels = sound->channels;
    if (sound->sampleRate > 0) out->rate = sound->sampleRate;
    out->totalFrames = sound->totalSamples;
    out->gain = sound->gain;
    const int64_t sync = group->syncPosition.load(std::memory_order_relaxed);
    // The group's position wrapped into this sound's own length: position 100000 in a sound of
    // 44100 samples is frame 11800. An unknown length gives 0 and avoids dividing by zero.
    out->syncFrame = sound->totalSamples > 0 ? sync % sound->totalSamples : 0;
    int32_t state = 0;
    alGetSourcei(group->source, AL_SOURCE_STATE, &state);
    // A source that was never started is in none of these states, and decoderPosition then keeps
    // its default.
    if (state == AL_PLAYING || state == AL_PAUSED || state == AL_STOPPED)
        out->decoderPosition = channel->decoderBytes.load(std::memory_order_relaxed);
    return true;
}

// ----- Hooks and entry points -----

namespace {

void HookInit(int32_t sources) { Ogg_Audio().Init(sources); }
void HookShutdown() { Ogg_Audio().Shutdown(); }
int32_t HookPlay(int32_t sourceIndex, CAudioSound* sound, bool loop, float start, uint32_t mask, int32_t syncGroup) {
    return Ogg_Audio().PlaySound(sourceIndex, sound, loop, start, mask, syncGroup);
}
void HookStop(int32_t sourceIndex) { Ogg_Audio().Stop(sourceIndex); }
void HookSeek(int32_t sourceIndex, float seconds) { Ogg_Audio().Seek(sourceIndex, seconds); }
void HookTick() { Ogg_Audio().Update(g_Audio.voices); }
// Reads the stream's information on first need, because ChannelTrackPosition answers 0 without a
// sample rate. A sound that is gone, or a stream that cannot be read, gives 0.
float HookTrackPos(const CAudioVoice* voice) {
    CAudioSound* sound = Audio_GetSound(voice->soundId);
    if (sound == nullptr) return 0.0f;
    if (sound->sampleRate <= 0) Ogg_Audio().ReadStreamInfo(sound);
    return Ogg_Audio().ChannelTrackPosition(voice->sourceIndex, sound, voice->loop);
}
bool HookReadInfo(CAudioSound* sound) { return Ogg_Audio().ReadStreamInfo(sound); }

}  // namespace

// Starts from the hooks already installed and changes only the stream ones, since the whole set is
// written back and other entries would be lost otherwise.
void OggAudio_InstallHooks() {
    AudioLayerHooks hooks = Audio_LayerHooks();
    hooks.streamInit = HookInit;
    hooks.streamShutdown = HookShutdown;
    hooks.streamPlay = HookPlay;
    hooks.streamStop = HookStop;
    hooks.streamSeek = HookSeek;
    hooks.streamTick = HookTick;
    hooks.streamTrackPos = HookTrackPos;
    hooks.streamReadInfo = HookReadInfo;
    Audio_SetLayerHooks(hooks);
}

int32_t Audio_CreateSyncGroup(bool looping) { return Ogg_Audio().CreateSyncGroup(looping); }
void Audio_DestroySyncGroup(int32_t group) { Ogg_Audio().DestroySyncGroup(group); }
// Passes -1 as the source index because a group plays on its own source. Should `group` itself be
// -1, PlaySound takes the ordinary path, finds no channel for source -1 and also returns -1.
int32_t Audio_PlayInSyncGroup(int32_t group, CAudioSound* sound) {
    return Ogg_Audio().PlaySound(-1, sound, false, 0.0f, 1, group);
}
void Audio_StartSyncGroup(int32_t group) { Ogg_Audio().StartSyncGroup(group); }
void Audio_StopSyncGroup(int32_t group) { Ogg_Audio().StopSyncGroup(group); }
void Audio_PauseSyncGroup(int32_t group) { Ogg_Audio().PauseSyncGroup(group); }
void Audio_ResumeSyncGroup(int32_t group) { Ogg_Audio().ResumeSyncGroup(group); }
bool Audio_SyncGroupIsPlaying(int32_t group) { return Ogg_Audio().SyncGroupIsPlaying(group); }
float Audio_SyncGroupGetTrackPos(int32_t group) { return Ogg_Audio().SyncGroupTrackPosition(group); }
