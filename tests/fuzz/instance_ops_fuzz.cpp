// instance_ops_fuzz.cpp - instance operations run by the game itself: the input is a list of
// operations (create, destroy, deactivate, activate, change, copy, persistent on and off, room
// restart and change), each placed in one event of one of two objects (Create, Step, Destroy,
// Room End). The target assembles that game and runs it on the bytecode runner in this process,
// headless and silent: the first room with its placed instances, a room restart the driver asks
// for after the second frame, six frames in all. The objects show a sprite and collide with each
// other, so that the collision tree holds the instances too. Seeds are the operation lists of the project's
// own cases, among them an instance that destroys itself at creation and deactivates itself in
// its Destroy event.

#include <cstdint>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "asm/assembler.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "datafile/run_state.h"
#include "fuzz/fuzz_harness.h"
#include "support/one_object_world.h"
#include "gamedata/asm_text.h"
#include "world/objects/object_definition.h"
#include "world/run_command.h"

namespace {

using namespace gamedata::zasm;

// Where an operation runs: an event of obj_a (object 0) or obj_b (object 1).
enum Slot : uint8_t { kACreate, kAStep, kADestroy, kARoomEnd, kBCreate, kBStep, kBDestroy, kBRoomEnd, kSlotCount };

enum OpKind : uint8_t {
    kCreateA,
    kCreateB,
    kDestroySelf,
    kDestroyTarget,   // arg bit 0: with the Destroy event
    kDeactivateAll,   // arg bit 0: not me
    kDeactivateTarget,
    kActivateAll,
    kActivateTarget,
    kChange,          // arg bit 0: into obj_b, bit 1: with events
    kCopy,            // arg bit 0: with the Create event
    kPersistent,      // arg bit 0: on
    kRoomRestart,
    kRoomGoto,        // arg bit 0: room 1 (persistent)
    kLayerDestroy,    // the instances of the room's layer "Inst", deactivated ones too
    kOpKindCount
};

// An operation is two bytes: the slot (top three bits) and kind (low five bits), then the argument.
struct Op {
    Slot slot;
    OpKind kind;
    uint8_t arg;
};

constexpr size_t kMostOps = 64;
constexpr int kFrames = 6, kRestartAfterFrame = 2;
// Nested events (a Create that creates, a Destroy that changes) stop running operations this deep.
constexpr int kMostEventDepth = 4;
// Instances the operations may make in a whole run.
constexpr int kMostMade = 96;
constexpr int32_t kFirstPlacedId = 100001;

std::vector<Op> Decode(const uint8_t* data, size_t size) {
    std::vector<Op> ops;
    for (size_t i = 0; i + 1 < size && ops.size() < kMostOps; i += 2)
        ops.push_back({Slot((data[i] >> 5) % kSlotCount), OpKind((data[i] & 31) % kOpKindCount), data[i + 1]});
    return ops;
}

void Encode(std::string& out, Slot slot, OpKind kind, uint8_t arg = 0) {
    out.push_back(char(uint8_t(slot << 5 | kind)));
    out.push_back(char(arg));
}

// self, other, all, obj_a, obj_b, or one of the placed instances' ids, from the argument's upper bits.
Code Target(uint8_t arg) {
    switch ((arg >> 2) % 6) {
        case 0: return Num(-1);
        case 1: return Num(-2);
        case 2: return Num(-3);
        case 3: return Num(0);
        case 4: return Num(1);
        default: return Num(kFirstPlacedId + (arg >> 5) % 4);
    }
}

Code Made(const Code& make) {
    return If(Cmp(Get("global.made"), "lt", Num(kMostMade)), Inc("global.made", 1) + Do(make));
}

Code OpCode(const Op& op) {
    const bool bit0 = op.arg & 1, bit1 = op.arg & 2;
    switch (op.kind) {
        case kCreateA: return Made(Call("instance_create_depth", {Num(op.arg % 64), Num(op.arg / 4), Num(0), Num(0)}));
        case kCreateB: return Made(Call("instance_create_depth", {Num(op.arg % 64), Num(op.arg / 4), Num(0), Num(1)}));
        case kDestroySelf: return Do(Call("instance_destroy"));
        case kDestroyTarget: return Do(Call("instance_destroy", {Target(op.arg), Num(bit0)}));
        case kDeactivateAll: return Do(Call("instance_deactivate_all", {Num(bit0)}));
        case kDeactivateTarget: return Do(Call("instance_deactivate_object", {Target(op.arg)}));
        case kActivateAll: return Do(Call("instance_activate_all"));
        case kActivateTarget: return Do(Call("instance_activate_object", {Target(op.arg)}));
        case kChange: return Do(Call("instance_change", {Num(bit0), Num(bit1)}));
        case kCopy: return Made(Call("instance_copy", {Num(bit0)}));
        case kPersistent: return Put("self.@persistent", Num(bit0));
        case kRoomRestart: return Do(Call("room_restart"));
        case kRoomGoto: return Do(Call("room_goto", {Num(bit0)}));
        case kLayerDestroy: return Do(Call("layer_destroy_instances", {Str("Inst")}));
        default: return {};
    }
}

// The event's operations, run only while events nest less than kMostEventDepth deep.
Code EventCode(const std::vector<Op>& ops, Slot slot) {
    Code body;
    for (const Op& op : ops)
        if (op.slot == slot) body += OpCode(op);
    return Inc("global.depth", 1) + If(Cmp(Get("global.depth"), "le", Num(kMostEventDepth)), body) + Inc("global.depth", -1);
}

// Both objects show an 8 x 8 box and collide with each other (the collision event runs the Step
// event's operations), so that instances also come and go in the collision tree. Room 0 holds two
// obj_a and one obj_b, overlapping, room 1 (persistent) one obj_b, each room's placed instances on
// its layer "Inst".
void InstanceOpsWorld(datafile::Writer& w) {
    WriteBoxSprites(w, 8, {[](datafile::SpriteInfo& s) { s.name = "spr_box"; }});
    datafile::ObjectRecord a, b;
    a.name = "obj_a";
    b.name = "obj_b";
    for (int32_t object = 0; object < 2; ++object) {
        const int32_t first = 1 + 4 * object;  // code 0 is the init script
        datafile::ObjectRecord& record = object ? b : a;
        record.spriteField = 0;
        record.events = {{EVENT_CREATE, 0, first}, {EVENT_STEP, 0, first + 1}, {EVENT_DESTROY, 0, first + 2},
                         {EVENT_OTHER, 5, first + 3}, {EVENT_COLLISION, 1 - object, first + 1}};
    }
    datafile::WriteObjects(w, {a, b}, 17);
    datafile::RoomRecord first, second;
    first.name = "rm_a";
    second.name = "rm_b";
    second.persistent = true;
    for (int32_t i = 0; i < 4; ++i) {
        datafile::RoomInstanceRecordInfo placed;
        placed.object = i >= 2 ? 1 : 0;
        placed.id = kFirstPlacedId + i;
        placed.x = 4 * i;
        (i < 3 ? first : second).instances.push_back(placed);
    }
    for (datafile::RoomRecord* room : {&first, &second}) {
        room->roomFormat = 2;
        datafile::RoomLayerRecord layer;
        layer.name = "Inst";
        layer.id = 5;
        for (const datafile::RoomInstanceRecordInfo& placed : room->instances) layer.instanceIds.push_back(placed.id);
        room->layers = {layer};
    }
    datafile::WriteRooms(w, {first, second});
}

std::string Assembled(const std::vector<Op>& ops) {
    std::string program = ".code init\n.glob\n" + Put("global.depth", Num(0)) + Put("global.made", Num(0));
    const char* names[kSlotCount] = {"a_create", "a_step", "a_destroy", "a_room_end", "b_create", "b_step", "b_destroy", "b_room_end"};
    for (int slot = 0; slot < kSlotCount; ++slot) program += ".code " + std::string(names[slot]) + "\n" + EventCode(ops, Slot(slot));
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0, 1};
        h.gameSpeed = 10000;
        h.lastInstanceId = kFirstPlacedId + 3;
    };
    parts.chunks = InstanceOpsWorld;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!bytecode::Assemble(program, &bytes, &error, parts)) return {};
    return std::string(bytes.begin(), bytes.end());
}

int g_frame = 0;

void SixFramesWithARestart() {
    Run_Frame();
    if (++g_frame == kRestartAfterFrame) Room_Restart();
    if (g_frame >= kFrames || !Frame_Running()) g_Run.running = false;
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    std::string s;
    // Destroyed at creation, deactivated by its own Destroy event before the room's first purge.
    Encode(s, kACreate, kDestroySelf);
    Encode(s, kADestroy, kDeactivateAll, 0);
    out.push_back(s);
    s.clear();
    Encode(s, kBCreate, kDestroySelf);
    Encode(s, kBDestroy, kDeactivateTarget, 0 << 2);
    Encode(s, kBDestroy, kCopy, 1);
    out.push_back(s);
    s.clear();
    // Deactivated at creation (the move applied before the first Step), destroyed with its layer
    // as the room ends, activated and changed by its Destroy event.
    Encode(s, kACreate, kDeactivateTarget, 4 << 2);
    Encode(s, kARoomEnd, kLayerDestroy);
    Encode(s, kBDestroy, kActivateTarget, 0 << 2);
    Encode(s, kBDestroy, kChange, 2);
    out.push_back(s);
    s.clear();
    // Persistent instances carried through the restart, destroyed and copied on the way.
    Encode(s, kACreate, kPersistent, 1);
    Encode(s, kAStep, kCopy, 1);
    Encode(s, kARoomEnd, kDestroySelf);
    Encode(s, kADestroy, kDeactivateAll, 1);
    Encode(s, kADestroy, kPersistent, 0);
    Encode(s, kBRoomEnd, kDeactivateTarget, 3 << 2);
    out.push_back(s);
    s.clear();
    // Into the persistent room and back, instances made and changed on the way.
    Encode(s, kBStep, kRoomGoto, 1);
    Encode(s, kBCreate, kCreateA, 40);
    Encode(s, kAStep, kChange, 1);
    Encode(s, kBRoomEnd, kActivateAll);
    Encode(s, kBDestroy, kRoomGoto, 0);
    Encode(s, kAStep, kDestroyTarget, 4 << 2 | 1);
    out.push_back(s);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string game = Assembled(Decode(data, size));
    if (game.empty()) return 0;
    g_frame = 0;
    Fuzz_PlayGame("instance_ops", game, SixFramesWithARestart);
    return 0;
}
