// builtins_sound.h - the legacy sound built-ins of the resource family (sound_exists ...
// sound_restore, audio_delete); they step aside while the game uses the newer audio system.
#pragma once

void Sound_RegisterResourceBuiltins();
