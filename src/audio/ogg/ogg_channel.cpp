// ogg_channel.cpp - one decoding channel (start, fill, service, seek while playing, stop) and the
// "OggThread" pass that serves every channel of its share of the engine sources.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio/al.h"
#include "audio/al_types.h"
#include "audio/assets/sound_asset.h"
#include "audio/ogg/ogg_internal.h"
#include "runtime/support/console.h"

// ----- Logs -----

void OggLog_AppendV(OggLog* log, CMutex* lock, const char* format, va_list args) {
    char line[256];
    vsnprintf(line, sizeof line, format, args);
    std::lock_guard<CMutex> guard(*lock);
    const int32_t room = static_cast<int32_t>(sizeof log->text) - 1 - log->length;
    if (room <= 0) return;
    const int32_t n = static_cast<int32_t>(strnlen(line, static_cast<size_t>(room)));
    std::memcpy(log->text + log->length, line, static_cast<size_t>(n));
    log->length += n;
    log->text[log->length] = '\0';
    log->has = true;
}

void OggLog_Append(OggLog* log, CMutex* lock, const char* format, ...) {
    va_list args;
    va_start(args, format);
    OggLog_AppendV(log, lock, format, args);
    va_end(args);
}

void OggLog_Flush(OggLog* log, CMutex* lock, int32_t number) {
    std::lock_guard<CMutex> guard(*lock);
    if (!log->has) return;
    MainConsole->Output("(%d): ", number);
    MainConsole->Output("%s", log->text);
    log->text[0] = '\0';
    log->length = 0;
    log->has = false;
}

// ----- Channels -----

namespace {

// Integer milliseconds now (the pass period only).
int64_t ChannelNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void ChannelUnqueueAll(int32_t source) {
    int32_t queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    for (int32_t i = 0; i < queued; ++i) {
        int32_t name = 0;
        alSourceUnqueueBuffers(source, 1, &name);
    }
}

int32_t ChannelSourceState(int32_t source) {
    int32_t state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// Sets the context's play mask and plays, with no other thread's mask in between.
void PlayWithMask(int32_t source, uint32_t mask) {
    ALContext* context = AL_GetCurrentContext();
    if (context == nullptr) return;
    std::lock_guard<CMutex> guard(context->lock);
    alPlayMask(mask);
    alSourcePlay(source);
}

}  // namespace

bool OggChannel_Create(SOggChannel* channel, bool withBuffers) {
    // A worker channel decodes into its ring, made when it first plays: most sources never
    // stream. A sync group's channel decodes into its first half.
    if (withBuffers) {
        alGenBuffers(2, channel->engineBuffers);
        channel->buffersCreated = channel->engineBuffers[0] != 0 && channel->engineBuffers[1] != 0;
        return true;
    }
    channel->decodeMemory = static_cast<uint8_t*>(std::calloc(2, OGG_CHUNK_BYTES));
    if (channel->decodeMemory == nullptr) return false;
    channel->halves[0] = channel->decodeMemory;
    channel->halves[1] = channel->decodeMemory + OGG_CHUNK_BYTES;
    return true;
}

void OggChannel_Destroy(SOggChannel* channel) {
    channel->stream.Close();
    if (channel->buffersCreated) {
        if (channel->source > 0) {
            alSourceStop(channel->source);
            ChannelUnqueueAll(channel->source);
            alSourcei(channel->source, AL_BUFFER, 0);
        }
        alDeleteBuffers(2, channel->engineBuffers);
    }
    channel->engineBuffers[0] = channel->engineBuffers[1] = 0;
    channel->buffersCreated = false;
    std::free(channel->decodeMemory);
    channel->decodeMemory = nullptr;
    channel->halves[0] = channel->halves[1] = nullptr;
    std::free(channel->ring);
    channel->ring = nullptr;
    channel->piecesReady = 0;
}

bool OggChannel_Open(SOggChannel* channel, const OggThreadContext& context) {
    CAudioSound* sound = channel->sound;
    if (sound == nullptr) return false;
    // A sound that streams from its own file is read from that file: sound assets of those kinds
    // are flagged as compressed in memory too, but no bytes of them are kept in memory.
    if (!sound->streamedFromFile) {
        const int result = channel->stream.OpenMemory(sound->compressedData, sound->compressedLength);
        if (result != 0) {
            OggLog_Append(context.log, context.lock, "ov_open_callbacks error %d\n", result);
            return false;
        }
    } else {
        const int result = channel->stream.OpenFile(sound->resolvedPath);
        if (result == -1) {
            OggLog_Append(context.log, context.lock, "Could not open Ogg file %s\n", sound->resolvedPath.c_str());
            return false;
        }
        if (result != 0) {
            OggLog_Append(context.log, context.lock, "ov_open error %d\n", result);
            return false;
        }
    }
    // The engine formats carry one or two channels: a stream of more would play as noise.
    if (channel->stream.Channels() != 1 && channel->stream.Channels() != 2) {
        OggLog_Append(context.log, context.lock, "Ogg stream %s has %d channels: only mono and stereo play\n",
                      sound->fileName.c_str(), channel->stream.Channels());
        channel->stream.Close();
        return false;
    }
    return true;
}

void OggChannel_Stop(SOggChannel* channel) {
    if (channel->source > 0) {
        alSourceStop(channel->source);
        ChannelUnqueueAll(channel->source);
    }
    channel->stream.Close();
    channel->state = OGG_CHANNEL_IDLE;
    channel->piecesReady = 0;
    channel->buffersPlayed.store(0, std::memory_order_relaxed);
}

void OggChannel_StopInactive(SOggChannel* channel, const OggThreadContext& context) {
    OggChannel_Stop(channel);
    std::lock_guard<CMutex> guard(*context.lock);
    channel->active = false;
}

namespace {

// Decodes the stream's next piece into `out`: up to OGG_CHUNK_BYTES, a looping stream going on
// from its first sample at its end with no gap. The bytes decoded; 0 at the end or on an error
// (logged), when a partly decoded piece is dropped.
int32_t ChannelDecodePiece(SOggChannel* channel, uint8_t* out, bool loop, const OggThreadContext& context) {
    int32_t filled = 0;
    while (filled < OGG_CHUNK_BYTES) {
        const long got = channel->stream.Read(out + filled, OGG_CHUNK_BYTES - filled);
        if (got < 0) {
            OggLog_Append(context.log, context.lock, "ov_read error: %d\n", static_cast<int>(got));
            return 0;
        }
        if (got == 0) {
            if (!loop) break;
            // The loop's seam: the same piece goes on from the stream's first sample.
            const int result = channel->stream.RawSeek(0);
            if (result != 0) {
                OggLog_Append(context.log, context.lock, "ov_raw_seek error %d\n", result);
                break;
            }
            // A stream that gives nothing from its start would loop here for ever.
            if (filled == 0) {
                const long again = channel->stream.Read(out, OGG_CHUNK_BYTES);
                if (again <= 0) break;
                filled += static_cast<int32_t>(again);
            }
            continue;
        }
        filled += static_cast<int32_t>(got);
    }
    return filled;
}

// Decodes pieces into every ring slot the source does not hold, one after the other while the
// stream's decoder state is warm. A piece short of OGG_CHUNK_BYTES (the end, a failed seam or
// an error) is the last one: what follows is decoded when it is needed, as before.
void ChannelDecodeAhead(SOggChannel* channel, bool loop, const OggThreadContext& context) {
    int32_t held = 0;
    alGetSourcei(channel->source, AL_BUFFERS_QUEUED, &held);
    if (held < 0) held = 0;
    if (held > 2) held = 2;
    const int32_t free = OGG_RING_PIECES - held;
    channel->piecesReady = 0;
    for (int32_t n = 0; n < free; ++n) {
        const int32_t slot = (channel->nextPiece + n) % OGG_RING_PIECES;
        const int32_t bytes =
            ChannelDecodePiece(channel, channel->ring + static_cast<size_t>(slot) * OGG_CHUNK_BYTES, loop, context);
        channel->pieceBytes[slot] = bytes;
        ++channel->piecesReady;
        channel->bytesDecoded.fetch_add(bytes, std::memory_order_relaxed);
        if (bytes < OGG_CHUNK_BYTES) break;
    }
}

}  // namespace

int32_t OggChannel_Fill(SOggChannel* channel, int32_t buffer, bool loop, const OggThreadContext& context) {
    if (channel->piecesReady == 0) ChannelDecodeAhead(channel, loop, context);
    const int32_t slot = channel->nextPiece;
    const int32_t filled = channel->pieceBytes[slot];
    channel->nextPiece = (slot + 1) % OGG_RING_PIECES;
    --channel->piecesReady;
    if (filled > 0) {
        const int32_t format = channel->stream.Channels() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
        alBufferData(buffer, format, channel->ring + static_cast<size_t>(slot) * OGG_CHUNK_BYTES, filled,
                     channel->stream.Rate());
    }
    return filled;
}

void OggChannel_Start(SOggChannel* channel, bool loop, int32_t seekMs, const OggThreadContext& context) {
    if (channel->ring == nullptr) {
        channel->ring = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(OGG_RING_PIECES) * OGG_CHUNK_BYTES));
        if (channel->ring == nullptr) {
            OggLog_Append(context.log, context.lock, "Out of memory for Ogg stream decoding\n");
            OggChannel_StopInactive(channel, context);
            return;
        }
    }
    if (!OggChannel_Open(channel, context)) return;
    channel->piecesReady = 0;
    channel->state = loop ? OGG_CHANNEL_LOOPING : OGG_CHANNEL_PLAYING;
    channel->buffersPlayed.store(0, std::memory_order_relaxed);
    alGetError();
    alSourcei(channel->source, AL_BUFFER, 0);
    if (const int32_t error = alGetError()) OggLog_Append(context.log, context.lock, "AL Error %x detaching buffer", error);
    alSourcei(channel->source, AL_LOOPING, 0);
    if (const int32_t error = alGetError()) OggLog_Append(context.log, context.lock, "AL Error %x set looping to false", error);
    if (seekMs > 0) channel->stream.TimeSeek(seekMs);
    if (OggChannel_Fill(channel, channel->engineBuffers[0], loop, context) == 0) {
        OggChannel_StopInactive(channel, context);
        return;
    }
    int32_t count = 1;
    if (OggChannel_Fill(channel, channel->engineBuffers[1], loop, context) > 0) count = 2;
    alSourceQueueBuffers(channel->source, count, channel->engineBuffers);
    PlayWithMask(channel->source, channel->listenerMask);
}

void OggChannel_Service(SOggChannel* channel, bool loop, const OggThreadContext& context) {
    int32_t processed = 0;
    alGetSourcei(channel->source, AL_BUFFERS_PROCESSED, &processed);
    for (int32_t i = 0; i < processed; ++i) {
        int32_t buffer = 0;
        alSourceUnqueueBuffers(channel->source, 1, &buffer);
        if (buffer == 0) break;
        channel->buffersPlayed.fetch_add(1, std::memory_order_relaxed);
        // Once the stream has ended nothing more is decoded: what is queued plays out.
        if (channel->state == OGG_CHANNEL_ENDING) continue;
        if (OggChannel_Fill(channel, buffer, loop, context) == 0)
            channel->state = OGG_CHANNEL_ENDING;
        else
            alSourceQueueBuffers(channel->source, 1, &buffer);
    }
    if (ChannelSourceState(channel->source) != AL_STOPPED) return;
    if (channel->state == OGG_CHANNEL_ENDING) {
        OggChannel_StopInactive(channel, context);
        return;
    }
    // The source ran dry before its next piece was queued. The engine leaves the piece that
    // played last queued and unprocessed at the head: stopping makes it processed, the pieces
    // refilled above go back in their order and the last one is filled after them.
    alSourceStop(channel->source);
    int32_t queued = 0;
    alGetSourcei(channel->source, AL_BUFFERS_QUEUED, &queued);
    int32_t names[2] = {0, 0};
    int32_t count = 0;
    for (int32_t i = 0; i < queued; ++i) {
        int32_t buffer = 0;
        alSourceUnqueueBuffers(channel->source, 1, &buffer);
        if (buffer != 0 && count < 2) names[count++] = buffer;
    }
    if (count == 0) return;
    channel->buffersPlayed.fetch_add(1, std::memory_order_relaxed);
    if (count == 2) alSourceQueueBuffers(channel->source, 1, &names[1]);
    if (OggChannel_Fill(channel, names[0], loop, context) > 0)
        alSourceQueueBuffers(channel->source, 1, &names[0]);
    else
        channel->state = OGG_CHANNEL_ENDING;
    if (count == 2 || channel->state != OGG_CHANNEL_ENDING)
        PlayWithMask(channel->source, channel->listenerMask);
    else
        OggChannel_StopInactive(channel, context);
}

void OggChannel_SeekPlaying(SOggChannel* channel, int32_t seekMs, const OggThreadContext& context) {
    if (channel->state == OGG_CHANNEL_IDLE) return;
    // The new position is decoded first, into the ring slots the source does not hold, so the
    // engine's lock is held only while the queue is rebuilt.
    const bool loop = channel->state == OGG_CHANNEL_LOOPING;
    channel->piecesReady = 0;  // what was decoded ahead lies before the new position
    channel->stream.TimeSeek(seekMs);
    ChannelDecodeAhead(channel, loop, context);
    // The rebuild is one step to every other thread: a pause, resume or state read from the
    // game never sees the source stopped half-way through it, and the mixer never sees it
    // playing between the play and the pause.
    ALContext* engine = AL_GetCurrentContext();
    if (engine == nullptr) return;
    std::unique_lock<CMutex> guard(engine->lock);
    const int32_t wasState = ChannelSourceState(channel->source);
    alSourceStop(channel->source);
    ChannelUnqueueAll(channel->source);
    channel->buffersPlayed.store(0, std::memory_order_relaxed);
    if (OggChannel_Fill(channel, channel->engineBuffers[0], loop, context) == 0) {
        guard.unlock();
        OggChannel_StopInactive(channel, context);
        return;
    }
    int32_t count = 1;
    if (OggChannel_Fill(channel, channel->engineBuffers[1], loop, context) > 0) count = 2;
    alSourceQueueBuffers(channel->source, count, channel->engineBuffers);
    alPlayMask(channel->listenerMask);
    alSourcePlay(channel->source);
    alSourcef(channel->source, AL_SAMPLE_OFFSET, 0.0f);
    if (wasState == AL_PAUSED) alSourcePause(channel->source);
}

// ----- The worker -----

uint32_t OggThread_Run(CThread* self) {
    SOggThread* thread = static_cast<SOggThread*>(self->Argument());
    const OggThreadContext context{&thread->log, &thread->lock};
    const size_t count = thread->channels.size();
    for (;;) {
        const int64_t start = ChannelNowMs();
        bool quit = false;
        {
            std::lock_guard<CMutex> guard(thread->lock);
            quit = thread->quit;
            for (size_t i = 0; i < count; ++i) {
                SOggChannel* channel = thread->channels[i];
                thread->snapshot[i] = channel->command;
                if (channel->command & OGG_COMMAND_PLAY) {
                    channel->sound = channel->pendingSound;
                    channel->listenerMask = channel->pendingMask;
                }
                channel->command = 0;
                channel->seekTime = static_cast<int32_t>(channel->startOffset * 1000.0f);
            }
        }
        if (quit) {
            for (SOggChannel* channel : thread->channels)
                if (channel->state != OGG_CHANNEL_IDLE) OggChannel_StopInactive(channel, context);
            return 0;
        }
        for (size_t i = 0; i < count; ++i) {
            SOggChannel* channel = thread->channels[i];
            const uint8_t command = thread->snapshot[i];
            if (command == 0 && channel->state == OGG_CHANNEL_IDLE) continue;
            if ((command & OGG_COMMAND_PLAY) || command == OGG_COMMAND_STOP) {
                if (channel->state != OGG_CHANNEL_IDLE) OggChannel_Stop(channel);
                if (command == OGG_COMMAND_STOP) {
                    std::lock_guard<CMutex> guard(thread->lock);
                    // A play command that came after the stop was taken keeps the channel active.
                    if (channel->command == 0) channel->active = false;
                }
            }
            if (command & OGG_COMMAND_PLAY)
                OggChannel_Start(channel, (command & OGG_COMMAND_LOOP) != 0,
                                 (command & OGG_COMMAND_SEEK) ? channel->seekTime : 0, context);
            else if (command & OGG_COMMAND_SEEK)
                OggChannel_SeekPlaying(channel, channel->seekTime, context);
            if (channel->state != OGG_CHANNEL_IDLE)
                OggChannel_Service(channel, channel->state == OGG_CHANNEL_LOOPING, context);
        }
        thread->passes.fetch_add(1, std::memory_order_release);
        const int64_t left = OGG_PASS_MS - (ChannelNowMs() - start);
        if (left > 0) self->WaitForStop(static_cast<int32_t>(left));
    }
}
