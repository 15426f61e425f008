// builtins_layer.cpp - the layer built-ins: create, find, change and destroy layers, query and
// move their elements, tie instances to layers, choose the room the family acts on and force a
// draw depth. Failed lookups leave the default result; only the members with a console line say so.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "data/builtins/builtin_table.h"
#include "data/builtins/builtins_array.h"
#include "room/layers/builtins_layer.h"
#include "room/layers/layers.h"
#include "room/room.h"
#include "runtime/instance/instance.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "world/objects/object_definition.h"

using namespace layer_builtins;

namespace {

// Gives scripts their access to a room's layers and the elements on them. A typical function
// stores a default result, checks the argument count, resolves the room through Room() and the
// layer or element from its first argument, and only then reads or changes anything. LayerFor and
// ReportedElement hold that opening sequence, and the field templates build on LayerFor. The
// target room and the forced draw depth are globals that stay set between calls. The table at the
// end ties each script name to its function.
CRoom* Room() { return Layer_GetTargetRoom(); }

// The common shape of a layer setter or getter: default, count check, room and layer.
CLayer* LayerFor(RValue* result, double dflt, int argc, int want, const char* countText, RValue* args) {
    // The default goes in first, so each early return leaves a defined result. Null can mean a
    // wrong count, no room or no such layer; callers that report a missing layer test argc and
    // Room() again to tell these apart.
    Value_SetReal(result, dflt);
    if (!CountIs(argc, want, countText)) return nullptr;
    return LayerArg(Room(), args, 0);
}

LAYER_BUILTIN(F_LayerGetId) {
    (void)self, (void)other;
    Value_SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_get_id() - wrong number of arguments")) return;
    CRoom* room = Room();
    if (!room) return;
    // Always a name: a number is looked for as its text.
    const char* name = JXGS(args, 0);
    if (CLayer* l = Layer_FindByName(room, name)) Value_SetReal(result, l->id);
}

// The result is an array in every case. Layers with ids 3 and 7 at the depth give [3, 7] in list
// order; a wrong count, no room or no match gives [-1]. Managed layers are left out.
LAYER_BUILTIN(F_LayerGetIdAtDepth) {
    (void)self, (void)other;
    std::vector<double> ids;
    CRoom* room = Room();
    if (argc != 1) {
        Error_Show("layer_get_id_at_depth() - takes a single argument", false);
    } else if (room) {
        const int32_t depth = JXGI32(args, 0);
        for (CLayer* l = room->layers.first; l; l = l->next)
            if (!l->managed && l->depth == depth) ids.push_back(l->id);
    }
    if (ids.empty()) ids.push_back(-1);
    Array_ReturnReals(result, ids);
}

LAYER_BUILTIN(F_LayerGetDepth) {
    (void)self, (void)other;
    Value_SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_get_depth() - wrong number of arguments") || !Room()) return;
    if (CLayer* l = LayerArg(Room(), args, 0)) Value_SetReal(result, l->depth);
    else Console("layer_get_depth() - layer not found in current room\n");
}

LAYER_BUILTIN(F_LayerCreate) {
    (void)self, (void)other;
    Value_SetReal(result, -1);
    if (argc < 1) {
        Error_Show("layer_create() - must have at least 1 argument", false);
        return;
    }
    CRoom* room = Room();
    if (!room) return;
    const int32_t depth = JXGI32(args, 0);
    // A null name is passed when the script gave none; the name is then made below, since it is
    // built from the id that only exists once the layer does.
    CLayer* l = Layer_Create(room, depth, argc >= 2 ? JXGS(args, 1) : nullptr);
    if (!l) {
        Error_Show("layer_create() - can't create layer", false);
        return;
    }
    if (argc < 2) {
        char name[64];
        // The id is written in hexadecimal: layer 26 is named _layer_1a.
        std::snprintf(name, sizeof name, "%s_%x", "_layer", unsigned(l->id));
        Layer_SetName(l, name);
    }
    Value_SetReal(result, l->id);
}

LAYER_BUILTIN(F_LayerDestroy) {
    (void)self, (void)other;
    CLayer* l = LayerFor(result, -1, argc, 1, "layer_destroy() - wrong number of arguments", args);
    // A wrong count or a missing room ends here without the console line, which is kept for a
    // layer that was not found. The result is -1 after a successful destroy too.
    if (argc != 1 || !Room()) return;
    if (!l) {
        Console("layer_destroy() - layer not found in current room\n");
        return;
    }
    Layer_Destroy(Room(), l->id);
}

LAYER_BUILTIN(F_LayerDestroyInstances) {
    (void)self, (void)other;
    CLayer* l = LayerFor(result, -1, argc, 1, "layer_destroy_instances() - takes one argument", args);
    if (argc != 1 || !Room()) return;
    if (!l) {
        Console("layer_destroy_instances() - can't find specified layer\n");
        return;
    }
    for (CLayerElement* e = l->firstElement; e;) {
        // The next link is read before the removal, because the element must not be touched
        // afterwards. Elements of other kinds stay on the layer.
        CLayerElement* next = e->next;
        if (e->kind == LAYER_ELEMENT_INSTANCE) Layer_RemoveElement(Room(), l, e, true);
        e = next;
    }
}

// Works in two ways. In the current room the live instance itself is moved; in another room only
// an element carrying the instance id is placed on the layer. The result stays -1 on success as
// well.
LAYER_BUILTIN(F_LayerAddInstance) {
    (void)self, (void)other;
    Value_SetReal(result, -1);
    if (!CountIs(argc, 2, "layer_add_instance() - wrong number of arguments")) return;
    CRoom* room = Room();
    if (!room) return;
    CLayer* l = LayerArg(room, args, 0);
    if (!l) {
        Error_Show("layer_add_instance() - could not find specified layer in current room", false);
        return;
    }
    const int32_t id = JXGI32(args, 1);
    if (room == Layer_CurrentRoom()) {
        CInstance* inst = CInstance_FindById(id);
        if (!inst) {
            Error_Show("layer_add_instance() - could not find specified instance", false);
            return;
        }
        // Taken off its old layer first, so that the instance is not left on two layers.
        Layer_RemoveInstance(room, inst);
        Layer_AddInstanceToLayer(room, l, inst);
        return;
    }
    // The map is keyed by instance id. An element already on a layer for this id is removed first,
    // so the id is not listed twice in the room.
    if (CLayerElement** found = room->layers.instanceElementMap.Find(id)) {
        if (*found && (*found)->layer) Layer_RemoveInstanceIdFromLayer(room, (*found)->layer, id);
    }
    auto* e = static_cast<CLayerInstanceElement*>(Layer_TakeElement(LAYER_ELEMENT_INSTANCE));
    if (!e) return;
    e->id = Layer_NextElementId();
    // Only the id is recorded here, and it is not checked against the live instances. Code that
    // walks elements must therefore allow for a null instance pointer.
    e->instanceId = id;
    Layer_LinkElement(room, l, e, false);
}

// Answers 1 when found and leaves -1 otherwise, never 0.
LAYER_BUILTIN(F_LayerHasInstance) {
    (void)self, (void)other;
    Value_SetReal(result, -1);
    if (!CountIs(argc, 2, "layer_has_instance() - wrong number of arguments")) return;
    CRoom* room = Room();
    if (!room) return;
    CLayer* l = LayerArg(room, args, 0);
    if (!l) {
        Console("layer_has_instance() - could not find specified layer in current room\n");
        return;
    }
    const int32_t value = JXGI32(args, 1);
    // Below 100000 the value is an object index, and one instance of that object or of a
    // descendant is enough. From 100000 up it is an instance id.
    if (value < 100000) {
        for (CLayerElement* e = l->firstElement; e; e = e->next) {
            if (e->kind != LAYER_ELEMENT_INSTANCE) continue;
            const CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
            if (inst && (inst->object_index == value || (inst->object && inst->object->IsDescendantOf(value)))) {
                Value_SetReal(result, 1);
                return;
            }
        }
        return;
    }
    const CInstance* inst = CInstance_FindById(value);
    if (!inst) {
        Console("layer_has_instance() - could not find specified instance\n");
        return;
    }
    // Both conditions are needed: a matching layer id does not count while the on-layer flag is
    // clear.
    if (inst->layer == l->id && (inst->instanceFlags & INSTANCE_FLAG_ON_LAYER)) Value_SetReal(result, 1);
}

LAYER_BUILTIN(F_LayerSetVisible) {
    (void)self, (void)other;
    // The second argument is converted only after the layer is found, so a failed lookup never
    // reads it.
    CLayer* l = LayerFor(result, -1, argc, 2, "layer_set_visible() - wrong number of arguments", args);
    if (argc != 2 || !Room()) return;
    if (!l) Console("layer_set_visible() - could not find specified layer in current room\n");
    else l->visible = JXGB(args, 1);
}

LAYER_BUILTIN(F_LayerGetVisible) {
    (void)self, (void)other;
    // A hidden layer and a missing one both give 0; only the console line tells them apart.
    CLayer* l = LayerFor(result, 0, argc, 1, "layer_get_visible() - wrong number of arguments", args);
    if (argc != 1 || !Room()) return;
    if (!l) Console("layer_get_visible() - could not find specified layer in current room\n");
    else Value_SetReal(result, l->visible ? 1 : 0);
}

LAYER_BUILTIN(F_LayerExists) {
    (void)self, (void)other;
    // A missing layer is an ordinary answer here, so nothing goes to the console.
    if (LayerFor(result, 0, argc, 1, "layer_exists() - wrong number of arguments", args)) Value_SetReal(result, 1);
}

// Setters and getters of one f32 field.
template <float CLayer::*Field>
void SetField(RValue* result, int argc, RValue* args, const char* text) {
    // The member pointer picks the field at compile time, so one body serves position and speed.
    // The result is -1 whether or not the field was set.
    if (CLayer* l = LayerFor(result, -1, argc, 2, text, args)) l->*Field = JXGF(args, 1);
}
// The default is 0, so a missing layer reads the same as a field that holds 0.
template <float CLayer::*Field>
void GetField(RValue* result, int argc, RValue* args, const char* text) {
    if (CLayer* l = LayerFor(result, 0, argc, 1, text, args)) Value_SetReal(result, l->*Field);
}

// The casts and the call form one comma expression: the casts mark unused parameters and the last
// operand does the work.
LAYER_BUILTIN(F_LayerX) { (void)self, (void)other, SetField<&CLayer::x>(result, argc, args, "layer_x() - wrong number of arguments"); }
LAYER_BUILTIN(F_LayerY) { (void)self, (void)other, SetField<&CLayer::y>(result, argc, args, "layer_y() - wrong number of arguments"); }
LAYER_BUILTIN(F_LayerHSpeed) {
    (void)self, (void)other, SetField<&CLayer::hspeed>(result, argc, args, "layer_hspeed() - wrong number of arguments");
}
LAYER_BUILTIN(F_LayerVSpeed) {
    (void)self, (void)other, SetField<&CLayer::vspeed>(result, argc, args, "layer_vspeed() - wrong number of arguments");
}
LAYER_BUILTIN(F_LayerGetX) { (void)self, (void)other, GetField<&CLayer::x>(result, argc, args, "layer_get_x() - wrong number of arguments"); }
LAYER_BUILTIN(F_LayerGetY) { (void)self, (void)other, GetField<&CLayer::y>(result, argc, args, "layer_get_y() - wrong number of arguments"); }
LAYER_BUILTIN(F_LayerGetHSpeed) {
    (void)self, (void)other, GetField<&CLayer::hspeed>(result, argc, args, "layer_get_hspeed() - wrong number of arguments");
}
LAYER_BUILTIN(F_LayerGetVSpeed) {
    (void)self, (void)other, GetField<&CLayer::vspeed>(result, argc, args, "layer_get_vspeed() - wrong number of arguments");
}

template <int32_t CLayer::*Field>
void SetScript(RValue* result, int argc, RValue* args, const char* text, bool makesInstance) {
    // Shared by the two script fields and the shader, which are all plain int32_t members. Only
    // the script setters pass makesInstance.
    CLayer* l = LayerFor(result, -1, argc, 2, text, args);
    if (!l) return;
    l->*Field = JXGI32(args, 1);
    // Storing -1 clears the script and so asks for no script instance.
    if (makesInstance && l->*Field != -1) Layer_EnsureScriptInstance();
}
// The default of -1 equals the value of a cleared script, so the result alone does not show
// whether the layer exists.
template <int32_t CLayer::*Field>
void GetInt(RValue* result, int argc, RValue* args, const char* text) {
    if (CLayer* l = LayerFor(result, -1, argc, 1, text, args)) Value_SetReal(result, l->*Field);
}

LAYER_BUILTIN(F_LayerScriptBegin) {
    (void)self, (void)other;
    SetScript<&CLayer::beginScript>(result, argc, args, "layer_script_begin() - wrong number of arguments", true);
}
LAYER_BUILTIN(F_LayerScriptEnd) {
    (void)self, (void)other;
    SetScript<&CLayer::endScript>(result, argc, args, "layer_script_end() - wrong number of arguments", true);
}
LAYER_BUILTIN(F_LayerShader) {
    (void)self, (void)other;
    SetScript<&CLayer::shader>(result, argc, args, "layer_shader() - wrong number of arguments", false);
}
LAYER_BUILTIN(F_LayerGetScriptBegin) {
    (void)self, (void)other;
    GetInt<&CLayer::beginScript>(result, argc, args, "layer_get_script_begin() - wrong number of arguments");
}
LAYER_BUILTIN(F_LayerGetScriptEnd) {
    (void)self, (void)other;
    GetInt<&CLayer::endScript>(result, argc, args, "layer_get_script_end() - wrong number of arguments");
}
LAYER_BUILTIN(F_LayerGetShader) {
    (void)self, (void)other;
    GetInt<&CLayer::shader>(result, argc, args, "layer_get_shader() - wrong number of arguments");
}

// The id stays in force for later calls until another call replaces it or the reset puts back -1.
// A call without arguments changes nothing.
LAYER_BUILTIN(F_LayerSetTargetRoom) {
    (void)self, (void)other, (void)result;
    if (argc >= 1) g_LayerTargetRoom = JXGI32(args, 0);
}
LAYER_BUILTIN(F_LayerGetTargetRoom) {
    (void)self, (void)other, (void)argc, (void)args;
    Value_SetReal(result, g_LayerTargetRoom);
}
LAYER_BUILTIN(F_LayerResetTargetRoom) {
    (void)self, (void)other, (void)result, (void)argc, (void)args;
    g_LayerTargetRoom = -1;
}

// A wrong count or a missing room gives the number -1, while a room with no unmanaged layers gives
// an empty array. Scripts that index the result have to tell the two apart.
LAYER_BUILTIN(F_LayerGetAll) {
    (void)self, (void)other, (void)args;
    Value_SetReal(result, -1);
    if (!CountIs(argc, 0, "layer_get_all() - doesn't take any arguments")) return;
    CRoom* room = Room();
    if (!room) return;
    std::vector<double> ids;
    for (CLayer* l = room->layers.first; l; l = l->next)
        if (!l->managed) ids.push_back(l->id);
    Array_ReturnReals(result, ids);
}

LAYER_BUILTIN(F_LayerGetAllElements) {
    (void)self, (void)other;
    CLayer* l = LayerFor(result, -1, argc, 1, "layer_get_all_elements() - takes one argument", args);
    if (argc != 1 || !Room()) return;
    if (!l) {
        Console("layer_get_all_elements() - can't find specified layer\n");
        return;
    }
    std::vector<double> ids;
    // Elements of every kind are listed, in list order; an empty layer gives an empty array.
    for (CLayerElement* e = l->firstElement; e; e = e->next) ids.push_back(e->id);
    Array_ReturnReals(result, ids);
}

LAYER_BUILTIN(F_LayerGetName) {
    (void)self, (void)other;
    // A layer without a name gives an empty string, which keeps it distinct from the -1 of a
    // failed lookup.
    if (CLayer* l = LayerFor(result, -1, argc, 1, "layer_get_name() - takes a layer name or ID", args))
        Value_SetString(result, l->name ? l->name : "");
}

LAYER_BUILTIN(F_LayerDepth) {
    (void)self, (void)other;
    CLayer* l = LayerFor(result, -1, argc, 2, "layer_depth() - wrong number of parameters", args);
    if (argc != 2 || !Room()) return;
    if (!l) {
        Console("layer_depth() - can't find specified layer\n");
        return;
    }
    const int32_t depth = JXGI32(args, 1);
    // An unchanged depth stops here, so the layer is not placed again and no instance is queued
    // for a depth change.
    if (l->depth == depth) return;
    Layer_SetDepth(Room(), l, depth, false);
    for (CLayerElement* e = l->firstElement; e; e = e->next) {
        if (e->kind != LAYER_ELEMENT_INSTANCE) continue;
        CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
        if (!inst) continue;
        // Instances hold their own depth as a float, so each one on the layer is given the new
        // value and queued on the depth change list. Without this they would keep the old depth
        // after the layer had moved.
        inst->depth = float(depth);
        DepthChangeList_Add(inst);
    }
}

// The element lookups that report a missing room and element on the console.
CLayerElement* ReportedElement(RValue* result, int argc, int want, RValue* args, const char* countText,
                               const char* name, CLayer** layer) {
    // Null tells the caller that the result is already -1 and that nothing is left to do. The bare
    // name is passed beside the count text because the two console lines are built from it.
    Value_SetReal(result, -1);
    if (!CountIs(argc, want, countText)) return nullptr;
    CRoom* room = Room();
    std::string line;
    if (!room) {
        Console((std::string(name) + "() - room is invalid\n").c_str());
        return nullptr;
    }
    CLayerElement* e = Layer_FindElement(room, JXGI32(args, 0), layer);
    if (!e) Console((std::string(name) + "() - can't find specified element\n").c_str());
    return e;
}

LAYER_BUILTIN(F_LayerGetElementLayer) {
    (void)self, (void)other;
    CLayer* l = nullptr;
    if (!ReportedElement(result, argc, 1, args, "layer_get_element_layer() - takes a single parameter",
                         "layer_get_element_layer", &l))
        return;
    // The element can be found while its layer comes back null, so this case has its own message
    // and leaves -1.
    if (!l) Console("layer_get_element_layer() - element is not on a valid layer\n");
    else Value_SetReal(result, l->id);
}

LAYER_BUILTIN(F_LayerGetElementType) {
    (void)self, (void)other;
    CLayer* l = nullptr;
    // The kind is returned as its raw number, so renumbering the element kinds would change what
    // scripts see. The layer is fetched only because the lookup fills it.
    if (CLayerElement* e = ReportedElement(result, argc, 1, args, "layer_get_element_type() - takes a single parameter",
                                           "layer_get_element_type", &l))
        Value_SetReal(result, e->kind);
}

LAYER_BUILTIN(F_LayerElementMove) {
    (void)self, (void)other;
    CLayer* l = nullptr;
    CLayerElement* e = ReportedElement(result, argc, 2, args, "layer_element_move() - takes two parameters",
                                       "layer_element_move", &l);
    if (!e) return;
    // An id only: a name argument reads as a number and finds nothing.
    CLayer* target = Layer_FindById(Room(), JXGI32(args, 1));
    if (!target) {
        Console("layer_element_move() - can't find target layer\n");
        return;
    }
    // Element and target were both looked up in the target room, so a move stays within one room.
    // The result remains -1 after a successful move.
    Layer_MoveElement(Room(), e, target);
}

LAYER_BUILTIN(F_LayerForceDrawDepth) {
    (void)self, (void)other, (void)result;
    if (argc != 2) {
        Error_Show("layer_force_draw_depth() - takes two parameters", false);
        return;
    }
    // Both are read before either is set: a depth whose conversion throws changes nothing.
    const bool force = JXGB(args, 0);
    const int32_t depth = JXGI32(args, 1);
    // The depth is stored even when forcing is switched off, so the getter reports the latest
    // value either way.
    g_LayerForceDrawDepth = force ? 1 : 0;
    // Limited to 16000 on both sides: 20000 is stored as 16000 and -20000 as -16000.
    g_LayerForcedDepth = std::clamp(float(depth), -16000.0f, 16000.0f);
}

LAYER_BUILTIN(F_LayerIsDrawDepthForced) {
    (void)self, (void)other, (void)argc, (void)args;
    Value_SetReal(result, g_LayerForceDrawDepth ? 1 : 0);
}

// Returns the stored depth after clamping, whether or not forcing is on;
// layer_is_draw_depth_forced tells if it applies.
LAYER_BUILTIN(F_LayerGetForcedDepth) {
    (void)self, (void)other, (void)argc, (void)args;
    Value_SetReal(result, g_LayerForcedDepth);
}

LAYER_BUILTIN(F_InstanceDeactivateLayer) {
    (void)self, (void)other;
    CLayer* l = LayerFor(result, 0, argc, 1, "instance_deactivate_layer() - wrong number of arguments", args);
    if (!l) return;
    for (CLayerElement* e = l->firstElement; e; e = e->next) {
        if (e->kind != LAYER_ELEMENT_INSTANCE) continue;
        CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
        if (!inst) continue;
        // The walk runs from the front and ends at the first instance already off. This relies on
        // active instances standing ahead of deactivated ones: with on, on, off, the first two are
        // switched and the third ends the loop.
        if (inst->instanceFlags & INSTANCE_FLAG_DEACTIVATED) break;
        inst->SetDeactivated(true);
        // Despite its name the list takes instances switched in either direction. The unique
        // append keeps an instance that is toggled twice from being entered twice.
        InstanceArray_AppendUnique(&g_InstancesActivated, inst);
    }
}

LAYER_BUILTIN(F_InstanceActivateLayer) {
    (void)self, (void)other;
    CLayer* l = LayerFor(result, 0, argc, 1, "instance_activate_layer() - wrong number of arguments", args);
    if (!l) return;
    // The mirror of the deactivating walk: it starts at the back, where the deactivated instances
    // are expected, and ends at the first active one. A change to the order of instances on a
    // layer has to suit both loops.
    for (CLayerElement* e = l->lastElement; e; e = e->prev) {
        if (e->kind != LAYER_ELEMENT_INSTANCE) continue;
        CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
        if (!inst) continue;
        if (!(inst->instanceFlags & INSTANCE_FLAG_DEACTIVATED)) break;
        inst->SetDeactivated(false);
        InstanceArray_AppendUnique(&g_InstancesActivated, inst);
    }
}

LAYER_BUILTIN(F_LayerInstanceGetInstance) {
    (void)self, (void)other;
    Value_SetReal(result, -4);
    if (!CountIs(argc, 1, "layer_instance_get_instance() - wrong number of arguments")) return;
    // The element is asked for by kind, which is what the cast relies on. The stored id is
    // returned rather than read through the instance pointer, so an element that carries only an
    // id, as layer_add_instance makes for another room, still answers.
    if (auto* e = static_cast<CLayerInstanceElement*>(ElementArg(Room(), args, 0, LAYER_ELEMENT_INSTANCE)))
        Value_SetReal(result, e->instanceId);
}

// A function can be reached by scripts only through its row here. The number is the full argument
// count: layer_create lists 2 although its own check accepts 1, so the checks inside the functions
// still matter.
constexpr BuiltinEntry kLayerBuiltins[] = {
    {"layer_get_id", F_LayerGetId, 1},
    {"layer_get_id_at_depth", F_LayerGetIdAtDepth, 1},
    {"layer_get_depth", F_LayerGetDepth, 1},
    {"layer_create", F_LayerCreate, 2},
    {"layer_destroy", F_LayerDestroy, 1},
    {"layer_destroy_instances", F_LayerDestroyInstances, 1},
    {"layer_add_instance", F_LayerAddInstance, 2},
    {"layer_has_instance", F_LayerHasInstance, 2},
    {"layer_set_visible", F_LayerSetVisible, 2},
    {"layer_get_visible", F_LayerGetVisible, 1},
    {"layer_exists", F_LayerExists, 1},
    {"layer_x", F_LayerX, 2},
    {"layer_y", F_LayerY, 2},
    {"layer_hspeed", F_LayerHSpeed, 2},
    {"layer_vspeed", F_LayerVSpeed, 2},
    {"layer_get_x", F_LayerGetX, 1},
    {"layer_get_y", F_LayerGetY, 1},
    {"layer_get_hspeed", F_LayerGetHSpeed, 1},
    {"layer_get_vspeed", F_LayerGetVSpeed, 1},
    {"layer_script_begin", F_LayerScriptBegin, 2},
    {"layer_script_end", F_LayerScriptEnd, 2},
    {"layer_shader", F_LayerShader, 2},
    {"layer_get_script_begin", F_LayerGetScriptBegin, 1},
    {"layer_get_script_end", F_LayerGetScriptEnd, 1},
    {"layer_get_shader", F_LayerGetShader, 1},
    {"layer_set_target_room", F_LayerSetTargetRoom, 1},
    {"layer_get_target_room", F_LayerGetTargetRoom, 0},
    {"layer_reset_target_room", F_LayerResetTargetRoom, 0},
    {"layer_get_all", F_LayerGetAll, 0},
    {"layer_get_all_elements", F_LayerGetAllElements, 1},
    {"layer_get_name", F_LayerGetName, 1},
    {"layer_depth", F_LayerDepth, 2},
    {"layer_get_element_layer", F_LayerGetElementLayer, 1},
    {"layer_get_element_type", F_LayerGetElementType, 1},
    {"layer_element_move", F_LayerElementMove, 2},
    {"layer_force_draw_depth", F_LayerForceDrawDepth, 2},
    {"layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, 0},
    {"layer_get_forced_depth", F_LayerGetForcedDepth, 0},
    {"instance_activate_layer", F_InstanceActivateLayer, 1},
    {"instance_deactivate_layer", F_InstanceDeactivateLayer, 1},
    {"layer_instance_get_instance", F_LayerInstanceGetInstance, 1},
};

}  // namespace

// The table is passed as a template argument, so it has to remain an object with static storage
// and cannot become a local variable.
void Layer_RegisterLayerBuiltins() { Builtins_AddTable<kLayerBuiltins>(); }
