// sound_chunks_fuzz.cpp - the SOND, AGRP and AUDO readers over any data file, every sound that got
// data prepared (WAVE images and Ogg Vorbis decoded into buffers), and the same bytes read as an
// audio group file; the tables are freed after each input.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "audio/al.h"
#include "audio/alc_device.h"
#include "audio/assets/audio_group.h"
#include "audio/assets/sound_asset.h"
#include "audio/assets/sound_chunks.h"
#include "audio/ogg_encode.h"
#include "datafile/sound_chunks.h"
#include "datafile/writer.h"
#include "fuzz/fuzz_harness.h"
#include "runtime/code/data_image.h"

using namespace datafile;

namespace {

std::string Game(const std::vector<std::optional<SoundRecord>>& sounds, const std::vector<std::string>& groups,
                 const std::vector<std::optional<AudioEntry>>& audio) {
    Writer w;
    WriteSounds(w, sounds);
    if (!groups.empty()) WriteAudioGroups(w, groups);
    WriteAudio(w, audio);
    const std::vector<uint8_t> bytes = w.Finish();
    return std::string(bytes.begin(), bytes.end());
}

AudioEntry Entry(std::vector<uint8_t> bytes) { return AudioEntry{std::move(bytes), std::nullopt, 0}; }

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    const std::vector<uint8_t> wave = WaveImage(ToneSamples(64, 1, 8000, 440, 0.5f), 1, 8000);
    const std::vector<uint8_t> ogg = OggEncode(ToneSamples(300, 2, 8000, 440, 0.5f), 2, 8000);
    const SoundRecord plain{"snd_a", 0, ".wav", "a.wav", 0, 1, 0, 0, 0};
    const SoundRecord decoded{"snd_b", 103, ".ogg", "b.ogg", 0, 1, 0, 0, 1};
    const SoundRecord kept{"snd_c", 102, ".ogg", "c.ogg", 0, 1, 0, 1, 0};
    const std::vector<uint8_t> group = AudioGroupFile({Entry(ogg)});
    out = {Game({plain, decoded}, {}, {Entry(wave), Entry(ogg)}),
           Game({plain, std::nullopt, kept}, {"default", "music"}, {Entry(wave)}),
           std::string(group.begin(), group.end())};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ALCdevice_manual device(AL_FORMAT_STEREO16, 8000);
    static ALContext* context = [] {
        ALContext* c = AL_CreateContext(&device);
        AL_SetCurrentContext(c);
        return c;
    }();
    (void)context;
    Fuzz_Guarded([&] {
        DataImage image(std::vector<uint8_t>(data, data + size));
        std::vector<DataChunk> chunks;
        std::string error;
        if (image.ParseFrame(&chunks, &error)) {
            for (const DataChunk& c : chunks) {
                bool ok = true;
                if (c.tag == DataTag("SOND")) ok = Audio_Load(image, c);
                else if (c.tag == DataTag("AGRP")) ok = AudioGroup_Load(image, c);
                else if (c.tag == DataTag("AUDO")) ok = Audio_ReadAUDO(image, c);
                if (!ok) return;
            }
            Audio_PrepareSounds();
        }
        // An exact-size copy read as group 1's file, so that a read past it is caught.
        std::vector<uint8_t> file(data, data + size);
        if (AudioGroup_Count() > 1) AudioGroup_ReadFile(file.data(), file.size(), 1);
        for (int32_t i = 0; i < Audio_SoundAssetCount(); ++i)
            if (CAudioSound* sound = Audio_SoundAsset(i)) sound->Prepare(1);
    });
    AudioGroup_Free();
    Audio_FreeSounds();
    return 0;
}
