// legacy_sound_fuzz.cpp - the legacy readers of SOND and AUDO over any data file, then every
// sound loaded into its hardware slot (WAVE images parsed into engine buffers) and played once
// (music names go to the media layer, whose files do not exist); the table and the slots are
// freed after each input.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/command_line.h"
#include "audio/al.h"
#include "audio/alc_device.h"
#include "audio/legacy/sound_hardware.h"
#include "audio/legacy/sound_system.h"
#include "audio/legacy/sound_table.h"
#include "datafile/sound_chunks.h"
#include "datafile/writer.h"
#include "fuzz/fuzz_harness.h"
#include "runtime/code/data_image.h"

using namespace datafile;

namespace {

// Packs the two lists into one finished data image, the sounds first. The string is built from the
// byte range, so zero bytes inside the image are kept.
std::string Game(const std::vector<std::optional<SoundRecord>>& sounds, const std::vector<std::optional<AudioEntry>>& audio) {
    Writer w;
    WriteSounds(w, sounds);
    WriteAudio(w, audio);
    const std::vector<uint8_t> bytes = w.Finish();
    return std::string(bytes.begin(), bytes.end());
}

// Takes the bytes by value, so one wave can be copied into several games, as the stereo one is
// below.
AudioEntry Entry(std::vector<uint8_t> bytes) { return AudioEntry{std::move(bytes), std::nullopt, 0}; }

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    const std::vector<uint8_t> wave = WaveImage(ToneSamples(64, 1, 8000, 440, 0.5f), 1, 8000);
    const std::vector<uint8_t> stereo = WaveImage(ToneSamples(32, 2, 8000, 440, 0.5f), 2, 8000);
    const SoundRecord plain{"snd_a", 0, ".wav", "a.wav", 0, 1, 0, 1, 0};
    const SoundRecord music{"mus", 1, ".mp3", "m.mp3", 0, 0.5f, 0, 1, 1};
    const SoundRecord kind3{"snd_3", 3, ".wav", "c.wav", 1, 1, 0, 0, 1};
    // The first game leaves a gap in the sound list, the second in the audio list.
    out = {Game({plain, std::nullopt, music}, {Entry(wave), Entry(stereo)}),
           Game({kind3, plain}, {std::nullopt, Entry(stereo)})};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Device, context and hardware are set up once and shared by every input; the device is static
    // because the context is created on its address.
    static ALCdevice_manual device(AL_FORMAT_STEREO16, 8000);
    static ALContext* context = [] {
        ALContext* c = AL_CreateContext(&device);
        AL_SetCurrentContext(c);
        g_RunnerOptions.audio = true;
        g_SoundHardware = new SoundHardware();
        return c;
    }();
    (void)context;
    Fuzz_Guarded([&] {
        DataImage image(std::vector<uint8_t>(data, data + size));
        std::vector<DataChunk> chunks;
        std::string error;
        if (!image.ParseFrame(&chunks, &error)) return;
        // Chunks are taken in the order the image lists them, and other tags are passed over. A
        // reader that fails ends this input before anything plays.
        for (const DataChunk& c : chunks) {
            bool ok = true;
            if (c.tag == DataTag("SOND")) ok = Sound_Init(image, c);
            else if (c.tag == DataTag("AUDO")) ok = Wave_Init(image, c);
            if (!ok) return;
        }
        for (int32_t i = 0; i < Sound_Count(); ++i) {
            CSound* sound = Sound_Get(i);
            if (!sound) continue;
            SoundLegacy_Play(sound->fileName.c_str(), sound->GetHardwareId(), false);
        }
        // Room for 128 frames of two 16-bit channels: 256 values, 16 ms at 8000 Hz.
        int16_t out[256];
        device.Render(out, 128);
    });
    // Outside the guarded lambda, so its early returns reach this too; otherwise the next input
    // would start with this one's sounds.
    Sound_ResetTable();
    HardwareSlots_Clear();
    return 0;
}
