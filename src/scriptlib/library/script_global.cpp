// script_global.cpp - the global object's values and functions and the engine namespace object.
// The namespace lists every built-in function registered when the library is set up, every
// built-in constant and the global built-in variables as accessor pairs. Its members' names get
// their member numbers at the set-up; the members themselves (thousands of function objects) are
// made when anything first looks into the namespace, which most runs never do.
#include "scriptlib/library/script_global.h"
#include "scriptlib/library/script_library_util.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "runtime/code/constants.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/gc/gc.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/object/object_services.h"
#include "runtime/object/variable_map.h"
#include "runtime/object/script_ref.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/support/text_hash.h"
#include "runtime/value/value_convert.h"

namespace {

constexpr uint32_t kGlobalMethodFlags = PROP_CONFIGURABLE | PROP_WRITABLE;
JXScriptObject* g_namespace = nullptr;

// How many entries of each table a namespace lists: those there at its set-up (the tables only
// grow; entries added later were never its members).
struct NamespaceTables {
    int32_t functions = 0;
    int32_t constants = 0;
    int32_t variables = 0;
};
NamespaceTables CurrentTables() { return {Code_Function_Count(), Code_Constant_Count(), Variable_BuiltIn_Count()}; }

// A namespace whose members wait for their first reader, with the tables it lists. Newest last:
// a record freed and made again at the same address is the newer namespace.
struct PendingNamespace {
    JXObjectBase* ns;
    NamespaceTables tables;
};
std::vector<PendingNamespace> g_pending;

// Sorted for the binary search.
const char* const kGlobalVariableNames[] = {
    "application_surface", "argument", "argument0", "argument1", "argument10", "argument11", "argument12",
    "argument13", "argument14", "argument15", "argument2", "argument3", "argument4", "argument5", "argument6",
    "argument7", "argument8", "argument9", "argument_count", "argument_relative", "async_load",
    "background_alpha", "background_blend", "background_color", "background_colour", "background_foreground",
    "background_height", "background_hspeed", "background_htiled", "background_index", "background_showcolor",
    "background_showcolour", "background_visible", "background_vspeed", "background_vtiled", "background_width",
    "background_x", "background_xscale", "background_y", "background_yscale", "browser_height", "browser_width",
    "caption_health", "caption_lives", "caption_score", "current_day", "current_hour", "current_minute",
    "current_month", "current_second", "current_time", "current_weekday", "current_year", "cursor_sprite",
    "debug_mode", "delta_time", "display_aa", "error_last", "error_occurred", "event_action", "event_number",
    "event_object", "event_type", "fps", "fps_real", "game_display_name", "game_id", "game_project_name",
    "game_save_id", "health", "iap_data", "instance_count", "instance_id", "keyboard_key", "keyboard_lastchar",
    "keyboard_lastkey", "keyboard_string", "lives", "mouse_button", "mouse_lastbutton", "mouse_x", "mouse_y",
    "os_browser", "os_device", "os_type", "os_version", "pointer_invalid", "pointer_null", "program_directory",
    "room", "room_caption", "room_first", "room_height", "room_last", "room_persistent", "room_speed",
    "room_width", "score", "secure_mode", "show_health", "show_lives", "show_score", "temp_directory",
    "transition_color", "transition_kind", "transition_steps", "undefined", "view_angle", "view_camera",
    "view_current", "view_enabled", "view_hborder", "view_hport", "view_hspeed", "view_hview", "view_object",
    "view_surface_id", "view_vborder", "view_visible", "view_vspeed", "view_wport", "view_wview", "view_xport",
    "view_xview", "view_yport", "view_yview", "zephrin_version",
};

bool IsParseSpace(char c) { return c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

double NotANumber() { return std::numeric_limits<double>::quiet_NaN(); }

// The text of the first argument; false after the TypeError.
bool ArgumentText(const RValue* arg, std::string* out, const char* failure) {
    JSHeldValue s;
    const int32_t rc = F_JS_ToString(&s.v, arg);
    if (rc == 1) {
        JS_ThrowTypeError(failure);
        return false;
    }
    const char* t = rc == 0 ? Value_StringTextOrNull(&s.v) : nullptr;
    *out = t ? t : "";
    return true;
}

double NumberOf(int32_t argc, RValue* args) {
    JSHeldValue n;
    RValue undefinedValue;
    Value_InitUndefined(&undefinedValue);
    // An object without a usable valueOf or toString is a TypeError, as for Math's functions; a
    // kind the conversion leaves without a number reads as NaN, never as an argument error that
    // ends the game.
    const int32_t rc = F_JS_ToNumber(&n.v, argc >= 1 ? &args[0] : &undefinedValue);
    if (rc == 1) JS_ThrowTypeError("NoMessage");
    if (rc != 0 || n.v.Kind() != KIND_NUMBER) return NotANumber();
    return n.v.val;
}

int DigitValue(char c, int radix) {
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int i = 0; i < radix; ++i)
        if (c == kDigits[i] || c == kDigits[36 + i]) return i;
    return -1;
}

// The capacity a member map reaches when `members` distinct members are added one by one.
int32_t MapCapacityFor(int32_t members) {
    int32_t capacity = CVariableMap::kInitialCapacity;
    while (members > CVariableMap::ThresholdOf(capacity) + 1) capacity *= 2;
    return capacity;
}

// Where the namespace's members go as they are added in bulk: a member number met for the first
// time is known to be absent from the new object, so it is added without a lookup first (as the
// lookup would have added it); a number met again is found as before.
class MemberStore {
public:
    // highest: the largest of the member numbers to come (-1: none).
    MemberStore(JXScriptObject* holder, int32_t highest) : m_holder(holder) {
        // An object with a slot array, or one holding members already, takes the lookup path.
        if (holder->slots || (holder->variableMap && holder->variableMap->Count() > 0) || highest < 0) return;
        m_known.assign(static_cast<size_t>(highest) + 1, 0);
        m_bulk = true;
    }
    // The value of member `id`, its old content released.
    RValue* Slot(int32_t id) {
        if (m_bulk && id >= 0 && id < static_cast<int32_t>(m_known.size()) && !m_known[id]) {
            m_known[id] = 1;
            // The presized map takes the member in place; its words are all written next.
            if (CVariableMap* map = m_holder->variableMap)
                if (RValue* slot = map->AddAbsentInPlace(id)) return slot;
            return m_holder->AddAbsentVariable(id);
        }
        if (m_bulk && id >= 0 && id < static_cast<int32_t>(m_known.size())) m_known[id] = 1;
        RValue* slot = m_holder->GetVariableSlot(id);
        if (Value_NeedsRelease(slot)) Value_Release(slot);
        return slot;
    }
    void StoreObject(int32_t id, JXObjectBase* value, uint32_t attributes) {
        RValue* slot = Slot(id);
        slot->kind = KIND_OBJECT;
        slot->obj = value;
        slot->flags = attributes;
        GC_WriteBarrier(m_holder, value);
    }
    // As AddValue would by its name.
    void StoreValue(int32_t id, const RValue* value, uint32_t attributes) {
        RValue* slot = Slot(id);
        Value_CopyConstruct(slot, value);
        slot->flags = attributes;
    }

private:
    JXScriptObject* m_holder;
    std::vector<uint8_t> m_known;  // bytes, not bits: one test and one store per member
    bool m_bulk = false;
};

// The registry's entry i; null when the namespace leaves it out.
// Read from the table's view in line: the namespace reads every entry twice.
RFunction* FunctionAt(int32_t i, TRoutine* routine, int* argc) {
    if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(g_FunctionTable.count)) return nullptr;
    RFunction& rec = g_FunctionTable.records[i];
    *routine = rec.routine;
    *argc = rec.argc;
    return &rec;
}

// The value of constant i (its name into *name); null when the namespace leaves it out.
const RValue* ConstantAt(int32_t i, const char** name) {
    *name = Code_Constant_NameAt(i);
    const RValue* value = Code_Constant_ValueAt(i);
    return *name && value && std::strcmp(*name, "global") != 0 ? value : nullptr;
}

// The member numbers of the functions' names, then of the constants' (table order, the entries
// the namespace skips left out); *functions receives the number of functions among them.
std::vector<int32_t> NamespaceIds(const NamespaceTables& tables, int32_t* functions) {
    const int32_t functionCount = tables.functions, constantCount = tables.constants;
    std::vector<const char*> names;
    std::vector<int32_t> hashes;  // the names come hashed (0: a constant the game added, hashed there)
    names.reserve(static_cast<size_t>(functionCount + constantCount));
    hashes.reserve(static_cast<size_t>(functionCount + constantCount));
    TRoutine routine = nullptr;
    int argc = 0;
    const char* name = nullptr;
    const int32_t* functionHashes = Code_Function_NameHashes();
    for (int32_t i = 0; i < functionCount; ++i)
        if (RFunction* rec = FunctionAt(i, &routine, &argc)) {
            names.push_back(rec->Name());
            hashes.push_back(functionHashes[i]);
        }
    *functions = static_cast<int32_t>(names.size());
    for (int32_t i = 0; i < constantCount; ++i)
        if (ConstantAt(i, &name)) {
            names.push_back(name);
            hashes.push_back(Code_Constant_NameHashAt(i));
        }
    std::vector<int32_t> ids(names.size());
    Code_Variable_MemberSlotsFor(names.data(), static_cast<int32_t>(names.size()), ids.data(), hashes.data());
    return ids;
}

int32_t HighestOf(const std::vector<int32_t>& ids) {
    int32_t highest = -1;
    for (int32_t id : ids) highest = std::max(highest, id);
    return highest;
}

// Gives an object without members the map its members will fill (highest: the largest of `ids`).
void PresizeMembers(JXObjectBase* obj, const std::vector<int32_t>& ids, int32_t highest) {
    if (obj->variableMap || highest < 0) return;
    std::vector<uint8_t> seen(static_cast<size_t>(highest) + 1);  // bytes: one test and one store each
    int32_t distinct = 0;
    for (int32_t id : ids)
        if (id >= 0 && !seen[id]) {
            seen[id] = 1;
            ++distinct;
        }
    const int32_t capacity = MapCapacityFor(distinct);
    if (capacity <= CVariableMap::kInitialCapacity) return;
    obj->variableMap = CVariableMap::Create(capacity);
    // Filled all over next: its pages come in with one request rather than a fault each.
    MemoryManager_Prefault(obj->variableMap, CVariableMap::BlockBytes(capacity));
}

// The member numbers of the engine variables' names in the order adding their accessor pairs one
// by one resolves them (the accessor functions' "[[Call_Cpp_Builtin]]" and "length" before the
// first variable's name); -1 for the variables the namespace leaves out. *callId and *lengthId
// receive the numbers of those two (-1 when no pair makes a function).
std::vector<int32_t> VariableIds(const NamespaceTables& tables, int32_t* callId, int32_t* lengthId) {
    std::vector<const char*> names;
    std::vector<int32_t> hashes;
    std::vector<int32_t> at(static_cast<size_t>(std::max(tables.variables, 0)), -1);
    int32_t functionNames = -1;
    for (int32_t i = 0; i < tables.variables; ++i) {
        const char* name = Variable_BuiltIn_GetName(i);
        const BuiltInVariable* var = Variable_BuiltIn_Get(i);
        if (!name || !var || !JS_IsGlobalBuiltinVariableName(name)) continue;
        if (functionNames < 0 && (var->getter || var->setter)) {
            functionNames = static_cast<int32_t>(names.size());
            names.push_back("[[Call_Cpp_Builtin]]");
            hashes.push_back(Text_StoredHash(Text_MurmurHash3Const("[[Call_Cpp_Builtin]]")));
            names.push_back("length");
            hashes.push_back(Text_StoredHash(Text_MurmurHash3Const("length")));
        }
        at[i] = static_cast<int32_t>(names.size());
        names.push_back(name);
        hashes.push_back(Variable_BuiltIn_NameHash(i));
    }
    std::vector<int32_t> slots(names.size());
    Code_Variable_MemberSlotsFor(names.data(), static_cast<int32_t>(names.size()), slots.data(), hashes.data());
    *callId = functionNames < 0 ? -1 : slots[functionNames];
    *lengthId = functionNames < 0 ? -1 : slots[functionNames + 1];
    for (int32_t& a : at)
        if (a >= 0) a = slots[a];
    return at;
}

// Gives the names of the namespace's members their member numbers in the order building the
// namespace member by member resolves them: "length" (of the function objects), the functions'
// and constants' names, then the engine variables' (NamespaceIds, VariableIds). Every name a game
// adds later thus gets the number it gets when the namespace is built at once.
void NumberMemberNames(JXScriptObject* ns, const NamespaceTables& tables) {
    Object_Services().slotFor(ns, "length");
    int32_t functions = 0;
    NamespaceIds(tables, &functions);
    int32_t callId = -1, accessorLengthId = -1;
    VariableIds(tables, &callId, &accessorLengthId);
}

// The built-in functions and constants become members in the order of their tables, then the
// engine variables' accessor pairs; the names are resolved in bulk (the same member numbers as
// one at a time), the namespace's member map is made at the size adding the functions and
// constants one by one reaches, each member is added without a lookup first, and the function
// records come from one block, each born without a member map.
void AddMembersInBulk(JXScriptObject* ns, const NamespaceTables& tables) {
    // Thousands of function objects: the number of their "length" member is looked up once.
    const int32_t lengthId = Object_Services().slotFor(ns, "length");
    int32_t functions = 0;
    const std::vector<int32_t> ids = NamespaceIds(tables, &functions);
    const int32_t highest = HighestOf(ids);
    PresizeMembers(ns, ids, highest);
    MemberStore store(ns, highest);
    std::vector<JSBuiltinSpec> specs;
    specs.reserve(static_cast<size_t>(functions));
    TRoutine routine = nullptr;
    int argc = 0;
    for (int32_t i = 0; i < tables.functions; ++i)
        if (FunctionAt(i, &routine, &argc)) specs.push_back(JSBuiltinSpec{routine, argc});
    struct Sink {
        MemberStore* store;
        const int32_t* ids;
    } sink{&store, ids.data()};
    CScriptRef_ReserveRecords(functions);
    JS_NewBuiltinFunctionRun(specs.data(), functions, lengthId, [](void* context, int32_t i, CScriptRef* fn) {
        const auto* s = static_cast<const Sink*>(context);
        if (fn) s->store->StoreObject(s->ids[i], fn, PROP_ENUMERABLE);
    }, &sink);
    CScriptRef_ReserveRecords(0);
    size_t at = static_cast<size_t>(functions);
    const char* name = nullptr;
    for (int32_t i = 0; i < tables.constants; ++i)
        if (const RValue* value = ConstantAt(i, &name)) store.StoreValue(ids[at++], value, PROP_ENUMERABLE);
    int32_t callId = -1, accessorLengthId = -1;
    const std::vector<int32_t> variableIds = VariableIds(tables, &callId, &accessorLengthId);
    for (int32_t i = 0; i < static_cast<int32_t>(variableIds.size()); ++i) {
        if (variableIds[i] < 0) continue;
        const BuiltInVariable* var = Variable_BuiltIn_Get(i);
        JS_SetObjectMember(ns, variableIds[i], JS_NewCppAccessorPairWithIds(var->getter, var->setter, callId, accessorLengthId),
                           PROP_ENUMERABLE);
    }
}

// One name at a time through the member-name service (a set-up without the variable tables).
void AddMembersByName(JXObjectBase* ns) {
    auto slotFor = Object_Services().slotFor;
    const int32_t lengthId = slotFor ? slotFor(ns, "length") : -1;
    for (int i = 0; i < Code_Function_Count(); ++i) {
        RFunction* rec = nullptr;
        TRoutine routine = nullptr;
        int argc = 0;
        Code_Function_Get(i, &rec, &routine, &argc);
        if (!rec) continue;
        RValue fn;
        Value_InitUndefined(&fn);
        if (CScriptRef* ref = JS_NewBuiltinFunctionWithLengthId(&fn, routine, argc, nullptr, lengthId))
            ns->AddObject(rec->Name(), ref, PROP_ENUMERABLE);
    }
    for (int32_t i = 0; i < Code_Constant_Count(); ++i) {
        const char* name = Code_Constant_NameAt(i);
        const RValue* value = Code_Constant_ValueAt(i);
        if (name && value && std::strcmp(name, "global") != 0) ns->AddValue(name, value, PROP_ENUMERABLE);
    }
    for (int32_t i = 0; i < Variable_BuiltIn_Count(); ++i) {
        const char* name = Variable_BuiltIn_GetName(i);
        const BuiltInVariable* var = Variable_BuiltIn_Get(i);
        if (!name || !var || !JS_IsGlobalBuiltinVariableName(name)) continue;
        ns->AddObject(name, JS_NewCppAccessorPair(var->getter, var->setter), PROP_ENUMERABLE);
    }
}

// The members of a namespace whose first reader has come (its pending flag already cleared).
void MakePendingMembers(JXObjectBase* obj) {
    for (auto it = g_pending.rbegin(); it != g_pending.rend(); ++it) {
        if (it->ns != obj) continue;
        const NamespaceTables tables = it->tables;
        g_pending.erase(std::next(it).base());
        // Made into an object that may be old by now: every store passes the write barrier.
        GC_PushContext(obj);
        AddMembersInBulk(static_cast<JXScriptObject*>(obj), tables);
        GC_PopContext();
        return;
    }
}

void InstallPendingMembersMaker() {
    if (Object_Services().makePendingMembers == MakePendingMembers) return;
    ObjectServices services = Object_Services();
    services.makePendingMembers = MakePendingMembers;
    Object_SetServices(&services);
}

// The namespace object. With the variable tables' member names its members' names are numbered
// now and the members made when first looked into; a set-up without them adds them by name.
JXScriptObject* BuildNamespace() {
    JSHeldValue holder;
    JXScriptObject* ns = JS_NewOrdinaryObject(&holder.v);
    ns->prototype = JS_Prototypes().objectPrototype;
    GC_PushContext(ns);
    if (Object_Services().slotFor == Code_Variable_SlotFor && ns->variableMap) {
        // A pooled record keeps its emptied map, which a reader would take for the members.
        AddMembersInBulk(ns, CurrentTables());
    } else if (Object_Services().slotFor == Code_Variable_SlotFor) {
        const NamespaceTables tables = CurrentTables();
        NumberMemberNames(ns, tables);
        std::erase_if(g_pending, [ns](const PendingNamespace& p) { return p.ns == ns; });
        g_pending.push_back(PendingNamespace{ns, tables});
        InstallPendingMembersMaker();
        ns->flags |= OBJECT_FLAG_MEMBERS_PENDING;
    } else {
        AddMembersByName(ns);
    }
    GC_PopContext();
    return ns;
}

}  // namespace

bool JS_IsGlobalBuiltinVariableName(const char* name) {
    if (!name) return false;
    return std::binary_search(std::begin(kGlobalVariableNames), std::end(kGlobalVariableNames), name,
                              [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
}

JXObjectBase* JS_EngineNamespace() { return g_namespace; }

void JS_Global_isNaN(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Value_SetBool(result, std::isnan(NumberOf(argc, args)));
}

void JS_Global_isFinite(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    Value_SetBool(result, std::isfinite(NumberOf(argc, args)));
}

void JS_Global_parseFloat(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return Value_SetReal(result, NotANumber());
    std::string text;
    if (!ArgumentText(&args[0], &text, "parseFloat expects a string as the first argument")) return;
    const char* p = text.c_str();
    while (IsParseSpace(*p)) ++p;
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(p, &end);
    if (end == p || (errno == ERANGE && std::isinf(d))) return Value_SetReal(result, NotANumber());
    Value_SetReal(result, d);
}

void JS_Global_parseInt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return Value_SetReal(result, NotANumber());
    std::string text;
    if (!ArgumentText(&args[0], &text, "parseInt expects a string as the first argument")) return;
    const char* p = text.c_str();
    while (IsParseSpace(*p)) ++p;
    int sign = 1;
    if (*p == '-' || *p == '+') sign = *p++ == '-' ? -1 : 1;
    int32_t radix = 0;
    if (argc >= 2) {
        JSHeldValue r;
        // An object without a usable valueOf or toString is a TypeError, as for Math's functions.
        const int32_t rc = F_JS_ToInt32(&r.v, &args[1]);
        if (rc == 1) return JS_ThrowTypeError("NoMessage");
        if (rc != 0) return;
        if (r.v.Kind() == KIND_NUMBER) radix = static_cast<int32_t>(r.v.val);
    }
    if (radix != 0 && (radix < 2 || radix > 36)) return Value_SetReal(result, NotANumber());
    // Only a radix of 0 (none) or 16 accepts the "0x" prefix.
    const bool prefixAllowed = radix == 0 || radix == 16;
    if (radix == 0) radix = 10;
    if (prefixAllowed && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        radix = 16;
        p += 2;
    }
    if (DigitValue(*p, radix) < 0) return Value_SetReal(result, NotANumber());
    uint32_t v = 0;  // the accumulator wraps modulo 2^32
    for (int d; (d = DigitValue(*p, radix)) >= 0; ++p) v = v * static_cast<uint32_t>(radix) + static_cast<uint32_t>(d);
    Value_SetReal(result, static_cast<double>(sign) * static_cast<double>(static_cast<int32_t>(v)));
}

void JS_Unimplemented(RValue*, CInstance*, CInstance*, int32_t, RValue*) { JS_ThrowReferenceError("unimplemented function"); }

void JS_Global_Setup() {
    RuntimePrototypes& p = JS_Prototypes();
    JSHeldValue holder;
    if (!p.globalObject) p.globalObject = JS_NewOrdinaryObject(&holder.v);
    JXScriptObject* global = p.globalObject;
    JS_MakeOrdinary(global, p.objectPrototype, "Object");
    GC_PushContext(global);
    RValue v;
    Value_InitUndefined(&v);
    global->AddValue("undefined", &v, 0);
    global->AddReal("NaN", NotANumber(), 0);
    global->AddReal("Infinity", std::numeric_limits<double>::infinity(), 0);
    JS_Lib_AddFunction(global, "isNaN", JS_Global_isNaN, 0, kGlobalMethodFlags);
    JS_Lib_AddFunction(global, "isFinite", JS_Global_isFinite, 0, kGlobalMethodFlags);
    JS_Lib_AddFunction(global, "parseInt", JS_Global_parseInt, 0, kGlobalMethodFlags);
    JS_Lib_AddFunction(global, "parseFloat", JS_Global_parseFloat, 0, kGlobalMethodFlags);
    for (const char* name : {"decodeURI", "decodeURIComponent", "encodeURI", "encodeURIComponent"})
        JS_Lib_AddFunction(global, name, JS_Unimplemented, 0, kGlobalMethodFlags);
    g_namespace = BuildNamespace();
    global->AddObject("zp", g_namespace, PROP_ENUMERABLE);
    global->AddObject("global", global, PROP_ENUMERABLE);
    // The global scope chain: the global object, then the namespace object.
    global->outerScope = g_namespace;
    GC_WriteBarrier(global, g_namespace);
    g_namespace->outerScope = nullptr;
    GC_PopContext();
}
