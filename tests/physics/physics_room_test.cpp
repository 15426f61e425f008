// Physics rooms in data files: the writer's physics settings of rooms and objects read back by
// the ROOM and OBJT readers, damaged physics records stopped with the damage message, and a whole
// run of runner-bytecode on a writer-made physics room where a box falls onto a floor and its
// collision event reports the contact.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "asm/assembler.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "datafile/sprite_chunk.h"
#include "room/room_fixture.h"

namespace {

namespace fs = std::filesystem;

datafile::ObjectRecord PhysicsObject(const char* name, float density) {
    datafile::ObjectRecord o;
    o.name = name;
    o.spriteField = 0;
    o.usesPhysics = true;
    o.shapeKind = 1;
    o.density = density;
    o.points = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
    return o;
}

datafile::RoomRecord PhysicsRoom() {
    datafile::RoomRecord r;
    r.name = "rm_physics";
    r.speed = 60;
    r.physicsWorld = true;
    r.gravityX = 0;
    r.gravityY = 10;
    r.pixelsToMetres = 0.1f;
    return r;
}

class PhysicsRecords : public RoomFixture {};

TEST_F(PhysicsRecords, RoomAndObjectPhysicsSettingsReadBack) {
    datafile::ObjectRecord box = PhysicsObject("obj_box", 0.5f);
    box.friction = 0.3f;
    box.kinematic = true;
    LoadObjects({box}, 17);
    const CObject* o = Object_Get(0);
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->usesPhysics);
    EXPECT_TRUE(o->kinematic);
    datafile::RoomRecord r = PhysicsRoom();
    r.gravityX = 3;
    r.pixelsToMetres = 0.25f;
    LoadRooms({r});
    const CRoom* room = Room_Get(0);
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(room->physicsWorldEnabled);
    EXPECT_EQ(room->gravityX, 3);
    EXPECT_EQ(room->gravityY, 10);
    EXPECT_EQ(room->pixelsToMetres, 0.25f);
}

// Damaged physics records stop the load with the damage message, never a crash.
TEST_F(PhysicsRecords, DamagedPhysicsRecordsGiveTheDamageMessage) {
    g_ErrorState.capture = false;
    struct Case {
        const char* what;
        bool room;
        std::function<void(datafile::ObjectRecord&, datafile::RoomRecord&)> damage;
        const char* message;
    } cases[] = {
        {"points past the chunk", false, [](datafile::ObjectRecord& o, datafile::RoomRecord&) { o.pointCountOverride = 1u << 28; },
         "Error on load\nData file is damaged: OBJT: object physics points outside the chunk\n"},
        {"a zero scale", true, [](datafile::ObjectRecord&, datafile::RoomRecord& r) { r.pixelsToMetres = 0; },
         "Error on load\nData file is damaged: ROOM: room physics scale out of range\n"},
        {"a scale that is not a number", true,
         [](datafile::ObjectRecord&, datafile::RoomRecord& r) { r.pixelsToMetres = std::nanf(""); },
         "Error on load\nData file is damaged: ROOM: room physics scale out of range\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        datafile::ObjectRecord o = PhysicsObject("obj_box", 1);
        datafile::RoomRecord r = PhysicsRoom();
        c.damage(o, r);
        ClearErrors();
        datafile::Writer w;
        if (c.room) datafile::WriteRooms(w, {r});
        else datafile::WriteObjects(w, {o}, 17);
        DataImage damaged(w.Finish());
        std::vector<DataChunk> chunks;
        std::string error;
        ASSERT_TRUE(damaged.ParseFrame(&chunks, &error)) << error;
        g_GameHeader.formatVersion = 17;
        bool loaded = true;
        try {
            loaded = c.room ? Room_Load(damaged, chunks[0]) : Object_Load(damaged, chunks[0], 17);
        } catch (const ProcessExited&) {
            loaded = false;
        }
        EXPECT_FALSE(loaded);
        EXPECT_EQ(LastError(), c.message);
    }
}

// ----- a whole run -----

// The box counts its frames and its collision events with the floor (instance variables set in
// its create event): it prints "hit" at each, the frame of the first, and ends the game at the
// thirtieth; after 300 frames without it ends with "no contact".
const char* const kFallingBoxGame = R"(
.code box_hits_floor
    push.s "hit"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.v self.hits
    push.d 1
    add.d.v
    pop.v.v self.hits
    push.v self.hits
    push.d 1
    set.d.v eq
    bf later
    push.v self.frames
    call.i show_debug_message 1
    popz.v
later:
    push.v self.hits
    push.d 30
    set.d.v eq
    bf done
    push.d 0
    conv.d.v
    call.i game_end 1
    popz.v
done:
.code box_step
    push.v self.frames
    push.d 1
    add.d.v
    pop.v.v self.frames
    push.v self.frames
    push.d 300
    set.d.v eq
    bf running
    push.s "no contact"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.d 0
    conv.d.v
    call.i game_end 1
    popz.v
running:
.code box_create
    push.d 0
    conv.d.v
    pop.v.v self.frames
    push.d 0
    conv.d.v
    pop.v.v self.hits
)";

TEST(PhysicsRun, RunnerBytecodeDropsABoxOntoAFloorAndReportsTheContact) {
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.gameSpeed = 60;
        h.lastInstanceId = 100010;
    };
    parts.chunks = [](datafile::Writer& w) {
        datafile::SpriteInfo sprite;
        sprite.name = "spr_box";
        sprite.width = sprite.height = 20;
        sprite.xorigin = sprite.yorigin = 10;
        datafile::WriteSprt(w, {sprite}, false);
        datafile::ObjectRecord box = PhysicsObject("obj_box", 0.5f);
        box.events = {{4, 1, 0}, {3, 0, 1}, {0, 0, 2}};  // collision with obj_floor, step, create
        datafile::ObjectRecord floor = PhysicsObject("obj_floor", 0);
        floor.events = {{4, 0, -1}};  // collision with obj_box, no actions
        datafile::WriteObjects(w, {box, floor}, 15);
        datafile::RoomRecord room = PhysicsRoom();
        datafile::RoomInstanceRecordInfo b, f;
        b.object = 0;
        b.id = 100001;
        b.x = 100;
        b.y = 100;
        f.object = 1;
        f.id = 100002;
        f.x = 100;
        f.y = 200;
        room.instances = {b, f};
        datafile::WriteRooms(w, {room});
    };
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(bytecode::Assemble(kFallingBoxGame, &bytes, &error, parts)) << error;
    const std::string dir = ::testing::TempDir() + "physics_run_" + std::to_string(getpid()) + "/";
    fs::create_directories(dir);
    const std::string game = dir + "game.win", out = dir + "out.txt";
    std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::string exe = (fs::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode").string();
    ASSERT_TRUE(fs::exists(exe)) << exe;
    const int status = std::system(
        ("ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=offscreen " + exe + " -game " + game + " -headless > " + out + " 2>&1").c_str());
    std::ifstream in(out);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove_all(dir);
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    // The box falls 80 pixels (8 metres at 10 pixels a metre) onto the floor: about 76 frames of
    // free fall under (0, 10), then one collision event a frame while it rests there.
    EXPECT_EQ(text.find("no contact"), std::string::npos) << text;
    const size_t first = text.find("hit\n");
    ASSERT_NE(first, std::string::npos) << text;
    const int frame = std::atoi(text.c_str() + first + 4);
    EXPECT_GE(frame, 72) << text;
    EXPECT_LE(frame, 82) << text;
    size_t hits = 0;
    for (size_t at = first; (at = text.find("hit\n", at)) != std::string::npos; at += 4) ++hits;
    EXPECT_EQ(hits, 30u) << text;
}

}  // namespace
