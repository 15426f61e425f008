// game_languages.h - the languages chunk (LANG): the entry keys and, per language, its name,
// region and one text per key.
#pragma once

#include <string>
#include <vector>

#include "runtime/code/data_image.h"

struct GameLanguage {
    std::string name;
    std::string region;
    std::vector<std::string> entries;  // one per key
};

struct GameLanguages {
    std::vector<std::string> keys;
    std::vector<GameLanguage> languages;
    int32_t current = -1;  // -1 without languages
};
extern GameLanguages g_GameLanguages;

void Language_Reset();
// Without a language or an entry nothing is kept and the current language stays -1.
bool Language_Load(const DataImage& image, const DataChunk& chunk);
