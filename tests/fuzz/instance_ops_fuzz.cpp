// instance_ops_fuzz.cpp - instance operations run by the game itself: the input is a list of
// operations (create, destroy, deactivate, activate, change, copy, persistent on and off, room
// restart and change, game restart, save and load to a file or a buffer, alarms, user events,
// layer operations, and with-statements that run the next operation as each instance they walk),
// each placed in one event of one of two objects (Create, Step, End Step, Destroy, Room End,
// Alarm 0, User 0, Collision with the other object). The target assembles that game and runs it on
// the bytecode runner in this process, headless and silent: the first room with its placed
// instances, a room restart the driver asks for after the second frame, eight frames in all. The
// objects show a sprite and collide with each other, so that the collision tree holds the
// instances too.
//
// The work of one input is bounded by counts, never by time: events nest at most four deep, the
// operations make at most 96 instances, and past 600 events and operations the events run none
// (a game restart counts on; a load puts back the counts saved with the game, at most once a
// frame). Seeds are games of 20 to 64 operations that walk, save, load, restart and use layers,
// a fan-out of changes, a list drawn from a fixed sequence, and those short cases of the project
// that are not among the reproducers.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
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

enum Object : uint8_t { kA, kB };  // obj_a (object 0), obj_b (object 1)

// The events of each object that run operations.
enum Event : uint8_t { kCreate, kStep, kEndStep, kDestroy, kRoomEnd, kAlarm, kUser, kCollision, kEventCount };
constexpr int kSlotCount = 2 * kEventCount;  // a slot is an object's event: obj_a's first

enum OpKind : uint8_t {
    kCreateA,
    kCreateB,
    kDestroySelf,
    kDestroyTarget,     // arg bit 0: with the Destroy event
    kDeactivateAll,     // arg bit 0: not me
    kDeactivateTarget,
    kActivateAll,
    kActivateTarget,
    kChange,            // arg bit 0: into obj_b, bit 1: with events
    kCopy,              // arg bit 0: with the Create event
    kPersistent,        // arg bit 0: on
    kRoomRestart,
    kRoomGoto,          // arg bit 0: room 1 (persistent)
    kLayerDestroy,      // the instances of the room's layer "Inst", deactivated ones too
    kWith,              // the event's next operation runs as each instance the target selects
    kGameRestart,
    kSave,              // arg bit 0: into the game's buffer, else into a file
    kLoad,              // arg bit 0: from the game's buffer, else from the file
    kAlarmSet,          // alarm 0 of self in 1 to 3 steps
    kUserEvent,         // User 0 of self, at once
    kLayerActivation,   // arg bit 0: activate, else deactivate; bit 1: the layer "Made", else "Inst"
    kLayerMove,         // self onto the layer (bit 1); "Made" is made first, at a depth from the upper bits
    kLayerRemove,       // the layer (bit 1) destroyed
    kLayerDepth,        // the layer (bit 1) to a depth from the upper bits
    kCreateOnLayer,     // arg bit 0: obj_b, bit 1: the layer "Made"
    kRoomPersistent,    // arg bit 0: on, bit 1: room 1
    kOpKindCount
};

// An operation is three bytes: the slot, the kind, the argument.
struct Op {
    uint8_t slot;
    OpKind kind;
    uint8_t arg;
};

constexpr size_t kOpBytes = 3;
constexpr size_t kMostOps = 100;  // scripts/fuzz.sh gives this target -max_len of kMostOps * kOpBytes
constexpr int kFrames = 8, kRestartAfterFrame = 2;
// Nested events (a Create that creates, a Destroy that changes) stop running operations this deep.
constexpr int kMostEventDepth = 4;
// Instances the operations may make in a whole run.
constexpr int kMostMade = 96;
// Events with operations entered and operations run: past this, events run nothing. Without it
// one event holding a few changes with events fans out through the events they run to hundreds of
// thousands of them, and a crowd of instances runs a collision event for every pair each step.
constexpr int kMostWork = 600;
constexpr int32_t kFirstPlacedId = 100001;

std::vector<Op> Decode(const uint8_t* data, size_t size) {
    std::vector<Op> ops;
    for (size_t i = 0; i + kOpBytes <= size && ops.size() < kMostOps; i += kOpBytes)
        ops.push_back({uint8_t(data[i] % kSlotCount), OpKind(data[i + 1] % kOpKindCount), data[i + 2]});
    return ops;
}

void Encode(std::string& out, Object object, Event event, OpKind kind, uint8_t arg = 0) {
    out.push_back(char(int(object) * kEventCount + int(event)));
    out.push_back(char(kind));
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

// The argument's choice of the two layers and of a depth.
Code LayerName(uint8_t arg) { return Str(arg & 2 ? "Made" : "Inst"); }
Code LayerDepth(uint8_t arg) { return Num((arg >> 2) % 5 * 20 - 40); }

Code Made(const Code& make) {
    return If(Cmp(Get("global.made"), "lt", Num(kMostMade)), Inc("global.made", 1) + Do(make));
}

Code OnLayer(uint8_t arg, const Code& then) { return If(Truth(Call("layer_exists", {LayerName(arg)})), then); }

// A save writes depth 0, the depth a load comes back at (the start of a step, outside any event).
Code Saved(const Code& save) {
    return Put("global.held", Get("global.depth")) + Put("global.depth", Num(0)) + Do(save) +
           Put("global.depth", Get("global.held"));
}

Code FromStart(const Code& bufferCall) {
    return Do(Call("buffer_seek", {Get("global.buf"), Num(0), Num(0)})) + bufferCall;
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
        case kGameRestart: return Do(Call("game_restart"));
        case kSave:
            return bit0 ? FromStart(Saved(Call("game_save_buffer", {Get("global.buf")})))
                        : Saved(Call("game_save", {Str("save.dat")}));
        case kLoad:
            return bit0 ? FromStart(Do(Call("game_load_buffer", {Get("global.buf")})))
                        : Do(Call("game_load", {Str("save.dat")}));
        case kAlarmSet: return Do(Call("alarm_set", {Num(0), Num(1 + op.arg % 3)}));
        case kUserEvent: return Do(Call("event_user", {Num(0)}));
        case kLayerActivation:
            return OnLayer(op.arg, Do(Call(bit0 ? "instance_activate_layer" : "instance_deactivate_layer", {LayerName(op.arg)})));
        case kLayerMove: {
            const Code make = If(Not(Truth(Call("layer_exists", {Str("Made")}))),
                                 Do(Call("layer_create", {LayerDepth(op.arg), Str("Made")})));
            return make + OnLayer(op.arg, Do(Call("layer_add_instance", {LayerName(op.arg), Get("self.@id")})));
        }
        case kLayerRemove: return OnLayer(op.arg, Do(Call("layer_destroy", {LayerName(op.arg)})));
        case kLayerDepth: return OnLayer(op.arg, Do(Call("layer_depth", {LayerName(op.arg), LayerDepth(op.arg)})));
        case kCreateOnLayer:
            return OnLayer(op.arg, Made(Call("instance_create_layer", {Num(op.arg % 64), Num(op.arg / 4), LayerName(op.arg), Num(bit0)})));
        case kRoomPersistent: return Do(Call("room_set_persistent", {Num(bit1), Num(bit0)}));
        default: return {};
    }
}

// An operation runs only while the game has work left; each run counts.
Code Counted(const Code& code) {
    return If(Cmp(Get("global.work"), "lt", Num(kMostWork)), Inc("global.work", 1) + code);
}

// The code of ops[i], i moved past what it took: a with-statement takes the next operation (itself
// perhaps a with-statement) as its body, run as each instance the target selects.
Code OpAt(const std::vector<Op>& ops, size_t& i) {
    const Op& op = ops[i++];
    if (op.kind != kWith) return Counted(OpCode(op));
    const Code body = i < ops.size() ? OpAt(ops, i) : Code();
    return Counted(With(Target(op.arg), body));
}

// The event's operations, run only while events nest at most kMostEventDepth deep and the game
// has work left; entering the event counts as work.
Code EventCode(const std::vector<Op>& ops, int slot) {
    std::vector<Op> mine;
    for (const Op& op : ops)
        if (op.slot == slot) mine.push_back(op);
    if (mine.empty()) return {};  // nothing to count: an event without operations makes no work
    Code body;
    for (size_t i = 0; i < mine.size();) body += OpAt(mine, i);
    const Code runs = And(Cmp(Get("global.depth"), "le", Num(kMostEventDepth)), Cmp(Get("global.work"), "lt", Num(kMostWork)));
    return Inc("global.depth", 1) + Inc("global.work", 1) + If(runs, body) + Inc("global.depth", -1);
}

// Both objects show an 8 x 8 box and collide with each other, so that instances also come and go
// in the collision tree. Room 0 holds two obj_a and one obj_b, overlapping, room 1 (persistent) one
// obj_b, each room's placed instances on its layer "Inst".
void InstanceOpsWorld(datafile::Writer& w) {
    WriteBoxSprites(w, 8, {[](datafile::SpriteInfo& s) { s.name = "spr_box"; }});
    datafile::ObjectRecord a, b;
    a.name = "obj_a";
    b.name = "obj_b";
    for (int32_t object = 0; object < 2; ++object) {
        const int32_t first = 1 + kEventCount * object;  // code 0 is the init script
        datafile::ObjectRecord& record = object ? b : a;
        record.spriteField = 0;
        record.events = {{EVENT_CREATE, 0, first + kCreate},       {EVENT_STEP, 0, first + kStep},
                         {EVENT_STEP, 2, first + kEndStep},        {EVENT_DESTROY, 0, first + kDestroy},
                         {EVENT_OTHER, 5, first + kRoomEnd},       {EVENT_ALARM, 0, first + kAlarm},
                         {EVENT_OTHER, 10, first + kUser},         {EVENT_COLLISION, 1 - object, first + kCollision}};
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
    std::string program = ".code init\n.glob\n" + Put("global.depth", Num(0)) + Put("global.work", Num(0)) +
                          Put("global.made", Num(0)) + Put("global.held", Num(0)) +
                          Put("global.buf", Call("buffer_create", {Num(256), Num(1), Num(1)}));
    const char* objects[2] = {"a", "b"};
    const char* events[kEventCount] = {"create", "step", "end_step", "destroy", "room_end", "alarm", "user", "collision"};
    for (int slot = 0; slot < kSlotCount; ++slot)
        program += ".code " + std::string(objects[slot / kEventCount]) + "_" + events[slot % kEventCount] + "\n" +
                   EventCode(ops, slot);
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

void FramesWithARestart() {
    Run_Frame();
    if (++g_frame == kRestartAfterFrame) Room_Restart();
    if (g_frame >= kFrames || !Frame_Running()) g_Run.running = false;
}

// Saved games go to a folder of this process, emptied before each input: a game loads only what
// it saved itself, so that an input plays the same whatever ran before it.
void EmptySaveArea() {
    static const std::string folder = [] {
        std::string made = Fuzz_TempFolder("instance_ops");
        setenv("XDG_DATA_HOME", made.c_str(), 1);
        return made;
    }();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove_all(entry.path(), ec);
}

// A long list drawn from a fixed sequence: every kind and slot, in no order a case would choose.
std::string Drawn(uint32_t state, size_t ops) {
    std::string s;
    for (size_t i = 0; i < ops; ++i) {
        state = state * 1103515245u + 12345u;
        const uint32_t r = state >> 8;
        Encode(s, Object(r % 2), Event(r / 2 % kEventCount), OpKind(r / 16 % kOpKindCount), uint8_t(r >> 16));
    }
    return s;
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    // The reproducers of past finds (tests/fuzz/repro/instance_ops) hold the project's shortest
    // cases: an instance destroyed at creation and deactivated by its own Destroy event, one
    // deactivated at creation and destroyed with its layer, a change as a persistent room ends.
    std::string s;
    // Destroyed at creation, deactivated and copied by its own Destroy event.
    Encode(s, kB, kCreate, kDestroySelf);
    Encode(s, kB, kDestroy, kDeactivateTarget, 0 << 2);
    Encode(s, kB, kDestroy, kCopy, 1);
    out.push_back(s);
    s.clear();
    // Persistent instances carried through the restart, destroyed and copied on the way.
    Encode(s, kA, kCreate, kPersistent, 1);
    Encode(s, kA, kStep, kCopy, 1);
    Encode(s, kA, kRoomEnd, kDestroySelf);
    Encode(s, kA, kDestroy, kDeactivateAll, 1);
    Encode(s, kA, kDestroy, kPersistent, 0);
    Encode(s, kB, kRoomEnd, kDeactivateTarget, 3 << 2);
    out.push_back(s);
    s.clear();
    // Into the persistent room and back, instances made and changed on the way.
    Encode(s, kB, kStep, kRoomGoto, 1);
    Encode(s, kB, kCreate, kCreateA, 40);
    Encode(s, kA, kStep, kChange, 1);
    Encode(s, kB, kRoomEnd, kActivateAll);
    Encode(s, kB, kDestroy, kRoomGoto, 0);
    Encode(s, kA, kStep, kDestroyTarget, 4 << 2 | 1);
    out.push_back(s);
    s.clear();
    // With-statements that destroy, change and copy the instances they walk, in events of every
    // kind, the walked instances' own events walking again.
    Encode(s, kA, kCreate, kAlarmSet, 1);
    Encode(s, kA, kStep, kWith, 2 << 2);  // all
    Encode(s, kA, kStep, kCopy, 1);
    Encode(s, kA, kStep, kWith, 4 << 2);  // obj_b
    Encode(s, kA, kStep, kChange, 2);
    Encode(s, kA, kEndStep, kWith, 3 << 2);  // obj_a
    Encode(s, kA, kEndStep, kDestroySelf);
    Encode(s, kA, kDestroy, kWith, 1 << 2);  // other
    Encode(s, kA, kDestroy, kChange, 3);
    Encode(s, kA, kAlarm, kWith, 2 << 2);
    Encode(s, kA, kAlarm, kWith, 4 << 2);
    Encode(s, kA, kAlarm, kCopy, 0);
    Encode(s, kA, kAlarm, kUserEvent);
    Encode(s, kA, kUser, kWith, 17 << 2);  // the third placed instance: 17 % 6 == 5, 17 / 8 == 2
    Encode(s, kA, kUser, kDeactivateTarget, 0);
    Encode(s, kB, kCreate, kWith, 3 << 2);
    Encode(s, kB, kCreate, kDestroyTarget, 1 << 2 | 1);
    Encode(s, kB, kStep, kCreateA, 21);
    Encode(s, kB, kCollision, kWith, 1 << 2);
    Encode(s, kB, kCollision, kDestroySelf);
    Encode(s, kB, kEndStep, kActivateAll);
    Encode(s, kB, kDestroy, kWith, 2 << 2);
    Encode(s, kB, kDestroy, kChange, 0);
    out.push_back(s);
    s.clear();
    // Saved and loaded mid-game, to a file and to a buffer, while instances are made, deactivated,
    // persistent and in the other room.
    Encode(s, kA, kCreate, kPersistent, 1);
    Encode(s, kA, kCreate, kAlarmSet, 1);
    Encode(s, kA, kStep, kSave, 0);
    Encode(s, kA, kStep, kCreateB, 33);
    Encode(s, kA, kAlarm, kLoad, 0);
    Encode(s, kA, kAlarm, kAlarmSet, 2);
    Encode(s, kA, kAlarm, kRoomGoto, 1);
    Encode(s, kA, kEndStep, kSave, 1);
    Encode(s, kA, kEndStep, kUserEvent);
    Encode(s, kA, kUser, kDeactivateTarget, 4 << 2);
    Encode(s, kA, kDestroy, kSave, 1);
    Encode(s, kB, kCreate, kAlarmSet, 2);
    Encode(s, kB, kStep, kCopy, 1);
    Encode(s, kB, kAlarm, kUserEvent);
    Encode(s, kB, kAlarm, kActivateAll);
    Encode(s, kB, kUser, kLoad, 1);
    Encode(s, kB, kUser, kDestroySelf);
    Encode(s, kB, kRoomEnd, kSave, 0);
    Encode(s, kB, kRoomEnd, kRoomGoto, 0);
    Encode(s, kB, kCollision, kDeactivateAll, 1);
    Encode(s, kB, kDestroy, kLoad, 0);
    out.push_back(s);
    s.clear();
    // Game restarts and room changes with persistent rooms and instances.
    Encode(s, kA, kCreate, kRoomPersistent, 1);
    Encode(s, kA, kCreate, kPersistent, 1);
    Encode(s, kA, kCreate, kAlarmSet, 2);
    Encode(s, kA, kStep, kRoomGoto, 1);
    Encode(s, kA, kEndStep, kCopy, 1);
    Encode(s, kA, kRoomEnd, kChange, 3);
    Encode(s, kA, kRoomEnd, kCreateB, 9);
    Encode(s, kA, kDestroy, kRoomRestart);
    Encode(s, kA, kAlarm, kGameRestart);
    Encode(s, kA, kUser, kRoomGoto, 0);
    Encode(s, kB, kCreate, kAlarmSet, 1);
    Encode(s, kB, kCreate, kUserEvent);
    Encode(s, kB, kStep, kRoomPersistent, 2);
    Encode(s, kB, kStep, kRoomGoto, 0);
    Encode(s, kB, kEndStep, kPersistent, 1);
    Encode(s, kB, kRoomEnd, kDestroyTarget, 3 << 2 | 1);
    Encode(s, kB, kRoomEnd, kPersistent, 0);
    Encode(s, kB, kAlarm, kGameRestart);
    Encode(s, kB, kUser, kDeactivateAll, 1);
    Encode(s, kB, kDestroy, kGameRestart);
    Encode(s, kB, kCollision, kRoomRestart);
    out.push_back(s);
    s.clear();
    // Layers: instances moved onto a layer made at run time, layers deactivated, activated,
    // moved in depth and destroyed with instances on them, instances made on layers.
    Encode(s, kA, kCreate, kLayerMove, 2 << 2 | 2);
    Encode(s, kA, kCreate, kCreateOnLayer, 13);
    Encode(s, kA, kStep, kLayerActivation, 0);
    Encode(s, kA, kStep, kLayerDepth, 4 << 2 | 2);
    Encode(s, kA, kEndStep, kLayerActivation, 3);
    Encode(s, kA, kEndStep, kWith, 2 << 2);
    Encode(s, kA, kEndStep, kLayerMove, 0);
    Encode(s, kA, kAlarm, kLayerRemove, 2);
    Encode(s, kA, kRoomEnd, kLayerDestroy);
    Encode(s, kA, kDestroy, kLayerMove, 1 << 2 | 2);
    Encode(s, kB, kCreate, kAlarmSet, 0);
    Encode(s, kB, kCreate, kCreateOnLayer, 2);
    Encode(s, kB, kStep, kLayerActivation, 2);
    Encode(s, kB, kStep, kLayerRemove, 0);
    Encode(s, kB, kEndStep, kLayerActivation, 1);
    Encode(s, kB, kAlarm, kCreateOnLayer, 7);
    Encode(s, kB, kAlarm, kLayerDepth, 1 << 2);
    Encode(s, kB, kUser, kLayerMove, 2);
    Encode(s, kB, kCollision, kUserEvent);
    Encode(s, kB, kDestroy, kLayerActivation, 3);
    out.push_back(s);
    s.clear();
    // Changes with events that change again in the events they run, a dozen to an event: the
    // fan-out the work count stops.
    for (int i = 0; i < 12; ++i) {
        Encode(s, kA, kCreate, kChange, 3);
        Encode(s, kB, kCreate, kChange, 2);
        Encode(s, kA, kDestroy, kChange, 3);
        Encode(s, kB, kDestroy, kChange, 2);
    }
    Encode(s, kA, kStep, kWith, 2 << 2);
    Encode(s, kA, kStep, kCopy, 1);
    out.push_back(s);
    s.clear();
    out.push_back(Drawn(1, 64));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string game = Assembled(Decode(data, size));
    if (game.empty()) return 0;
    EmptySaveArea();
    g_frame = 0;
    Fuzz_PlayGame("instance_ops", game, FramesWithARestart);
    return 0;
}
