// gif_record.h - the GIF recording built-ins (gif_open, gif_add_surface, gif_save,
// gif_save_buffer): animated GIFs made from surfaces.
#pragma once

#include <cstdint>

void Gif_RegisterBuiltins();
// Drops every open recording with its buffer (room and game end, tests).
void Gif_FreeAll();
// What one recording's frames may keep (1 GiB unless set): a frame past it is refused. Returns
// the limit it replaces (tests reach the limit with small frames).
int64_t Gif_SetRecordingLimit(int64_t bytes);
