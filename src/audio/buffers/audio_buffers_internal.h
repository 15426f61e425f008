// audio_buffers_internal.h - what the files of the buffer layer share: following the script
// buffers that back buffer sounds, and the poster of events that carry a buffer.
#pragma once

#include <cstdint>
#include "runtime/support/seam_registry.h"

class IBuffer;

// The buffer system's listener: a buffer's memory moved or is going (see Buffer_SetMemoryListener).
void BufferSounds_OnMemoryMove(IBuffer* buffer, const uint8_t* oldData, int32_t oldSize);
// Audio shutdown: the script buffers' use counts are given back and nothing is followed any more.
void BufferSounds_ReleaseAll();

// The request list's poster of an event with a ds map and a buffer (null: none installed).
extern Seam<void (*)(int32_t mapIndex, int32_t bufferIndex, int32_t subNumber)> g_AudioPostWithBuffer;
