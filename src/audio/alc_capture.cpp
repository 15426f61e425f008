// alc_capture.cpp - the ring buffer, the capture device (recorded audio turned into 16-bit mono
// at 16000 Hz), the capture device list and the device and capture calls of the sound interface.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "audio/al.h"
#include "audio/alc_device.h"
#include "platform/audio_stream.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"

namespace {

// Carries recorded sound from the platform's callback to the caller's buffer. Each packet goes
// through CaptureCallback to ReceivePacket, which cuts it into pieces, converts them with
// ALC_ConvertCapture and writes them to the ring; alcCaptureSamples later takes them out through
// CaptureSamples. The two sides meet in the ring, whose lock guards its positions. Opening
// therefore has to set up the ring and the packet layout before the stream runs, and closing has
// to end the stream before the ring is deleted.
constexpr int32_t kCaptureRate = 16000;
// Two seconds at kCaptureRate; OpenCapture doubles it to 64000 bytes for 16-bit samples.
constexpr int32_t kCaptureBufferSamples = 32000;
constexpr int32_t kCaptureListBytes = 1024;

// The capture device list of the last alcGetString call.
char g_captureList[kCaptureListBytes];

// A sample already scaled to the 16-bit range, truncated (and held inside the range).
int16_t ToShort(float scaled) {
    // The negated test sends NaN here as well, and it becomes 0. The limits come before the cast
    // because converting a float that doesn't fit is undefined.
    if (!(scaled > -32768.0f)) return scaled != scaled ? 0 : -32768;
    if (scaled > 32767.0f) return 32767;
    return static_cast<int16_t>(scaled);
}

float ReadFloat(const uint8_t* p) {
    float v;
    // Copied rather than read through a float pointer, as the bytes need not be aligned for one.
    std::memcpy(&v, p, sizeof v);
    return v;
}

void CaptureCallback(void* user, const uint8_t* data, int32_t frames) {
    // The user pointer is the one OpenCapture passes as this, so it has to be cast back to exactly
    // that class.
    static_cast<ALCdevice_capture*>(user)->ReceivePacket(data, frames);
}

}  // namespace

// ----- Ring buffer -----

RingBuffer::RingBuffer(int32_t size, int32_t frameBytes)
    : m_size(size > 1 ? size : 2), m_frameBytes(frameBytes > 0 ? frameBytes : 1) {
    m_data = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<size_t>(m_size), __FILE__, __LINE__, true));
    // Without memory the size becomes 0, which Write, Read and Count test first, so the ring then
    // takes and gives nothing.
    if (m_data == nullptr) m_size = 0;
}

RingBuffer::~RingBuffer() { MemoryManager::Free(m_data); }

int32_t RingBuffer::Write(const void* data, int32_t n) {
    std::lock_guard<CMutex> guard(m_lock);
    if (m_size == 0 || n <= 0) return 0;
    // One byte stays unused so that equal positions can mean empty and never full. With size 8,
    // read at 2 and write at 6, 4 bytes are stored and (2 - 6 - 1 + 8) % 8 = 3 are free.
    const int32_t space = (m_read - m_write - 1 + m_size) % m_size;
    // What doesn't fit is left out and older data stays; the result tells how many bytes were
    // taken.
    const int32_t count = WholeFrames(std::min(n, space));
    // Splits the copy where the storage ends: with size 8, write at 6 and 3 bytes, two go to the
    // end, one to the start, and the position becomes 1. Without a wrap the second copy has length
    // 0.
    const int32_t first = std::min(count, m_size - m_write);
    std::memcpy(m_data + m_write, data, static_cast<size_t>(first));
    std::memcpy(m_data, static_cast<const uint8_t*>(data) + first, static_cast<size_t>(count - first));
    m_write = (m_write + count) % m_size;
    return count;
}

int32_t RingBuffer::Read(void* out, int32_t n) {
    std::lock_guard<CMutex> guard(m_lock);
    if (m_size == 0 || n <= 0) return 0;
    const int32_t stored = (m_write - m_read + m_size) % m_size;
    // Gives fewer bytes than asked when less is stored; it doesn't wait for more.
    const int32_t count = WholeFrames(std::min(n, stored));
    const int32_t first = std::min(count, m_size - m_read);
    std::memcpy(out, m_data + m_read, static_cast<size_t>(first));
    std::memcpy(static_cast<uint8_t*>(out) + first, m_data, static_cast<size_t>(count - first));
    m_read = (m_read + count) % m_size;
    return count;
}

int32_t RingBuffer::Count() {
    std::lock_guard<CMutex> guard(m_lock);
    return m_size == 0 ? 0 : (m_write - m_read + m_size) % m_size;
}

// ----- Conversion -----

int32_t ALC_ConvertCapture(const uint8_t* data, int32_t frames, int32_t channels, int32_t bits, int32_t rate,
                           int16_t* out, int32_t capacity) {
    if (frames <= 0 || capacity <= 0) return 0;
    // Packs both numbers into one value so that a layout can be tested with a single comparison.
    const int32_t layout = channels * 256 + bits;
    if (layout == 1 * 256 + 16) {
        const int32_t n = std::min(frames, capacity);
        std::memcpy(out, data, static_cast<size_t>(n) * sizeof(int16_t));
        return n;
    }
    // The result -1 means a layout that can't be converted, as opposed to 0 for no output. The two
    // layouts let through are read as 32-bit floats.
    if (layout != 1 * 256 + 32 && layout != 2 * 256 + 32) return -1;
    // Input frames per output sample in fixed point, where 16384 is one frame: 48000 Hz gives
    // 49152, exactly 3 frames, and 44100 Hz gives 45158, about 2.756.
    const uint32_t step = static_cast<uint32_t>(static_cast<double>(rate) / kCaptureRate * 16384.0);
    // With a step of 0 the position would never move and the first frame would fill the whole
    // output.
    if (step == 0) return 0;
    uint64_t pos = 0;
    uint32_t fraction = 0;
    int32_t written = 0;
    // Every sample written counts, the last of the packet too, so that consecutive packets join
    // without a gap.
    while (written < capacity && pos < static_cast<uint64_t>(frames)) {
        const uint8_t* frame = data + pos * static_cast<uint64_t>(channels) * 4u;
        if (channels == 1) {
            out[written] = ToShort(ReadFloat(frame) * 32767.0f);
        } else {
            const float mixed = (ReadFloat(frame) * 32767.0f + ReadFloat(frame + 4) * 32767.0f) * 0.5f;
            out[written] = ToShort(mixed);
        }
        ++written;
        // The whole frames move the position and the remainder is carried on, so rounding doesn't
        // build up. At a step of 45158 the frames taken are 0, 2, 5: the first remainder is 12390,
        // and 12390 + 45158 = 57548 holds 3 more frames.
        fraction += step;
        pos += fraction >> 14;
        fraction &= 16383;
    }
    return written;
}

// ----- Capture device -----

ALCdevice_capture::~ALCdevice_capture() {
    // The stream goes before the ring, because its callback writes there.
    CloseCapture();
    delete ring;
    delete[] endpointName;
}

void ALCdevice_capture::OpenCapture(int32_t rate, int32_t bufferSize) {
    // An open device is left as it is. After a failed open the stream is still null, which is what
    // alcCaptureOpenDevice checks.
    if (stream != nullptr) return;
    // The ring exists before the first packet can arrive.
    if (ring == nullptr) ring = new RingBuffer(bufferSize * 2, static_cast<int32_t>(sizeof(int16_t)));
    PlatformAudioSpec spec{};
    const char* error = nullptr;
    stream = PlatformAudio_OpenCapture(endpointName, rate, CaptureCallback, this, &spec, &error);
    if (stream == nullptr) {
        MainConsole->Output("could not open capture device %s: %s\n", endpointName != nullptr ? endpointName : "",
                            error != nullptr ? error : "");
        return;
    }
    // The layout comes from what the platform reports, not from the rate asked for; ReceivePacket
    // converts from it.
    captureRate = spec.frequency;
    captureChannels = spec.channels;
    captureBits = spec.bitsPerSample;
    // Packets arrive from here on, with the layout above already in place.
    PlatformAudio_RunCapture(stream);
}

void ALCdevice_capture::CloseCapture() {
    PlatformAudio_CloseCapture(stream);
    // Lets OpenCapture open the device again, and keeps the destructor's second CloseCapture from
    // passing on a stream already closed.
    stream = nullptr;
}

void ALCdevice_capture::ReceivePacket(const uint8_t* data, int32_t frames) {
    const int32_t frameBytes = captureBits / 8 * captureChannels;
    if (frameBytes <= 0 || ring == nullptr) return;
    // Pieces small enough for both scratch areas, however the rate converts.
    const int64_t byRate = static_cast<int64_t>(kScratchSamples) * captureRate / kCaptureRate - 1;
    const int32_t byBytes = static_cast<int32_t>(sizeof floatScratch) / frameBytes;
    // At least 1, as a piece of 0 frames would keep the loop from ever advancing.
    const int32_t piece = static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(byRate, byBytes)));
    for (int32_t done = 0; done < frames; done += piece) {
        const int32_t n = std::min(piece, frames - done);
        const size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(frameBytes);
        // While not capturing, silence of the same length goes through the same path into the
        // ring, in place of the packet's sound.
        if (capturing.load()) std::memcpy(floatScratch, data + static_cast<size_t>(done) * frameBytes, bytes);
        else std::memset(floatScratch, 0, bytes);
        const int32_t samples = ALC_ConvertCapture(reinterpret_cast<const uint8_t*>(floatScratch), n, captureChannels,
                                                   captureBits, captureRate, shortScratch, kScratchSamples);
        if (samples < 0) {
            MainConsole->Output("Unhandled input format : %d channels, %d bits per sample\n", captureChannels,
                                captureBits);
            // The layout is the same for the whole packet, so the remaining pieces would fail too.
            return;
        }
        ring->Write(shortScratch, samples * static_cast<int32_t>(sizeof(int16_t)));
    }
}

void ALCdevice_capture::CaptureSamples(void* buffer, int32_t samples) {
    // A sample is 2 bytes. When fewer are stored than asked for, the end of the buffer stays
    // untouched and the caller isn't told, so AvailableSamples should be asked first.
    if (ring != nullptr && buffer != nullptr && samples > 0) ring->Read(buffer, samples * 2);
}

int32_t ALCdevice_capture::AvailableSamples() { return ring != nullptr ? ring->Count() / 2 : 0; }

// ----- Device and capture calls -----

ALCdevice_struct* alcCaptureOpenDevice(const char* name) {
    if (name == nullptr) return nullptr;
    // The list as it stands now: names are looked up in it, as the last query gave them.
    char list[kCaptureListBytes];
    PlatformAudio_CaptureNames(list, kCaptureListBytes, nullptr);
    bool found = false;
    // The names lie one after another, each ended by a zero, with an empty name as the end. For
    // names "A" and "BC" the walk goes from 0 to 2 to 5 and stops there.
    for (const char* at = list; *at != '\0' && at < list + kCaptureListBytes; at += std::strlen(at) + 1)
        if (std::strcmp(at, name) == 0) found = true;
    if (!found) {
        MainConsole->Output("could not find device %s\n", name);
        return nullptr;
    }
    ALCdevice_capture* device = new ALCdevice_capture();
    const size_t length = std::strlen(name);
    // The device keeps its own copy of the name, which its destructor frees.
    device->endpointName = new char[length + 1];
    std::memcpy(device->endpointName, name, length + 1);
    device->OpenCapture(kCaptureRate, kCaptureBufferSamples);
    if (device->stream == nullptr) {
        // Also frees the ring and the name, which exist even when the stream could not be opened.
        delete device;
        return nullptr;
    }
    return device;
}

bool alcCaptureCloseDevice(ALCdevice_struct* device) {
    if (device == nullptr) return false;
    device->StopCapture();
    device->CloseCapture();
    // The pointer can't be used after this call. False is returned just for a null device.
    delete device;
    return true;
}

void alcCaptureStart(ALCdevice_struct* device) {
    if (device != nullptr) device->StartCapture();
}

void alcCaptureStop(ALCdevice_struct* device) {
    if (device != nullptr) device->StopCapture();
}

void alcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t samples) {
    if (device != nullptr) device->CaptureSamples(buffer, samples);
}

void alcGetIntegerv(ALCdevice_struct* device, int32_t param, int32_t size, int32_t* out) {
    if (param != ALC_CAPTURE_SAMPLES) {
        MainConsole->Output("ZEZeduVu alcGetIntegerv currently does not support parameter %d\n", param);
        return;
    }
    // In the other cases the output is left unwritten, so the caller should set it beforehand.
    if (device != nullptr && out != nullptr && size > 0) *out = device->AvailableSamples();
}

const char* alcGetString(ALCdevice_struct* device, int32_t param) {
    switch (param) {
        case ALC_CAPTURE_DEVICE_SPECIFIER:
            if (device != nullptr) {
                MainConsole->Output("ZEZeduVu alcGetString currently does not support getting the name of a device\n");
                return nullptr;
            }
            int32_t overflow;
            // Fills one shared buffer, so the next query overwrites the list an earlier one
            // returned; a caller who wants to keep it must copy it. When space runs out, that is
            // logged and the list is still returned.
            PlatformAudio_CaptureNames(g_captureList, kCaptureListBytes, &overflow);
            if (overflow >= 0) MainConsole->Output("out of space for device string %d\n", overflow);
            return g_captureList;
        case ALC_DEVICE_SPECIFIER: return device != nullptr ? "ZEZeduVU Device" : nullptr;
        default:
            MainConsole->Output("alcGetString: unsupported parameter %d\n", param);
            return nullptr;
    }
}
