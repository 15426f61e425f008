// skeleton_text.h - the scrambling of the JSON and atlas texts of skeleton sprite records: each
// byte carries a running 8-bit key, which starts at one seed shared by the loader and the tools
// that write data files and steps as key x (key + 1) after every byte.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t SKELETON_TEXT_SEED = 0x5D;

// Restores scrambled bytes in place.
inline void SkeletonText_Unscramble(uint8_t* bytes, size_t size) {
    uint8_t key = SKELETON_TEXT_SEED;
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(bytes[i] - key);
        key = static_cast<uint8_t>(key * (key + 1));
    }
}

// Scrambles plain bytes in place (the writers' side).
inline void SkeletonText_Scramble(uint8_t* bytes, size_t size) {
    uint8_t key = SKELETON_TEXT_SEED;
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(bytes[i] + key);
        key = static_cast<uint8_t>(key * (key + 1));
    }
}
