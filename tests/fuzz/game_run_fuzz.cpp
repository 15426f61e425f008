// game_run_fuzz.cpp - the whole runner on a data file made of any bytes: one run of the bytecode
// runner in this process, headless and silent, through the load, the first room and a few steps
// (the frame ends the run after the fourth). Seeds are assembled games whose objects make
// instances, change variables, run a time line of their own and change rooms.
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/shell.h"
#include "app/startup.h"
#include "app/frame_loop.h"
#include "datafile/run_state.h"
#include "asm/assembler.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "fuzz/fuzz_harness.h"
#include "world/objects/object_definition.h"

namespace {

int g_frames = 0;

void FewFrames() {
    Run_Frame();
    if (++g_frames >= 4 || !Frame_Running()) g_Run.running = false;
}

// Object 0 (code 1 create, 2 step) in room 0, object 1 (code 3 create) made by it; room 1 empty.
void GameRunWriteWorld(datafile::Writer& w) {
    datafile::ObjectRecord a, b;
    a.name = "obj_a";
    a.events = {{EVENT_CREATE, 0, 1}, {EVENT_STEP, 0, 2}};
    b.name = "obj_b";
    b.events = {{EVENT_CREATE, 0, 3}};
    datafile::WriteObjects(w, {a, b}, 17);
    datafile::RoomRecord first, second;
    first.name = "rm_a";
    datafile::RoomInstanceRecordInfo ia;
    ia.object = 0;
    ia.id = 100001;
    first.instances = {ia};
    second.name = "rm_b";
    datafile::WriteRooms(w, {first, second});
}

std::string Assembled(const std::string& program) {
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0, 1};
        h.gameSpeed = 10000;
        h.lastInstanceId = 100001;
    };
    parts.chunks = GameRunWriteWorld;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!bytecode::Assemble(program, &bytes, &error, parts)) return {};
    return std::string(bytes.begin(), bytes.end());
}

const char* kGameRunInit = ".code init\n.glob\n    push.d 0\n    conv.d.v\n    pop.v.v global.count\n";

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    const std::string make = "    push.d 1\n    conv.d.v\n    push.d 0\n    conv.d.v\n    push.d 0\n    conv.d.v\n"
                             "    push.d 10\n    conv.d.v\n    call.i instance_create_depth 4\n    popz.v\n";
    const std::string count = "    push.v global.count\n    push.d 1\n    add.d.v\n    pop.v.v global.count\n";
    out = {
        Assembled(std::string(kGameRunInit) + ".code a_create\n" + make + ".code a_step\n" + count +
                  ".code b_create\n    push.d 3\n    conv.d.v\n    pop.v.v self.hp\n"),
        Assembled(std::string(kGameRunInit) + ".code a_create\n    push.d 1\n    conv.d.v\n    call.i room_goto 1\n    popz.v\n" +
                  ".code a_step\n" + count + ".code b_create\n"),
        Assembled(std::string(kGameRunInit) + ".code a_create\n    push.s \"text\"\n    conv.s.v\n    pop.v.v self.t\n" +
                  ".code a_step\n    push.v self.t\n    call.i show_debug_message 1\n    popz.v\n" + count +
                  ".code b_create\n"),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = "/tmp/fuzz_game_run_" + std::to_string(getpid()) + ".win";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    g_frames = 0;
    Runner_SetFrame(FewFrames);
    Runner_SetBytecodeOnly(true);
    // A run the loader ends (a damaged file) leaves through the exit: the shutdown chain frees
    // what the start made.
    if (!Fuzz_Guarded([&] { Runner_Main({"runner", "-game", file, "-headless", "-noaudio"}); }))
        Fuzz_Guarded([] { Runner_Shutdown(); });
    Runner_SetBytecodeOnly(false);
    Runner_SetFrame(nullptr);
    return 0;
}
