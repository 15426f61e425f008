// The writer's game-wide chunks byte for byte: where the options' constants start in each form,
// the languages' word layout, the two texture record forms and a header cut inside a field.
#include <gtest/gtest.h>

#include <vector>

#include "datafile/header_chunks.h"

using namespace datafile;

namespace {

// The payload of the first chunk after the frame head: (file offset, length).
std::pair<size_t, uint32_t> Payload(const std::vector<uint8_t>& bytes) { return {16, GetU32(bytes, 12)}; }

TEST(HeaderChunksWriter, OptionConstantsStartAtTheFormsPlace) {
    for (bool newForm : {true, false}) {
        OptnInfo o;
        o.newForm = newForm;
        o.oldWords = {{136, 77}};
        o.constants = {{"A", "1"}, {"B", "2"}};
        Writer w;
        WriteOptn(w, o);
        const std::vector<uint8_t> bytes = w.Finish();
        const auto [at, length] = Payload(bytes);
        const size_t count = newForm ? 60 : 140;
        EXPECT_EQ(length, count + 4 + 16) << newForm;
        EXPECT_EQ(GetU32(bytes, at + count), 2u) << newForm;
        if (newForm) {
            EXPECT_EQ(static_cast<int32_t>(GetU32(bytes, at)), -1);
            EXPECT_EQ(GetU32(bytes, at + 4), 2u);
            EXPECT_EQ(GetU32(bytes, at + 20), 0xFFFFFFu);
        } else {
            EXPECT_EQ(GetU32(bytes, at + 136), 77u);
        }
        // Each constant is two string offsets whose texts follow their u32 lengths.
        const uint32_t name = GetU32(bytes, at + count + 12);
        EXPECT_EQ(GetU32(bytes, name - 4), 1u);
        EXPECT_EQ(bytes[name], 'B');
    }
}

TEST(HeaderChunksWriter, LanguagesAndTextureRecords) {
    LangInfo l;
    l.keys = {"k1", "k2"};
    l.languages = {{"en", "GB", {"a", "b"}}};
    Writer w;
    WriteLang(w, l);
    std::vector<uint8_t> bytes = w.Finish();
    auto [at, length] = Payload(bytes);
    EXPECT_EQ(length, 4u * (3 + 2 + 4));
    EXPECT_EQ(GetU32(bytes, at + 4), 1u);
    EXPECT_EQ(GetU32(bytes, at + 8), 2u);

    for (bool threeWords : {false, true}) {
        Writer t;
        WriteTxtr(t, {{1, 5, {0xAA, 0xBB}}}, threeWords);
        bytes = t.Finish();
        std::tie(at, length) = Payload(bytes);
        const uint32_t record = GetU32(bytes, at + 4);
        EXPECT_EQ(record, at + 8);
        EXPECT_EQ(GetU32(bytes, record), 1u);
        const uint32_t data = GetU32(bytes, record + (threeWords ? 8 : 4));
        if (threeWords) {
            EXPECT_EQ(GetU32(bytes, record + 4), 5u);
        }
        EXPECT_EQ(bytes[data], 0xAA);
        EXPECT_EQ(data + 2, at + length);
    }
}

TEST(HeaderChunksWriter, ACutHeaderEndsInsideItsField) {
    Gen8Info h;
    h.gameId = 0x01020304;
    h.cutPayloadTo = 22;  // two bytes into the game id
    Writer w;
    WriteGen8(w, h);
    const std::vector<uint8_t> bytes = w.Finish();
    const auto [at, length] = Payload(bytes);
    EXPECT_EQ(length, 22u);
    EXPECT_EQ(bytes[at + 1], 15);
    EXPECT_EQ(bytes[at + 20], 0);
    EXPECT_EQ(bytes[at + 22], 'S');  // the string chunk follows at once
    EXPECT_EQ(Gen8PayloadSize(15, 0), 176u);
    EXPECT_EQ(Gen8PayloadSize(7, 3), 48u);
    h.formatVersion = 7;
    h.roomOrder = {1};
    Writer refused;
    EXPECT_THROW(WriteGen8(refused, h), std::logic_error);
}

}  // namespace
