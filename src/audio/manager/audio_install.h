// audio_install.h - connects the audio manager to the shell: the sounds step of the start-up,
// the tick once per frame, the status event after the first room, and the shutdown.
#pragma once

void AudioSystem_InstallHooks();
