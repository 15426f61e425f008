// mci_cd.h - the CD-audio operations over media command strings. Errors are ignored: results come
// from whatever the reply holds (0 or false for an empty one). Every operation leaves the device's
// time format at tracks/minutes/seconds/frames.
#pragma once

#include <cstdint>

bool Cd_MediaPresent();
void Cd_Init();
int32_t Cd_NumberOfTracks();
bool Cd_Playing();
bool Cd_Paused();
int32_t Cd_Track();
int32_t Cd_Length();
int32_t Cd_TrackLength(int32_t track);
int32_t Cd_Position();
int32_t Cd_TrackPosition();
void Cd_Play(int32_t first, int32_t last);
void Cd_Stop();
void Cd_Pause();
void Cd_Resume();
void Cd_SetPosition(int32_t milliseconds);
void Cd_SetTrackPosition(int32_t milliseconds);
void Cd_OpenDoor();
void Cd_CloseDoor();

// A reply's decimal prefix: leading blanks, an optional sign, digits; 0 without digits.
int32_t Cd_ReplyInt(const char* text);
