// al_context.cpp - the context, the last error, the play time stamp, sources and their state
// machine, buffer queues and the listener. Every entry point holds the context lock for its
// whole work; without a current context each one does nothing.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "audio/al_types.h"
#include "audio/alc_device.h"
#include "runtime/memory/memory_manager.h"

namespace {

// Turns integer names into the ALSource and ALBuffer records of the current context and changes
// those records on behalf of callers. A buffer is generated, given data, then attached to a source
// through AL_BUFFER or the source's queue; playing the source just sets its state, position and
// masks, which the mixer picks up. Failures go into one process-wide error slot rather than return
// values, so a caller asks alGetError after the call. Deleted sources are parked for reuse with
// their settings, while deleted buffers are freed, which is refused as long as a source still
// refers to them.
std::atomic<ALContext*> g_current{nullptr};
// Written by whichever thread fails a call; read and cleared by alGetError.
std::atomic<int32_t> g_lastError{AL_NO_ERROR};
// Stamped into a source when it is played and 0 until first set. Relaxed order is enough, because
// no other data is published through this value.
std::atomic<int64_t> g_playTimeStamp{0};

// The index holds live sources only: alDeleteSources removes the name, so a parked source can't be
// reached here although its record still exists. Call it with the context lock held.
ALSource* FindSource(ALContext* c, int32_t name) {
    auto it = c->sourceByName.find(name);
    return it == c->sourceByName.end() ? nullptr : it->second;
}

ALBuffer* FindBuffer(ALContext* c, int32_t name) {
    // Name 0 stands for no buffer, and generated names start at 1. alSourcei relies on the null
    // result to detach a buffer.
    if (name == 0) return nullptr;
    auto it = c->bufferByName.find(name);
    return it == c->bufferByName.end() ? nullptr : it->second;
}

// Both ends are inside the range. Infinity fails against an upper bound of FLT_MAX, so the setters
// need no separate test for finite values.
bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }  // NaN fails

// Frees the label in every case, but the sample data only when bit 0 of the flags hands it over;
// other data belongs to the caller. It doesn't touch the name index, the buffer list or queue
// links, so the caller has to see to those.
void FreeBuffer(ALBuffer* b) {
    if ((b->flags & 1) != 0 && b->data != nullptr) MemoryManager::Free(const_cast<uint8_t*>(b->data));
    delete[] b->label;
    delete b;
}

// Whether any live or deleted source holds the buffer as its current buffer.
bool BufferIsCurrent(ALContext* c, const ALBuffer* b) {
    for (ALSource* s : c->sources)
        if (s->currentBuffer == b) return true;
    // Parked sources count too: alGenSources hands them out again with their old currentBuffer,
    // which would dangle if the buffer had been freed meanwhile.
    for (ALSource* s : c->deletedSources)
        if (s->currentBuffer == b) return true;
    return false;
}

// The offsets read back while the source plays or pauses with a current buffer, else 0.
bool HasReadableOffset(const ALSource* s) {
    // The null test also lets the getters read currentBuffer->frequency right after this returns
    // true.
    return (s->state == AL_PLAYING || s->state == AL_PAUSED) && s->currentBuffer != nullptr;
}

}  // namespace

// Gives channels, bytes per sample and whether alBufferData takes the format; stereo 16-bit, for
// instance, is 2 channels of 2 bytes. The formats marked false have a known layout but are refused
// as buffer data.
ALFormatInfo AL_FormatInfo(int32_t format) {
    switch (format) {
        case AL_FORMAT_MONO8: return {1, 1, true};
        case AL_FORMAT_MONO16: return {1, 2, true};
        case AL_FORMAT_STEREO8: return {2, 1, true};
        case AL_FORMAT_STEREO16: return {2, 2, true};
        case AL_FORMAT_QUAD8_LOKI: return {4, 1, false};
        case AL_FORMAT_QUAD16_LOKI: return {4, 2, false};
        case AL_FORMAT_MONO_FLOAT32: return {1, 4, true};
        case AL_FORMAT_STEREO_FLOAT32: return {2, 4, true};
        case AL_FORMAT_MONO_DOUBLE_EXT: return {1, 8, true};
        case AL_FORMAT_STEREO_DOUBLE_EXT: return {2, 8, true};
        case AL_FORMAT_QUAD8: return {4, 1, false};
        case AL_FORMAT_QUAD16: return {4, 2, false};
        case AL_FORMAT_QUAD32: return {4, 4, false};
        case AL_FORMAT_51CHN8: return {6, 1, false};
        case AL_FORMAT_51CHN16: return {6, 2, false};
        case AL_FORMAT_51CHN32: return {6, 4, false};
        case AL_FORMAT_61CHN8: return {7, 1, false};
        case AL_FORMAT_61CHN16: return {7, 2, false};
        case AL_FORMAT_61CHN32: return {7, 4, false};
        case AL_FORMAT_71CHN8: return {8, 1, false};
        case AL_FORMAT_71CHN16: return {8, 2, false};
        case AL_FORMAT_71CHN32: return {8, 4, false};
        // An unknown format has a frame size of 0. Callers must test the data flag before dividing
        // by the frame size.
        default: return {0, 0, false};
    }
}

// ----- Context -----

ALContext* AL_CreateContext(ALCdevice_struct* device) {
    // The new context isn't made current; that takes AL_SetCurrentContext. The device is only
    // referred to, and AL_DestroyContext doesn't delete it.
    ALContext* c = new ALContext();
    c->device = device;
    return c;
}

void AL_DestroyContext(ALContext* context) {
    if (context == nullptr) return;
    // Cleared before anything is deleted, so that calls starting later find no context instead of
    // a dying one. If another context is current, it stays so.
    if (g_current.load() == context) g_current.store(nullptr);
    // Live and parked sources are in separate lists, and a source is in one of them at a time, so
    // both loops are needed and nothing is deleted twice. Buffers need no check for use here,
    // since the sources that refer to them go as well.
    for (ALSource* s : context->sources) delete s;
    for (ALSource* s : context->deletedSources) delete s;
    for (ALBuffer* b : context->buffers) FreeBuffer(b);
    delete context;
}

// Each entry point loads the pointer once at its start, so a call already under way finishes on
// the context it found. Passing null turns the later calls into no-ops.
void AL_SetCurrentContext(ALContext* context) { g_current.store(context); }
ALContext* AL_GetCurrentContext() { return g_current.load(); }

void AL_SetPlayTimeStamp(int64_t microseconds) { g_playTimeStamp.store(microseconds, std::memory_order_relaxed); }

// Reads and clears in one atomic step, so an error stored by another thread in between can't be
// lost unseen. The slot keeps the latest error, not the first: a later failure overwrites one that
// nobody has read.
int32_t alGetError() { return g_lastError.exchange(AL_NO_ERROR); }
void AL_SetError(int32_t code) { g_lastError.store(code); }

// Runs `body` under the lock of the current context; nothing without one.
#define AL_WITH_CONTEXT(c)                       \
    ALContext* c = g_current.load();             \
    if (c == nullptr) return;                    \
    std::lock_guard<CMutex> guard_(c->lock)

// Declares its variables straight in the calling function, not in a block of its own, so the lock
// lasts until that function returns. An unknown source name ends the call without setting an
// error, unlike in the getters.
#define AL_WITH_SOURCE(c, s, name)               \
    AL_WITH_CONTEXT(c);                          \
    ALSource* s = FindSource(c, name);           \
    if (s == nullptr) return

namespace {

// Whether a getter may answer: its object is known (else AL_INVALID_NAME) and its answer has a
// place (else AL_INVALID_VALUE).
bool GetterMayAnswer(const void* object, const void* out) {
    // The name is tested first: with both an unknown name and a null place the caller sees
    // AL_INVALID_NAME.
    if (object == nullptr) {
        AL_SetError(AL_INVALID_NAME);
        return false;
    }
    if (out == nullptr) {
        AL_SetError(AL_INVALID_VALUE);
        return false;
    }
    return true;
}

}  // namespace

// ----- Sources -----

void alGenSources(int32_t n, int32_t* names) {
    AL_WITH_CONTEXT(c);
    for (int32_t i = 0; i < n; ++i) {
        ALSource* s = nullptr;
        // Parked sources are used up before new ones are made. A reused source keeps its name and
        // its earlier settings, so a caller who needs defaults has to set them.
        if (!c->deletedSources.empty()) {
            s = c->deletedSources.back();
            c->deletedSources.pop_back();
        } else {
            s = new ALSource();
            s->name = c->nextSourceName++;
        }
        // The list and the name index must change together. A reused source goes to the end of the
        // list, and so to the end of the mixing order. With a null names array the sources are
        // still created.
        c->sources.push_back(s);
        c->sourceByName[s->name] = s;
        if (names != nullptr) names[i] = s->name;
    }
}

void alDeleteSources(int32_t n, const int32_t* names) {
    AL_WITH_CONTEXT(c);
    // A count of 0 or less must stop here, because names + n below would no longer be a valid end
    // of the array.
    if (names == nullptr || n <= 0) return;
    // In list order: the stack then hands out the one latest in the list first.
    std::vector<ALSource*> kept;
    kept.reserve(c->sources.size());
    for (ALSource* s : c->sources) {
        // Walking the live sources rather than the names makes unknown and repeated names
        // harmless. With sources 1, 2, 3 and the names {3, 1}, source 1 is parked first and then
        // 3, so alGenSources hands out 3 and then 1.
        if (std::find(names, names + n, s->name) != names + n) {
            c->sourceByName.erase(s->name);
            c->deletedSources.push_back(s);
        } else {
            kept.push_back(s);
        }
    }
    c->sources.swap(kept);
}

void alSourcePlay(int32_t name) {
    AL_WITH_SOURCE(c, s, name);
    const int32_t old = s->state;
    s->state = AL_PLAYING;
    // Overwrites any mask set earlier with alSourceListenerMask, so a mask for one source alone
    // has to be set after it is played.
    s->listenerMask = c->playMask;
    s->playTimeStamp = g_playTimeStamp.load(std::memory_order_relaxed);
    s->justStarted = true;
    // Only a paused source resumes where it was. Playing a source that is stopped, new or already
    // playing starts it again from frame 0.
    if (old != AL_PAUSED) {
        s->playPosition = 0;
        s->fraction = 0;
    }
    s->firstUpdateFrames = 0;
    if (c->device) c->device->SourceStarted();
}

void alSourcePause(int32_t name) {
    AL_WITH_SOURCE(c, s, name);
    s->state = AL_PAUSED;
}

void alSourceStop(int32_t name) {
    AL_WITH_SOURCE(c, s, name);
    s->state = AL_STOPPED;
    // Counts the whole queue as processed, so that alSourceUnqueueBuffers will release every
    // buffer of a stopped source. The play position stays, and the next alSourcePlay resets it.
    s->buffersProcessed = s->buffersQueued;
}

void alSourceQueueBuffers(int32_t name, int32_t n, const int32_t* buffers) {
    AL_WITH_SOURCE(c, s, name);
    if (buffers == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        ALBuffer* b = FindBuffer(c, buffers[i]);
        // Unknown names and 0 are passed over without an error, and the rest of the list is still
        // queued.
        if (b == nullptr) continue;
        // The queue links live in the buffer: linking it into a second queue would cut the first.
        if (b->queueOwner != nullptr) {
            // This also catches a name given twice in one call: the first pass sets queueOwner, so
            // the second is refused. Buffers before and after it are queued as usual.
            AL_SetError(AL_INVALID_OPERATION);
            continue;
        }
        b->nextQueued = nullptr;
        // Appends at the tail. An empty queue has neither head nor tail, so there the buffer
        // becomes both.
        b->prevQueued = s->queueTail;
        b->queueOwner = s;
        if (s->queueTail != nullptr) s->queueTail->nextQueued = b;
        else s->queueHead = b;
        s->queueTail = b;
        ++s->buffersQueued;
    }
    // Gives a source without a current buffer something to play, such as after its first queueing
    // or once its current buffer was unqueued. A current buffer is never replaced here.
    if (s->currentBuffer == nullptr) s->currentBuffer = s->queueHead;
}

void alSourceUnqueueBuffers(int32_t name, int32_t n, int32_t* buffers) {
    AL_WITH_SOURCE(c, s, name);
    if (n <= 0) return;
    // All or nothing: asking for 3 when 2 are processed releases none and reports
    // AL_INVALID_VALUE.
    if (s->buffersProcessed < n) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    for (int32_t i = 0; i < n && s->queueHead != nullptr; ++i) {
        // Buffers leave from the head, in the order they were queued. Clearing the links and the
        // owner is what lets the buffer be queued again or deleted.
        ALBuffer* b = s->queueHead;
        if (buffers != nullptr) buffers[i] = b->name;
        s->queueHead = b->nextQueued;
        if (s->queueHead != nullptr) s->queueHead->prevQueued = nullptr;
        else s->queueTail = nullptr;
        b->nextQueued = b->prevQueued = nullptr;
        b->queueOwner = nullptr;
        // The source must not keep pointing at a buffer that may now be deleted. The next call
        // that queues buffers picks the new head.
        if (s->currentBuffer == b) s->currentBuffer = nullptr;
        --s->buffersQueued;
        --s->buffersProcessed;
    }
}

void alSourcef(int32_t name, int32_t param, float value) {
    AL_WITH_SOURCE(c, s, name);
    const float maxFloat = FLT_MAX;
    // Sets the error when the test fails and hands the result on, so each case stores its value
    // only after the check and a refused value leaves the old setting alone.
    auto require = [](bool ok) {
        if (!ok) AL_SetError(AL_INVALID_VALUE);
        return ok;
    };
    switch (param) {
        case AL_PITCH:
            // Zero is accepted but raised to 0.001, so the stored pitch stays above zero and a
            // read gives back 0.001 rather than 0.
            if (require(InRange(value, 0.0f, maxFloat))) s->pitch = value < 0.001f ? 0.001f : value;
            break;
        case AL_GAIN:
            if (require(InRange(value, 0.0f, maxFloat))) s->gain = value;
            break;
        case AL_MIN_GAIN:
            if (require(InRange(value, 0.0f, 1.0f))) s->minGain = value;
            break;
        case AL_MAX_GAIN:
            if (require(InRange(value, 0.0f, 1.0f))) s->maxGain = value;
            break;
        case AL_CONE_OUTER_GAIN:
            if (require(InRange(value, 0.0f, 1.0f))) s->coneOuterGain = value;
            break;
        case AL_CONE_INNER_ANGLE:
            if (require(InRange(value, 0.0f, 360.0f))) s->coneInnerAngle = value;
            break;
        case AL_CONE_OUTER_ANGLE:
            if (require(InRange(value, 0.0f, 360.0f))) s->coneOuterAngle = value;
            break;
        case AL_REFERENCE_DISTANCE:
            if (require(InRange(value, 0.0f, maxFloat))) s->referenceDistance = value;
            break;
        case AL_ROLLOFF_FACTOR:
            if (require(InRange(value, 0.0f, maxFloat))) s->rolloffFactor = value;
            break;
        case AL_MAX_DISTANCE:
            if (require(InRange(value, 0.0f, maxFloat))) s->maxDistance = value;
            break;
        case AL_SEC_OFFSET:
            // Seconds need the rate of the current buffer: 1.5 at 44100 Hz becomes frame 66150.
            // Without a current buffer a valid value is ignored and sets no error.
            if (require(InRange(value, 0.0f, maxFloat)) && s->currentBuffer != nullptr) {
                // Beyond the range of a position the offset saturates; the mixer then treats the
                // source as past its end.
                const double frames = static_cast<double>(value) * s->currentBuffer->frequency;
                s->playPosition = frames >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(frames);
            }
            break;
        case AL_SAMPLE_OFFSET:
            // Written as a float, the limit 4294967295 rounds up to 4294967296, so every value
            // below it fits the unsigned position and the cast is defined.
            if (require(InRange(value, 0.0f, maxFloat)))
                s->playPosition = value >= 4294967295.0f ? UINT32_MAX : static_cast<uint32_t>(value);
            break;
        case AL_BYTE_OFFSET:
            require(InRange(value, 0.0f, maxFloat));
            break;
        case AL_DOPPLER_FACTOR:
            if (require(InRange(value, 0.0f, 1.0f))) s->dopplerFactor = value;
            break;
        default: AL_SetError(AL_INVALID_ENUM); break;
    }
}

void alSource3f(int32_t name, int32_t param, float x, float y, float z) {
    AL_WITH_SOURCE(c, s, name);
    float* target = nullptr;
    switch (param) {
        case AL_POSITION: target = s->position; break;
        case AL_DIRECTION: target = s->direction; break;
        case AL_VELOCITY: target = s->velocity; break;
        // Returns before the writes below, since target is still null for an unknown parameter.
        default: AL_SetError(AL_INVALID_ENUM); return;
    }
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

void alSourcei(int32_t name, int32_t param, int32_t value) {
    AL_WITH_SOURCE(c, s, name);
    switch (param) {
        case AL_SOURCE_RELATIVE:
        case AL_LOOPING:
            // Just 0 and 1 are taken as switches here; another nonzero value is an error and not
            // read as true.
            if (value != 0 && value != 1) {
                AL_SetError(AL_INVALID_VALUE);
                return;
            }
            (param == AL_LOOPING ? s->looping : s->relative) = value == 1;
            break;
        case AL_BUFFER:
            // The buffer can't be exchanged while the source plays or is paused; it has to be
            // stopped first.
            if (s->state != AL_INITIAL && s->state != AL_STOPPED) {
                AL_SetError(AL_INVALID_VALUE);
                return;
            }
            // Name 0, like any unknown name, gives null and so detaches the buffer. The queue and
            // its links are left as they are.
            s->currentBuffer = FindBuffer(c, value);
            s->playPosition = 0;
            if (s->currentBuffer == nullptr) s->buffersProcessed = 0;
            break;
        case AL_DISTANCE_MODEL: s->distanceModel = value; break;
        case AL_SOURCE_DIRECT: s->direct = value != 0; break;
        default: AL_SetError(AL_INVALID_ENUM); break;
    }
}

void alGetSourcef(int32_t name, int32_t param, float* out) {
    AL_WITH_CONTEXT(c);
    ALSource* s = FindSource(c, name);
    if (!GetterMayAnswer(s, out)) return;
    switch (param) {
        case AL_CONE_INNER_ANGLE: *out = s->coneInnerAngle; break;
        case AL_CONE_OUTER_ANGLE: *out = s->coneOuterAngle; break;
        case AL_PITCH: *out = s->pitch; break;
        case AL_MIN_GAIN: *out = s->minGain; break;
        case AL_MAX_GAIN: *out = s->maxGain; break;
        case AL_REFERENCE_DISTANCE: *out = s->referenceDistance; break;
        case AL_ROLLOFF_FACTOR: *out = s->rolloffFactor; break;
        case AL_CONE_OUTER_GAIN: *out = s->coneOuterGain; break;
        case AL_MAX_DISTANCE: *out = s->maxDistance; break;
        case AL_DOPPLER_FACTOR: *out = s->dopplerFactor; break;
        case AL_GAIN: *out = s->appliedGain; break;
        // Frames divided by the rate: position 66150 at 44100 Hz reads as 1.5. The test of the
        // rate covers a buffer that was generated but never given data, whose frequency is still
        // 0.
        case AL_SEC_OFFSET:
            *out = HasReadableOffset(s) && s->currentBuffer->frequency > 0
                       ? static_cast<float>(s->playPosition) / static_cast<float>(s->currentBuffer->frequency)
                       : 0.0f;
            break;
        case AL_SAMPLE_OFFSET: *out = HasReadableOffset(s) ? static_cast<float>(s->playPosition) : 0.0f; break;
        case AL_BYTE_OFFSET: *out = 0.0f; break;
        default: AL_SetError(AL_INVALID_ENUM); break;
    }
}

void alGetSourcei(int32_t name, int32_t param, int32_t* out) {
    AL_WITH_CONTEXT(c);
    ALSource* s = FindSource(c, name);
    if (!GetterMayAnswer(s, out)) return;
    // Stored floats are read back truncated toward zero, saturating at the ends of the range.
    auto truncated = [](float v) -> int32_t {
        // The negated comparison also catches NaN, which becomes 0. Converting a float outside the
        // integer range is undefined in C++, so both ends are handled before the cast: the default
        // maxDistance of FLT_MAX reads as INT32_MAX.
        if (!(v > -2147483648.0f)) return v != v ? 0 : INT32_MIN;
        if (v >= 2147483648.0f) return INT32_MAX;
        return static_cast<int32_t>(v);
    };
    switch (param) {
        case AL_SOURCE_RELATIVE: *out = s->relative ? 1 : 0; break;
        case AL_LOOPING: *out = s->looping ? 1 : 0; break;
        case AL_CONE_INNER_ANGLE: *out = truncated(s->coneInnerAngle); break;
        case AL_CONE_OUTER_ANGLE: *out = truncated(s->coneOuterAngle); break;
        case AL_REFERENCE_DISTANCE: *out = truncated(s->referenceDistance); break;
        case AL_ROLLOFF_FACTOR: *out = truncated(s->rolloffFactor); break;
        case AL_MAX_DISTANCE: *out = truncated(s->maxDistance); break;
        case AL_DOPPLER_FACTOR: *out = truncated(s->dopplerFactor); break;
        case AL_BUFFER: *out = s->currentBuffer != nullptr ? 1 : 0; break;
        case AL_SOURCE_STATE: *out = s->state; break;
        case AL_BUFFERS_QUEUED: *out = s->buffersQueued; break;
        case AL_BUFFERS_PROCESSED: *out = s->buffersProcessed; break;
        // Whole seconds by integer division: position 66150 at 44100 Hz reads as 1, where
        // alGetSourcef gives 1.5.
        case AL_SEC_OFFSET:
            *out = HasReadableOffset(s) && s->currentBuffer->frequency > 0
                       ? static_cast<int32_t>(s->playPosition / static_cast<uint32_t>(s->currentBuffer->frequency))
                       : 0;
            break;
        case AL_SAMPLE_OFFSET: *out = HasReadableOffset(s) ? static_cast<int32_t>(s->playPosition) : 0; break;
        case AL_BYTE_OFFSET: *out = 0; break;
        case AL_SOURCE_TYPE: *out = s->sourceType; break;
        case AL_DISTANCE_MODEL: *out = s->distanceModel; break;
        default: AL_SetError(AL_INVALID_ENUM); break;
    }
}

void alDistanceModel(int32_t model) {
    AL_WITH_CONTEXT(c);
    // The range test depends on the distance model constants lying next to each other in number,
    // from AL_INVERSE_DISTANCE to AL_EXPONENT_DISTANCE_CLAMPED.
    if (model == AL_NONE || (model >= AL_INVERSE_DISTANCE && model <= AL_EXPONENT_DISTANCE_CLAMPED))
        c->distanceModel = model;
    else
        AL_SetError(AL_INVALID_VALUE);
}

void alSourceListenerMask(int32_t name, uint32_t mask) {
    AL_WITH_SOURCE(c, s, name);
    s->listenerMask = mask;
}

void alPlayMask(uint32_t mask) {
    AL_WITH_CONTEXT(c);
    // Takes effect when a source is next played; sources already playing keep the mask they got
    // then.
    c->playMask = mask;
}

void alSourcePlayWithMask(int32_t name, uint32_t mask) {
    // Held across both calls so that no other thread can change the play mask between them. Each
    // of them locks again, so CMutex has to allow the same thread to lock it twice. The mask stays
    // in force for later alSourcePlay calls too.
    AL_WITH_CONTEXT(c);
    alPlayMask(mask);
    alSourcePlay(name);
}

// ----- Listener -----

void alListener3f(int32_t param, float x, float y, float z) {
    AL_WITH_CONTEXT(c);
    float* target = nullptr;
    switch (param) {
        case AL_POSITION: target = c->listener.position; break;
        case AL_VELOCITY: target = c->listener.velocity; break;
        default: AL_SetError(AL_INVALID_ENUM); return;
    }
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

void alListenerf(int32_t param, float value) {
    AL_WITH_CONTEXT(c);
    if (param != AL_GAIN) {
        AL_SetError(AL_INVALID_ENUM);
        return;
    }
    // Written as a negation so that NaN is refused along with negative values.
    if (!(value >= 0.0f)) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    c->listener.gain = value;
}

void alListenerfv(int32_t param, const float* values) {
    // The calls below take the lock a second time on the same thread, as in alSourcePlayWithMask.
    AL_WITH_CONTEXT(c);
    if (values == nullptr) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    switch (param) {
        case AL_POSITION:
        case AL_VELOCITY: alListener3f(param, values[0], values[1], values[2]); break;
        case AL_GAIN: alListenerf(param, values[0]); break;
        case AL_ORIENTATION:
            // The array holds six floats here, the "at" vector first and then "up"; position and
            // velocity read three and gain reads one.
            std::memcpy(c->listener.at, values, 3 * sizeof(float));
            std::memcpy(c->listener.up, values + 3, 3 * sizeof(float));
            break;
        default: AL_SetError(AL_INVALID_ENUM); break;
    }
}

// ----- Buffers -----

void alGenBuffers(int32_t n, int32_t* names) {
    AL_WITH_CONTEXT(c);
    for (int32_t i = 0; i < n; ++i) {
        ALBuffer* b = new ALBuffer();
        // Unlike source names, the names of deleted buffers aren't handed out again, as the
        // counter just goes up. The buffer has no data and a frequency of 0 until alBufferData
        // fills it.
        b->name = c->nextBufferName++;
        c->buffers.push_back(b);
        c->bufferByName[b->name] = b;
        if (names != nullptr) names[i] = b->name;
    }
}

void alDeleteBuffers(int32_t n, const int32_t* names) {
    AL_WITH_CONTEXT(c);
    if (names == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        ALBuffer* b = FindBuffer(c, names[i]);
        if (b == nullptr) continue;
        // A buffer a source still plays or queues stays: freeing it would leave the mixer
        // reading freed memory.
        if (b->queueOwner != nullptr || BufferIsCurrent(c, b)) {
            AL_SetError(AL_INVALID_OPERATION);
            continue;
        }
        // Removed from the index and the list while the record can still be read; FreeBuffer
        // deletes it. A name repeated in the list then finds nothing and is skipped.
        c->bufferByName.erase(b->name);
        c->buffers.erase(std::find(c->buffers.begin(), c->buffers.end(), b));
        FreeBuffer(b);
    }
}

void alBufferData(int32_t name, int32_t format, const void* data, int32_t size, int32_t frequency) {
    AL_WITH_CONTEXT(c);
    ALBuffer* b = FindBuffer(c, name);
    if (b == nullptr) {
        AL_SetError(AL_INVALID_NAME);
        return;
    }
    if (size <= 0) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    const ALFormatInfo info = AL_FormatInfo(format);
    // Must come before the division by the frame size, which is 0 for an unknown format.
    if (!info.data) {
        AL_SetError(AL_INVALID_ENUM);
        return;
    }
    // For stereo 16-bit this is 2 * 2 = 4 bytes: a size of 4096 gives 1024 frames, while 4098 is
    // refused because it would end inside a frame.
    const int32_t frameSize = info.channels * info.bytesPerSample;
    // A rate of 0 or less would never move the source and divides the offsets by zero.
    if (size % frameSize != 0 || frequency <= 0 || data == nullptr) {
        AL_SetError(AL_INVALID_VALUE);
        return;
    }
    // The samples aren't copied, so they must outlive the buffer's use. All checks come before
    // this point, so a refused call leaves the earlier contents in place.
    b->data = static_cast<const uint8_t*>(data);
    b->format = b->givenFormat = format;
    b->size = b->givenSize = size;
    b->frequency = frequency;
    b->channels = info.channels;
    b->bytesPerSample = info.bytesPerSample;
    b->frameSize = frameSize;
    b->frameCount = static_cast<uint32_t>(size / frameSize);
}

void alGetBufferi(int32_t name, int32_t param, int32_t* out) {
    AL_WITH_CONTEXT(c);
    ALBuffer* b = FindBuffer(c, name);
    if (!GetterMayAnswer(b, out)) return;
    switch (param) {
        case AL_FREQUENCY: *out = b->frequency; break;
        case AL_BITS: *out = b->bytesPerSample * 8; break;
        case AL_CHANNELS: *out = b->channels; break;
        case AL_SIZE: *out = b->size; break;
        default: AL_SetError(AL_INVALID_ENUM); break;
    }
}

bool alIsBuffer(int32_t name) {
    // Spelled out instead of using the macro, whose bare return doesn't fit a function with a
    // result.
    ALContext* c = g_current.load();
    if (c == nullptr) return false;
    std::lock_guard<CMutex> guard(c->lock);
    return FindBuffer(c, name) != nullptr;
}

void alBufferLabel(int32_t name, const char* text) {
    AL_WITH_CONTEXT(c);
    ALBuffer* b = FindBuffer(c, name);
    if (b == nullptr) return;
    // The buffer owns a copy of its label, so the caller's text may go away afterwards. A null
    // text just removes the label.
    delete[] b->label;
    b->label = nullptr;
    if (text != nullptr) {
        const size_t length = std::strlen(text);
        b->label = new char[length + 1];
        std::memcpy(b->label, text, length + 1);
    }
}

const char* AL_BufferLabel(int32_t name) {
    ALContext* c = g_current.load();
    if (c == nullptr) return nullptr;
    std::lock_guard<CMutex> guard(c->lock);
    ALBuffer* b = FindBuffer(c, name);
    if (b == nullptr) return nullptr;
    // The pointer belongs to the buffer and holds until the label is changed or the buffer is
    // deleted. A buffer without a label answers with the fixed text.
    return b->label != nullptr ? b->label : "test";
}

void alBufferOwnData(int32_t name) {
    AL_WITH_CONTEXT(c);
    ALBuffer* b = FindBuffer(c, name);
    // From now on FreeBuffer gives the data to MemoryManager::Free, so it must be the start of a
    // block from that allocator. Data pointing into a larger image, as AL_LoadWavFromMemory sets
    // up, doesn't qualify.
    if (b != nullptr) b->flags |= 1;
}

#undef AL_WITH_CONTEXT
#undef AL_WITH_SOURCE
