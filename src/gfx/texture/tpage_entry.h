// tpage_entry.h - the texture-page entry: where one frame's stored image lies on a texture page
// and where it sits inside its full (untrimmed) frame. The data file holds them as 22-byte
// records of 16-bit fields; the owners of frames (sprites, backgrounds, fonts) keep decoded
// entries and hand them to the quad drawers.
#pragma once

#include <cstddef>
#include <cstdint>

struct CTPageEntry {
    int16_t sourceX, sourceY;             // the stored image on its page, in texels
    int16_t sourceWidth, sourceHeight;
    int16_t targetX, targetY;             // where the stored image starts inside the frame (trimmed margins)
    int16_t targetWidth, targetHeight;    // the stored image in frame pixels (drawers make 0 into 1)
    int16_t frameWidth, frameHeight;      // the full frame
    int16_t texture;                      // texture-table id of the page
};
static_assert(sizeof(CTPageEntry) == 22, "a page entry is the 22-byte record");

constexpr size_t TPAGE_ENTRY_BYTES = 22;

// Decodes a record of the data file (little-endian, any alignment).
CTPageEntry TPageEntry_Decode(const uint8_t* record);

// Whether a script value's pointer names a page entry that a frame owner handed out. Owners
// install the check; without one no pointer is taken for an entry.
using TPageEntryCheck = bool (*)(const void* pointer);
void TPageEntry_SetCheck(TPageEntryCheck check);
const CTPageEntry* TPageEntry_FromPointer(const void* pointer);
