// tpage_entry.cpp - decoding page-entry records and recognising entries handed to scripts.
#include "gfx/texture/tpage_entry.h"

#include "runtime/support/seam_registry.h"

namespace {
// Turns 22-byte records into page entries, and lets a script's pointer be used as an entry only
// after the check held in g_check has accepted it.
Seam<TPageEntryCheck> g_check{"TPageEntry_SetCheck"};
}

CTPageEntry TPageEntry_Decode(const uint8_t* record) {
    int16_t fields[11];
    for (int i = 0; i < 11; ++i) {
        // The low byte comes first; the cast through uint16_t keeps the sign, so FF FF becomes -1.
        fields[i] = static_cast<int16_t>(static_cast<uint16_t>(record[2 * i] | (record[2 * i + 1] << 8)));
    }
    return CTPageEntry{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5],
                       fields[6], fields[7], fields[8], fields[9], fields[10]};
}

void TPageEntry_SetCheck(TPageEntryCheck check) { g_check = check; }

const CTPageEntry* TPageEntry_FromPointer(const void* pointer) {
    if (!pointer || !g_check || !g_check(pointer)) return nullptr;
    return static_cast<const CTPageEntry*>(pointer);
}
