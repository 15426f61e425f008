// CStream's copies from other streams, the file load, zlib inflation and the byte substitution.
#include <gtest/gtest.h>
#include <zlib.h>

#include <numeric>
#include <string>
#include <vector>

#include "data/file/file_area_fixture.h"
#include "data/file/stream.h"

namespace {

// Fills streams from another stream, from zlib data, from a file and through a byte permutation,
// then compares the bytes and the positions left behind. The helpers hand out heap streams rewound
// to 0, which the tests delete themselves. Before a copy or an inflate a test often moves the
// source's position first, because reading starts there and moves it on. The file tests use the
// game and save folders of their fixture.
std::string Content(const CStream& s) {
    return std::string(reinterpret_cast<const char*>(s.GetBuffer()), static_cast<size_t>(s.GetSize()));
}

CStream* StreamOf(const std::string& bytes) {
    // From size 0 the first write grows the buffer to exactly the bytes written, so Content, which
    // reads GetSize() bytes, returns the text without spare bytes.
    auto* s = new CStream(0);
    s->WriteBytes(bytes.data(), static_cast<int64_t>(bytes.size()));
    s->SetPosition(0);
    return s;
}

std::string Deflate(const std::string& text) {
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
    // compress changes size from the room offered to the bytes really written, and the worst-case
    // allocation is cut to that.
    out.resize(size);
    return out;
}

std::string LengthPrefixed(const std::string& bytes) {
    std::string out(4, '\0');
    // The low byte goes first: a length of 300 becomes 44, 1, 0, 0.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(bytes.size() >> (8 * i));
    return out + bytes;
}

TEST(StreamCopy, WholeSourceBorrowedViewAndBoundedCopy) {
    CStream* source = StreamOf("abcdefgh");
    // A count of 0 copies from the first byte, so this 5 has no effect on the result and the
    // source ends at 8.
    source->SetPosition(5);
    CStream whole;
    EXPECT_EQ(whole.ReadStream(source, 0, false), 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(whole.GetBuffer()), 8), "abcdefgh");
    EXPECT_EQ(source->GetPosition(), 8);

    source->SetPosition(2);
    CStream view;
    EXPECT_EQ(view.ReadStream(source, 3, true), 3);
    EXPECT_TRUE(view.IsBorrowed());
    // The view points into the source's own memory at the old position, so it can be read only
    // while the source lives.
    EXPECT_EQ(view.GetBuffer(), source->GetBuffer() + 2);
    EXPECT_EQ(Content(view), "cde");
    EXPECT_EQ(source->GetPosition(), 5);
    // A length that reaches past the source is cut to what is there, viewed or copied.
    CStream longView;
    // The source stands at 5 of 8, which leaves 3 bytes for a request of 100.
    EXPECT_EQ(longView.ReadStream(source, 100, true), 3);
    EXPECT_EQ(Content(longView), "fgh");
    source->SetPosition(6);
    CStream copy;
    EXPECT_EQ(copy.ReadStream(source, 100, false), 2);
    EXPECT_FALSE(copy.IsBorrowed());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy.GetBuffer()), 2), "gh");
    delete source;  // the views never free the source's bytes
}

TEST(StreamInflate, LengthPrefixedAndWholeSourceStreams) {
    std::string text(70000, 'x');
    // Every seventh byte varies, so the output is not one plain run but still packs far smaller
    // than its 70000 bytes.
    for (size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
    const std::string packed = Deflate(text);

    CStream* source = StreamOf(LengthPrefixed(packed) + "tail");
    CStream* out = ZDecompressStream(source);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetPosition(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out->GetBuffer()), text.size()), text);
    EXPECT_EQ(source->GetPosition(), static_cast<int32_t>(4 + packed.size()));  // "tail" is left
    delete out;
    delete source;

    // At the end no length can be read: 0, which means the whole source from its first byte.
    source = StreamOf(packed);
    source->Seek(0, 2);
    CStream* whole = ZDecompressStream(source);
    ASSERT_NE(whole, nullptr);
    // The output buffer may be larger than the text, so only a lower bound is checked and the
    // comparison names its own length.
    EXPECT_EQ(whole->GetSize() >= static_cast<int32_t>(text.size()), true);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(whole->GetBuffer()), text.size()), text);
    delete whole;
    delete source;

    // Half a stream, a zlib header followed by junk, and no data at all give nullptr, not a
    // partial result.
    for (const std::string& bad : {packed.substr(0, packed.size() / 2), std::string("\x78\x9c garbage"), std::string()}) {
        CStream* s = StreamOf(LengthPrefixed(bad));
        EXPECT_EQ(ZDecompressStream(s), nullptr) << bad.size();
        delete s;
    }
    CStream* plain = StreamOf(packed);
    CStream dest;
    EXPECT_EQ(CStream::Inflate(plain, &dest), 0);
    // Inflate leaves the destination at the end of its output, while ZDecompressStream rewinds the
    // stream it returns.
    EXPECT_EQ(dest.GetPosition(), static_cast<int32_t>(text.size()));
    delete plain;
}

TEST(StreamScramble, UnscrambleInvertsTheSeedsPermutation) {
    for (int32_t seed : {0, 1, 97, kStreamScriptSeed, -5, 123456789}) {
        uint8_t p[256];
        Stream_ScramblePermutation(seed, p);
        std::vector<int> seen(256, 0);
        // Counting hits proves a permutation: a value hit twice would leave another at 0.
        for (int i = 0; i < 256; ++i) ++seen[p[i]];
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 256) << seed;
        std::string plain(300, '\0');
        // The values wrap at 256, so 300 bytes cover every byte value and repeat the first 44.
        std::iota(plain.begin(), plain.end(), 0);
        std::string scrambled = plain;
        for (char& c : scrambled) c = static_cast<char>(p[static_cast<uint8_t>(c)]);
        EXPECT_NE(scrambled, plain) << seed;
        CStream* s = StreamOf(scrambled);
        s->Unscramble(seed, 0, 0);
        EXPECT_EQ(Content(*s), plain) << seed;
        delete s;
    }
    // Only the given range changes.
    uint8_t p[256];
    Stream_ScramblePermutation(7, p);
    CStream* s = StreamOf(std::string(6, static_cast<char>(p[65])));
    s->Unscramble(7, 2, 3);
    // 65 is 'A'. Offset 2 and length 3 restore bytes 2 to 4, while bytes 0, 1 and 5 stay
    // scrambled.
    EXPECT_EQ(Content(*s), std::string(2, static_cast<char>(p[65])) + "AAA" + static_cast<char>(p[65]));
    delete s;
}

class StreamFileTest : public FileAreaFixture {};

TEST_F(StreamFileTest, LoadFilePrefersTheSaveCopyAndSkipsItsHead) {
    Put(game + "f.bin", "HEADgame");
    CStream s;
    s.SetPosition(3);
    s.LoadFile("f.bin", 4);
    EXPECT_EQ(Content(s), "game");
    EXPECT_EQ(s.GetPosition(), 3);  // the position is not changed
    Put(save + "f.bin", "HEADsave");
    // The game's copy still exists, so this shows the save folder winning, and the new bytes
    // replace the old ones.
    s.LoadFile("f.bin", 4);
    EXPECT_EQ(Content(s), "save");
    // Skipping 100 bytes of an 8-byte file leaves an empty stream.
    s.LoadFile("f.bin", 100);
    EXPECT_EQ(s.GetSize(), 0);
    s.LoadFile("missing.bin", 0);
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_EQ(s.GetBuffer(), nullptr);
}

}  // namespace
