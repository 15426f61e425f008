// physics_records_fuzz.cpp - the physics fields of the OBJT and ROOM readers over any bytes:
// objects with their physics shapes and settings, rooms with their world settings, and for every
// physics object read, a body made from its shape in a world of the room's scale.
#include <optional>
#include <string>
#include <vector>

#include "datafile/game_header.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "datafile/writer.h"
#include "fuzz/fuzz_harness.h"
#include "runtime/code/code.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "room/room.h"
#include "room/room_table.h"
#include "runtime/code/data_image.h"
#include "runtime/gc/gc.h"
#include "runtime/instance/instance.h"
#include "runtime/object/object.h"
#include "world/objects/object_definition.h"
#include "world/objects/object_lists.h"
#include "world/world_state.h"

using namespace datafile;

namespace {

ObjectRecord PhysicsShape(int32_t kind, std::vector<std::pair<float, float>> points) {
    ObjectRecord o;
    o.name = "obj_physics";
    o.usesPhysics = true;
    o.shapeKind = kind;
    o.points = std::move(points);
    o.events = {{4, 0, -1}};
    return o;
}

std::string Chunks(const std::vector<std::optional<ObjectRecord>>& objects, const std::vector<std::optional<RoomRecord>>& rooms) {
    Writer w;
    WriteObjects(w, objects, 15);
    WriteRooms(w, rooms);
    const std::vector<uint8_t> bytes = w.Finish();
    return std::string(bytes.begin(), bytes.end());
}

// A body for every physics object read, from its own shape data, in a world of the room's scale,
// stacked above a static floor and thrown at it fast enough to need the time-of-impact solver,
// each second body a bullet; then the world steps.
void MakeBodies(const CRoom* room) {
    const float scale = room && room->physicsWorldEnabled ? room->pixelsToMetres : 0.1f;
    CPhysicsWorld world(scale, 60);
    std::vector<CInstance*> made;
    for (int32_t i = 0; i < 64; ++i) {
        CObject* o = Object_Get(i);
        if (!o || !o->usesPhysics) continue;
        ObjectPhysics phys;
        if (!Instance_Services().objects || !Instance_Services().objects->Physics(o, &phys)) continue;
        PhysicsFixtureDef def;
        std::vector<float> points;
        if (phys.shapeKind == 0) {
            if (phys.pointCount < 2) continue;
            def.circle = true;
            def.radius = phys.points[2] * scale;
        } else {
            for (int32_t k = 0; k < 2 * phys.pointCount; ++k) points.push_back(phys.points[k] * scale);
            def.points = points.data();
            def.pointCount = phys.pointCount;
        }
        def.density = phys.density;
        def.friction = phys.friction;
        auto* inst = new CInstance(0, -20.0f * float(made.size()), 100001 + i, i, false);
        made.push_back(inst);
        CPhysicsObject* body = world.CreateBody(def, inst, 0, 0);
        if (body && body->body->GetType() == b2_dynamicBody) {
            body->body->SetBullet(made.size() % 2 == 0);
            body->body->SetLinearVelocity(b2Vec2(0, 400 * scale * 60));
        }
    }
    // The floor every body is thrown at: an instance of the first physics object, static.
    if (!made.empty()) {
        PhysicsFixtureDef floor;
        const float box[] = {-200 * scale, -5 * scale, 200 * scale, -5 * scale, 200 * scale, 5 * scale, -200 * scale, 5 * scale};
        floor.points = box;
        floor.pointCount = 4;
        auto* inst = new CInstance(0, 100, 100000, made.front()->object_index, false);
        made.push_back(inst);
        world.CreateBody(floor, inst, 0, 0);
    }
    for (int32_t step = 0; step < 8; ++step) world.World()->Step(1.0f / 60, 8, 3);
    for (CInstance* inst : made) {
        world.ReleaseInstance(inst);
        delete inst;
    }
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    RoomRecord room;
    room.name = "rm_physics";
    room.physicsWorld = true;
    out = {Chunks({PhysicsShape(1, {{-8, -8}, {8, -8}, {8, 8}, {-8, 8}}), PhysicsShape(0, {{0, 0}, {6, 0}}),
                   PhysicsShape(2, {{0, 0}, {10, 0}, {10, 10}})},
                  {room})};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GC_Init();
    ObjectModel_Init();
    Object_Init();
    Object_InstallDirectory();
    Instance_Init();
    GameHeader_Reset();
    g_GameHeader.formatVersion = 15;
    g_World = WorldState{};
    Room_InstallHooks();
    Fuzz_Guarded([&] {
        DataImage image(std::vector<uint8_t>(data, data + size));
        std::vector<DataChunk> chunks;
        std::string error;
        if (!image.ParseFrame(&chunks, &error)) return;
        for (const DataChunk& c : chunks) {
            if (c.tag == DataTag("OBJT") && !Object_Load(image, c, 15)) return;
            if (c.tag == DataTag("ROOM") && !Room_Load(image, c)) return;
        }
        ObjectLists_Build();
        MakeBodies(Room_Get(0));
    });
    Room_FreeAll();
    ObjectLists_Free();
    Object_FreeAll();
    Code_FreeTable();  // the event codes of objects a damaged chunk left half-read
    Instance_Shutdown();
    ObjectModel_Shutdown();
    GC_Shutdown();
    GameHeader_Reset();
    return 0;
}
