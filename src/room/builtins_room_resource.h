// builtins_room_resource.h - the room resource built-ins: rooms made, copied and changed by
// scripts before the game goes to them (size, caption, persistence, creation code, background
// colour and slots, views and their cameras, instance and tile records).
#pragma once

// The room block of the resource family: room_set_view outside version-2 mode; the viewport and
// camera built-ins only in it.
void Builtins_RegisterRoomResources(bool version2);
