// js_instance_accessors.cpp - the built-in variables of a game instance as accessor members. Every
// instance of such a game has them from its creation on, but a game makes thousands of instances
// a second (bullets), and 80-odd accessor pairs each would cost more than the instance itself:
// an instance is only flagged when it is made, and its members are made the first time a reader
// looks at its members by name or lists them (Object_MakeVariableAccessors). A member the instance
// was given under such a name before then keeps its value, as it would have replaced the accessor.
// The pairs hold nothing of an instance (their routines take the instance they are called on), and
// no reader hands a pair of an instance out (an instance answers the property protocol with no
// members): every instance holds the same pairs, made once a run and kept as collector roots.
#include "scriptlib/library/js_instance_accessors.h"

#include <cstdint>
#include <vector>

#include "runtime/code/variable_builtins.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/instance/instance.h"
#include "runtime/instance/instance_services.h"
#include "runtime/object/object.h"
#include "runtime/object/object_services.h"
#include "runtime/object/variable_map.h"
#include "runtime/script/script_function.h"
#include "runtime/value/value.h"
#include "scriptlib/library/script_global.h"

namespace {

struct AccessorMember {
    int32_t variable;  // the built-in variable's id
    int32_t member;    // the member number of its name
};

// The member numbers of the run, given when the first instance is made (where making every
// instance's members at its creation gives them their numbers).
struct AccessorTable {
    bool numbered = false;
    std::vector<AccessorMember> members;  // in the order of the built-in variable table
    std::vector<bool> isMember;           // by member number
    int32_t callId = -1, lengthId = -1;   // the accessor functions' "[[Call_Cpp_Builtin]]" and "length"
    std::vector<JXObjectBase*> pairs;     // beside `members`, made with the first instance's members
};
AccessorTable g_table;

void CollectPairs(void*, CGCGeneration* generation) {
    for (JXObjectBase* pair : g_table.pairs) generation->PushRoot(pair, true);
}
void MarkPairs(void*, uint32_t* bits, int32_t limit) {
    for (JXObjectBase* pair : g_table.pairs) GC_Mark(pair, bits, limit);
}
void PairsFreed(void*) { g_table.pairs.clear(); }
const GCRootSource kPairRoots{CollectPairs, MarkPairs, PairsFreed, nullptr};

// One pair per member; each is a root from the moment it is kept.
void MakePairs() {
    g_table.pairs.reserve(g_table.members.size());
    for (const AccessorMember& m : g_table.members) {
        const BuiltInVariable* var = Variable_BuiltIn_Get(m.variable);
        g_table.pairs.push_back(JS_NewCppAccessorPairWithIds(var ? var->getter : nullptr, var ? var->setter : nullptr,
                                                             g_table.callId, g_table.lengthId));
    }
}

void NumberMembers(JXObjectBase* inst) {
    g_table.numbered = true;
    auto slotFor = Object_Services().slotFor;
    if (!slotFor) return;
    for (int32_t i = 0; i < Variable_BuiltIn_Count(); ++i) {
        const char* name = Variable_BuiltIn_GetName(i);
        const BuiltInVariable* var = Variable_BuiltIn_Get(i);
        if (!name || !var || JS_IsGlobalBuiltinVariableName(name)) continue;
        if (g_table.callId < 0 && (var->getter || var->setter)) {
            g_table.callId = slotFor(inst, "[[Call_Cpp_Builtin]]");
            g_table.lengthId = slotFor(inst, "length");
        }
        const int32_t member = slotFor(inst, name);
        if (member < 0) continue;
        g_table.members.push_back(AccessorMember{i, member});
        if (static_cast<size_t>(member) >= g_table.isMember.size()) g_table.isMember.resize(static_cast<size_t>(member) + 1);
        g_table.isMember[static_cast<size_t>(member)] = true;
    }
}

bool IsAccessorMember(int32_t member) {
    return member >= 0 && static_cast<size_t>(member) < g_table.isMember.size() && g_table.isMember[static_cast<size_t>(member)];
}

void MakeAccessors(JXObjectBase* obj, int32_t memberId) {
    if (!obj->IsInstance()) return;
    if (memberId >= 0 && !IsAccessorMember(memberId)) return;
    obj->flags &= static_cast<uint8_t>(~OBJECT_FLAG_VARIABLE_ACCESSORS_PENDING);
    if (g_table.pairs.empty()) MakePairs();
    for (size_t i = 0; i < g_table.members.size(); ++i) {
        const int32_t member = g_table.members[i].member;
        // A member slot made without a value (a lookup that makes the slot it misses) is no
        // member: the accessor takes it.
        const RValue* own = obj->variableMap ? obj->variableMap->FindEntry(member) : nullptr;
        if (own && own->Kind() != KIND_UNSET) continue;
        // Stored whatever the instance's extensibility says now: it was extensible when made. The
        // instance may be old by now: the store passes the write barrier.
        JS_SetObjectMember(obj, member, g_table.pairs[i], PROP_ENUMERABLE);
    }
}

}  // namespace

void JS_InstanceAccessors_OnCreated(CInstance* inst) {
    JXObjectBase* obj = inst;
    if (!g_table.numbered) NumberMembers(obj);
    if (!g_table.members.empty()) obj->flags |= OBJECT_FLAG_VARIABLE_ACCESSORS_PENDING;
}

void JS_InstanceAccessors_Setup() {
    g_table = AccessorTable{};
    GC_AddRootSource(&kPairRoots);
    ObjectServices objects = Object_Services();
    objects.makeVariableAccessors = MakeAccessors;
    Object_SetServices(&objects);
    InstanceServices instances = Instance_Services();
    instances.onInstanceCreated = GC_IsGenerational() ? JS_InstanceAccessors_OnCreated : nullptr;
    Instance_SetServices(instances);
}
