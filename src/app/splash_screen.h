// splash_screen.h - the start-up splash: "splash.png" of the game's folder drawn on black,
// fitted into the window keeping its aspect ratio, for the frames the start sequence shows.
#pragma once

#include <cstdint>

// Draws splash frame `frame` of `frames` (graphics frame begin, clear, the image, present). The
// file is read and made into a texture at the first frame; from the second frame on each draw
// waits half a second before the present; after the last one the file and texture are freed.
// Texture interpolation is on during the splash and put back afterwards.
void SplashScreen_Frame(int32_t frame, int32_t frames);

// Called with the frame's number once its image is drawn and before it is presented (tests read
// the back buffer there); null for none.
using SplashFrameObserver = void (*)(int32_t frame);
void SplashScreen_SetFrameObserver(SplashFrameObserver observer);
