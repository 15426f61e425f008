// world_state.h - what the world's event rules read of the room and the game header: the pending
// room code, whether the current room is persistent, its active instance list, and the header
// switches that decide whether collision pairs are tabled. The room and header loaders fill it.
#pragma once

#include <cstdint>

class CRoomInstanceList;

constexpr int32_t ROOM_CODE_NONE = -1;

struct WorldState {
    int32_t pendingRoomCode = ROOM_CODE_NONE;  // -1 when no room change is pending
    bool currentRoomPersistent = false;
    CRoomInstanceList* activeList = nullptr;   // the current room's active instances
    bool headerOptionBit57 = false;            // option bit 57 of the game header
    bool rtreeCollisions = true;               // the R-tree collision method (version-2 mode)
};
extern WorldState g_World;

inline bool World_RoomChangePending() { return g_World.pendingRoomCode != ROOM_CODE_NONE; }
