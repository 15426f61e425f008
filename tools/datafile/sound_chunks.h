// sound_chunks.h - SOND (the sound assets), AUDO (the sounds' data: WAVE images and Ogg Vorbis
// streams) and AGRP (the audio groups), and the audio group files "audiogroup%d.dat"; plus test
// sounds made in code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/writer.h"

namespace datafile {

struct SoundRecord {
    std::string name;
    uint32_t kind = 0;  // 0 plain WAVE, 1..100 streamed from its own file, 102 Ogg kept compressed, 103 Ogg decoded on load
    std::string type = ".wav";
    std::string fileName;
    uint32_t effects = 0;
    float gain = 1.0f;
    float pan = 0.0f;
    int32_t group = 0;
    int32_t audioIndex = 0;
};

void WriteSounds(Writer& w, const std::vector<std::optional<SoundRecord>>& sounds);

// One AUDO entry: its bytes, or an empty slot (offset 0). The damage knobs make refused files:
// an offset written in place of the entry's own, and a delta added to its recorded length.
struct AudioEntry {
    std::vector<uint8_t> bytes;
    std::optional<uint32_t> offsetOverride;
    int32_t lengthDelta = 0;
};
void WriteAudio(Writer& w, const std::vector<std::optional<AudioEntry>>& entries);

// AGRP: one entry per group name (group 0 first).
void WriteAudioGroups(Writer& w, const std::vector<std::string>& names);

// A whole group file: "FORM", its length, and the AUDO chunk alone.
std::vector<uint8_t> AudioGroupFile(const std::vector<std::optional<AudioEntry>>& entries);

// ----- Test sounds -----
// 16-bit samples (interleaved when stereo) as a RIFF WAVE image.
std::vector<uint8_t> WaveImage(const std::vector<int16_t>& samples, int32_t channels, int32_t rate);
// A sine tone of `frames` frames at `frequency` Hz and the given amplitude (0..1).
std::vector<int16_t> ToneSamples(int32_t frames, int32_t channels, int32_t rate, float frequency, float amplitude);
// White noise from a fixed seed.
std::vector<int16_t> NoiseSamples(int32_t frames, int32_t channels, uint32_t seed, float amplitude);

}  // namespace datafile
