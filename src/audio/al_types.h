// al_types.h - the records behind the sound interface's names: the context with its listener,
// the sources and the buffers. Shared by the interface, the mixer and the devices.
#pragma once

#include <cfloat>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "audio/al.h"
#include "runtime/support/mutex.h"

struct ALBuffer {
    // Queue links: a buffer sits in at most one source queue at a time.
    ALBuffer* nextQueued = nullptr;
    ALBuffer* prevQueued = nullptr;
    struct ALSource* queueOwner = nullptr;
    const uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t format = 0;
    int32_t frequency = 0;
    int32_t givenFormat = 0;
    int32_t givenSize = 0;
    int32_t channels = 0;
    int32_t bytesPerSample = 0;
    int32_t frameSize = 0;
    uint32_t frameCount = 0;
    // Bit 0: the sample data is freed with the buffer.
    uint32_t flags = 0;
    int32_t name = 0;
    char* label = nullptr;
};

struct ALSource {
    // Speaker gains and pitch factor of the last mix (the start of the next gain ramp).
    float previousGains[9] = {};
    float previousPitchFactor = 1.0f;
    bool justStarted = false;
    // Frames mixed in the update that started the source part-way (0: a whole update).
    int32_t firstUpdateFrames = 0;
    int64_t playTimeStamp = 0;
    uint32_t listenerMask = 1;
    bool direct = false;
    int32_t name = 0;
    int32_t state = AL_INITIAL;
    ALBuffer* queueHead = nullptr;
    ALBuffer* queueTail = nullptr;
    int32_t buffersQueued = 0;
    int32_t buffersProcessed = 0;
    float pitch = 1.0f;
    float appliedGain = 1.0f;
    float gain = 1.0f;
    float coneOuterGain = 0.0f;
    float minGain = 0.0f;
    float maxGain = 1.0f;
    float coneInnerAngle = 360.0f;
    float coneOuterAngle = 360.0f;
    float referenceDistance = 1.0f;
    float maxDistance = FLT_MAX;
    float rolloffFactor = 1.0f;
    float position[3] = {};
    float velocity[3] = {};
    float direction[3] = {};
    bool relative = false;
    bool looping = false;
    int32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    uint32_t playPosition = 0;
    uint32_t fraction = 0;
    float dopplerFactor = 1.0f;
    ALBuffer* currentBuffer = nullptr;
    int32_t sourceType = AL_UNDETERMINED;
    float pitchFactor = 1.0f;
};

struct ALListenerState {
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float up[3] = {0, 1, 0};
    float at[3] = {0, 0, -1};
    float gain = 1.0f;
};

struct ALContext {
    int32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    ALListenerState listener;
    float dopplerFactor = 1.0f;
    float dopplerVelocity = 1.0f;
    float speedOfSound = 343.3f;
    uint32_t playMask = 1;
    CMutex lock{"ALC"};
    // Live sources and buffers in creation order (the mixer walks them in this order), with an
    // index by name.
    std::vector<ALSource*> sources;
    std::unordered_map<int32_t, ALSource*> sourceByName;
    int32_t nextSourceName = 1;
    // Deleted sources, last in first out; they keep their settings for reuse.
    std::vector<ALSource*> deletedSources;
    std::vector<ALBuffer*> buffers;
    std::unordered_map<int32_t, ALBuffer*> bufferByName;
    int32_t nextBufferName = 1;
    ALCdevice_struct* device = nullptr;
};
