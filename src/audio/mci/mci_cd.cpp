// mci_cd.cpp - the CD operations: each opens the device, asks whether a disc is there, and sends
// its commands. The reply buffer is as small as the replies the operations read.
#include "audio/mci/mci_cd.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "audio/mci/mci.h"

namespace {

// Carries out CD operations by sending command strings and reading the text that comes back. All
// replies land in the one buffer g_reply, and each send overwrites it, so a result must be read or
// copied before the next command goes out. Ask reads a whole reply as a number, Field a
// two-character part of it. Operations that need times in milliseconds switch the device's format
// for the query and then set it back to tmsf.
constexpr int32_t kReplySize = 20;
char g_reply[kReplySize];

void CdSend(const char* command) { MCI_SendString(command, g_reply, kReplySize); }
void CdSend(const std::string& command) { CdSend(command.c_str()); }


// The reply of `command` as an integer.
int32_t Ask(const char* command) {
    CdSend(command);
    return Cd_ReplyInt(g_reply);
}

// Two characters of the reply at `at` as an integer (0 past its end).
int32_t Field(int32_t at) {
    if (std::strlen(g_reply) <= size_t(at)) return 0;
    // With `at` on the last character, at + 1 is still the terminator, so the read stays inside
    // the text. In "02:03:15:00", offset 3 gives "03", hence 3.
    char two[3] = {g_reply[at], g_reply[at + 1], 0};
    return Cd_ReplyInt(two);
}

}  // namespace

int32_t Cd_ReplyInt(const char* text) {
    if (!text) return 0;
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    // Steps over either sign, but only a minus sets `negative`.
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    int64_t value = 0;
    while (std::isdigit(static_cast<unsigned char>(*text))) {
        value = value * 10 + (*text++ - '0');
        // Clamping after each digit keeps the int64_t from overflowing however long the text is.
        // The lowest result is therefore -2147483647.
        if (value > INT32_MAX) value = INT32_MAX;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

bool Cd_MediaPresent() {
    CdSend("open cdaudio");
    CdSend("status cdaudio media present");
    return std::strcmp(g_reply, "true") == 0;
}

void Cd_Init() {
    CdSend("close cdaudio");
    CdSend("open cdaudio");
}

int32_t Cd_NumberOfTracks() {
    CdSend("open cdaudio");
    return Cd_MediaPresent() ? Ask("status cdaudio number of tracks") : 0;
}

bool Cd_Playing() {
    CdSend("open cdaudio");
    if (!Cd_MediaPresent()) return false;
    CdSend("status cdaudio mode");
    return std::strcmp(g_reply, "playing") == 0;
}

bool Cd_Paused() {
    CdSend("open cdaudio");
    if (!Cd_MediaPresent()) return false;
    CdSend("status cdaudio mode");
    // A disc that is stopped counts as paused too.
    return std::strcmp(g_reply, "paused") == 0 || std::strcmp(g_reply, "stopped") == 0;
}

int32_t Cd_Track() {
    CdSend("open cdaudio");
    // The position starts with the track number only in this format, and Field(0) relies on that:
    // "02:03:15:00" gives track 2.
    CdSend("set cdaudio time format tmsf wait");
    if (!Cd_MediaPresent()) return 0;
    CdSend("status cdaudio position");
    return Field(0);
}

int32_t Cd_Length() {
    CdSend("open cdaudio");
    CdSend("set cdaudio time format ms wait");
    // Copied to a local first, because the format command that follows overwrites g_reply.
    const int32_t length = Cd_MediaPresent() ? Ask("status cdaudio length wait") : 0;
    CdSend("set cdaudio time format tmsf wait");
    return length;
}

int32_t Cd_TrackLength(int32_t track) {
    CdSend("open cdaudio");
    if (track <= 0) return 0;
    // Both early returns come before the format changes, so they have nothing to restore.
    if (Cd_NumberOfTracks() < track) return 0;
    CdSend("set cdaudio time format milliseconds wait");
    const int32_t length = Cd_MediaPresent() ? Ask(("status cdaudio length track " + std::to_string(track)).c_str()) : 0;
    CdSend("set cdaudio time format tmsf wait");
    return length;
}

int32_t Cd_Position() {
    CdSend("open cdaudio");
    CdSend("set cdaudio time format milliseconds wait");
    const int32_t position = Cd_MediaPresent() ? Ask("status cdaudio position") : 0;
    CdSend("set cdaudio time format tmsf wait");
    return position;
}

int32_t Cd_TrackPosition() {
    CdSend("open cdaudio");
    CdSend("set cdaudio time format tmsf wait");
    if (!Cd_MediaPresent()) return 0;
    // "tt:mm:ss:ff": the minutes at offset 3, the seconds at 6.
    CdSend("status cdaudio position");
    // "02:03:15:00" gives (3 * 60 + 15) * 1000 = 195000; the frames are dropped.
    return (Field(3) * 60 + Field(6)) * 1000;
}

void Cd_Play(int32_t first, int32_t last) {
    if (!Cd_MediaPresent()) return;
    CdSend("set cdaudio time format tmsf wait");
    if (last < first) return;
    if (first <= 0) first = 1;
    // In tmsf a bare number names the start of a track, so the end is the track after `last`.
    // Tracks 2 to 3 of 10 give "from 2 to 4". The final track has none after it, so "to" is left
    // out and the disc plays to its end.
    if (last < Cd_NumberOfTracks())
        CdSend("play cdaudio from " + std::to_string(first) + " to " + std::to_string(last + 1));
    else
        CdSend("play cdaudio from " + std::to_string(first));
}

void Cd_Stop() {
    if (Cd_MediaPresent()) CdSend("stop cdaudio");
}

void Cd_Pause() {
    if (Cd_MediaPresent()) CdSend("pause cdaudio");
}

void Cd_Resume() {
    // A "play" without positions goes on from the current one.
    if (Cd_MediaPresent()) CdSend("play cdaudio");
}

void Cd_SetPosition(int32_t milliseconds) {
    if (!Cd_MediaPresent()) return;
    CdSend("set cdaudio time format milliseconds wait");
    const std::string to = std::to_string(milliseconds);
    // Chosen by the current mode, so a playing disc plays on from the new place and any other is
    // only moved.
    CdSend(Cd_Playing() ? "play cdaudio from " + to : "seek cdaudio to " + to);
    CdSend("set cdaudio time format tmsf");
}

void Cd_SetTrackPosition(int32_t milliseconds) {
    if (!Cd_MediaPresent()) return;
    const int32_t track = Cd_Track();
    if (track <= 0) return;
    // For track 2 and 125000 ms this gives "2:2:5": 125000 / 60000 = 2 minutes, and the remaining
    // 5000 ms are 5 seconds. Parts of a second are lost.
    const std::string at = std::to_string(track) + ":" + std::to_string(milliseconds / 60000) + ":" +
                           std::to_string(milliseconds % 60000 / 1000);
    CdSend("set cdaudio time format tmsf wait");
    CdSend(Cd_Playing() ? "play cdaudio from " + at : "seek cdaudio to " + at);
    CdSend("set cdaudio time format tmsf");
}

void Cd_OpenDoor() {
    CdSend("open cdaudio");
    CdSend("set cdaudio door open");
}

void Cd_CloseDoor() {
    CdSend("open cdaudio");
    CdSend("set cdaudio door closed");
}
