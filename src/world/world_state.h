// world_state.h - what the world's event rules read of the room and the game header: the pending
// room code, whether the current room is persistent, its active instance list, and the header
// switches that decide whether collision pairs are tabled. The room and header loaders fill it.
#pragma once

#include <cstdint>
#include <vector>

class CRoomInstanceList;

constexpr int32_t ROOM_CODE_NONE = -1;

struct WorldState {
    int32_t pendingRoomCode = ROOM_CODE_NONE;  // -1 when no room change is pending
    bool currentRoomPersistent = false;
    CRoomInstanceList* activeList = nullptr;   // the current room's active instances
    CRoomInstanceList* deactivatedList = nullptr;  // its deactivated instances
    int32_t currentRoom = -1;                  // index of the current room, -1 before the first
    int32_t roomWidth = 0, roomHeight = 0;     // the current room's size
    int32_t roomSpeed = 0;                     // the current room's speed (frames per second)
    std::vector<int32_t> roomOrder;            // the room order; a room exists when it is listed
    bool headerOptionBit57 = false;            // option bit 57 of the game header
    bool rtreeCollisions = true;               // the R-tree collision method (version-2 mode)
};
extern WorldState g_World;

inline bool World_RoomChangePending() { return g_World.pendingRoomCode != ROOM_CODE_NONE; }
