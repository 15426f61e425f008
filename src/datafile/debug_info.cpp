// debug_info.cpp - walking the debug-symbols file and keeping where its debugger chunks start.
#include "datafile/debug_info.h"

#include <cstdio>
#include <string>

#include "runtime/code/load_log.h"

DebugInfo g_DebugInfo;

bool DebugInfo_Load(std::vector<uint8_t> bytes) {
    DebugInfo_Free();
    DebugInfo info;
    info.image = DataImage(std::move(bytes));
    std::vector<DataChunk> chunks;
    std::string error;
    if (!info.image.ParseFrame(&chunks, &error)) return false;
    for (const DataChunk& c : chunks) {
        char line[96];
        std::snprintf(line, sizeof line, "Process Chunk: %s   %u\n", DataTag_Text(c.tag).c_str(), c.length);
        Load_Log(line);
        // A pointer to the second word needs the first one to be there.
        if (c.length < 4) continue;
        if (c.tag == DataTag("DBGI")) info.dbgi = c.offset + 4;
        if (c.tag == DataTag("SCPT")) info.scpt = c.offset + 4;
        if (c.tag == DataTag("INST")) {
            info.image.ReadU32(c.offset, &info.instCount);
            info.inst = c.offset + 4;
        }
    }
    g_DebugInfo = std::move(info);
    return true;
}

void DebugInfo_Free() { g_DebugInfo = DebugInfo{}; }
