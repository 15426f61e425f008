// game_run_fuzz.cpp - the whole runner on a data file made of any bytes: one run of the bytecode
// runner in this process, headless and silent, through the load, the first room and a few steps
// (the frame ends the run after the fourth). Seeds are assembled games whose objects make
// instances, change variables, run a time line of their own and change rooms, and one whose data
// file also carries an extension package, a skeleton sprite, a vector sprite and a room with a
// physics world holding bodies of two shapes.

#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "datafile/run_state.h"
#include "asm/assembler.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "datafile/extension_chunk.h"
#include "datafile/skeleton_fixture.h"
#include "datafile/sprite_chunk.h"
#include "datafile/vector_sprite.h"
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

// The chunks of a game reaching the loaders beyond objects and rooms: EXTN (one package, its
// functions named in a library file the game does not have), SPRT with sprite 0 a skeleton and
// sprite 1 a vector sprite, objects 2 and 3 showing them, objects 4 and 5 physics bodies (a box and
// a circle, showing the vector sprite), all placed in room 0, which has a physics world.
void GameRunWriteRichWorld(datafile::Writer& w) {
    using namespace datafile;
    ExtensionFunctionRecord add{"ext_add", 1, 12, 2, "ext_add", {2, 2}, 0};
    ExtensionFunctionRecord text{"ext_text", 2, 12, 1, "ext_text", {1}, 0};
    ExtensionFileRecord file{"ext_lib.dll", "", "", 1, {add, text}};
    WriteExtensions(w, {ExtensionPackageRecord{"Maker", "", "", {file}}});
    SpriteInfo skeleton;
    skeleton.name = "spr_skeleton";
    skeleton.width = skeleton.height = 200;
    skeleton.xorigin = skeleton.yorigin = 100;
    skeleton.extended = true;
    skeleton.kind = 2;
    skeleton.collisionKind = 1;
    skeleton.skeleton = SkeletonFixtureRecord();
    VectorSpriteInfo shape;
    shape.version = 6;
    shape.items = {VectorSquare(1, 0, 0, 8, VectorSolid(0xFF0000FFu)),
                   VectorSquare(2, 0, 0, 8, VectorLinearGradient(0, 8, {{0, 0xFF000000u}, {255, 0xFFFFFFFFu}}))};
    shape.bounds = {0, 160, 0, 160};
    shape.width = shape.height = 8;
    VectorFrameInfo frame;
    frame.objects = {VectorPlace(0, 1), VectorPlace(1, 2)};
    shape.frames = {frame};
    shape.masks = {VectorMaskRuns(std::vector<uint8_t>(64, 1))};
    SpriteInfo vector;
    vector.name = "spr_vector";
    vector.extended = true;
    vector.kind = 1;
    vector.collisionKind = 1;
    vector.vectorRecordVersion = 1;
    vector.vectorData = WriteVectorData(shape);
    WriteSprt(w, {skeleton, vector}, true);
    ObjectRecord a, b, skel, vec, box, ball;
    a.name = "obj_a";
    a.events = {{EVENT_CREATE, 0, 1}, {EVENT_STEP, 0, 2}};
    b.name = "obj_b";
    b.events = {{EVENT_CREATE, 0, 3}};
    skel.name = "obj_skeleton";
    skel.spriteField = 0;
    vec.name = "obj_vector";
    vec.spriteField = 1;
    box.name = "obj_box";
    box.spriteField = 1;  // a body is made for an instance that shows a sprite
    box.usesPhysics = true;
    box.shapeKind = 1;
    box.points = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
    ball = box;
    ball.name = "obj_ball";
    ball.shapeKind = 0;
    ball.points = {{8, 8}, {8, 0}};  // the centre and the radius
    WriteObjects(w, {a, b, skel, vec, box, ball}, 17);
    RoomRecord first, second;
    first.name = "rm_a";
    first.physicsWorld = true;
    for (int32_t object = 0; object < 6; ++object) {
        if (object == 1) continue;
        RoomInstanceRecordInfo placed;
        placed.object = object;
        placed.id = 100001 + object;
        placed.x = 40 + 30 * object;
        placed.y = object == 5 ? 20 : 60;
        first.instances.push_back(placed);
    }
    second.name = "rm_b";
    WriteRooms(w, {first, second});
}

std::string Assembled(const std::string& program, void (*world)(datafile::Writer&) = GameRunWriteWorld) {
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0, 1};
        h.gameSpeed = 10000;
        h.lastInstanceId = 100006;
    };
    parts.chunks = world;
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
        Assembled(std::string(kGameRunInit) + ".code a_create\n" + make + ".code a_step\n" + count + ".code b_create\n",
                  GameRunWriteRichWorld),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_frames = 0;
    Fuzz_PlayGame("game_run", std::string(reinterpret_cast<const char*>(data), size), FewFrames);
    return 0;
}
