// WAVE images in memory: the chunk walk, the accepted layouts and the refused ones.
#include "audio_fixture.h"

namespace {

// Builds a RIFF WAVE image chunk by chunk.
struct RiffImage {
    std::vector<uint8_t> bytes;

    // Copies exactly four characters, so a tag needs its padding space, as in "fmt ", and the
    // string's terminating null is left out.
    RiffImage& Tag(const char* tag) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(tag[i]));
        return *this;
    }
    // Low byte first, as RIFF stores numbers: 22050 (0x5622) becomes 22 56 00 00.
    RiffImage& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    RiffImage& U16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    RiffImage& Bytes(size_t n, uint8_t value) {
        bytes.insert(bytes.end(), n, value);
        return *this;
    }
    // The RIFF size field stays 0 in every image built here, so the accepted cases also show that
    // loading does not depend on it.
    static RiffImage Header() {
        RiffImage w;
        w.Tag("RIFF").U32(0).Tag("WAVE");
        return w;
    }
    // The byte rate and block align are written as 0. A size above 16 appends zero bytes; one
    // below 16 would wrap the unsigned subtraction to a huge count, which is why the 14-byte case
    // builds its chunk by hand.
    RiffImage& Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t size = 16) {
        Tag("fmt ").U32(size).U16(tag).U16(channels).U32(rate).U32(0).U16(0).U16(bits);
        return Bytes(size - 16, 0);
    }
    // The declared size and the bytes really present are separate, so a chunk can claim more than
    // the image holds. No pad byte is added after an odd count.
    RiffImage& Data(uint32_t declared, size_t present, uint8_t value = 0x11) {
        Tag("data").U32(declared);
        return Bytes(present, value);
    }
};

using AlWave = AudioFixture;

TEST_F(AlWave, Layouts) {
    struct Case {
        const char* what;
        RiffImage image;
        int32_t channels, bits, frequency, size;  // size 0: refused
    };
    // LIST declares 3 bytes but is followed by 4, the last being the pad that keeps the next chunk
    // on an even offset. In the overlong data case 10 bytes are present and a stereo 16-bit frame
    // takes 4, so 8 are kept.
    const Case cases[] = {
        {"mono 16-bit", RiffImage::Header().Fmt(1, 1, 22050, 16).Data(8, 8), 1, 16, 22050, 8},
        {"stereo 8-bit after an odd chunk and its pad byte, a longer fmt chunk",
         RiffImage::Header().Tag("LIST").U32(3).Bytes(4, 0).Fmt(1, 2, 8000, 8, 18).Data(6, 6), 2, 8, 8000, 6},
        {"data past the image's end plays the whole frames there",
         RiffImage::Header().Fmt(1, 2, 44100, 16).Data(0xFFFFFFFF, 10), 2, 16, 44100, 8},
        {"data before fmt", RiffImage::Header().Data(4, 4).Fmt(1, 1, 8000, 8), 0, 0, 0, 0},
        {"float samples (tag 3)", RiffImage::Header().Fmt(3, 1, 8000, 32).Data(4, 4), 0, 0, 0, 0},
        {"fmt shorter than 16 bytes", RiffImage::Header().Tag("fmt ").U32(14).Bytes(14, 1).Data(4, 4), 0, 0, 0, 0},
        {"24-bit", RiffImage::Header().Fmt(1, 1, 8000, 24).Data(6, 6), 0, 0, 0, 0},
        {"three channels", RiffImage::Header().Fmt(1, 3, 8000, 16).Data(6, 6), 0, 0, 0, 0},
        {"no data chunk", RiffImage::Header().Fmt(1, 1, 8000, 16), 0, 0, 0, 0},
        {"a chunk past the end before data", RiffImage::Header().Fmt(1, 1, 8000, 16).Tag("junk").U32(100).Bytes(4, 0),
         0, 0, 0, 0},
        {"not RIFF", RiffImage{}.Tag("RIFX").U32(0).Tag("WAVE").Fmt(1, 1, 8000, 8).Data(2, 2), 0, 0, 0, 0},
        {"not WAVE", RiffImage{}.Tag("RIFF").U32(0).Tag("AVI ").Fmt(1, 1, 8000, 8).Data(2, 2), 0, 0, 0, 0},
        {"odd size of 16-bit samples", RiffImage::Header().Fmt(1, 1, 8000, 16).Data(3, 3), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t name =
            AL_LoadWavFromMemory(c.image.bytes.data(), static_cast<int32_t>(c.image.bytes.size()));
        if (c.size == 0) {
            EXPECT_EQ(name, 0);
            continue;
        }
        ASSERT_NE(name, 0);
        int32_t v = 0;
        alGetBufferi(name, AL_CHANNELS, &v);
        EXPECT_EQ(v, c.channels);
        alGetBufferi(name, AL_BITS, &v);
        EXPECT_EQ(v, c.bits);
        alGetBufferi(name, AL_FREQUENCY, &v);
        EXPECT_EQ(v, c.frequency);
        alGetBufferi(name, AL_SIZE, &v);
        EXPECT_EQ(v, c.size);
        // The buffer points into the image, at the data chunk's payload.
        const ALBuffer* buffer = context_->bufferByName.at(name);
        // Payload bytes are 0x11, while the byte just before them, the top of the size field, is
        // 0x00 or 0xFF in the accepted cases, so a start one byte early shows.
        EXPECT_EQ(buffer->data[0], 0x11);
        EXPECT_GE(buffer->data, c.image.bytes.data());
        EXPECT_LE(buffer->data + buffer->size, c.image.bytes.data() + c.image.bytes.size());
    }
    // Errors stay set until read, so one check after the loop covers every case: a refusal is
    // reported by the name 0 alone.
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(AL_LoadWavFromMemory(nullptr, 100), 0);
}

}  // namespace
