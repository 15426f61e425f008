// gif_record.h - the GIF recording built-ins (gif_open, gif_add_surface, gif_save,
// gif_save_buffer): animated GIFs made from surfaces.
#pragma once

#include <cstdint>

void Gif_RegisterBuiltins();
// Drops every open recording with its buffer (room and game end, tests).
void Gif_FreeAll();
int32_t Gif_RecordingCount();
