// mci_music.cpp - the command strings of legacy music.
#include "audio/mci/mci_music.h"

#include <strings.h>

#include <cstdio>
#include <string>

#include "datafile/shell_state.h"
#include "audio/mci/mci.h"
#include "runtime/support/console.h"

namespace {

int32_t g_aliasNumber = 0;

// Sends a formatted command; on failure prints `message` with (`subject`, the error's text), or
// the error's text alone when `subject` is null.
bool MusicSend(const std::string& command, const char* message, const char* subject, char* reply = nullptr,
          int32_t replySize = 0) {
    const int32_t error = MCI_SendString(command.c_str(), reply, replySize);
    if (error == MCI_OK) return true;
    char text[1024];
    MCI_GetErrorString(error, text, sizeof text);
    if (subject) MainConsole->Output(message, subject, text);
    else MainConsole->Output(message, text);
    return false;
}

std::string MusicAlias() { return "MediaFile" + std::to_string(g_aliasNumber); }

}  // namespace

void Mp3_Play(const char* file, bool loop, float volume) {
    const std::string name = file ? file : "";
    const std::string path = (!name.empty() && (name[0] == '\\' || name[0] == '/')) ? name : GetGameDirectory() + name;
    ++g_aliasNumber;
    const char* p = path.c_str();
    MusicSend("open \"" + path + "\" type mpegvideo alias " + MusicAlias(), "error opening mp3 file %s - %s\n", p);
    MusicSend("set " + MusicAlias() + " time format milliseconds", "error opening set file time format for %s - %s\n", p);
    MusicSend("set " + MusicAlias() + " seek exactly on", "error opening set file seek exactly for %s - %s\n", p);
    MusicSend("play " + MusicAlias() + (loop ? " repeat" : ""), "error playing file for %s - %s\n", p);
    Mp3_SetVolume(volume);
}

void Mp3_SetVolume(float volume) {
    if (g_aliasNumber == 0) return;
    const int32_t level = static_cast<int32_t>(volume * 1000.0f);
    const int32_t error = MCI_SendString(("setaudio " + MusicAlias() + " volume to " + std::to_string(level)).c_str(), nullptr, 0);
    if (error == MCI_OK) return;
    char text[1024];
    MCI_GetErrorString(error, text, sizeof text);
    MainConsole->Output("error setting mp3 volume to %g(%d) - %s\n", double(volume), level, text);
}

namespace {

// The alias's mode ("" when the status fails).
std::string MusicMode() {
    char reply[1024] = {};
    if (!MusicSend("status " + MusicAlias() + " mode", "error getting mp3 status - %s\n", nullptr, reply, sizeof reply)) return "";
    return reply;
}

}  // namespace

bool Mp3_Status() {
    const std::string mode = MusicMode();
    return strcasecmp(mode.c_str(), "playing") == 0 || strcasecmp(mode.c_str(), "paused") == 0;
}

bool Mp3_Playing() { return strcasecmp(MusicMode().c_str(), "playing") == 0; }

void Mp3_Stop() {
    if (g_aliasNumber == 0) return;
    if (!Mp3_Status()) {
        // Music that has played to its end stays open under its alias (the next play takes the
        // following number): closed here, or every finished piece would keep its decoder.
        MCI_SendString(("close " + MusicAlias()).c_str(), nullptr, 0);
        return;
    }
    MusicSend("seek " + MusicAlias() + " to start", "error stopping mp3 file seeking - %s\n", nullptr);
    MusicSend("stop " + MusicAlias(), "error stopping mp3 - %s\n", nullptr);
    MusicSend("close " + MusicAlias(), "error closing mp3 - %s\n", nullptr);
    g_aliasNumber = 0;
}

int32_t Mp3_AliasNumber() { return g_aliasNumber; }
void Mp3_Reset() { g_aliasNumber = 0; }
