// game_languages.cpp - reading the languages chunk, every count checked against the chunk first.
#include "datafile/game_languages.h"

#include "runtime/code/code_chunks.h"

// Turns the chunk into a table of keys and per-language texts. Loading resets the shared table
// first, fills a local one through a cursor, and moves it into place only after every string was
// found, so a damaged chunk leaves the empty state and never a half-filled table.
GameLanguages g_GameLanguages;

namespace {

bool GameLanguagesText(ChunkCursor& c, std::string* out) {
    const char* text = nullptr;
    if (!c.String(&text)) return false;
    *out = text ? text : "";
    return true;
}

}  // namespace

void Language_Reset() { g_GameLanguages = GameLanguages{}; }

bool Language_Load(const DataImage& image, const DataChunk& chunk) {
    Language_Reset();
    ChunkCursor c(image, chunk);
    // The first word is read only to move the cursor past it.
    uint32_t unused, languageCount, entryCount;
    if (!c.U32(&unused) || !c.U32(&languageCount) || !c.U32(&entryCount)) {
        Load_Damaged(chunk, "the language counts are cut short");
        return false;
    }
    if (languageCount < 1 || entryCount < 1) return true;
    // Keys, then (entries + 2) words per language: everything must fit in the chunk.
    const uint64_t words = uint64_t(entryCount) + uint64_t(languageCount) * (uint64_t(entryCount) + 2);
    if (words > c.Remaining() / 4) {
        Load_Damaged(chunk, "the language table runs past the end of the chunk");
        return false;
    }
    GameLanguages langs;
    langs.keys.resize(entryCount);
    for (std::string& key : langs.keys)
        if (!GameLanguagesText(c, &key)) {
            Load_Damaged(chunk, "a key is not a string of the file");
            return false;
        }
    langs.languages.resize(languageCount);
    for (GameLanguage& l : langs.languages) {
        l.entries.resize(entryCount);
        bool ok = GameLanguagesText(c, &l.name) && GameLanguagesText(c, &l.region);
        // Once one text fails, the short circuit stops further cursor reads.
        for (std::string& e : l.entries) ok = ok && GameLanguagesText(c, &e);
        if (!ok) {
            Load_Damaged(chunk, "a language text is not a string of the file");
            return false;
        }
    }
    langs.current = 0;
    g_GameLanguages = std::move(langs);
    return true;
}
