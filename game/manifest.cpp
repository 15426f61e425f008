// manifest.cpp - the table of the manifest's code entries.
#include "game/manifest_table.h"

#include "world/objects/object_definition.h"

namespace game {

namespace {
// Gives the index of name in kObjectNames, which is the object number, or -1 when no entry
// matches. "obj_player" gives 2.
constexpr int32_t ObjectNumber(const char* name) {
    for (int32_t i = 0; i < kObjectCount; ++i) {
        const char* a = kObjectNames[i];
        const char* b = name;
        while (*a && *a == *b) ++a, ++b;
        // The walk stops at the first difference or at the end of a, so equality here means both
        // strings ended together. Looking for "obj_mushroom_director" stops at entry 3 with a zero
        // against '_' and goes on to 7.
        if (*a == *b) return i;
    }
    return -1;
}
}  // namespace

// Expands the same manifest.def, in the same order, as the Code enum, so a Code value indexes its
// own row.
const CodeInfo kCodeTable[kCodeCount] = {
#define GAME_SCRIPT(name) {"zsl_Script_" #name, #name, -1, 0, 0},
#define GAME_EVENT(object, word, number, type, sub) \
    {"zsl_Object_" #object "_" #word "_" #number, nullptr, ObjectNumber(#object), type, sub},
#define GAME_ROOM_CODE(room) {"zsl_Room_" #room "_Create", nullptr, -1, 0, 0},
#include "game/manifest.def"
#undef GAME_SCRIPT
#undef GAME_EVENT
#undef GAME_ROOM_CODE
};

}  // namespace game
