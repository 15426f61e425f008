// mci_music.h - legacy music through media command strings: one "MediaFile<n>" alias at a time,
// opened, played, its volume set, asked for its state and stopped. Failures are printed on the
// main console with the error's text, and the following commands are sent all the same.
#pragma once

#include <cstdint>

// Opens and plays `file` (the game folder's file unless it begins with '/' or '\') under the next
// alias number, then sets its volume to `volume` (0..1).
void Mp3_Play(const char* file, bool loop, float volume);
// Nothing while no alias is open.
void Mp3_SetVolume(float volume);
// Whether the alias is playing or paused.
bool Mp3_Status();
// Whether the alias is playing (not paused).
bool Mp3_Playing();
// Rewinds, stops and closes the alias when it plays; the alias number then is 0.
void Mp3_Stop();
// The current alias number (0: none open).
int32_t Mp3_AliasNumber();
// Forgets the alias number (the sound shutdown after the aliases are closed; tests).
void Mp3_Reset();
