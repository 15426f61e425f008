// debug_state.h - the remote debugger's process-wide state and its services: the server seam
// (start-up leaves it empty, so no debugger ever connects in a normal run and every service below
// returns at once), the connection notices, the per-frame service, the pause loop at a break, the
// message queue and console capture, frame-time samples, the "Debugger Thread" that keeps the
// connection served while a modal dialog blocks the main thread, and the installation of the
// hooks through which the interpreter, the error path, the consoles and the server reach it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DebugReply;
class jxServer;
class jxSocket;

// What the debugger needs of the layers above it (installed by start-up).
struct DebugServices {
    void (*setFramePause)(bool on) = nullptr;   // the frame loop skips the step while set
    void (*bringWindowToFront)() = nullptr;
    // Pending room code -200, a game end asked for before the frame loop acts on it ignored.
    void (*restartGame)() = nullptr;
    // Pumps the window's messages; false once the quit message came.
    bool (*pumpMessages)() = nullptr;
    // The id of the first live instance of the room under the mouse when the left button has just
    // gone down (-1: none there); -2 when the button did not just go down.
    int32_t (*pickInstance)() = nullptr;
    // The room's active instances: u32 count, then id and object index per instance (count 0
    // when not wanted).
    void (*writeRoomInstanceIds)(DebugReply& reply, bool wanted) = nullptr;
    bool (*threeD)() = nullptr;
    // The game structure's rooms: u32 room slots; per slot its name, its creation code (u32 code
    // index and u64 bytecode address, or u32 0xFFFFFFFF), u32 count and per placed instance with
    // creation code: u32 code index, u64 bytecode address, its name, u32 id.
    void (*writeRoomCreationCodes)(DebugReply& reply) = nullptr;
    // The game structure's extensions: u32 package count; per package its name, u32 function
    // count and per function s32 id (its number + 200000) and name.
    void (*writeExtensions)(DebugReply& reply) = nullptr;
};
void Debug_SetServices(const DebugServices& services);
const DebugServices& Debug_Services();

// The debugger's server: the seam start-up would fill (it does not; tests put a loopback server
// here). The debugger does not own it.
void Debug_SetServer(jxServer* server);
jxServer* Debug_Server();

// Installs the debugger's hooks into the interpreter, the error path, the consoles, the server
// and the script start (start-up; every pass of the restart loop). Shutdown drops its state.
void Debug_Install();
void Debug_Shutdown();

bool Debug_IsConnected();
bool Debug_IsPaused();
// Once per frame: put the instructions back, poll the server, write the break words again; then
// picking or frame-time samples, and the quit of the server once the debugger has gone.
void Debug_Update();
// The loop at a break: 1 once a step was asked for, 0 when resumed (or the window quits).
int32_t Debug_WaitWhilePaused();
// The frame loop's restart (room code -200) has ended the old game: the breakpoints a debugger's
// restart took out are written again.
void Debug_HandleRestart();
void Debug_StartThread();
void Debug_StopThread();

// Message categories: 1 user output, 2 game events, 4 surfaces and textures.
void Debug_QueueMessage(uint16_t category, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Appends console text to the capture (while it fits).
void Debug_AppendOutput(const char* text);

// ----- for the command handling -----

struct DebugMessage {
    uint16_t category;
    std::string text;
};
constexpr size_t kDebugMaxMessages = 4096;
constexpr size_t kDebugCaptureLimit = 32766;
constexpr int32_t kDebugFrameSamples = 128;

struct DebugState {
    jxSocket* connection = nullptr;
    bool connected = false;
    bool paused = false;
    bool stepRequested = false;
    bool quitRequested = false;
    bool reinsertAfterRestart = false;
    int32_t pickedId = -1;
    bool version2 = false;
    std::vector<DebugMessage> messages;
    bool messagesOverflowed = false;
    std::string capture;
    std::vector<float> samples;      // version 2
    double sampleTotal = 0;          // otherwise
    int32_t sampleCount = 0;
    uint64_t lastService = 0;
    uint64_t lastFrame = 0;
    std::string pendingError;
    // Set when a request could not be read: the connection is closed after the poll.
    bool closeRequested = false;
};
DebugState& Debug_State();

// Pause and resume as the commands do them.
void Debug_Pause();
void Debug_Resume();
// The pointers of objects and arrays sent in replies while the game holds still: only those are
// read back when the debugger names one (anything else could be any address).
void Debug_NotePointer(const void* pointer, uint32_t kind);
// Whether the pointer was sent as a value of that kind.
bool Debug_KnownPointer(const void* pointer, uint32_t kind);
void Debug_ForgetPointers();
// Sends a reply on the connection (its size written first).
void Debug_Send(jxSocket* connection, DebugReply& reply);
// Frees the breakpoints' conditions (owned here).
void Debug_DropCondition(const uint8_t* condition);
