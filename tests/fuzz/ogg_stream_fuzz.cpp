// ogg_stream_fuzz.cpp - the streaming decoder over the in-memory reader with any bytes: open,
// decode a bounded number of pieces as a looping channel does (rewinding at the end), seek by
// frame and by time as sync groups and seeks do.
#include <cstdint>
#include <string>
#include <vector>

#include "audio/ogg/ogg_reader.h"
#include "audio/ogg_encode.h"
#include "datafile/sound_chunks.h"
#include "fuzz/fuzz_harness.h"

void Fuzz_Seeds(std::vector<std::string>& out) {
    const std::vector<uint8_t> mono = OggEncode(datafile::ToneSamples(3000, 1, 8000, 440, 0.5f), 1, 8000);
    const std::vector<uint8_t> stereo = OggEncode(datafile::ToneSamples(5000, 2, 22050, 300, 0.4f), 2, 22050);
    out = {std::string(mono.begin(), mono.end()), std::string(stereo.begin(), stereo.end())};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    Fuzz_Guarded([&] {
        OggStream stream;
        if (stream.OpenMemory(bytes.data(), static_cast<int32_t>(bytes.size())) != 0) return;
        static uint8_t piece[16384];
        const int64_t total = stream.PcmTotal();
        stream.RawTell();
        bool rewound = false;
        for (int32_t i = 0; i < 16; ++i) {
            const long got = stream.Read(piece, sizeof piece);
            if (got < 0) break;
            if (got == 0) {
                if (rewound || stream.RawSeek(0) != 0) break;
                rewound = true;
            }
        }
        if (total > 0) {
            stream.PcmSeek(total / 2);
            stream.Read(piece, sizeof piece);
            stream.PcmSeek(total - 1);
            stream.Read(piece, sizeof piece);
        }
        stream.TimeSeek(1);
        stream.PcmTell();
        stream.Read(piece, sizeof piece);
    });
    return 0;
}
