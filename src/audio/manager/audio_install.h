// audio_install.h - connects the audio manager to the shell: the sounds step of the start-up,
// the tick once per frame, the status event after the first room, and the shutdown.
#pragma once

#include <cstdint>

// `postAsyncEvent` raises an asynchronous event with a ds map (the request list's poster): the
// status event goes through it.
void AudioSystem_InstallHooks(void (*postAsyncEvent)(int32_t mapIndex, int32_t subNumber));
