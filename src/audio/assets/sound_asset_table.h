// sound_asset_table.h - filling the sound asset table (the SOND reader).
#pragma once

#include <cstddef>

#include "audio/assets/sound_asset.h"

// Frees the old table and makes `count` empty slots.
void SoundAssets_Reset(size_t count);
// Stores a copy of the record and of the name (null: no name) in the slot.
void SoundAssets_Set(size_t index, const CAudioSound& sound, const char* name);
