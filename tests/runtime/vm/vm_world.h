// vm_world.h - a small stand-in for the world's instance selection: a room of instances in list
// order, each of an object index, selected by target as the variable services ask.
#pragma once

#include <string>
#include <vector>

#include "runtime/code/variables.h"
#include "runtime/instance/instance.h"

struct VMTestWorld {
    static std::vector<CInstance*>& Room() {
        static std::vector<CInstance*> room;
        return room;
    }

    static void Install() {
        Room().clear();
        static VariableWorldAccess access;
        access.select = [](int32_t target, VariableSelect, VariableVisitFn visit, void* ctx) {
            for (CInstance* inst : Room()) {
                if (inst->instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED)) continue;
                const bool match = target == -3 || (target >= 100000 ? inst->id == target : inst->object_index == target);
                if (match && !visit(inst, ctx)) return;
            }
        };
        access.objectName = [](int32_t index) -> const char* { return index == 0 ? "obj_a" : index == 1 ? "obj_b" : nullptr; };
        access.instanceObjectName = [](CInstance* inst) -> const char* { return inst->object_index == 0 ? "obj_a" : "obj_b"; };
        Variable_SetWorldAccess(&access);
    }

    static void Uninstall() {
        Variable_SetWorldAccess(nullptr);
        Room().clear();
    }

    // A registered instance of an object, appended to the room.
    static CInstance* Add(int32_t id, int32_t objectIndex) {
        auto* inst = new CInstance(0, 0, id, objectIndex, false);
        CInstance_Register(inst);
        Room().push_back(inst);
        return inst;
    }
};
