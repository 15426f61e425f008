// io_record.cpp - writing the step's input state to the recording file and reading it back.
#include "input/io_record.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "datafile/command_line.h"
#include "input/io_state.h"
#include "runtime/support/console.h"

namespace {

// The two mode flags outlive the file: a failed open or IO_CloseRecordingFile leaves them set with
// g_file null, so readers and writers test both. g_ended marks a playback that has run out while
// its file is still open.
bool g_record = false;
bool g_playback = false;
bool g_ended = false;
std::string g_fileName;
std::FILE* g_file = nullptr;

// Shifting an unsigned copy gives little-endian bytes on any host and keeps negative values well
// defined: 258 becomes 2, 1, 0, 0 and -1 becomes four bytes of 255.
void PutS32(uint8_t* out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(u >> (8 * i));
}

// Each byte is widened before its shift, because a byte of 128 or more moved up by 24 would not
// fit a signed int. Reading by bytes also means a field needs no alignment.
uint32_t GetU32(const uint8_t* in) {
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

void PutS32s(uint8_t* out, const int32_t* v, int n) {
    for (int i = 0; i < n; ++i) PutS32(out + 4 * i, v[i]);
}

void GetS32s(const uint8_t* in, int32_t* v, int n) {
    for (int i = 0; i < n; ++i) v[i] = static_cast<int32_t>(GetU32(in + 4 * i));
}

// Any nonzero byte becomes 1, so flags read from a file are 0 or 1 whatever was stored.
void GetFlags(const uint8_t* in, uint8_t* flags, int n) {
    for (int i = 0; i < n; ++i) flags[i] = in[i] != 0;
}

// The caller must hold the whole string field, since the scan may read every code of it. A zero
// code anywhere is enough.
bool StringTerminated(const uint8_t* in) {
    for (int32_t i = 0; i < IO_STRING_CAPACITY; ++i)
        if (GetU32(in + 4 * i) == 0) return true;
    return false;
}

// What can be told of a recording without reading it all (an hour of it is a gigabyte): that it
// is empty, that its first record is no record of ours, or that its last one was cut short. The
// playback still plays what it can, as before.
void ReportDamagedPlayback(std::FILE* file, long long size) {
    const char* name = g_fileName.c_str();
    // An empty file is told apart first, because 0 is also a whole multiple of the record size and
    // would pass the later check.
    if (size == 0) {
        MainConsole->Output("-playback %s is empty: nothing is played back\n", name);
        return;
    }
    uint8_t first[IO_RECORD_SIZE];
    // The probe moves the file position, so the rewind is needed for playback to start at the
    // first record. The string is checked only if all of it was read. In the size check, 10272
    // bytes are two records (10172) and 100 bytes over, which is reported as cut short.
    const size_t got = std::fread(first, 1, sizeof first, file);
    std::rewind(file);
    if (got >= IO_REC_LAST_KEY && !StringTerminated(first + IO_REC_STRING))
        MainConsole->Output("-playback %s is damaged: its first input record's keyboard string has no end, so "
                            "nothing is played back\n", name);
    else if (size % static_cast<long long>(IO_RECORD_SIZE) != 0)
        MainConsole->Output("-playback %s is damaged: its %lld bytes are not whole input records of %zu bytes, so the "
                            "last one is cut short\n", name, size, IO_RECORD_SIZE);
}

}  // namespace

// The fields follow each other without gaps up to byte 5086, so every byte of `out` is written and
// the caller need not clear it. A new field needs its own offset, a larger IO_RECORD_SIZE and a
// matching line in IO_DecodeRecord.
void IO_EncodeRecord(const IOInputState& s, uint8_t out[IO_RECORD_SIZE]) {
    PutS32(out + IO_REC_LAST_CHAR, s.lastChar);
    for (int32_t i = 0; i < IO_STRING_CAPACITY; ++i)
        PutS32(out + IO_REC_STRING + 4 * i, static_cast<int32_t>(s.keyboardString[i]));
    PutS32(out + IO_REC_LAST_KEY, s.lastKey);
    PutS32(out + IO_REC_CURRENT_KEY, s.currentKey);
    std::memcpy(out + IO_REC_KEY_DOWN, s.keyDown, IO_KEYS);
    std::memcpy(out + IO_REC_KEY_RELEASED, s.keyReleased, IO_KEYS);
    std::memcpy(out + IO_REC_KEY_PRESSED, s.keyPressed, IO_KEYS);
    PutS32s(out + IO_REC_MOUSE_LAST_BUTTON, s.mouseLastButton, IO_DEVICES);
    PutS32s(out + IO_REC_MOUSE_BUTTON, s.mouseButton, IO_DEVICES);
    std::memcpy(out + IO_REC_MOUSE_DOWN, s.mouseDown, IO_DEVICES * IO_BUTTONS);
    std::memcpy(out + IO_REC_MOUSE_RELEASED, s.mouseReleased, IO_DEVICES * IO_BUTTONS);
    std::memcpy(out + IO_REC_MOUSE_PRESSED, s.mousePressed, IO_DEVICES * IO_BUTTONS);
    std::memcpy(out + IO_REC_WHEEL_UP, s.wheelUp, IO_DEVICES);
    std::memcpy(out + IO_REC_WHEEL_DOWN, s.wheelDown, IO_DEVICES);
    PutS32(out + IO_REC_CURSOR, s.cursorX);
    PutS32(out + IO_REC_CURSOR + 4, s.cursorY);
    PutS32(out + IO_REC_WINDOW_MOUSE_X, s.windowMouseX);
    PutS32(out + IO_REC_WINDOW_MOUSE_Y, s.windowMouseY);
}

bool IO_DecodeRecord(const uint8_t* in, size_t size, IOInputState* s) {
    // Bytes past one record are ignored. A size of 0 passes every check, changes nothing and
    // returns true, which is what a playback meets at the exact end of its file.
    if (size > IO_RECORD_SIZE) size = IO_RECORD_SIZE;
    // The string is the one field read as text later: one without its end would be read past.
    if (size >= IO_REC_LAST_KEY && !StringTerminated(in + IO_REC_STRING)) return false;
    // Each field is taken only when the record holds all of it.
    auto whole = [size](size_t offset, size_t length) { return offset + length <= size; };
    if (whole(IO_REC_LAST_CHAR, 4)) s->lastChar = static_cast<int32_t>(GetU32(in + IO_REC_LAST_CHAR));
    if (whole(IO_REC_STRING, 4 * IO_STRING_CAPACITY))
        for (int32_t i = 0; i < IO_STRING_CAPACITY; ++i) s->keyboardString[i] = GetU32(in + IO_REC_STRING + 4 * i);
    // With 4110 bytes, the last key (4104 to 4108) is taken, but the current key would need 4112
    // and keeps its old value.
    if (whole(IO_REC_LAST_KEY, 4)) s->lastKey = static_cast<int32_t>(GetU32(in + IO_REC_LAST_KEY));
    if (whole(IO_REC_CURRENT_KEY, 4)) s->currentKey = static_cast<int32_t>(GetU32(in + IO_REC_CURRENT_KEY));
    if (whole(IO_REC_KEY_DOWN, IO_KEYS)) GetFlags(in + IO_REC_KEY_DOWN, s->keyDown, IO_KEYS);
    if (whole(IO_REC_KEY_RELEASED, IO_KEYS)) GetFlags(in + IO_REC_KEY_RELEASED, s->keyReleased, IO_KEYS);
    if (whole(IO_REC_KEY_PRESSED, IO_KEYS)) GetFlags(in + IO_REC_KEY_PRESSED, s->keyPressed, IO_KEYS);
    if (whole(IO_REC_MOUSE_LAST_BUTTON, 4 * IO_DEVICES))
        GetS32s(in + IO_REC_MOUSE_LAST_BUTTON, s->mouseLastButton, IO_DEVICES);
    if (whole(IO_REC_MOUSE_BUTTON, 4 * IO_DEVICES)) GetS32s(in + IO_REC_MOUSE_BUTTON, s->mouseButton, IO_DEVICES);
    constexpr int kMouseFlags = IO_DEVICES * IO_BUTTONS;
    if (whole(IO_REC_MOUSE_DOWN, kMouseFlags)) GetFlags(in + IO_REC_MOUSE_DOWN, s->mouseDown, kMouseFlags);
    if (whole(IO_REC_MOUSE_RELEASED, kMouseFlags)) GetFlags(in + IO_REC_MOUSE_RELEASED, s->mouseReleased, kMouseFlags);
    if (whole(IO_REC_MOUSE_PRESSED, kMouseFlags)) GetFlags(in + IO_REC_MOUSE_PRESSED, s->mousePressed, kMouseFlags);
    if (whole(IO_REC_WHEEL_UP, IO_DEVICES)) GetFlags(in + IO_REC_WHEEL_UP, s->wheelUp, IO_DEVICES);
    if (whole(IO_REC_WHEEL_DOWN, IO_DEVICES)) GetFlags(in + IO_REC_WHEEL_DOWN, s->wheelDown, IO_DEVICES);
    // The cursor pair is one field of 8 bytes, so a cut record never gives a new x with an old y.
    if (whole(IO_REC_CURSOR, 8)) {
        s->cursorX = static_cast<int32_t>(GetU32(in + IO_REC_CURSOR));
        s->cursorY = static_cast<int32_t>(GetU32(in + IO_REC_CURSOR + 4));
    }
    if (whole(IO_REC_WINDOW_MOUSE_X, 4)) s->windowMouseX = static_cast<int32_t>(GetU32(in + IO_REC_WINDOW_MOUSE_X));
    if (whole(IO_REC_WINDOW_MOUSE_Y, 4)) s->windowMouseY = static_cast<int32_t>(GetU32(in + IO_REC_WINDOW_MOUSE_Y));
    return true;
}

void IO_OpenRecordingFile() {
    IO_OpenRecording(g_RunnerOptions.recording, g_RunnerOptions.playback, g_RunnerOptions.inputFile);
}

void IO_OpenRecording(bool record, bool playback, const std::string& fileName) {
    // Closing first keeps a second call from leaking the earlier file.
    IO_CloseRecordingFile();
    // When both are asked for, recording is dropped, so the file to be played is not opened for
    // writing and emptied.
    g_record = record && !playback;
    g_playback = playback;
    g_ended = false;
    g_fileName = fileName;
    if (!g_record && !g_playback) return;
    const char* option = g_playback ? "-playback" : "-record";
    const char* lost = g_playback ? "nothing is played back" : "the input is not recorded";
    // The returns from here on leave the mode flag set, so IO_PlaybackOn stays true and IO_Update
    // still keeps window input out.
    if (g_fileName.empty()) {
        MainConsole->Output("%s was given no file name: %s\n", option, lost);
        return;
    }
    // A folder opens for reading here and only its reads fail.
    struct stat st;
    // `st` holds something only when this succeeded, hence the test of `there` before each use.
    // Failure is no error yet: a new recording usually names a file that does not exist.
    const bool there = ::stat(g_fileName.c_str(), &st) == 0;
    if (there && S_ISDIR(st.st_mode)) {
        MainConsole->Output("%s %s cannot be opened (a folder, not a file): %s\n", option, g_fileName.c_str(), lost);
        return;
    }
    // Recording empties an existing file or makes a new one; playback needs the file to be there
    // already.
    g_file = std::fopen(g_fileName.c_str(), g_playback ? "rb" : "w+b");
    if (!g_file) {
        MainConsole->Output("%s %s cannot be opened (%s): %s\n", option, g_fileName.c_str(), std::strerror(errno), lost);
        return;
    }
    // This has to come before the first read or write on the stream, so it stands ahead of the
    // damage check, which reads.
    std::setvbuf(g_file, nullptr, _IONBF, 0);
    // Only a regular file has a meaningful size and can be rewound; probing a pipe would use up
    // its first record.
    if (g_playback && there && S_ISREG(st.st_mode)) ReportDamagedPlayback(g_file, st.st_size);
}

// May be called with no file open. The mode flags are left alone, so after this a playback run
// still takes nothing from the window.
void IO_CloseRecordingFile() {
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
    g_ended = false;
}

bool IO_RecordingOn() { return g_record; }
bool IO_PlaybackOn() { return g_playback; }
bool IO_PlaybackReading() { return g_playback && g_file && !g_ended; }

// IO_Update calls this last, so the record holds the finished state of the step.
void IO_RecordFrame() {
    if (!g_file || !g_record) return;
    uint8_t record[IO_RECORD_SIZE];
    IO_EncodeRecord(g_IOInput, record);
    std::fwrite(record, 1, sizeof record, g_file);
    std::fflush(g_file);
}

void IO_PlaybackFrame() {
    if (!IO_PlaybackReading()) return;
    uint8_t record[IO_RECORD_SIZE];
    const size_t got = std::fread(record, 1, sizeof record, g_file);
    // A short read marks the end, yet the bytes that came are still decoded, with `got` keeping
    // the unread rest of the buffer out. After the end, held keys stay as the last record left
    // them, while IO_Update goes on clearing the pressed and released flags.
    if (got < sizeof record) g_ended = true;
    if (!IO_DecodeRecord(record, got, &g_IOInput)) {
        MainConsole->Output("Input playback stopped: a record's keyboard string has no end\n");
        // Reading stops for good here, since there is no mark in the file by which to find a later
        // record.
        g_ended = true;
    }
}
