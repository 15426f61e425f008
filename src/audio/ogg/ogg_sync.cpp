// ogg_sync.cpp - sync groups: up to 32 sounds decoded and mixed on one "Ogg Sync Thread" into
// one engine source, each sound repeating over its own length at the group's sync position, so
// that they stay sample-aligned.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio/al.h"
#include "audio/assets/sound_asset.h"
#include "audio/ogg/ogg_internal.h"
#include "runtime/support/console.h"

namespace {

// Mixes a group of sounds on a worker thread and streams the result through two buffers of one
// OpenAL source. Other threads leave requests and pending sounds under the group's lock; a pass of
// the thread takes them, starts or stops the group, and refills the buffers that have been played.
// The shared sync position advances by one chunk for each buffer queued, and a channel derives its
// decoding place from it, which keeps the sounds aligned. Creation starts the thread last, and
// destruction joins it before anything it uses is freed.
constexpr float kSilentGain = 0.01f;
// Aligning to 128 in OggSync_Create can use up to 127 bytes, which leaves 32768 for the two
// halves. OGG_CHUNK_BYTES must therefore not exceed 16384 unless this grows too.
constexpr int32_t kMixBlockBytes = 0x807F;

int64_t SyncNowMs() {
    using namespace std::chrono;
    // A steady clock keeps the pass length right when the system time is changed.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int32_t SyncSourceState(int32_t source) {
    int32_t state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// OpenAL gives back only buffers that are processed, and stopping a source marks its whole queue
// so. Callers therefore stop the source first.
void SyncUnqueueAll(int32_t source) {
    int32_t queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    for (int32_t i = 0; i < queued; ++i) {
        int32_t name = 0;
        alSourceUnqueueBuffers(source, 1, &name);
    }
}

int32_t FramesPerChunk(const SOggSyncThread* group) {
    const int32_t channels = group->channelsOfFirst.load(std::memory_order_relaxed);
    // Two bytes per sample, so a stereo chunk holds OGG_CHUNK_BYTES / 4 frames. A channel count of
    // 0 is taken as 1 to avoid dividing by zero.
    return OGG_CHUNK_BYTES / (2 * (channels > 0 ? channels : 1));
}

// Decodes one chunk of channel k at the group's sync position and adds it into `half` with a
// gain ramp from the channel's last gain to its sound's gain.
void MixChannel(SOggSyncThread* group, SOggChannel* channel, int16_t* half, const OggThreadContext& context) {
    // An earlier chunk found the end of this sound. The stream is closed here, on the decoding
    // thread, and the flag shared with other threads is cleared under the lock.
    if (channel->state == OGG_CHANNEL_ENDING) {
        channel->stream.Close();
        channel->state = OGG_CHANNEL_IDLE;
        std::lock_guard<CMutex> guard(group->lock);
        channel->active = false;
        return;
    }
    if (channel->state == OGG_CHANNEL_IDLE || channel->sound == nullptr) return;
    bool active = false;
    {
        // OggSync_AddSound sets this flag from another thread. It is copied out so that the lock
        // is not held while decoding.
        std::lock_guard<CMutex> guard(group->lock);
        active = channel->active;
    }
    const float g0 = channel->lastGain;
    const float g1 = Audio_LoadGain(channel->sound->gain);
    // Both ends of the ramp must be silent before the chunk is skipped, so a sound turned down to
    // 0 still gets its fade out. A skipped sound loses no alignment, as its next position comes
    // from the group and not from its decoder.
    if (!active || (g0 < kSilentGain && g1 < kSilentGain)) return;
    channel->buffersPlayed.fetch_add(1, std::memory_order_relaxed);
    const int64_t position = group->syncPosition.load(std::memory_order_relaxed);
    // A group that does not loop lets each sound end once; a looping one repeats each sound over
    // its own length.
    if (!group->loop && channel->totalFrames > 0 && position >= channel->totalFrames) {
        // Only marks the sound; the next chunk mixed closes it.
        channel->state = OGG_CHANNEL_ENDING;
        return;
    }
    // A sound of 1000 frames at sync position 2500 decodes from frame 500. A length of 0 would
    // make the modulo divide by zero, hence the test.
    const int64_t target = channel->totalFrames > 0 ? position % channel->totalFrames : 0;
    // In steady play the decoder is already there and no seek is made. A 1000-frame sound that
    // decodes 300 frames from 900 reads 100, rewinds and reads 200; the next target is 1200 % 1000
    // = 200, where it stands.
    if (channel->stream.PcmTell() != target) channel->stream.PcmSeek(target);
    // Decoding goes to the channel's own memory because `half` already holds the sum of the
    // channels before it.
    uint8_t* decoded = channel->halves[0];
    int32_t filled = 0;
    bool rewound = false;
    // One read may return less than a chunk, and a looping sound shorter than a chunk has to be
    // repeated within it.
    while (filled < OGG_CHUNK_BYTES) {
        const long got = channel->stream.Read(decoded + filled, OGG_CHUNK_BYTES - filled);
        if (got < 0) {
            OggLog_Append(context.log, context.lock, "ov_read error: %d\n", static_cast<int>(got));
            break;
        }
        if (got == 0) {
            // Each sound repeats over its own length; a stream empty from its start ends.
            if (!group->loop || (rewound && filled == 0)) break;
            if (channel->stream.RawSeek(0) != 0) break;
            rewound = true;
            continue;
        }
        filled += static_cast<int32_t>(got);
    }
    channel->decoderBytes.store(channel->stream.RawTell(), std::memory_order_relaxed);
    if (filled == 0) {
        channel->state = OGG_CHANNEL_ENDING;
        return;
    }
    const int16_t* samples = reinterpret_cast<const int16_t*>(decoded);
    const int32_t count = filled / 2;
    for (int32_t i = 0; i < count; ++i) {
        // The ramp runs over the samples decoded. From gain 0 to 1 over 8192 samples, sample 4096
        // gets 0.5. The last sample stays just short of g1, and the next chunk begins exactly
        // there through lastGain.
        const float gain = g0 + (g1 - g0) * static_cast<float>(i) / static_cast<float>(count);
        const float mixed = static_cast<float>(samples[i]) * gain + static_cast<float>(half[i]);
        // Without the clamp a sum such as 20000 + 20000 would not fit the int16 conversion.
        half[i] = static_cast<int16_t>(std::clamp(mixed, -32767.0f, 32767.0f));
    }
    channel->lastGain = g1;
}

void MixChunk(SOggSyncThread* group, int16_t* half, const OggThreadContext& context) {
    // The channels add into the half, so the previous chunk has to be cleared. If no channel
    // contributes, silence is queued and the source keeps running.
    std::memset(half, 0, OGG_CHUNK_BYTES);
    for (int32_t k = 0; k < group->channelsInUse; ++k) MixChannel(group, &group->channels[k], half, context);
}

// Hands the current half to `buffer`, notes where its chunk starts and advances the sync position.
void QueueChunk(SOggSyncThread* group, int32_t slot) {
    const int32_t buffer = group->engineBuffers[slot];
    // OpenAL copies the samples during this call, so the half can be mixed into again afterwards.
    alBufferData(buffer, group->format, group->halves[group->currentHalf], OGG_CHUNK_BYTES, group->rate);
    // Noted before the advance, so the slot remembers where its chunk starts and not where it
    // ends.
    group->chunkPosition[slot] = group->syncPosition.load(std::memory_order_relaxed);
    group->syncPosition.fetch_add(FramesPerChunk(group), std::memory_order_relaxed);
    group->currentHalf ^= 1;
    alSourceQueueBuffers(group->source, 1, &buffer);
}

// Which of the two engine buffers a name is.
int32_t SlotOf(const SOggSyncThread* group, int32_t buffer) { return buffer == group->engineBuffers[1] ? 1 : 0; }

// The position of the chunk now playing: the one at the head of the source's queue.
void NoteHeadChunk(SOggSyncThread* group, int32_t unqueuedSlot) {
    // With two buffers in the queue, taking one off leaves the other at the head, and XOR with 1
    // turns one slot number into the other.
    group->lastChunkPosition.store(group->chunkPosition[unqueuedSlot ^ 1], std::memory_order_relaxed);
}

// Opens the channels, lets the first sound fix the format and rate, then fills and queues both
// buffers before playing. It runs on the group's thread, with the source not playing.
void StartGroup(SOggSyncThread* group, const OggThreadContext& context) {
    std::memset(group->halves[0], 0, OGG_CHUNK_BYTES);
    std::memset(group->halves[1], 0, OGG_CHUNK_BYTES);
    group->syncPosition.store(0, std::memory_order_relaxed);
    group->lastChunkPosition.store(0, std::memory_order_relaxed);
    group->channelsInUse = 0;
    // Ends as the highest occupied place plus one, so the loops over channelsInUse may still meet
    // empty places and have to skip them.
    for (int32_t k = 0; k < OGG_SYNC_MAX_SOUNDS; ++k)
        if (group->channels[k].sound != nullptr) group->channelsInUse = k + 1;
    group->currentHalf = 0;
    for (int32_t k = 0; k < group->channelsInUse; ++k) {
        SOggChannel* channel = &group->channels[k];
        if (channel->sound == nullptr) continue;
        channel->stream.Close();
        channel->lastGain = 1.0f;
        if (!OggChannel_Open(channel, context)) {
            OggLog_Append(context.log, context.lock, "failed to open stream file!");
            std::lock_guard<CMutex> guard(group->lock);
            // The next pass reads this flag, closes the channels opened so far through StopGroup
            // and ends the thread.
            group->gaveUp = true;
            return;
        }
        channel->state = OGG_CHANNEL_LOOPING;
        const int64_t total = channel->stream.PcmTotal();
        // A negative error from the library becomes 0, which MixChannel reads as a length not
        // known.
        channel->totalFrames = total > 0 ? total : 0;
        if (k == 0) {
            group->channelsOfFirst.store(channel->stream.Channels(), std::memory_order_relaxed);
            group->format = channel->stream.Channels() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
            group->rate = channel->stream.Rate();
        }
    }
    // Channel 0 supplies the group's format and rate, so nothing can play without it.
    if (group->channelsInUse == 0 || group->channels[0].state == OGG_CHANNEL_IDLE) return;
    // Sounds whose layout differs from the first one's cannot share its samples.
    for (int32_t k = 1; k < group->channelsInUse; ++k) {
        SOggChannel* channel = &group->channels[k];
        if (channel->state == OGG_CHANNEL_IDLE) continue;
        if (channel->stream.Channels() != group->channelsOfFirst.load() || channel->stream.Rate() != group->rate) {
            OggLog_Append(context.log, context.lock, "sync group sound %d differs in channels or rate; not mixed\n", k);
            channel->stream.Close();
            channel->state = OGG_CHANNEL_IDLE;
        }
    }
    alSourceStop(group->source);
    SyncUnqueueAll(group->source);
    // Mixing and queueing must alternate: QueueChunk advances the sync position, and the second
    // mix has to start where the first chunk ended.
    MixChunk(group, group->halves[0], context);
    QueueChunk(group, 0);
    MixChunk(group, group->halves[1], context);
    QueueChunk(group, 1);
    group->lastChunkPosition.store(0, std::memory_order_relaxed);
    // OggSync_Create left the source at gain 0. The sounds' own gains are already in the samples,
    // so the source plays at full gain.
    alSourcef(group->source, AL_GAIN, 1.0f);
    alSourcePlay(group->source);
    group->currentHalf = 0;
}

// The channels keep their sounds, so a later start can open them again. Setting channelsInUse to 0
// stops Refill from taking the stopped source for one that ran dry.
void StopGroup(SOggSyncThread* group) {
    alSourceStop(group->source);
    SyncUnqueueAll(group->source);
    for (int32_t k = 0; k < group->channelsInUse; ++k) {
        group->channels[k].stream.Close();
        group->channels[k].state = OGG_CHANNEL_IDLE;
    }
    group->channelsInUse = 0;
}

void Refill(SOggSyncThread* group, const OggThreadContext& context) {
    const int32_t state = SyncSourceState(group->source);
    // A stopped source with channels in use has run out of buffers and needs refilling. A paused
    // source is left alone.
    if (!((group->channelsInUse > 0 && state == AL_STOPPED) || state == AL_PLAYING)) return;
    int32_t processed = 0;
    alGetSourcei(group->source, AL_BUFFERS_PROCESSED, &processed);
    for (int32_t i = 0; i < processed; ++i) {
        int32_t buffer = 0;
        alSourceUnqueueBuffers(group->source, 1, &buffer);
        // No name came back, so there is no slot to refill.
        if (buffer == 0) break;
        const int32_t slot = SlotOf(group, buffer);
        // Must come before QueueChunk overwrites this slot's position. If both buffers were
        // processed, slot 0 first notes the old chunk in slot 1; slot 1 then notes the new chunk
        // in slot 0, which is the head by then.
        NoteHeadChunk(group, slot);
        MixChunk(group, group->halves[group->currentHalf], context);
        QueueChunk(group, slot);
    }
    // The source ran dry before this pass and does not resume by itself when buffers are queued.
    if (state == AL_STOPPED && processed > 0) {
        alSourcePlay(group->source);
        group->failures.fetch_add(1, std::memory_order_relaxed);
    }
}

// Puts requests taken off the group back, beside any the main thread made since.
void KeepRequests(SOggSyncThread* group, bool stop, bool pause, bool resume) {
    std::lock_guard<CMutex> guard(group->lock);
    group->stopRequest = group->stopRequest || stop;
    group->pauseRequest = group->pauseRequest || pause;
    group->resumeRequest = group->resumeRequest || resume;
}

uint32_t SyncThread_Run(CThread* self) {
    SOggSyncThread* group = static_cast<SOggSyncThread*>(self->Argument());
    const OggThreadContext context{&group->log, &group->lock};
    for (;;) {
        const int64_t start = SyncNowMs();
        bool quit, gaveUp, startRequest, stopRequest, pauseRequest, resumeRequest;
        {
            std::lock_guard<CMutex> guard(group->lock);
            quit = group->quit;
            gaveUp = group->gaveUp;
            startRequest = group->startRequest;
            stopRequest = group->stopRequest;
            pauseRequest = group->pauseRequest;
            resumeRequest = group->resumeRequest;
            // Cleared under the same lock as the reads, so a request made after this point waits
            // for the next pass and is not lost.
            group->startRequest = group->stopRequest = group->pauseRequest = group->resumeRequest = false;
            for (SOggChannel& channel : group->channels) {
                if (channel.command & OGG_COMMAND_PLAY) {
                    // The pending fields belong to the lock; the thread works on its own copies
                    // afterwards without holding it.
                    channel.sound = channel.pendingSound;
                    channel.listenerMask = channel.pendingMask;
                }
                channel.command = 0;
            }
        }
        if (quit || gaveUp) {
            StopGroup(group);
            return 0;
        }
        const int32_t state = SyncSourceState(group->source);
        if (startRequest) {
            if (state == AL_PLAYING) {
                OggLog_Append(&group->log, &group->lock, "OggSyncThread already playing, ignoring new play request\n");
                // Only the start is refused: a stop, pause or resume taken with it is served by
                // the next pass, which begins at once.
                KeepRequests(group, stopRequest, pauseRequest, resumeRequest);
                // The release order makes this pass's writes visible to a thread that reads the
                // counter with acquire order.
                group->passes.fetch_add(1, std::memory_order_release);
                continue;
            }
            StartGroup(group, context);
        }
        // The order settles requests that arrive together: start with stop ends stopped, and pause
        // with resume ends playing.
        if (stopRequest) StopGroup(group);
        Refill(group, context);
        if (pauseRequest && SyncSourceState(group->source) == AL_PLAYING) alSourcePause(group->source);
        if (resumeRequest && SyncSourceState(group->source) == AL_PAUSED) alSourcePlay(group->source);
        group->passes.fetch_add(1, std::memory_order_release);
        // The work counts toward the pass. One that took 4 ms waits OGG_PASS_MS - 4, and one that
        // overran starts the next at once.
        const int64_t left = OGG_PASS_MS - (SyncNowMs() - start);
        if (left > 0) self->WaitForStop(static_cast<int32_t>(left));
    }
}

}  // namespace

SOggSyncThread* OggSync_Create(int32_t id, bool looping) {
    SOggSyncThread* group = new SOggSyncThread();
    group->id = id;
    group->loop = looping;
    alGenSources(1, &group->source);
    alSourcef(group->source, AL_GAIN, 0.0f);
    alSourcei(group->source, AL_DISTANCE_MODEL, AL_NONE);
    alSourcei(group->source, AL_SOURCE_DIRECT, 1);
    alGenBuffers(2, group->engineBuffers);
    group->mixBlock = static_cast<uint8_t*>(std::calloc(1, kMixBlockBytes));
    bool ok = group->mixBlock != nullptr;
    if (ok) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(group->mixBlock);
        // With base % 128 = 16 this skips 112 bytes. The outer modulo turns 128 into 0 when the
        // block is already aligned.
        uint8_t* aligned = group->mixBlock + ((128 - base % 128) % 128);
        group->halves[0] = reinterpret_cast<int16_t*>(aligned);
        group->halves[1] = reinterpret_cast<int16_t*>(aligned + OGG_CHUNK_BYTES);
    }
    for (SOggChannel& channel : group->channels) ok = ok && OggChannel_Create(&channel, false);
    // The thread uses the source, buffers, halves and channels as soon as it runs, so it is
    // started after them.
    if (ok && !group->thread.Start(SyncThread_Run, group, "Ogg Sync Thread", THREAD_PRIORITY_BELOW)) ok = false;
    if (!ok) {
        OggSync_Destroy(group);
        return nullptr;
    }
    return group;
}

void OggSync_Destroy(SOggSyncThread* group) {
    if (group == nullptr) return;
    {
        std::lock_guard<CMutex> guard(group->lock);
        group->quit = true;
    }
    // The flag is set before the stop request, so a thread woken by it finds quit already true.
    // Nothing below may run until the join returns.
    group->thread.RequestStop();
    group->thread.Join();
    if (group->source != 0) {
        alSourceStop(group->source);
        SyncUnqueueAll(group->source);
        // A buffer still attached to a source cannot be deleted, so it is detached first.
        alSourcei(group->source, AL_BUFFER, 0);
        alDeleteSources(1, &group->source);
    }
    alDeleteBuffers(2, group->engineBuffers);
    for (SOggChannel& channel : group->channels) OggChannel_Destroy(&channel);
    std::free(group->mixBlock);
    delete group;
}

// Answers the sound's place in the group, or -1 when the group is full. The sound is only left as
// pending here: the thread picks it up on its next pass, and it is opened and heard at the next
// start of the group.
int32_t OggSync_AddSound(SOggSyncThread* group, CAudioSound* sound, uint32_t listenerMask) {
    const int32_t position = group->soundsAdded;
    if (position >= OGG_SYNC_MAX_SOUNDS) {
        // A refused sound has no place in the group: it answers -1, not a position past the last
        // one, and it takes no place from the count.
        MainConsole->Output("Too many sounds added to sync group, not adding this one.\n");
        return -1;
    }
    ++group->soundsAdded;
    SOggChannel* channel = &group->channels[position];
    std::lock_guard<CMutex> guard(group->lock);
    channel->command = OGG_COMMAND_PLAY;
    channel->pendingSound = sound;
    channel->pendingMask = listenerMask;
    channel->startOffset = 0.0f;
    channel->active = true;
    channel->buffersPlayed.store(0, std::memory_order_relaxed);
    return position;
}
