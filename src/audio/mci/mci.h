// mci.h - the media command strings that legacy music and the CD built-ins send: a small
// interpreter of our own that opens MP3 files as named aliases, plays them on a streaming engine
// source, and answers the CD device as a drive without a disc. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Error codes of MCI_SendString (0: success); MCI_GetErrorString gives their texts.
enum MciError : int32_t {
    MCI_OK = 0,
    MCI_ERR_UNRECOGNIZED_COMMAND = 261,
    MCI_ERR_INVALID_DEVICE_NAME = 263,
    MCI_ERR_FILE_NOT_FOUND = 275,
    MCI_ERR_CANNOT_LOAD = 266,
    MCI_ERR_MISSING_PARAMETER = 273,
    MCI_ERR_BAD_KEYWORD = 274,
    MCI_ERR_DUPLICATE_ALIAS = 289,
    MCI_ERR_OUT_OF_RANGE = 282,
    MCI_ERR_DEVICE_NOT_READY = 276,
    MCI_ERR_UNTERMINATED_STRING = 296,
    MCI_ERR_MISSING_DEVICE_NAME = 304,
};

// The play state a media alias reports as "status ALIAS mode".
enum class MciMode { Stopped, Playing, Paused };

// One opened media file. Times are milliseconds.
class IMciMedia {
public:
    virtual ~IMciMedia() = default;
    // Plays from `fromMs` (-1: the current position) to the end, looping when `repeat`.
    virtual void Play(int64_t fromMs, bool repeat) = 0;
    virtual void Stop() = 0;  // keeps the position
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Seek(int64_t ms) = 0;  // stops; past the end means the end
    virtual void SetVolume(int32_t perMille) = 0;  // 0..1000
    virtual MciMode Mode() = 0;
    virtual int64_t LengthMs() = 0;
    virtual int64_t PositionMs() = 0;
    // Keeps the stream fed (once per frame).
    virtual void Update() = 0;
};

// Opens media files for the interpreter; the default one decodes MP3 through mpg123 onto an
// engine source. Tests install their own to see the calls the command strings make.
class IMciBackend {
public:
    virtual ~IMciBackend() = default;
    // The opened file, or null with *error set (MCI_ERR_FILE_NOT_FOUND, MCI_ERR_CANNOT_LOAD).
    virtual std::unique_ptr<IMciMedia> Open(const std::string& path, int32_t* error) = 0;
};
// Installs a backend (null: the MP3 one); every open alias is closed first.
void MCI_SetBackend(std::unique_ptr<IMciBackend> backend);

// The CD device: by default a drive without a disc. Tests install a disc of their own: the
// function answers each "cdaudio" command string (0 or an MciError) and its reply (null: the default).
using MciCdDevice = int32_t (*)(const char* command, std::string* reply);
void MCI_SetCdDevice(MciCdDevice device);

// Interprets one command string. The reply (may be null) receives up to replySize - 1 bytes and a
// terminating zero (the empty text when the command answers nothing). 0 or an MciError.
int32_t MCI_SendString(const char* command, char* reply, int32_t replySize);
// The text of an error code; false (and an "unknown error" text) for a code it does not know.
bool MCI_GetErrorString(int32_t code, char* text, int32_t size);
// Feeds every open alias; once per frame from the sound tick.
void MCI_Tick();
// Closes every alias (the shutdown; tests).
void MCI_CloseAll();
// Every command string sent, for the tests (null: none recorded).
void MCI_SetCommandLog(void (*log)(const char* command, int32_t error, const char* reply));
