// audio_buffers_install.cpp - connects the buffer layer to the audio manager (queue reclaiming,
// the recording step of the tick, the shutdown) and to the buffer system (buffers that back
// buffer sounds report when their memory moves or goes).
#include "audio/buffers/audio_buffers.h"
#include "audio/buffers/audio_buffers_internal.h"
#include "audio/manager/audio_manager.h"
#include "data/buffer/buffer.h"
#include "runtime/support/seam_registry.h"

Seam<void (*)(int32_t mapIndex, int32_t bufferIndex, int32_t subNumber)> g_AudioPostWithBuffer{"AudioBuffers_Install"};

namespace {

void ShutdownLayer() {
    Audio_StopAllRecorders();
    BufferSounds_ReleaseAll();
}

}  // namespace

void AudioBuffers_Install(void (*postWithBuffer)(int32_t mapIndex, int32_t bufferIndex, int32_t subNumber)) {
    g_AudioPostWithBuffer = postWithBuffer;
    AudioLayerHooks layers = Audio_LayerHooks();
    layers.reclaimQueue = Audio_ReclaimQueueBuffers;
    layers.recordersTick = Audio_RecordersTick;
    layers.recordersStop = ShutdownLayer;
    Audio_SetLayerHooks(layers);
    Buffer_SetMemoryListener(BufferSounds_OnMemoryMove);
}
