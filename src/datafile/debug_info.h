// debug_info.h - the debug-symbols file beside the data file: the same chunked frame, of which the
// remote debugger reads the DBGI, SCPT and INST chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/code/data_image.h"

struct DebugInfo {
    DataImage image;
    size_t dbgi = 0;          // file offset of DBGI's second word (0: none)
    size_t scpt = 0;          // file offset of SCPT's second word (0: none)
    uint32_t instCount = 0;   // INST's first word
    size_t inst = 0;          // file offset of INST's second word (0: none)
};
extern DebugInfo g_DebugInfo;

// Keeps the image and walks its chunks; a frame whose length does not match is ignored (false).
bool DebugInfo_Load(std::vector<uint8_t> bytes);
void DebugInfo_Free();
