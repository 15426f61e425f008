// Particle systems on room layers across a room change, in a whole headless run of
// runner-bytecode: a system made on a layer without the persistent flag ends with its room, a
// persistent one moves to the next room's layer of the same name, and one made on a layer of a
// target room other than the current one keeps that layer's depth, so the next room places it on
// a layer at that depth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "datafile/room_layers_chunk.h"
#include "gamedata/asm_text.h"
#include "support/bytecode_game_run.h"
#include "support/one_object_world.h"
#include "world/objects/object_definition.h"
#include "support/script_value_calls.h"

namespace {

using namespace gamedata::zasm;

enum LayerRunCode : int32_t { kLayerRunInit, kLayerRunCreate, kLayerRunStep };

datafile::RoomLayerRecord Layer(const std::string& name, int32_t id, int32_t depth) {
    datafile::RoomLayerRecord layer;
    layer.name = name;
    layer.id = id;
    layer.depth = depth;
    return layer;
}

// rm_first: layer "fx" (depth 100) holding the one persistent instance; rm_second: "fx" (depth
// 200) and "deep" (depth 300).
void WriteTwoLayerRooms(datafile::Writer& w) {
    datafile::ObjectRecord object;
    object.name = "obj_keeper";
    object.persistent = true;
    object.events = {{EVENT_CREATE, 0, kLayerRunCreate}, {EVENT_STEP, 0, kLayerRunStep}};
    datafile::WriteObjects(w, {object}, 17);
    datafile::RoomRecord first = NamedRoom("rm_first"), second = NamedRoom("rm_second");
    first.roomFormat = second.roomFormat = 2;
    datafile::RoomInstanceRecordInfo placed;
    placed.object = 0;
    placed.id = kOneObjectInstanceId;
    first.instances = {placed};
    first.layers = {Layer("fx", 1, 100)};
    first.layers[0].instanceIds = {kOneObjectInstanceId};
    second.layers = {Layer("fx", 5, 200), Layer("deep", 6, 300)};
    datafile::WriteRooms(w, {first, second});
}

using script_value_calls::Show;

TEST(ParticleLayersRun, SystemsOnLayersAcrossARoomChange) {
    const Code create =
        Put("global.ended", Call("part_system_create_layer", {Str("fx")})) +
        Put("global.moved", Call("part_system_create_layer", {Str("fx"), Num(1)})) +
        Do(Call("layer_set_target_room", {Num(1)})) +
        Put("global.deep", Call("part_system_create_layer", {Call("layer_get_id", {Str("deep")}), Num(1)})) +
        Do(Call("layer_reset_target_room")) +
        Show("made", Add(Add(Call("string", {Get("global.ended")}), Str(",")),
                         Add(Add(Call("string", {Get("global.moved")}), Str(",")), Call("string", {Get("global.deep")}))));
    const Code layerOf = Call("part_system_get_layer", {Get("global.moved")});
    const Code report =
        Show("ended exists", Call("part_system_exists", {Get("global.ended")})) +
        Show("moved layer", Call("layer_get_name", {layerOf})) +
        Show("moved depth", Call("layer_get_depth", {layerOf})) +
        Show("deep depth", Call("layer_get_depth", {Call("part_system_get_layer", {Get("global.deep")})})) +
        Do(Call("game_end", {Num(0)}));
    const std::string program = ".code init\n.glob\n" + Put("global.ended", Num(-1)) + ".code create\n" + create +
                                ".code step\n" +
                                If(Cmp(Get("self.@room"), "eq", Num(0)), Do(Call("room_goto", {Num(1)})), report);
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0, 1};
        h.lastInstanceId = kOneObjectInstanceId;
    };
    parts.chunks = WriteTwoLayerRooms;
    BytecodeRunOptions options = SealedHeadlessRun();
    options.timeoutSeconds = 60;
    const BytecodeRun run = RunBytecodeGame(program, parts, options);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "made "), std::vector<std::string>{"made 0,1,2"}) << run.output;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"ended exists ", "0"},      // made without the persistent flag: gone with its room
        {"moved layer ", "fx"},      // the next room's layer of the same name
        {"moved depth ", "200"},
        {"deep depth ", "300"},      // the target room's layer depth, kept through the change
    };
    for (const auto& [label, value] : expected)
        EXPECT_EQ(LinesStartingWith(run.output, label), std::vector<std::string>{label + value}) << run.output;
}

}  // namespace
