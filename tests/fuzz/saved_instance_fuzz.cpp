// saved_instance_fuzz.cpp - an instance's saved record over any bytes, read through the buffer
// adapter of game saves into an instance that then moves and computes its box.
#include <cstring>
#include <string>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/buffer/save_buffer_adapter.h"
#include "fuzz/fuzz_harness.h"
#include "runtime/instance/instance.h"
#include "runtime/instance/instance_doubles.h"

namespace {

// The sprites and objects a saved record may name; instances get two member slots.
void Populate(doubles::World& world) {
    doubles::TestSprite sprite;
    sprite.frames = 4;
    world.sprites.sprites[1] = sprite;
    world.objects.objects[5].traits = {OBJECT_FLAG_VISIBLE, 1, -1, 3, false, "obj_a"};
    Object_SetInstanceVariableCount(2);
}

std::string Record(bool withPath) {
    doubles::World world;
    Populate(world);
    CInstance src(12.5f, -4, 100003, 5, true);
    src.SetSpriteIndex(1);
    src.SetImageXScale(-2);
    src.SetSpeed(3);
    src.SetDirection(30);
    src.SetAlarm(0, 7);
    if (withPath) src.PathState()->path_index = 2;
    Buffer_Standard buffer(0, eBuffer_Grow, 1);
    Buffer_SaveAdapter adapter(&buffer);
    src.Serialise(&adapter);
    return std::string(reinterpret_cast<const char*>(buffer.m_data), buffer.m_used);
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) { out = {Record(false), Record(true)}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    doubles::World world;
    Populate(world);
    Fuzz_Guarded([&] {
        Buffer_Standard buffer(static_cast<int32_t>(size), eBuffer_Fixed, 1);
        if (size) std::memcpy(buffer.m_data, data, size);
        Buffer_SaveAdapter adapter(&buffer);
        CInstance inst(0, 0, 0, 5, true);
        inst.Deserialise(&adapter, true);
        inst.ComputeBoundingBox(true);
        inst.ApplyFrictionAndGravity();
        inst.SetPosition(inst.x + inst.HSpeed(), inst.y + inst.VSpeed());
        inst.ComputeBoundingBox(true);
        inst.GetOrientedBox();
    });
    return 0;
}
