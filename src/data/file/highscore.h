// highscore.h - the table of the ten best scores with player names, its "hiscore.dat" file in the
// save area (loaded when the built-ins are registered, written at shut-down when it changed), and
// the stubs behind the show and splash built-ins.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t HIGHSCORE_ENTRIES = 10;

// Every entry gets the default name and score 0.
void Highscore_Clear();
// Inserts below the scores at least as high; a score not above the tenth does nothing.
void Highscore_Add(const char* name, int32_t score);
// Position 1..10; null (name) or 0 (score) outside.
const char* Highscore_GetName(int32_t position);
int32_t Highscore_GetValue(int32_t position);
// The position (0-based) of the last insertion, -1 before any.
int32_t Highscore_LastPosition();
bool Highscore_Changed();
// The name new and cleared entries get ("<nobody>" at start).
void Highscore_SetDefaultName(const char* name);

// The file form: "HISC", the total length, then ten entries (name length, name, 0xF0 padding to
// a multiple of 4, score). A file shorter than its recorded length is ignored.
std::string Highscore_Serialise();
bool Highscore_Deserialise(const uint8_t* bytes, int64_t size);
// Save and load by a script name resolved into the save area; both clear the changed flag.
void Highscore_Save(const char* name);
void Highscore_Load(const char* name);
void Highscore_LoadDefault();
void Highscore_SaveIfChanged();

// The back ends of highscore_show, show_image, show_video and show_text: nothing is shown.
void Highscore_Show();
// The start sequence's hook before the table is loaded; nothing to do on this platform.
void Highscore_StartHook();
bool ShowImage();
bool ShowVideo();
bool ShowText();
