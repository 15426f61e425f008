// sound_actions.h - the legacy sound and CD actions (action_sound and its kin): the audio
// manager's operations in games that use it, the legacy sound system's otherwise.
#pragma once

void SoundActions_Install();
