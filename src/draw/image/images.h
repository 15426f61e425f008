// images.h - start-up and shut-down of the image codecs' module state: the PNG reader's slot,
// the global texture scale, the save-name resolver and the GIF writer slots; the PNG reader is
// handed to the device's textures.
#pragma once

void Images_Init();
void Images_Shutdown();
