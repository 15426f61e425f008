// header_chunks.h - writers of the game-wide chunks: the header (GEN8, GEN7, GENL) laid out by
// format version, the options (OPTN, newer and older form), the languages (LANG), and the texture
// pages (TXTR) with their items (TPAG); each with knobs for deliberately damaged files.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datafile/writer.h"

namespace datafile {

struct Gen8Info {
    std::string tag = "GEN8";
    uint8_t debugByte = 0;
    uint8_t formatVersion = 15;
    std::string configName = "Default";
    uint32_t lastInstanceId = 100000;
    uint32_t lastTileId = 10000000;
    uint32_t gameId = 1;
    std::array<uint32_t, 4> wordsAfterGameId{};
    std::string projectName = "Test";
    uint32_t majorVersion = 2;
    uint32_t windowWidth = 800;      // format 8 and later
    uint32_t windowHeight = 480;
    uint32_t optionFlags = 2;
    std::string displayName = "Test";  // format 10 and later
    uint64_t optionBits = ~0ull;       // format 12 and later
    uint32_t steamAppId = 0;           // format 13 and later
    std::vector<uint32_t> roomOrder;   // before format 8 it would cover the project name: refused
    float gameSpeed = 60.0f;           // format 14 and later
    // Damaged files.
    std::optional<uint32_t> roomCountOverride;
    size_t cutPayloadTo = SIZE_MAX;    // the payload ends after this many bytes
};
// The payload size of a header of this version with `rooms` rooms.
size_t Gen8PayloadSize(uint8_t formatVersion, size_t rooms);
void WriteGen8(Writer& w, const Gen8Info& info);

struct OptnInfo {
    bool newForm = true;
    int32_t formTag = -1;              // newer form: negative
    uint32_t version = 2;              // newer form: anything but 2 is ignored by the loader
    uint64_t bits = (1u << 4) | (1u << 9);
    uint32_t windowColour = 0xFFFFFF;
    uint32_t colourDepth = 0;
    uint32_t resolution = 0;
    uint32_t frequency = 0;
    // Older form: option words by byte offset (0 to 136); the rest are zero.
    std::map<uint32_t, uint32_t> oldWords;
    std::vector<std::pair<std::string, std::string>> constants;
    std::optional<uint32_t> constantCountOverride;
};
void WriteOptn(Writer& w, const OptnInfo& info);

struct LangInfo {
    struct Language {
        std::string name;
        std::string region;
        std::vector<std::string> entries;  // one per key
    };
    uint32_t firstWord = 1;
    std::vector<std::string> keys;
    std::vector<Language> languages;
    std::optional<uint32_t> languageCountOverride;
    std::optional<uint32_t> entryCountOverride;
};
void WriteLang(Writer& w, const LangInfo& info);

struct TexturePage {
    TexturePage(uint32_t f = 0, uint32_t e = 0, std::vector<uint8_t> bytes = {}) : flags(f), extra(e), data(std::move(bytes)) {}
    uint32_t flags = 0;
    uint32_t extra = 0;                // written only in the three-word form
    std::vector<uint8_t> data;         // the page's image bytes
    std::optional<uint32_t> dataOffsetOverride;    // damaged files: a raw data offset
    std::optional<uint32_t> recordOffsetOverride;  // damaged files: a raw record offset
};
// `threeWords`: the records of version-2 games {flags, extra, data offset}.
void WriteTxtr(Writer& w, const std::vector<TexturePage>& pages, bool threeWords,
               std::optional<uint32_t> countOverride = {});

struct TexturePageItem {
    TexturePageItem(std::array<uint16_t, 10> g = {}, int16_t p = 0) : geometry(g), page(p) {}
    std::array<uint16_t, 10> geometry{};  // position, size, offsets, crop and original size
    int16_t page = 0;                     // texture page index, patched to a texture id at load
    std::optional<uint32_t> offsetOverride;  // damaged files: a raw item offset
};
// Returns the label of every item (for the patched index's file offset: label + 20).
std::vector<Label> WriteTpag(Writer& w, const std::vector<TexturePageItem>& items,
                             std::optional<uint32_t> countOverride = {});

}  // namespace datafile
