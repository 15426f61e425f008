// audio_recorder.cpp - recording from the capture devices: the device list, recorders that open
// a device at 16000 Hz 16-bit mono, and the tick's step that hands what was captured to scripts
// as buffers ("Audio Recording").
#include <cstring>
#include <string>
#include <vector>

#include "audio/al.h"
#include "audio/buffers/audio_buffers.h"
#include "audio/buffers/audio_buffers_internal.h"
#include "audio/manager/audio_manager.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/ds_tables.h"
#include "runtime/support/console.h"

namespace {

// Lists the capture devices, opens a chosen one and passes its samples to scripts through an async
// event. Audio_EnumerateRecorders has to run first, because it fills g_devices, where the info and
// start calls look up a device index. Audio_StartRecording answers with a different number, the
// recorder's slot in g_recorders, which Audio_StopRecording and the posted event use. On each tick
// a running recorder goes through DeliverCaptured, which fills a new script buffer and posts it. A
// recorder keeps its own copy of the device name, so the devices can be listed again during a
// recording.
struct CAudioRecordingDevice {
    std::string name;
};

struct CAudioRecorder {
    int32_t sampleRate = 0;
    // Kept as a record of how the device was opened. DeliverCaptured does not read it and counts
    // two bytes per sample, so another format needs a change there too.
    int32_t format = 0;
    std::string deviceName;
    bool recording = false;
    ALCdevice_struct* captureDevice = nullptr;
};

// Empty entries are null in both lists.
std::vector<CAudioRecordingDevice*> g_devices;
// A slot's position is the index scripts hold. Entries are nulled rather than erased, so closing
// one recorder does not renumber the others.
std::vector<CAudioRecorder*> g_recorders;

void ClearDevices() {
    for (CAudioRecordingDevice*& device : g_devices) delete device;
    g_devices.clear();
}

int32_t DeviceCount() { return static_cast<int32_t>(g_devices.size()); }

// Covers both an index outside the list and an empty entry with null, so callers need one test
// before they use the name.
const CAudioRecordingDevice* DeviceAt(int32_t index) {
    return (index >= 0 && index < DeviceCount()) ? g_devices[static_cast<size_t>(index)] : nullptr;
}

// Recorders are matched by device name, not by device index, because a new listing may put the
// same device at another index.
CAudioRecorder* RecorderNamed(const std::string& name) {
    for (CAudioRecorder* recorder : g_recorders)
        if (recorder && recorder->deviceName == name) return recorder;
    return nullptr;
}

int32_t RecorderIndex(const CAudioRecorder* recorder) {
    for (size_t i = 0; i < g_recorders.size(); ++i)
        if (g_recorders[i] == recorder) return static_cast<int32_t>(i);
    return -1;
}

// The first empty slot of the recorder list, else a new one at its end.
size_t TakeRecorderSlot(CAudioRecorder* recorder) {
    // Reusing holes keeps the list short: with slots A, null, C the new recorder gets index 1, and
    // A and C keep 0 and 2.
    for (size_t i = 0; i < g_recorders.size(); ++i) {
        if (!g_recorders[i]) {
            g_recorders[i] = recorder;
            return i;
        }
    }
    g_recorders.push_back(recorder);
    return g_recorders.size() - 1;
}

// Empties the slot before the delete, so that no later tick or name search meets a dangling
// pointer. It leaves the device alone, which suits the failed open in Audio_StartRecording.
void ForgetRecorder(CAudioRecorder* recorder) {
    for (CAudioRecorder*& slot : g_recorders)
        if (slot == recorder) slot = nullptr;
    delete recorder;
}

// Needs an open device. The recorder goes last because both device calls still read its handle.
void CloseRecorder(CAudioRecorder* recorder) {
    alcCaptureStop(recorder->captureDevice);
    alcCaptureCloseDevice(recorder->captureDevice);
    ForgetRecorder(recorder);
}

// Hands the samples waiting on the recorder's device to scripts as a new buffer.
void DeliverCaptured(CAudioRecorder* recorder, int32_t recorderIndex) {
    int32_t samples = 0;
    alcGetIntegerv(recorder->captureDevice, ALC_CAPTURE_SAMPLES, 1, &samples);
    // Waits for more than a tenth of a second of sound, so scripts get fewer, larger buffers. At
    // 16000 Hz, 1600 samples give exactly 0.1 and stay on the device for a later tick, while 1601
    // are delivered. The cast avoids an integer division, which would give 0 for anything under a
    // second.
    if (recorder->sampleRate <= 0 || static_cast<double>(samples) / recorder->sampleRate <= 0.1) return;
    // One 16-bit mono sample takes two bytes, so 1601 samples need 3202.
    const int32_t bytes = samples * 2;
    const int32_t bufferIndex = Buffer_Create(bytes, eBuffer_Fast, 0);
    IBuffer* buffer = Buffer_Get(bufferIndex);
    if (!buffer || !buffer->m_data) {
        if (buffer) Buffer_Free(bufferIndex);
        return;
    }
    alcCaptureSamples(recorder->captureDevice, buffer->m_data, samples);
    // The samples were written straight into the memory, so the used size is set by hand.
    // Audio_CreateBufferSound refuses a buffer whose used size is 0.
    buffer->m_used = bytes < buffer->m_size ? bytes : buffer->m_size;
    const DsMapPair pairs[] = {{"buffer_id", double(bufferIndex), nullptr},
                               {"channel_index", double(recorderIndex), nullptr},
                               {"data_len", double(bytes), nullptr}};
    const int32_t map = DsMap_CreateFromPairs(3, pairs);
    if (g_AudioPostWithBuffer) {
        g_AudioPostWithBuffer(map, bufferIndex, AUDIO_ASYNC_RECORDING_EVENT);
    } else {
        // With no poster installed nobody would receive the map or the buffer, so both are freed
        // here instead of piling up on each delivery.
        DsMap_Destroy(map);
        Buffer_Free(bufferIndex);
    }
}

}  // namespace

int32_t Audio_EnumerateRecorders() {
    ClearDevices();
    const char* names = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    // The names come as one block, each ended by a zero and the block by an empty name. "Mic",
    // "Line" and an empty name give two devices; a null block gives none.
    for (const char* at = names; at && *at != '\0'; at += std::strlen(at) + 1)
        g_devices.push_back(new CAudioRecordingDevice{at});
    return DeviceCount();
}

int32_t Audio_GetRecorderInfo(int32_t deviceIndex) {
    if (deviceIndex < 0 || deviceIndex > DeviceCount()) {
        MainConsole->Output("audio_get_recorder_info: device %d not available\n", deviceIndex);
        return -1;
    }
    const CAudioRecordingDevice* device = DeviceAt(deviceIndex);
    if (!device) {
        MainConsole->Output("audio_get_recorder_info: device %d no longer attached\n", deviceIndex);
        return -1;
    }
    // These values suit audio_create_buffer_sound. The 0 for channels is a channel code, not a
    // count: the buffer sounds take 1 as stereo and 0 as mono.
    const DsMapPair pairs[] = {{"name", 0, device->name.c_str()},
                               {"index", double(deviceIndex), nullptr},
                               {"data_format", double(eBuffer_S16), nullptr},
                               {"sample_rate", double(AUDIO_RECORDING_RATE), nullptr},
                               {"channels", 0, nullptr}};
    return DsMap_CreateFromPairs(5, pairs);
}

int32_t Audio_StartRecording(int32_t deviceIndex) {
    if (deviceIndex < 0 || deviceIndex > DeviceCount()) {
        MainConsole->Output("audio_start_recording: device %d out of range\n", deviceIndex);
        return -1;
    }
    const CAudioRecordingDevice* device = DeviceAt(deviceIndex);
    if (!device) {
        MainConsole->Output("audio_start_recording: device %d not available\n", deviceIndex);
        return -1;
    }
    CAudioRecorder* recorder = RecorderNamed(device->name);
    if (recorder && recorder->recording) {
        MainConsole->Output("audio_start_recording: device %d already recording\n", deviceIndex);
        return -1;
    }
    if (!recorder) {
        recorder = new CAudioRecorder();
        // The slot is taken before the device is opened, so a failed open has to go through
        // ForgetRecorder to empty it again.
        TakeRecorderSlot(recorder);
        recorder->captureDevice = alcCaptureOpenDevice(device->name.c_str());
        Audio_CheckALError("alcCaptureOpenDevice");
        if (!recorder->captureDevice) {
            ForgetRecorder(recorder);
            MainConsole->Output("audio_start_recording : Unable to open recording device '%s'\n", device->name.c_str());
            return -1;
        }
        recorder->sampleRate = AUDIO_RECORDING_RATE;
        recorder->format = AL_FORMAT_MONO16;
        recorder->deviceName = device->name;
    }
    alcCaptureStart(recorder->captureDevice);
    Audio_CheckALError("alcCaptureStart");
    recorder->recording = true;
    // The result is the recorder's slot, not the device index: device 2 started first gets
    // recorder 0, and 0 is what stops it.
    const int32_t index = RecorderIndex(recorder);
    if (index < 0) MainConsole->Output("audio_start_recording: error finding recording device\n");
    return index;
}

int32_t Audio_StopRecording(int32_t recorderIndex) {
    CAudioRecorder* recorder = (recorderIndex >= 0 && recorderIndex < static_cast<int32_t>(g_recorders.size()))
                                   ? g_recorders[static_cast<size_t>(recorderIndex)]
                                   : nullptr;
    if (!recorder || !recorder->recording) {
        MainConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", recorderIndex);
        return -1;
    }
    // Samples that arrived after the last delivery are dropped with the device. The recorder is
    // deleted here, so its index is free for the next start.
    CloseRecorder(recorder);
    return 0;
}

void Audio_RecordersTick() {
    for (size_t i = 0; i < g_recorders.size(); ++i) {
        CAudioRecorder* recorder = g_recorders[i];
        if (recorder && recorder->recording) DeliverCaptured(recorder, static_cast<int32_t>(i));
    }
}

void Audio_StopAllRecorders() {
    // Walks a copy because CloseRecorder writes nulls into g_recorders while the loop runs.
    for (CAudioRecorder* recorder : std::vector<CAudioRecorder*>(g_recorders))
        if (recorder) CloseRecorder(recorder);
    g_recorders.clear();
    ClearDevices();
}
