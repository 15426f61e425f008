// debug_state.cpp - the remote debugger's state, its per-frame service, the pause loop, the
// thread, the message queue and console capture, and the installation of its hooks (see
// debug_state.h).
#include "net/debugger/debug_state.h"

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "datafile/game_header.h"
#include "datafile/profiler.h"
#include "input/builtins_interaction.h"
#include "net/debugger/debug_code.h"
#include "net/debugger/debug_commands.h"
#include "net/debugger/debug_wire.h"
#include "net/debugger/debug_writers.h"
#include "net/server/server.h"
#include "net/socket/socket.h"
#include "net/socket/socket_table.h"
#include "platform/posix/socket_posix.h"
#include "runtime/code/script.h"
#include "runtime/support/console.h"
#include "runtime/support/debugger_messages.h"
#include "runtime/support/error.h"
#include "runtime/support/error_hooks.h"
#include "runtime/support/seam_registry.h"
#include "runtime/support/thread.h"
#include "runtime/support/timing.h"
#include "runtime/value/value.h"
#include "runtime/vm/vm_debug.h"

namespace {

constexpr size_t kMessageTextLimit = 512;
constexpr size_t kFirstMessageRoom = 64;
constexpr int32_t kThreadPollMs = 16;
constexpr int32_t kPauseLoopSleepMs = 1;

Seam<DebugServices> g_services{"Debug_SetServices"};
jxServer* g_server = nullptr;
DebugState g_state;
std::unordered_map<const void*, uint32_t> g_knownPointers;

// The "Debugger Thread": polls the server while a modal dialog blocks the main thread.
struct DebuggerThread {
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    bool quit = false;
};
DebuggerThread g_thread;

void PollServer() {
    if (!g_server) return;
    // A connection that fails its login is dropped inside its own read: its deletion waits until
    // the poll is over, as it does for the game's own servers.
    NetworkBusyScope busy;
    g_server->Poll();
    if (g_state.closeRequested && g_state.connection) {
        // The peer broke the protocol: its connection ends the ordinary way, through the
        // server's disconnect (the next poll reads the end of the stream).
        g_state.closeRequested = false;
        PlatformSocket_Shutdown(g_state.connection->handle);
        if (g_server) g_server->Poll();
    }
    g_state.closeRequested = false;
}

void Stamp() {
    g_state.lastService = Timing_Time();
    VM_SetDebugServiceTime(g_state.lastService);
}

void PickInstance() {
    if (!g_services.pickInstance) return;
    const int32_t picked = g_services.pickInstance();
    if (picked != -2) g_state.pickedId = picked;
}

void SampleFrameTime() {
    const uint64_t now = Timing_Time();
    if (g_state.lastFrame != 0) {
        const double micros = double(now - g_state.lastFrame);
        if (g_state.version2) {
            if (g_state.samples.size() < size_t(kDebugFrameSamples)) g_state.samples.push_back(float(micros));
        } else {
            g_state.sampleTotal += micros;
            ++g_state.sampleCount;
        }
    }
    g_state.lastFrame = now;
}

// ----- hooks -----

void OnConnected(jxSocket* connection) {
    g_state.connection = connection;
    g_state.connected = true;
    g_state.version2 = g_GameHeader.version2;
    Debug_ResetSentNames();
    VM_SetDebuggerAttached(true);
    DebugConsole->Output("Debugger connected\n");
}

void OnDisconnected(jxSocket* connection) {
    if (connection != g_state.connection) return;
    VM_ClearBreakpoints(Debug_DropCondition);
    Debug_Resume();
    g_state.connection = nullptr;
    g_state.connected = false;
    VM_SetDebuggerAttached(false);
    DebugConsole->Output("Debugger disconnected\n");
    g_Profiler.SetEnabled(false);
}

void OnPacket(jxSocket* connection, const uint8_t* data, int32_t length) {
    if (connection != g_state.connection) return;
    Debug_ProcessPacket(connection, data, length);
}

void ConsoleText(const char* text) {
    if (g_state.connected) Debug_AppendOutput(text);
}

// Runs in the code the breakpoint stopped: its locals resolve here. A condition that cannot be
// run (an unknown name, code the verifier refuses) counts as failed, which stops the game.
bool EvaluateCondition(const uint8_t* condition, int32_t size, RValue* result) {
    DebugRequest request(condition, size_t(size));
    DebugCodeBlock block;
    std::string why;
    if (!DebugCode_Read(request, &block, &why) || !DebugCode_Verify(block, &why)) {
        DebugConsole->Output("Debugger: breakpoint condition failed (%s)\n", why.c_str());
        return true;
    }
    return !DebugCode_Run(block, result);
}

int32_t WaitHook() { return Debug_WaitWhilePaused(); }
void ErrorWait() { Debug_WaitWhilePaused(); }
void SetProfilerPaused(bool on) { g_Profiler.SetPaused(on); }

void SetPendingError(const char* text) { g_state.pendingError = text ? text : ""; }

// The messages of the layers below (user output, game events, dialogs): kept in the version-2
// mode unless the header's debug byte asks for quiet, and only while a server is there for a
// debugger to connect to (a run without one would fill the list for nobody). A debugger that
// connects later still gets what the game said since the server opened.
void QueueFromBelow(uint16_t category, const char* text) {
    if (g_server && g_GameHeader.version2 && !g_GameHeader.debugByte) Debug_QueueMessage(category, "%s", text);
}
void LogEvent(const char* text) { QueueFromBelow(DEBUGGER_MESSAGE_USER_OUTPUT, text); }

// The script start waits while the debugger asks for it; nothing in this protocol asks, so one
// service is all it takes.
void StartWait() { Debug_Update(); }

}  // namespace

// ----- seams -----

void Debug_SetServices(const DebugServices& services) { g_services = services; }
const DebugServices& Debug_Services() { return g_services; }
void Debug_SetServer(jxServer* server) { g_server = server; }
jxServer* Debug_Server() { return g_server; }
DebugState& Debug_State() { return g_state; }

void Debug_Install() {
    VMDebugHooks vm;
    vm.waitWhilePaused = WaitHook;
    vm.update = Debug_Update;
    vm.evaluateCondition = EvaluateCondition;
    vm.setProfilerPaused = SetProfilerPaused;
    VM_SetDebugHooks(vm);
    g_ErrorHooks.debugIsConnected = Debug_IsConnected;
    g_ErrorHooks.debugWaitWhilePaused = ErrorWait;
    g_ErrorHooks.debugSetPendingErrorText = SetPendingError;
    Console_SetDebuggerHook(ConsoleText);
    DebuggerMessages_SetSink(QueueFromBelow);
    DebuggerHooks server;
    server.connected = OnConnected;
    server.disconnected = OnDisconnected;
    server.packet = OnPacket;
    Server_SetDebuggerHooks(server);
    Script_SetStartWait(StartWait);
    InteractionDebuggerHooks dialogs;
    dialogs.connected = Debug_IsConnected;
    dialogs.startThread = Debug_StartThread;
    dialogs.stopThread = Debug_StopThread;
    dialogs.logEvent = LogEvent;
    Interaction_SetDebuggerHooks(dialogs);
}

void Debug_Shutdown() {
    Debug_StopThread();
    DebugCode_DropSpareInstance();
    VM_ClearBreakpoints(Debug_DropCondition);
    VM_ClearStep();
    VM_SetDebuggerAttached(false);
    g_state = DebugState{};
    g_knownPointers.clear();
    g_server = nullptr;
}

bool Debug_IsConnected() { return g_state.connected; }
bool Debug_IsPaused() { return g_state.paused; }

void Debug_Update() {
    Stamp();
    if (!g_server) return;
    VM_RestoreBreakpointInstructions();
    PollServer();
    VM_InsertBreakpointInstructions();
    if (g_state.paused) {
        PickInstance();
    } else {
        SampleFrameTime();
        // The game moves on: objects and arrays named in earlier replies may go.
        Debug_ForgetPointers();
    }
    if (g_state.quitRequested && !g_state.connected) {
        g_state.quitRequested = false;
        DebugConsole->Output("Killing debug server\n");
        g_server = nullptr;
    }
}

int32_t Debug_WaitWhilePaused() {
    if (!g_server || !g_state.connected) return 0;
    g_state.paused = true;
    g_state.stepRequested = false;
    if (g_services.setFramePause) g_services.setFramePause(true);
    for (;;) {
        PickInstance();
        Stamp();
        if (g_services.pumpMessages && !g_services.pumpMessages()) return 0;
        PollServer();
        if (g_state.stepRequested) {
            g_state.stepRequested = false;
            return 1;
        }
        if (!g_state.paused || !g_state.connected) return 0;
        Thread_Sleep(kPauseLoopSleepMs);
    }
}

void Debug_HandleRestart() {
    if (!g_state.reinsertAfterRestart) return;
    g_state.reinsertAfterRestart = false;
    VM_InsertBreakpointInstructions();
}

void Debug_StartThread() {
    g_Profiler.SetPaused(true);
    if (g_thread.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(g_thread.lock);
        g_thread.quit = false;
    }
    g_thread.thread = std::thread([] {
        std::unique_lock<std::mutex> hold(g_thread.lock);
        while (!g_thread.quit) {
            hold.unlock();
            PollServer();
            hold.lock();
            g_thread.wake.wait_for(hold, std::chrono::milliseconds(kThreadPollMs), [] { return g_thread.quit; });
        }
    });
}

void Debug_StopThread() {
    g_Profiler.SetPaused(false);
    if (!g_thread.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(g_thread.lock);
        g_thread.quit = true;
    }
    g_thread.wake.notify_all();
    g_thread.thread.join();
}

void Debug_QueueMessage(uint16_t category, const char* format, ...) {
    if (g_state.messages.size() >= kDebugMaxMessages) {
        g_state.messagesOverflowed = true;
        return;
    }
    char text[kMessageTextLimit];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (g_state.messages.capacity() == 0) g_state.messages.reserve(kFirstMessageRoom);
    g_state.messages.push_back(DebugMessage{category, text});
}

void Debug_AppendOutput(const char* text) {
    if (!text) return;
    const size_t n = std::strlen(text);
    if (g_state.capture.size() + n > kDebugCaptureLimit) return;
    g_state.capture.append(text, n);
}

void Debug_Pause() {
    g_Profiler.SetPaused(true);
    g_state.paused = true;
    VM_ClearStep();
    if (g_services.setFramePause) g_services.setFramePause(true);
}

void Debug_Resume() {
    g_Profiler.SetPaused(false);
    g_state.paused = false;
    VM_ClearStep();
    if (g_services.setFramePause) g_services.setFramePause(false);
    if (g_services.bringWindowToFront) g_services.bringWindowToFront();
    Debug_ForgetPointers();
}

void Debug_NotePointer(const void* pointer, uint32_t kind) {
    if (pointer) g_knownPointers[pointer] = kind;
}
bool Debug_KnownPointer(const void* pointer, uint32_t kind) {
    auto it = pointer ? g_knownPointers.find(pointer) : g_knownPointers.end();
    return it != g_knownPointers.end() && it->second == kind;
}
void Debug_ForgetPointers() { g_knownPointers.clear(); }

void Debug_Send(jxSocket* connection, DebugReply& reply) {
    reply.Finish();
    if (connection) connection->SendRaw(reply.Data(), static_cast<int32_t>(reply.Size()));
}

void Debug_DropCondition(const uint8_t* condition) { delete[] condition; }
