// hash_map.cpp - the text hash of the name tables: MurmurHash3, x86 32-bit variant.
#include "runtime/object/hash_map.h"

#include <cstring>

#include "runtime/support/text_hash.h"

uint32_t Text_MurmurHash3(const void* data, size_t length, uint32_t seed) {
    return Text_MurmurHash3Bytes(static_cast<const char*>(data), length, seed);
}

uint32_t Text_MurmurHash3(const char* text) {
    return Text_MurmurHash3(text, std::strlen(text), 0);
}
