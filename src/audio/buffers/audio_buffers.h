// audio_buffers.h - the sound records that scripts make at run time and sound capture: buffer
// sounds (PCM data in a script buffer played as a sound), play queues (a voice that plays buffer
// sounds one after another and reports each one played), streams (an Ogg file outside the data
// file, played through the streaming layer) and recorders over the capture devices, whose audio
// reaches scripts as buffers. Main thread only.
#pragma once

#include <cstdint>

struct CAudioSound;
struct CAudioVoice;

// Asynchronous event sub-numbers of this layer.
constexpr int32_t AUDIO_ASYNC_RECORDING_EVENT = 73;
constexpr int32_t AUDIO_ASYNC_PLAYBACK_EVENT = 74;

// Recording runs at one fixed rate in 16-bit mono.
constexpr int32_t AUDIO_RECORDING_RATE = 16000;

// Installs this layer into the audio manager (queue reclaiming, the recording step of the tick,
// stopping every recorder at shutdown) and into the buffer system (buffers that back buffer
// sounds report when their memory moves or goes). `postWithBuffer` raises an asynchronous event
// with a ds map and a buffer that the request list frees after the event.
void AudioBuffers_Install(void (*postWithBuffer)(int32_t mapIndex, int32_t bufferIndex, int32_t subNumber));

// ----- Buffer sounds -----
// audio_create_buffer_sound: data type 1 (u8) or 4 (s16), rate clamped to 1000..48000, channels
// 0 mono, 1 stereo, 2 3-D (played as mono); a length of 0 means the rest of the used part after
// the offset. Answers the sound id (100000 + slot) or -1 after the reason.
int32_t Audio_CreateBufferSound(int32_t bufferIndex, int32_t dataType, int32_t sampleRate, int32_t offset,
                                int32_t length, int32_t channels);
// audio_free_buffer_sound: 1 when the id named a buffer sound (its voices stop at once), else 0.
int32_t Audio_FreeBufferSound(int32_t soundId);

// ----- Play queues -----
// audio_create_play_queue: the queue id (200000 + slot) or -1.
int32_t Audio_CreatePlayQueue(int32_t dataType, int32_t sampleRate, int32_t channels);
// audio_free_play_queue: buffers still queued are reported with "queue_shutdown" 1; 1 when the id
// named a queue, else 0.
int32_t Audio_FreePlayQueue(int32_t queueId);
// audio_queue_sound: queues part of a buffer (length 0: the rest) on the queue; answers the queue
// voice's id or -1. Queueing does not start playback (audio_play_sound on the queue id does).
int32_t Audio_QueueSound(int32_t queueId, int32_t bufferIndex, int32_t offset, int32_t length);
// Unqueues the buffers the voice's source has played, frees their buffer sounds and reports each
// one (event 74). Nothing for a null voice.
void Audio_ReclaimQueueBuffers(CAudioVoice* voice, CAudioSound* queue, bool shutdown);

// ----- Streams -----
// audio_create_stream: the file is looked for in the save area, then in the game's folder;
// answers the stream id (300000 + slot) or -1.
int32_t Audio_CreateStream(const char* fileName);
// audio_destroy_stream: stops the stream's voices at once and makes the id resolve to nothing;
// the streaming layer deletes the record once no channel plays it. 1, or -1 for a bad id.
int32_t Audio_DestroyStream(int32_t streamId);

// ----- Recording -----
// audio_get_recorder_count: asks for the capture devices anew; their number.
int32_t Audio_EnumerateRecorders();
// audio_get_recorder_info: a new ds map {"name", "index", "data_format", "sample_rate",
// "channels"}, or -1 after the reason.
int32_t Audio_GetRecorderInfo(int32_t deviceIndex);
// audio_start_recording: the recorder's index, or -1 after the reason.
int32_t Audio_StartRecording(int32_t deviceIndex);
// audio_stop_recording: 0, or -1 when that recorder is not recording.
int32_t Audio_StopRecording(int32_t recorderIndex);
// The recording step of the tick: every recorder with more than a tenth of a second waiting
// delivers it as a new buffer (event 73).
void Audio_RecordersTick();
// Stops and closes every recorder (audio shutdown).
void Audio_StopAllRecorders();
