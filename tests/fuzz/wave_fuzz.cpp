// wave_fuzz.cpp - WAVE images in memory turned into buffers, then played through the mixer so
// that every frame the buffer claims is read.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/al.h"
#include "audio/alc_device.h"
#include "fuzz/fuzz_harness.h"

namespace {

// The RIFF size, byte rate and block align are written as 0, so a loader has to work from the
// channels, the bits and the data chunk's own size.
std::string Wave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data,
                 bool dataFirst = false) {
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const std::string fmt = "fmt " + u32(16) + u16(tag) + u16(channels) + u32(rate) + u32(0) + u16(0) + u16(bits);
    const std::string chunk = "data" + u32(static_cast<uint32_t>(data.size())) + data;
    return "RIFF" + u32(0) + "WAVE" + (dataFirst ? chunk + fmt : fmt + chunk);
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    // The third seed holds 7 bytes of 16-bit mono, which is 3 frames and an odd byte; the last
    // puts the data chunk before the format.
    out = {Wave(1, 1, 22050, 16, std::string(64, '\x10')), Wave(1, 2, 8000, 8, std::string(30, '\x90')),
           Wave(1, 1, 44100, 16, std::string(7, '\x01')), Wave(3, 1, 8000, 32, std::string(16, '\0')),
           Wave(1, 1, 8000, 8, "abcd", true)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Device and context are made on the first input and shared by later ones, so each run must
    // give back its own source and buffer.
    static ALCdevice_manual device(AL_FORMAT_STEREO16, 44100);
    static ALContext* context = [] {
        ALContext* c = AL_CreateContext(&device);
        AL_SetCurrentContext(c);
        return c;
    }();
    (void)context;
    // An exact-size copy, so that a read past the image is caught.
    std::unique_ptr<uint8_t[]> image(new uint8_t[size == 0 ? 1 : size]);
    if (size > 0) std::memcpy(image.get(), data, size);
    Fuzz_Guarded([&] {
        const int32_t buffer = AL_LoadWavFromMemory(image.get(), static_cast<int32_t>(size));
        if (buffer == 0) return;
        int32_t source = 0;
        alGenSources(1, &source);
        alSourcei(source, AL_BUFFER, buffer);
        // At pitch 3 the 8 blocks of 256 frames step through about 6144 frames of a 44100 Hz
        // buffer, so longer images are covered with little rendering.
        alSourcef(source, AL_PITCH, 3.0f);
        alSourcePlay(source);
        int16_t out[2 * 256];
        for (int i = 0; i < 8; ++i) device.Render(out, 256);
        alSourceStop(source);
        // A buffer still attached to a source cannot be deleted, so it is detached first.
        alSourcei(source, AL_BUFFER, 0);
        alDeleteSources(1, &source);
        alDeleteBuffers(1, &buffer);
    });
    // Reading the error also clears it, so it does not carry over to the next input.
    alGetError();
    return 0;
}
