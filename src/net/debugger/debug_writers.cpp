// debug_writers.cpp - the payload writers of the remote debugger's replies (see debug_writers.h).
#include "net/debugger/debug_writers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "data/ds/ds_grid.h"
#include "data/ds/ds_list.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_priority.h"
#include "data/ds/ds_queue.h"
#include "data/ds/ds_stack.h"
#include "data/ds/ds_tables.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/state_manager.h"
#include "net/debugger/debug_state.h"
#include "runtime/code/code.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/script.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables.h"
#include "runtime/instance/instance.h"
#include "runtime/object/object.h"
#include "runtime/object/variable_map.h"
#include "runtime/script/property_iterator.h"
#include "runtime/script/script_property.h"
#include "runtime/support/console.h"
#include "runtime/value/value.h"
#include "runtime/vm/vm.h"
#include "runtime/vm/vm_debug.h"
#include "world/objects/builtin_variables.h"
#include "world/objects/object_definition.h"
#include "world/timeline.h"

namespace {

// Turns the running game's state into reply payloads: values, variables, calls, instances, ds
// containers, globals and the game structure. Values go through Debug_WriteValue, which also notes
// the pointers it sends so that a later request may name them. Lists whose length is not known
// beforehand start with a count word patched afterwards. The structure and the globals writers
// share the record of names already sent, so version 2 need not repeat them.
// Debug_WriteGameStructure begins and finishes its own packet; the other writers append to a reply
// begun by the caller.
constexpr int32_t kPageItems = 50;
constexpr int32_t kGridCellsAtOnce = 400;
constexpr int32_t kEventTypes = 15;
// In version 2 Debug_WriteGlobals sends the name with every id from here up and does not track it,
// which bounds how far that writer grows g_sentNames.
constexpr int32_t kGlobalNameIds = 100000;

// Whose global names were sent in this connection, by id.
std::vector<uint8_t> g_sentNames;

// Counts what was written after a placeholder: the number of records between two sizes is not
// known, so writers count as they go.
class CountedList {
public:
    // The placeholder goes out at construction, so the object has to be created exactly where the
    // count belongs in the stream.
    explicit CountedList(DebugReply& reply) : m_reply(reply), m_at(reply.Placeholder()) {}
    void Add() { ++m_count; }
    // Patching on destruction covers early returns as well: a writer that leaves before its first
    // Add has sent a valid empty list with count 0.
    ~CountedList() { m_reply.Patch(m_at, m_count); }

private:
    DebugReply& m_reply;
    // An offset, not a pointer: the reply's bytes may move when the vector grows.
    size_t m_at;
    uint32_t m_count = 0;
};

}  // namespace

// The stored kind word goes first and tells the reader which payload follows. Kinds without a
// case, undefined among them, consist of that word alone. The value must not be null.
void Debug_WriteValue(DebugReply& reply, const RValue* value) {
    reply.U32(value->kind);
    switch (value->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL: reply.F64(value->val); break;
    case KIND_STRING: reply.Text(value->str ? value->str->text : nullptr); break;
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_OBJECT:
        reply.Pointer(value->ptr);
        // Debug_KnownPointer later demands the same pointer with the same kind, so both are
        // recorded here. A null pointer is sent but not noted.
        Debug_NotePointer(value->ptr, value->Kind());
        break;
    case KIND_INT32: reply.S32(value->v32); break;
    case KIND_INT64: reply.U64(static_cast<uint64_t>(value->v64)); break;
    default: break;
    }
}

// Sends id and value pairs, each id being the map key shifted by base: with base 100000, key 5
// goes out as 100005. An unwanted or missing instance still sends the count, as 0, which keeps the
// reply's layout intact.
void Debug_WriteInstanceVariables(DebugReply& reply, CInstance* instance, bool wanted, int32_t base) {
    CountedList list(reply);
    if (!wanted || !instance || !instance->variableMap) return;
    int32_t cursor = 0, key = 0;
    while (const RValue* v = instance->variableMap->Next(&cursor, &key)) {
        if (v->Kind() == KIND_UNSET) continue;
        reply.S32(base + key);
        Debug_WriteValue(reply, v);
        list.Add();
    }
}

// Like Debug_WriteInstanceVariables but with unshifted ids, and ids at or above limit are left
// out. An object with a slot array sends the slot index as the id; otherwise the keys of its
// variable map serve.
void Debug_WriteObjectVariables(DebugReply& reply, JXScriptObject* object, bool wanted, int32_t limit) {
    CountedList list(reply);
    if (!wanted || !object) return;
    if (object->slots) {
        for (int32_t i = 0; i < object->slotCount && i < limit; ++i) {
            if (object->slots[i].Kind() == KIND_UNSET) continue;
            reply.S32(i);
            Debug_WriteValue(reply, &object->slots[i]);
            list.Add();
        }
        // Slots take precedence: once they exist the variable map is not looked at.
        return;
    }
    if (const CVariableMap* map = object->variableMap) {
        int32_t cursor = 0, key = 0;
        while (const RValue* v = map->Next(&cursor, &key)) {
            if (v->Kind() == KIND_UNSET || key >= limit) continue;
            reply.S32(key);
            Debug_WriteValue(reply, v);
            list.Add();
        }
    }
}

// Sends members as name and value pairs instead of ids. A null object gives an empty list;
// instances are read from their variable map, other objects through the property iterator.
void Debug_WriteStructMembers(DebugReply& reply, JXObjectBase* object) {
    CountedList list(reply);
    if (!object) return;
    if (object->IsInstance()) {
        // An instance (self or other sent as an object value) shows its variables by name, in
        // the order the property iterator gives members: by id.
        const CVariableMap* map = object->variableMap;
        std::vector<int32_t> ids;
        int32_t cursor = 0, key = 0;
        while (map && map->Next(&cursor, &key)) ids.push_back(key);
        // The ids are gathered first and sorted because the walk of the map promises no order of
        // its own.
        std::sort(ids.begin(), ids.end());
        for (int32_t id : ids) {
            // With no map the id list is empty, so this loop never dereferences a null map.
            const RValue* value = map->FindEntry(id);
            if (!value || value->Kind() == KIND_UNSET) continue;
            reply.Text(Code_Variable_InstanceName(id));
            Debug_WriteValue(reply, value);
            list.Add();
        }
        return;
    }
    CPropertyIterator it(object);
    RValue name;
    Value_InitUndefined(&name);
    while (it.Next(&name)) {
        RValue value;
        Value_InitUndefined(&value);
        const char* text = name.Kind() == KIND_STRING && name.str ? name.str->text : nullptr;
        if (text) JS_GetOwnProperty(object, &value, text);
        // A name that is not a string goes out as "<null>" with an undefined value, and is still
        // counted, so names and values stay paired.
        reply.Text(text);
        Debug_WriteValue(reply, &value);
        list.Add();
        Value_Free(&value);
        Value_Free(&name);
    }
}

// Writes the running call's arguments, then a counted list of calls with their addresses,
// instances, arguments and locals. The single word 0xFFFFFFFF means the stack was not asked for,
// which differs from an empty stack: that sends argument count 0 and call count 0.
void Debug_WriteCallStack(DebugReply& reply, VMExecContext* ctx, bool wanted) {
    if (!wanted) {
        reply.U32(0xFFFFFFFFu);
        return;
    }
    VMDebugCall current;
    const bool running = VM_DebugCurrentCall(&current);
    // Without a running call `current` holds nothing to read, so the count is 0 and the loop's
    // test of `running` keeps its arguments untouched.
    reply.U32(running ? static_cast<uint32_t>(current.argumentCount) : 0);
    for (int32_t i = 0; running && i < current.argumentCount; ++i) Debug_WriteValue(reply, &current.arguments[i]);
    CountedList list(reply);
    // Returning here still leaves a call count of 0, patched in by the list's destructor.
    if (!ctx) return;
    for (const VMDebugCall& call : VM_DebugCalls(ctx)) {
        reply.Pointer(call.codeStart);
        reply.U32(static_cast<uint32_t>(call.position));
        // A missing self or other is sent as id 0.
        reply.U32(call.self ? static_cast<uint32_t>(call.self->id) : 0u);
        reply.U32(call.other ? static_cast<uint32_t>(call.other->id) : 0u);
        reply.U32(static_cast<uint32_t>(call.argumentCount));
        for (int32_t i = 0; i < call.argumentCount && call.arguments; ++i) Debug_WriteValue(reply, &call.arguments[i]);
        // Locals are sent under their own ids, and only those below 200000.
        Debug_WriteObjectVariables(reply, call.locals, true, 200000);
        list.Add();
    }
}

// Writes the total and the number of items that follow, and returns the latter for the caller's
// loop. A negative start asks for the whole container: it is sent if it fits one page, otherwise
// only the total goes out with 0 items and the debugger has to ask by position. On return start is
// never negative, so callers can index with it.
int32_t Debug_WritePageCount(DebugReply& reply, int32_t total, int32_t* start) {
    reply.U32(static_cast<uint32_t>(total));
    int32_t items;
    if (*start >= 0) {
        // With 120 items, start 100 gives 20, start 0 gives 50, and start 130 is clamped from -10
        // to 0.
        items = std::clamp(total - *start, 0, kPageItems);
    } else {
        *start = 0;
        items = total <= kPageItems ? total : 0;
    }
    reply.U32(static_cast<uint32_t>(items));
    return items;
}

// Sends one instance as a fixed sequence of words followed by its variables. The reader finds
// fields by position alone, so absent parts are filled with defaults and the order must not
// change. The instance must not be null.
void Debug_WriteInstance(DebugReply& reply, CInstance* inst, bool version2) {
    // The box is brought up to date first, since its four edges are sent below straight from the
    // fields.
    if (inst->instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) inst->ComputeBoundingBox(true);
    reply.U32(static_cast<uint32_t>(inst->id));
    reply.U32(static_cast<uint32_t>(inst->object_index));
    reply.F32(inst->x);
    reply.F32(inst->y);
    // Speed is the length of the velocity vector: components 3 and 4 give 5.
    const float speed = std::sqrt(inst->HSpeed() * inst->HSpeed() + inst->VSpeed() * inst->VSpeed());
    for (float f : {inst->Direction(), inst->Friction(), inst->Gravity(), inst->GravityDirection(), inst->HSpeed(),
                    inst->VSpeed(), speed, inst->xprevious, inst->yprevious})
        reply.F32(f);
    // The cast keeps the bits, so an index of -1 travels as 0xFFFFFFFF.
    reply.U32(static_cast<uint32_t>(inst->sprite_index));
    reply.F32(inst->ImageAlpha());
    reply.F32(inst->ImageAngle());
    reply.U32(inst->ImageBlend());
    reply.F32(inst->GetImageIndex());
    reply.U32(static_cast<uint32_t>(static_cast<int32_t>(inst->GetImageNumber())));
    reply.F32(inst->image_speed);
    reply.F32(inst->ImageXScale());
    reply.F32(inst->ImageYScale());
    for (int32_t i = 0; i < 12; ++i) reply.U32(static_cast<uint32_t>(inst->GetAlarm(i)));
    // An instance may have no path state. Its path fields then go out as index -1 and zeros, and
    // the timeline fields further down, kept in the same record, as -1.
    const CInstancePathState* path = inst->PathStateIfAny();
    reply.U32(static_cast<uint32_t>(path ? path->path_index : -1));
    reply.F32(path ? path->path_position : 0.0f);
    reply.F32(path ? path->path_positionprevious : 0.0f);
    reply.U32(static_cast<uint32_t>(path ? path->path_endaction : 0));
    reply.F32(path ? path->path_scale : 0.0f);
    reply.F32(path ? path->path_speed : 0.0f);
    reply.F32(path ? path->path_orientation : 0.0f);
    reply.F32(inst->xstart);
    reply.F32(inst->ystart);
    reply.U32((inst->instanceFlags & INSTANCE_FLAG_PERSISTENT) ? 1 : 0);
    reply.F32(inst->depth);
    reply.U32((inst->instanceFlags & INSTANCE_FLAG_VISIBLE) ? 1 : 0);
    reply.S32(inst->MaskIndex());
    reply.U32((inst->instanceFlags & INSTANCE_FLAG_SOLID) ? 1 : 0);
    reply.S32(inst->bbox_top);
    reply.S32(inst->bbox_bottom);
    reply.S32(inst->bbox_left);
    reply.S32(inst->bbox_right);
    const CSprite* sprite = Sprite_Get(inst->sprite_index);
    // Size and origin are scaled by the instance: a sprite 32 wide at scale 2 sends 64, and a
    // negative scale gives a negative width. Without a sprite all four are 0.
    reply.F32(sprite ? float(sprite->Width()) * inst->ImageXScale() : 0.0f);
    reply.F32(sprite ? float(sprite->Height()) * inst->ImageYScale() : 0.0f);
    reply.F32(sprite ? float(sprite->XOrigin()) * inst->ImageXScale() : 0.0f);
    reply.F32(sprite ? float(sprite->YOrigin()) * inst->ImageYScale() : 0.0f);
    Debug_WritePhysicsBlock(reply, inst);
    reply.U32(static_cast<uint32_t>(path ? path->timeline_index : -1));
    reply.U32((inst->instanceFlags & INSTANCE_FLAG_TIMELINE_RUNNING) ? 1 : 0);
    reply.F32(path ? path->timeline_speed : -1.0f);
    reply.F32(path ? path->timeline_position : -1.0f);
    reply.U32((inst->instanceFlags & INSTANCE_FLAG_TIMELINE_LOOP) ? 1 : 0);
    // Only version 2 has this word, so the variables that follow start four bytes later there.
    if (version2) reply.F32(static_cast<float>(inst->layer));
    Debug_WriteInstanceVariables(reply, inst, true, 100000);
}

// The block is 18 words in either case: 18 zeros without a body or physics hooks, otherwise 6
// flags and 12 reals. A field added below needs the zero count raised as well, or everything after
// the block shifts.
void Debug_WritePhysicsBlock(DebugReply& reply, CInstance* inst) {
    const BuiltInPhysicsHooks& physics = BuiltInVariables_PhysicsHooks();
    if (!inst || !inst->PhysicsBody() || !physics.get) {
        for (int32_t i = 0; i < 18; ++i) reply.U32(0);
        return;
    }
    // The body's fields as its built-in variables read them (angles in degrees).
    auto value = [&](const char* name) {
        RValue v;
        Value_InitUndefined(&v);
        // A field the hook does not answer, or answers with something other than a number or bool,
        // reads as 0. The number is taken before the value is freed.
        const double d = physics.get(inst, name, 0, &v) && (v.Kind() == KIND_NUMBER || v.Kind() == KIND_BOOL) ? v.val : 0.0;
        Value_Free(&v);
        return d;
    };
    auto flag = [&](const char* name) { reply.U32(value(name) != 0 ? 1 : 0); };
    auto real = [&](const char* name) { reply.F32(static_cast<float>(value(name))); };
    flag("phy_active");
    flag("phy_fixed_rotation");
    for (const char* name : {"phy_angular_velocity", "phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x",
                             "phy_speed_y", "phy_position_x", "phy_position_y", "phy_rotation"})
        real(name);
    flag("phy_bullet");
    real("phy_com_x");
    real("phy_com_y");
    flag("phy_dynamic");
    flag("phy_kinematic");
    real("phy_inertia");
    real("phy_mass");
    flag("phy_sleeping");
}

// Sends a count of state words and then the words; a count of 0 means the state was not wanted.
void Debug_WriteGPUState(DebugReply& reply, bool wanted) {
    if (!wanted) {
        reply.U32(0);
        return;
    }
    // 38 is the 35 render states plus colour, alpha and the 3D flag, and has to change with them.
    reply.U32(38);
    uint8_t states[35 * 4];
    CStateManager::WriteRenderStates(states);
    reply.Bytes(states, sizeof states);
    reply.U32(GR_GetColour());
    // Alpha becomes a byte: 0.5 gives 127.5, rounded to 128. The clamp keeps values outside 0 to 1
    // within 0 to 255.
    reply.U32(static_cast<uint32_t>(std::clamp(std::lround(GR_GetAlpha() * 255.0f), 0L, 255L)));
    reply.U32(Debug_Services().threeD && Debug_Services().threeD() ? 1 : 0);
}

// ----- ds -----

void Debug_WriteDsDump(DebugReply& reply, int32_t kind, int32_t index, int32_t start) {
    // Each case returns once it has written its container. A break means the container is missing
    // or the kind unknown, and leads to the 0xFFFFFFFF at the end, sent before any other word.
    switch (kind) {
    case 0: {
        CDS_List* list = g_DsLists.Get(index);
        if (!list) break;
        const int32_t items = Debug_WritePageCount(reply, list->GetCount(), &start);
        for (int32_t i = 0; i < items; ++i) Debug_WriteValue(reply, list->GetItem(start + i));
        return;
    }
    case 1: {
        // Held from the lookup through the walk, so the map found stays the one being read. Both
        // ways out of this case must release it.
        DsMutex_Lock();
        CDS_Map* map = g_DsMaps.Get(index);
        if (!map) {
            DsMutex_Unlock();
            break;
        }
        const int32_t total = map->GetCount();
        const int32_t items = Debug_WritePageCount(reply, total, &start);
        int32_t n = 0, written = 0;
        map->ForEach([&](const CDS_Map::Entry* e) {
            // n counts entries visited and written those sent: with start 50 and 20 items, the
            // first 50 are passed over and entries 50 to 69 go out.
            if (n++ < start || written >= items) return;
            Debug_WriteValue(reply, &e->key);
            Debug_WriteValue(reply, &e->value);
            ++written;
        });
        DsMutex_Unlock();
        if (written < items) {
            MainConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", total, start, items);
            // The reply announced `items` entries: the missing ones go as undefined pairs.
            RValue undefined;
            Value_InitUndefined(&undefined);
            for (; written < items; ++written) {
                Debug_WriteValue(reply, &undefined);
                Debug_WriteValue(reply, &undefined);
            }
        }
        return;
    }
    case 2: {
        CDS_Stack* stack = g_DsStacks.Get(index);
        if (!stack) break;
        const int32_t count = stack->GetCount();
        const int32_t items = Debug_WritePageCount(reply, count, &start);
        // Positions count from the top, which is the last item: with 10 items, position 0 reads
        // index 9.
        for (int32_t i = 0; i < items; ++i) Debug_WriteValue(reply, &stack->Items()[count - 1 - (start + i)]);
        return;
    }
    case 3: {
        CDS_Queue* queue = g_DsQueues.Get(index);
        if (!queue) break;
        const int32_t items = Debug_WritePageCount(reply, queue->GetSize(), &start);
        for (int32_t i = 0; i < items; ++i) Debug_WriteValue(reply, queue->ItemFromHead(start + i));
        return;
    }
    case 4: {
        CDS_Priority* priority = g_DsPriorities.Get(index);
        if (!priority) break;
        const int32_t items = Debug_WritePageCount(reply, priority->GetCount(), &start);
        for (int32_t i = 0; i < items; ++i) {
            Debug_WriteValue(reply, &priority->Values()[start + i]);
            const RValue& p = priority->Priorities()[start + i];
            // The priority follows its value as a bare double without a kind word, so one that is
            // not a number or bool has to be sent as 0.
            reply.F64(p.Kind() == KIND_NUMBER || p.Kind() == KIND_BOOL ? p.val : 0.0);
        }
        return;
    }
    case 5: {
        CDS_Grid* grid = g_DsGrids.Get(index);
        if (!grid) break;
        const int32_t w = grid->GetWidth(), h = grid->GetHeight();
        reply.U32(static_cast<uint32_t>(w));
        reply.U32(static_cast<uint32_t>(h));
        int32_t first = 0, columns = 0;
        if (start < 0) {
            // Grids are paged by column, not by item. A negative start sends every column if the
            // grid has at most 400 cells: 20 by 20 goes whole, 30 by 20 sends 0 columns. The
            // 64-bit product keeps large sizes from overflowing.
            columns = int64_t(w) * h <= kGridCellsAtOnce ? w : 0;
        } else if (start < w) {
            // A start inside the width picks that single column, of whatever height; one past the
            // width leaves 0 columns.
            first = start;
            columns = 1;
        }
        reply.U32(static_cast<uint32_t>(columns));
        // Cells go column by column, each from top row to bottom, matching the column count just
        // sent.
        for (int32_t x = first; x < first + columns; ++x)
            for (int32_t y = 0; y < h; ++y) Debug_WriteValue(reply, grid->Cell(x, y));
        return;
    }
    default: break;
    }
    reply.U32(0xFFFFFFFFu);
}

// The order here is not that of the kind numbers in Debug_WriteDsDump: stacks come before maps.
void Debug_WriteDsCounts(DebugReply& reply) {
    reply.U32(static_cast<uint32_t>(g_DsLists.count));
    reply.U32(static_cast<uint32_t>(g_DsStacks.count));
    reply.U32(static_cast<uint32_t>(g_DsMaps.count));
    reply.U32(static_cast<uint32_t>(g_DsQueues.count));
    reply.U32(static_cast<uint32_t>(g_DsPriorities.count));
    reply.U32(static_cast<uint32_t>(g_DsGrids.count));
}

// ----- globals -----

void Debug_ResetSentNames() { g_sentNames.clear(); }

// Sends each set global as id, name in version 2 only, and value. The name goes along the first
// time an id is sent; after that a zero length takes its place.
void Debug_WriteGlobals(DebugReply& reply, bool wanted, bool version2) {
    CountedList list(reply);
    if (!wanted) return;
    JXObjectBase* global = Variable_GlobalObject();
    const CVariableMap* map = global ? global->variableMap : nullptr;
    auto writeOne = [&](int32_t slot, const RValue* v) {
        // Must come before anything is written, or the reply would hold an id that is not counted.
        if (v->Kind() == KIND_UNSET) return;
        const int32_t id = slot;
        reply.S32(id);
        if (version2) {
            bool send = id >= kGlobalNameIds;
            if (!send) {
                // Grows with 64 ids to spare: id 10 on an empty record makes room for 74, so a run
                // of rising ids does not resize each time.
                if (size_t(id) >= g_sentNames.size()) g_sentNames.resize(size_t(id) + 64, 0);
                send = !g_sentNames[size_t(id)];
                g_sentNames[size_t(id)] = 1;
            }
            if (send) {
                const char* name = Code_Variable_GlobalName(id);
                MainConsole->Output("Sending global name: varind:%d name:%s\n", id, name ? name : "<null>");
                reply.Text(name);
            } else {
                // Cannot be mistaken for a name: Text counts the closing zero, so even an empty
                // name has length 1.
                reply.U32(0);
            }
        }
        Debug_WriteValue(reply, v);
        list.Add();
    };
    // The cast to a script object is made only after instances are ruled out. Slots, where
    // present, are sent in place of the map.
    if (global && !global->IsInstance()) {
        auto* object = static_cast<JXScriptObject*>(global);
        if (object->slots) {
            for (int32_t i = 0; i < object->slotCount; ++i) writeOne(i, &object->slots[i]);
            return;
        }
    }
    if (map) {
        int32_t cursor = 0, key = 0;
        while (const RValue* v = map->Next(&cursor, &key)) writeOne(key, v);
    }
}

// ----- the game structure -----

namespace {

constexpr uint32_t kTagVersion = 0x5645525F, kTagCode = 0x434F4445, kTagObjects = 0x4F424A5F,
                   kTagScripts = 0x53435254, kTagNames = 0x46554E43, kTagCreation = 0x43434F44,
                   kTagTimelines = 0x544D4C4E;

// Sends the byte length, the code and zero padding up to a multiple of four. The length word does
// not include the padding.
void WriteBytecode(DebugReply& reply, const VMBuffer* bytecode) {
    const uint32_t length = static_cast<uint32_t>(bytecode->length);
    reply.U32(length);
    // The debugger sees the code as the game wrote it: break words are ours, not the game's.
    const size_t at = reply.Size();
    // The code is copied first and the saved words are put back in the copy, so the breakpoints in
    // the running code stay in place.
    reply.Bytes(bytecode->code, length);
    for (int32_t i = 0; i < VM_BREAKPOINT_SLOTS; ++i) {
        const VMBreakpoint& b = VM_BreakpointTable()[i];
        // Only a breakpoint whose whole four-byte word lies within this buffer belongs to it.
        if (b.address >= bytecode->code && b.address + 4 <= bytecode->code + length) {
            // The breakpoint's distance from the start of the code is applied to the copy: with
            // the copy at 100, a break 8 bytes into the code is restored at 108.
            uint8_t* p = reply.Raw().data() + at + (b.address - bytecode->code);
            p[0] = uint8_t(b.savedWord);
            p[1] = uint8_t(b.savedWord >> 8);
            p[2] = uint8_t(b.savedWord >> 16);
            p[3] = uint8_t(b.savedWord >> 24);
        }
    }
    // A length of 10 adds two zero bytes, a length of 12 none.
    for (uint32_t pad = length; pad % 4; ++pad) reply.U8(0);
}

void WriteCodeSection(DebugReply& reply) {
    reply.U32(kTagCode);
    const size_t at = reply.Placeholder();
    // Counted by hand instead of with CountedList because the console line below needs the number
    // too.
    uint32_t n = 0;
    for (CCode* code = Code_ListHead(); code; code = code->next) {
        reply.U32(static_cast<uint32_t>(code->index));
        reply.Text(code->name);
        if (!code->bytecode || !code->bytecode->code)
            reply.U32(0);  // compiled to native code
        else
            WriteBytecode(reply, code->bytecode);
        ++n;
    }
    reply.Patch(at, n);
    MainConsole->Output("%d code buffers added (%d)\n", int(n), int(reply.Size()));
}

void WriteObjectsSection(DebugReply& reply) {
    reply.U32(kTagObjects);
    CountedList objects(reply);
    for (int32_t i = 0; i < Object_Count(); ++i) {
        CObject* object = Object_Get(i);
        // Empty slots are skipped, so the reader must take the object's number from the record and
        // not from its place in the list.
        if (!object) continue;
        reply.U32(static_cast<uint32_t>(object->index));
        reply.U32(object->flags);
        reply.U32(static_cast<uint32_t>(object->spriteIndex));
        reply.U32(static_cast<uint32_t>(object->maskIndex));
        reply.U32(static_cast<uint32_t>(object->depth));
        reply.U32(static_cast<uint32_t>(object->parentIndex));
        reply.Text(object->name);
        // Sends one counted list per event type, empty ones included. No type word is written: the
        // position among the 15 lists tells the type.
        for (int32_t type = 0; type < kEventTypes; ++type) {
            CountedList events(reply);
            int32_t cursor = 0;
            while (const EventMap::Entry* e = object->events.Next(&cursor)) {
                // The key holds the type in its upper 32 bits and the number within the type in
                // its lower 32. 0x300000001 is type 3, number 1, and only the 1 is sent.
                if (static_cast<int32_t>(e->key >> 32) != type || !e->value) continue;
                const CCode* code = e->value->code;
                reply.U32(static_cast<uint32_t>(e->key & 0xFFFFFFFF));
                reply.U32(static_cast<uint32_t>(code ? code->index : -1));
                reply.Pointer(code && code->bytecode ? code->bytecode->code : nullptr);
                reply.Text(code ? code->name : nullptr);
                events.Add();
            }
        }
        objects.Add();
    }
}

void WriteScriptsSection(DebugReply& reply) {
    reply.U32(kTagScripts);
    CountedList scripts(reply);
    for (int32_t i = 0; i < Script_Count(); ++i) {
        CScript* script = Script_Get(i);
        if (!script) continue;
        const CCode* code = script->GetCode();
        const VMBuffer* bytecode = code ? code->bytecode : nullptr;
        // An index of -1 also tells the reader that the two addresses are left out and the name
        // comes next.
        reply.S32(code && bytecode ? code->index : -1);
        if (code && bytecode) {
            reply.Pointer(bytecode->code);
            // The end address lies one past the last byte of the code.
            reply.Pointer(bytecode->code + bytecode->length);
        }
        reply.Text(Script_GetName(i));
        scripts.Add();
    }
}

void WriteNamesSection(DebugReply& reply, bool version2) {
    reply.U32(kTagNames);
    reply.U32(static_cast<uint32_t>(Code_Function_Count()));
    for (int32_t i = 0; i < Code_Function_Count(); ++i) {
        RFunction* fn = nullptr;
        Code_Function_Get(i, &fn, nullptr, nullptr);
        // A slot without a function sends "<null>" instead of being skipped, so a function's place
        // in the list remains its index.
        reply.Text(fn ? fn->Name() : nullptr);
    }
    // Version 2 leaves out this whole part, its count included, so the reader must know the mode
    // to find the globals.
    if (!version2) {
        const int32_t builtIns = std::max(Variable_BuiltIn_Count(), 0);
        reply.U32(static_cast<uint32_t>(builtIns));
        for (int32_t id = 0; id < builtIns; ++id) reply.Text(Variable_BuiltIn_GetName(id));
    }
    {
        CountedList globals(reply);
        for (int32_t id = 0; id < Code_Variable_GlobalCount(); ++id) {
            const char* name = Code_Variable_GlobalName(id);
            if (!name) continue;
            reply.S32(id);
            reply.Text(name);
            if (size_t(id) >= g_sentNames.size()) g_sentNames.resize(size_t(id) + 64, 0);
            // Marks the name as known, so Debug_WriteGlobals sends a zero length for this id from
            // now on.
            g_sentNames[size_t(id)] = 1;
            globals.Add();
        }
    }
    {
        CountedList scripts(reply);
        for (int32_t i = 0; i < Script_Count(); ++i) {
            // Script ids are offset by 100000: script 3 is listed as 100003. Unlike the scripts
            // section, empty slots are listed here too.
            reply.S32(i + 100000);
            reply.Text(Script_GetName(i));
            scripts.Add();
        }
    }
    // Without the service an empty extension list is sent, so that the next section's tag still
    // falls where the reader expects it.
    if (Debug_Services().writeExtensions)
        Debug_Services().writeExtensions(reply);
    else
        reply.U32(0);
}

void WriteTimelinesSection(DebugReply& reply) {
    reply.U32(kTagTimelines);
    reply.U32(static_cast<uint32_t>(std::max(TimeLine_SlotCount(), 0)));
    for (int32_t i = 0; i < TimeLine_SlotCount(); ++i) {
        const CTimeLine* timeline = TimeLine_Get(i);
        // An empty slot keeps its place with the name "<null>" and 0 moments, so the position
        // gives the timeline's index.
        reply.Text(timeline ? TimeLine_GetName(i) : nullptr);
        const int32_t moments = timeline ? timeline->GetMomentCount() : 0;
        reply.U32(static_cast<uint32_t>(moments));
        for (int32_t m = 0; m < moments; ++m) {
            const CCode* code = timeline->GetMomentCode(m);
            reply.U32(static_cast<uint32_t>(timeline->GetMomentTime(m)));
            reply.U32(static_cast<uint32_t>(code ? code->index : -1));
            reply.Pointer(code && code->bytecode ? code->bytecode->code : nullptr);
        }
    }
}

}  // namespace

// Builds the complete packet for command 2: Begin discards whatever the reply held, then the
// sections follow in fixed order, each behind its tag. The names section also marks the global
// names as sent, so building this packet changes what later globals replies contain.
void Debug_WriteGameStructure(DebugReply& reply, bool version2) {
    reply.Begin(2);
    reply.U32(kTagVersion);
    reply.U32(9);
    reply.U32(0);
    WriteCodeSection(reply);
    WriteObjectsSection(reply);
    WriteScriptsSection(reply);
    WriteNamesSection(reply, version2);
    // The room service writes everything after this tag; without it a slot count of 0 stands for
    // no rooms.
    reply.U32(kTagCreation);
    if (Debug_Services().writeRoomCreationCodes)
        Debug_Services().writeRoomCreationCodes(reply);
    else
        reply.U32(0);
    WriteTimelinesSection(reply);
    // Has to follow the last section, since it stores the size reached so far.
    reply.Finish();
    MainConsole->Output("Debug_SendGameStructure: packet size %d\n", int(reply.Size()));
}
