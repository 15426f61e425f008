// io_record.h - input recording and playback: the input state of every step written to a file as
// one fixed-size record (no header, little-endian), and a run fed from such a file instead of
// from the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct IOInputState;

constexpr size_t IO_RECORD_SIZE = 5086;

// Field offsets of a record.
enum IORecordOffset : size_t {
    IO_REC_LAST_CHAR = 0,
    IO_REC_STRING = 4,
    IO_REC_LAST_KEY = 4104,
    IO_REC_CURRENT_KEY = 4108,
    IO_REC_KEY_DOWN = 4112,
    IO_REC_KEY_RELEASED = 4368,
    IO_REC_KEY_PRESSED = 4624,
    IO_REC_MOUSE_LAST_BUTTON = 4880,
    IO_REC_MOUSE_BUTTON = 4920,
    IO_REC_MOUSE_DOWN = 4960,
    IO_REC_MOUSE_RELEASED = 4990,
    IO_REC_MOUSE_PRESSED = 5020,
    IO_REC_WHEEL_UP = 5050,
    IO_REC_WHEEL_DOWN = 5060,
    IO_REC_CURSOR = 5070,
    IO_REC_WINDOW_MOUSE_X = 5078,
    IO_REC_WINDOW_MOUSE_Y = 5082,
};

// Opens the file the command line named (-record or -playback; playback wins) and forgets any
// file still open. A file that does not open leaves the mode without a file.
void IO_OpenRecordingFile();
void IO_OpenRecording(bool record, bool playback, const std::string& fileName);
void IO_CloseRecordingFile();
bool IO_RecordingOn();
// True from a playback request on, with or without a file: window input is then never taken over.
bool IO_PlaybackOn();
// Whether a playback file is still being read (false after its end or a damaged record).
bool IO_PlaybackReading();

// Appends the step's record and flushes; nothing without a file.
void IO_RecordFrame();
// Reads the step's record into the input state; nothing without a file or after its end.
void IO_PlaybackFrame();

// The record of a state, and a record (of `size` bytes, at most one record) read into a state.
// A short record fills the whole fields it holds and leaves the rest. False when the record is
// damaged (its keyboard string has no end); the state is then left as it was.
void IO_EncodeRecord(const IOInputState& state, uint8_t out[IO_RECORD_SIZE]);
bool IO_DecodeRecord(const uint8_t* record, size_t size, IOInputState* state);
