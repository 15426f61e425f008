// room_variable_hooks.cpp - what the instance built-in variables `layer` and `depth` need of the
// rooms: an instance's visible layer id, its move to another layer, and the depth-change list.
#include "room/layers/layers.h"
#include "room/room.h"
#include "room/room_layers.h"
#include "world/objects/builtin_variables.h"

namespace {

int32_t VisibleLayerId(CInstance* inst) {
    CLayer* layer = Layer_FindById(Room_Current(), inst->layer);
    return (layer && !layer->managed) ? layer->id : -1;
}

void MoveToLayer(CInstance* inst, int32_t layerId) {
    CRoom* room = Room_Current();
    Layer_RemoveInstance(room, inst);
    inst->layer = layerId;
    if (CLayer* layer = Layer_FindById(room, layerId)) Layer_AddInstanceToLayer(room, layer, inst);
}

void DepthChanged(CInstance* inst) { DepthChangeList_Add(inst); }

}  // namespace

void Room_InstallVariableHooks() {
    BuiltInLayerHooks hooks;
    hooks.visibleLayerId = VisibleLayerId;
    hooks.moveToLayer = MoveToLayer;
    hooks.depthChanged = DepthChanged;
    BuiltInVariables_SetLayerHooks(hooks);
}
