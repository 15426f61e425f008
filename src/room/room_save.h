// room_save.h - the rooms' part of a saved game: the live-room table with each room's record.
#pragma once

#include <cstdint>

class GameSaveStream;

// Slot count, last instance and tile ids, then per slot a present flag and the room's record. A
// room with a physics world is written without it, which the game is told when `reportPhysics`.
void Room_SerialiseLive(GameSaveStream& s, bool reportPhysics);
// Deletes every live room and its instances, then rebuilds the table from the stream; the room at
// `currentIndex` becomes current with its instances in the id table, the collision tree and on
// their layers. False (and the stream failed) when the records cannot be read whole.
bool Room_DeserialiseLive(GameSaveStream& s, int32_t currentIndex);
