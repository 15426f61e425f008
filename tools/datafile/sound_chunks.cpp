// sound_chunks.cpp - SOND, AUDO, AGRP, group files and test sounds.
#include "datafile/sound_chunks.h"

#include <cmath>

#include "datafile/object_chunk.h"

namespace datafile {

// Writes the sound chunks and makes sample data for tests. The three chunk writers put a table of
// offsets first and bind the labels as the records follow. AudioGroupFile runs WriteAudio on a
// Writer of its own and finishes it as a separate file. ToneSamples and NoiseSamples give 16-bit
// samples with the channels interleaved, the layout WaveImage expects behind its header.
void WriteSounds(Writer& w, const std::vector<std::optional<SoundRecord>>& sounds) {
    w.BeginChunk("SOND");
    const std::vector<Label> records = WriteSlotTable(w, sounds);
    for (size_t i = 0; i < sounds.size(); ++i) {
        if (!sounds[i]) continue;
        const SoundRecord& s = *sounds[i];
        w.Bind(records[i]);
        w.String(s.name);
        w.U32(s.kind);
        w.String(s.type);
        w.String(s.fileName);
        w.U32(s.effects);
        w.F32(s.gain);
        w.F32(s.pan);
        w.I32(s.group);
        w.I32(s.audioIndex);
    }
    w.EndChunk();
}

void WriteAudio(Writer& w, const std::vector<std::optional<AudioEntry>>& entries) {
    w.BeginChunk("AUDO");
    w.U32(uint32_t(entries.size()));
    std::vector<Label> records(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        // An override goes into the table as it stands and leaves the label invalid, so the table
        // can point somewhere other than the entry.
        if (!entries[i]) w.U32(0);
        else if (entries[i]->offsetOverride) w.U32(*entries[i]->offsetOverride);
        else {
            records[i] = w.NewLabel();
            w.Offset({records[i]});
        }
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i]) continue;
        // Entries start on a four-byte boundary, as the sample data is read in 16-bit units.
        while (w.Position() % 4) w.U8(0);
        // An entry with an override has no label to bind, but its length and bytes are still
        // written.
        if (records[i].Valid()) w.Bind(records[i]);
        // Only the stored length takes the delta: 100 bytes with a delta of 8 store 108, and 100
        // bytes follow.
        w.U32(uint32_t(int64_t(entries[i]->bytes.size()) + entries[i]->lengthDelta));
        w.Bytes(entries[i]->bytes);
    }
    w.EndChunk();
}

void WriteAudioGroups(Writer& w, const std::vector<std::string>& names) {
    w.BeginChunk("AGRP");
    w.U32(uint32_t(names.size()));
    std::vector<Label> records(names.size());
    for (Label& label : records) {
        label = w.NewLabel();
        w.Offset({label});
    }
    for (size_t i = 0; i < names.size(); ++i) {
        w.Bind(records[i]);
        w.String(names[i]);
    }
    w.EndChunk();
}

std::vector<uint8_t> AudioGroupFile(const std::vector<std::optional<AudioEntry>>& entries) {
    Writer w;
    WriteAudio(w, entries);
    FinishOptions options;
    // WriteAudio writes no strings, so this file has none to append.
    options.appendStrings = false;
    return w.Finish(options);
}

std::vector<uint8_t> WaveImage(const std::vector<int16_t>& samples, int32_t channels, int32_t rate) {
    std::vector<uint8_t> out;
    auto u16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(t[i]));
    };
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    out.reserve(44 + dataBytes);
    tag("RIFF");
    // The RIFF size leaves out its own 8-byte start, hence 36 and not the full 44 bytes of header.
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(uint32_t(channels));
    u32(uint32_t(rate));
    // Two bytes per sample: 44100 Hz in stereo gives 176400 bytes per second and 4 bytes per
    // frame.
    u32(uint32_t(rate * channels * 2));
    u16(uint32_t(channels * 2));
    u16(16);
    tag("data");
    u32(dataBytes);
    for (int16_t s : samples) u16(uint16_t(s));
    return out;
}

std::vector<int16_t> ToneSamples(int32_t frames, int32_t channels, int32_t rate, float frequency, float amplitude) {
    std::vector<int16_t> out;
    out.reserve(size_t(frames) * size_t(channels));
    // Phase advance per frame in radians; 441 Hz at a rate of 44100 repeats every 100 frames.
    const double step = 2.0 * M_PI * frequency / rate;
    for (int32_t f = 0; f < frames; ++f) {
        // The amplitude should stay within -1 to 1: 1 peaks at 32767, and more would no longer fit
        // 16 bits.
        const int16_t v = int16_t(std::lround(std::sin(step * f) * amplitude * 32767.0));
        for (int32_t c = 0; c < channels; ++c) out.push_back(v);
    }
    return out;
}

std::vector<int16_t> NoiseSamples(int32_t frames, int32_t channels, uint32_t seed, float amplitude) {
    std::vector<int16_t> out;
    out.reserve(size_t(frames) * size_t(channels));
    // The xorshift steps below turn zero into zero forever, so seed 0 is replaced by 1 and gives
    // the same noise as seed 1.
    uint32_t state = seed ? seed : 1;
    for (size_t i = 0; i < size_t(frames) * size_t(channels); ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Maps the state from its 32-bit range to -1 to 1 before scaling; the largest state,
        // 4294967295, gives exactly 1.
        out.push_back(int16_t(std::lround((double(state) / 4294967295.0 * 2.0 - 1.0) * amplitude * 32767.0)));
    }
    return out;
}

}  // namespace datafile
