// audio_builtins.h - the audio manager's script built-ins (after the legacy sound family) and the
// two audio debug panels of the debug overlay.
#pragma once

// Registers the audio built-ins in their fixed order and gives the debug overlay its audio panels.
void Audio_RegisterBuiltins();
