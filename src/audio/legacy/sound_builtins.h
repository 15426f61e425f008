// sound_builtins.h - the legacy sound built-ins, then the CD built-ins and MCI_command, in their
// registration order; installs the legacy table behind the sound resource built-ins.
#pragma once

void Sound_RegisterBuiltins();
