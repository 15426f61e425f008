// debugger_wiring.cpp - the remote debugger's services from the layers above it (see
// debugger_wiring.h).
#include "app/debugger_wiring.h"

#include "app/frame_loop.h"
#include "draw/legacy3d/legacy3d.h"
#include "ext/extension.h"
#include "input/io_state.h"
#include "input/main_window.h"
#include "input/window_mapping.h"
#include "net/debugger/debug_state.h"
#include "net/debugger/debug_wire.h"
#include "platform/platform_window.h"
#include "room/room.h"
#include "room/room_table.h"
#include "runtime/code/code.h"
#include "runtime/code/script.h"
#include "runtime/instance/instance.h"
#include "runtime/support/error_hooks.h"
#include "runtime/vm/vm_debug.h"
#include "world/run_command.h"

namespace {

// Gives the remote debugger its access to the frame loop, the window, the room and the extensions,
// as a table of functions that DebuggerWiring_Install fills and hands over. The writing functions
// append to a DebugReply; where the number of entries is known only at the end, they reserve a
// placeholder, count while writing and patch the count in.
constexpr int32_t kLeftButton = 1;
// The debugger names extension functions by their number from here.
constexpr int32_t kExtensionIdBase = 200000;
bool g_leftWasDown = false;

// Answers false once the frame loop has stopped, which the messages just handled may have caused.
bool PumpMessages() {
    Runner_ProcessMessages();
    return Frame_Running();
}

void RestartGame() { Run_DebuggerRestart(); }

// The first live instance of the room (in room order) under the mouse, when the left button has
// just gone down.
int32_t PickInstance() {
    // Answers -2 without a new press, -1 for a press that hits nothing or finds no room, and
    // otherwise the instance's id. A button held over three calls picks on the first and gives -2
    // on the other two.
    const bool down = g_IOWindow.mouseDown[kLeftButton] != 0;
    const bool pressed = down && !g_leftWasDown;
    // Stored before any return, or a held button would count as a new press on the next call.
    g_leftWasDown = down;
    if (!pressed) return -2;
    CRoom* room = Room_Current();
    if (!room) return -1;
    int32_t x = 0, y = 0;
    Window_ToRoomCoords(g_IOWindow.mouseX, g_IOWindow.mouseY, &x, &y);
    for (CInstance* inst = room->active.first; inst; inst = inst->roomNext)
        if (inst->IsLive() && inst->CollisionPoint(float(x), float(y), true)) return inst->id;
    return -1;
}

void WriteRoomInstanceIds(DebugReply& reply, bool wanted) {
    // The count is written even when the list is not wanted or there is no room; it is then 0, and
    // the reply keeps its shape.
    const size_t at = reply.Placeholder();
    uint32_t n = 0;
    CRoom* room = Room_Current();
    for (CInstance* inst = wanted && room ? room->active.first : nullptr; inst; inst = inst->roomNext) {
        reply.U32(static_cast<uint32_t>(inst->id));
        reply.U32(static_cast<uint32_t>(inst->object_index));
        ++n;
    }
    reply.Patch(at, n);
}

bool ThreeD() { return GR_Get3DMode(); }

// The code must not be null, which both callers check; its bytecode may be, and then a null
// pointer is sent.
void WriteCode(DebugReply& reply, const CCode* code) {
    reply.U32(static_cast<uint32_t>(code->index));
    reply.Pointer(code->bytecode ? code->bytecode->code : nullptr);
}

// The rooms' creation codes and those of their placed instances. The instances' names would come
// from the debug-symbols file's instance table, which is not read: they go as missing.
void WriteRoomCreationCodes(DebugReply& reply) {
    const int32_t slots = Room_SlotCount();
    reply.U32(static_cast<uint32_t>(slots > 0 ? slots : 0));
    for (int32_t i = 0; i < slots; ++i) {
        const CRoom* room = Room_Get(i);
        // An empty slot still gets a whole entry (no name, 0xFFFFFFFF for the code, a count of 0),
        // so an entry's position remains the room's index.
        reply.Text(room ? Room_GetName(i) : nullptr);
        if (room && room->creationCode)
            WriteCode(reply, room->creationCode);
        else
            reply.U32(0xFFFFFFFFu);
        const size_t at = reply.Placeholder();
        uint32_t n = 0;
        for (int32_t k = 0; room && k < room->instanceRecordCount; ++k) {
            const RoomInstanceRecord record = room->InstanceRecord(k);
            // Only records with a creation code are sent, so the count can be lower than
            // instanceRecordCount.
            if (!record.creationCode) continue;
            WriteCode(reply, record.creationCode);
            reply.Text(nullptr);
            reply.U32(static_cast<uint32_t>(record.id));
            ++n;
        }
        reply.Patch(at, n);
    }
}

// The extension packages by their maker text, each with the functions of all its files.
void WriteExtensions(DebugReply& reply) {
    const size_t packages = reply.Placeholder();
    uint32_t n = 0;
    for (int32_t i = 0; i < Extension_PackageCount(); ++i) {
        const CExtensionPackage* package = Extension_Package(i);
        // Skipped packages are why the number is patched in afterwards and not taken from
        // Extension_PackageCount.
        if (!package) continue;
        reply.Text(package->maker);
        const size_t functions = reply.Placeholder();
        uint32_t count = 0;
        for (const CExtensionFile& file : package->files)
            for (const CExtensionFunction& function : file.functions) {
                // Function 3 goes out as 200003.
                reply.S32(function.id + kExtensionIdBase);
                reply.Text(function.name);
                ++count;
            }
        reply.Patch(functions, count);
        ++n;
    }
    reply.Patch(packages, n);
}

}  // namespace

void DebuggerWiring_Install() {
    Debug_Install();
    // Filled locally and passed on in one call. A service added here also needs its test in
    // DebuggerWiring_Filled.
    DebugServices services;
    services.setFramePause = Frame_SetDebuggerPause;
    services.bringWindowToFront = PlatformWindow_Raise;
    services.restartGame = RestartGame;
    services.pumpMessages = PumpMessages;
    services.pickInstance = PickInstance;
    services.writeRoomInstanceIds = WriteRoomInstanceIds;
    services.threeD = ThreeD;
    services.writeRoomCreationCodes = WriteRoomCreationCodes;
    services.writeExtensions = WriteExtensions;
    Debug_SetServices(services);
}

bool DebuggerWiring_Filled() {
    const DebugServices& s = Debug_Services();
    // These four interpreter hooks are not assigned by the table above, so they are checked
    // separately.
    const VMDebugHooks& vm = VM_DebugHooks();
    return s.setFramePause && s.bringWindowToFront && s.restartGame && s.pumpMessages && s.pickInstance &&
           s.writeRoomInstanceIds && s.threeD && s.writeRoomCreationCodes && s.writeExtensions && vm.waitWhilePaused && vm.update && vm.evaluateCondition &&
           vm.setProfilerPaused;
}
