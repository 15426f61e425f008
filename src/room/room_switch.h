// room_switch.h - game start, the room switch, leaving a room, game end, and the live rooms
// (one slot per room index; a slot is empty until its room is first entered, and again once a
// non-persistent room is left).
#pragma once

#include <cstdint>

class CRoom;

// Set on an instance carried into a room: its creation in that room is skipped.
constexpr uint32_t INSTANCE_FLAG_CARRIED = 0x100;

void Run_GameStart();
void Run_GotoRoom(int32_t index);
void Run_SwitchRoom(int32_t index, bool gameStart);
void Run_LeaveRoom(bool gameEnd);
void Run_GameEnd();
void Run_FreeCarriedInstances();

// The live room of a room index, or null.
CRoom* Room_Live(int32_t index);
// The live-room table as a saved game restores it: its size, emptied to `count` slots (every
// live room deleted), and a room placed in a slot (one there before is deleted).
int32_t Room_LiveSlotCount();
void Room_ResetLiveSlots(int32_t count);
void Room_SetLive(int32_t index, CRoom* room);
// A live room, else the definition, of a room index (what the layer code addresses by index).
CRoom* Room_LiveOrDefinition(int32_t index);

// Whether the process ends right after a newly entered room's creation code (-headless).
bool Room_HeadlessEnds();
void Room_SetHeadlessEnds(bool on);
