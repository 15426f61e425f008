// crc32.h - CRC-32 (reflected polynomial 0xEDB88320, start 0xFFFFFFFF, no final inversion) as the
// network layer and the data-structure containers use it.
#pragma once

#include <cstdint>

// Start-up calls it; the table is built at compile time, so sums are right before it too.
void CRC32_InitTable();
bool CRC32_TableReady();

// A length of 0 or less answers 0xFFFFFFFF.
uint32_t CRC32_Buffer(const void* bytes, int64_t length);
// Over the bytes of a NUL-terminated text; null answers 0xFFFFFFFF.
uint32_t CRC32_String(const char* text);
