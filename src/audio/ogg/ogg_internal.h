// ogg_internal.h - the records behind COggAudio: a decoding channel, a worker thread serving a
// share of the engine sources, a sync group with its own thread, the threads' logs, and the
// channel operations both kinds of thread run. Private to src/audio/ogg/.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <vector>

#include "audio/ogg/ogg_audio.h"
#include "audio/ogg/ogg_reader.h"
#include "runtime/support/mutex.h"
#include "runtime/support/thread.h"

struct CAudioSound;

// Text a thread gathers for the main thread (threads never write to the console themselves).
struct OggLog {
    char text[2048] = {};
    int32_t length = 0;
    bool has = false;
};
// Appends to the log under `lock` (at most 255 characters a call, the text never beyond 2047).
void OggLog_Append(OggLog* log, CMutex* lock, const char* format, ...) __attribute__((format(printf, 3, 4)));
void OggLog_AppendV(OggLog* log, CMutex* lock, const char* format, va_list args);
// Writes "(<number>): <text>" to the main console and empties the log, under `lock`.
void OggLog_Flush(OggLog* log, CMutex* lock, int32_t number);

// Pieces in a worker channel's ring: the two its source holds and the ones decoded ahead. A
// channel decodes all its free pieces at once when it runs out, so that the decoder's state of
// one stream is warm for several pieces in a row rather than cold for every one.
constexpr int32_t OGG_RING_PIECES = 8;

struct SOggChannel {
    SOggChannel() = default;
    SOggChannel(const SOggChannel&) = delete;
    SOggChannel& operator=(const SOggChannel&) = delete;

    OggStream stream;                  // the decoder and its reader
    uint8_t* decodeMemory = nullptr;   // two halves of OGG_CHUNK_BYTES
    uint8_t* halves[2] = {nullptr, nullptr};
    int32_t currentHalf = 0;
    // Worker channels: OGG_RING_PIECES pieces, made at the first start. Pieces go to the source
    // in ring order, so the ones it holds are those just before `nextPiece`.
    uint8_t* ring = nullptr;
    int32_t pieceBytes[OGG_RING_PIECES] = {};
    int32_t nextPiece = 0;             // the ring slot of the next piece for the source
    int32_t piecesReady = 0;           // pieces decoded ahead, from `nextPiece` on
    int32_t engineBuffers[2] = {0, 0};
    int32_t source = -1;               // engine source (-1 in a sync group)
    int32_t voiceIndex = -1;           // the source index served (-1 in a sync group)
    CAudioSound* sound = nullptr;      // written at command pick-up, under the lock
    int32_t state = OGG_CHANNEL_IDLE;  // the channel's thread alone
    bool buffersCreated = false;
    // Guarded by the owner's lock.
    bool active = false;
    uint8_t command = 0;
    CAudioSound* pendingSound = nullptr;
    uint32_t pendingMask = 1;
    float startOffset = 0.0f;          // seconds; written by the main thread
    // The channel's thread alone (read at pick-up).
    uint32_t listenerMask = 1;
    int32_t seekTime = 0;              // milliseconds
    // Read by the main thread for track positions.
    std::atomic<int32_t> buffersPlayed{0};
    // Bytes the channel's thread has decoded since the channel was made, ahead or not (read by
    // measures of the decoding's cost).
    std::atomic<int64_t> bytesDecoded{0};
    // Sync groups only.
    std::atomic<int64_t> decoderBytes{0};  // the decoder's byte position after the last mix
    float lastGain = 1.0f;
    int64_t totalFrames = 0;
};

struct SOggThread {
    OggLog log;
    CMutex lock{"OggMutex"};
    bool quit = false;                 // under the lock
    bool started = false;              // main thread
    std::vector<SOggChannel*> channels;
    int32_t first = 0;                 // the thread number: its first source index
    std::vector<uint8_t> snapshot;     // commands taken under the lock
    std::atomic<uint32_t> passes{0};   // passes finished (lets a caller wait for one)
    CThread thread;
};

struct SOggSyncThread {
    OggLog log;
    CMutex lock{"OggMutex"};
    int32_t id = -1;
    SOggChannel channels[OGG_SYNC_MAX_SOUNDS];
    int32_t soundsAdded = 0;           // main thread
    int32_t channelsInUse = 0;         // the group's thread
    bool playing = false;              // main thread: the scripts' flag
    // Guarded by the lock; the four requests are cleared together when read.
    bool quit = false;
    bool gaveUp = false;
    bool startRequest = false;
    bool stopRequest = false;
    bool pauseRequest = false;
    bool resumeRequest = false;
    bool loop = false;
    std::atomic<int32_t> failures{0};
    std::atomic<int64_t> syncPosition{0};
    // Sync position at which each engine buffer's chunk was mixed; the playing chunk's one.
    int64_t chunkPosition[2] = {0, 0};
    std::atomic<int64_t> lastChunkPosition{0};
    int32_t source = 0;
    int32_t engineBuffers[2] = {0, 0};
    uint8_t* mixBlock = nullptr;       // 0x807F bytes; the halves start at a 128-byte boundary
    int16_t* halves[2] = {nullptr, nullptr};
    int32_t currentHalf = 0;
    int32_t format = 0;                // of channel 0, set at start
    int32_t rate = 0;
    std::atomic<int32_t> channelsOfFirst{0};
    std::atomic<uint32_t> passes{0};
    CThread thread;
};

// ----- Channel operations (run by the channel's own thread) -----
// `log`/`lock` are the owning thread's.
struct OggThreadContext {
    OggLog* log;
    CMutex* lock;
};
// Opens the channel's sound (memory or file); false when it cannot be opened (logged).
bool OggChannel_Open(SOggChannel* channel, const OggThreadContext& context);
void OggChannel_Start(SOggChannel* channel, bool loop, int32_t seekMs, const OggThreadContext& context);
int32_t OggChannel_Fill(SOggChannel* channel, int32_t buffer, bool loop, const OggThreadContext& context);
void OggChannel_Service(SOggChannel* channel, bool loop, const OggThreadContext& context);
void OggChannel_SeekPlaying(SOggChannel* channel, int32_t seekMs, const OggThreadContext& context);
void OggChannel_Stop(SOggChannel* channel);
// Stops the channel and clears its active flag under the lock.
void OggChannel_StopInactive(SOggChannel* channel, const OggThreadContext& context);

// Makes a channel's decode memory (and, with `withBuffers`, its two engine buffers); frees it.
bool OggChannel_Create(SOggChannel* channel, bool withBuffers);
void OggChannel_Destroy(SOggChannel* channel);

uint32_t OggThread_Run(CThread* thread);

// ----- Sync groups -----
SOggSyncThread* OggSync_Create(int32_t id, bool looping);
// Tells the thread to quit, joins it and frees the group.
void OggSync_Destroy(SOggSyncThread* group);
int32_t OggSync_AddSound(SOggSyncThread* group, CAudioSound* sound, uint32_t listenerMask);

// The file path of a sound streamed from a file, resolved for reading when not yet known; false
// when there is none (logged).
bool OggStream_ResolvePath(CAudioSound* sound);
