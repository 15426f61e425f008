// images.cpp - start-up and shut-down of the image modules.
#include "draw/image/images.h"

#include "draw/image/gif_slots.h"
#include "draw/image/png_codec.h"

void Images_Init() {
    PNG_Init();
    Gif_InitSlots();
}

void Images_Shutdown() {
    PNG_Shutdown();
    Gif_ShutdownSlots();
}
