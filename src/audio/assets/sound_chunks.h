// sound_chunks.h - the readers of the data file's sound chunks (SOND, AUDO, AGRP) and of the
// audio group files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/code/data_image.h"

// SOND: the sound asset table and its names.
bool Audio_Load(const DataImage& image, const DataChunk& chunk);
// AGRP: the audio group records and their names.
bool AudioGroup_Load(const DataImage& image, const DataChunk& chunk);
// AUDO of the data file: the sounds of group 0 (every sound when no group exists) get their data.
bool Audio_ReadAUDO(const DataImage& image, const DataChunk& chunk);

// Points the sounds of `group` at their entries of the AUDO table whose payload is
// [payload, payload + length) of `file` (offsets count from the start of `file`). Every entry
// those sounds use must lie inside the file: otherwise nothing is changed, *error says why and the
// result is false. When no group exists every sound joins group 0 first.
bool Audio_WAVs(const uint8_t* file, size_t fileSize, size_t payload, size_t length, int32_t group,
                const char** error);
// A group file ("FORM", length, then its only chunk AUDO): the group's sounds get their data.
bool AudioGroup_ReadFile(const uint8_t* file, size_t fileSize, int32_t group);

