// builtins_misc.cpp - the misc built-ins: events, alarms, variables by name, native library
// calls, debug output and commands, extension options and the game speed.
#include "app/builtins_misc.h"

#include <cstring>
#include <string>
#include <vector>

#include "datafile/command_line.h"
#include "app/frame_loop.h"
#include "datafile/game_data.h"
#include "datafile/game_header.h"
#include "data/buffer/buffer_table.h"
#include "data/builtins/builtin_table.h"
#include "data/builtins/builtins_date.h"
#include "data/ds/ds_tables.h"
#include "data/file/ini_file.h"
#include "data/file/run_options.h"
#include "draw/gif_record.h"
#include "room/particles/particle_emitter.h"
#include "room/particles/particle_system.h"
#include "room/particles/particle_type.h"
#include "room/room_table.h"
#include "input/platform_services.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables.h"
#include "runtime/gc/gc.h"
#include "runtime/instance/instance.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/object/variable_map.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/error_hooks.h"
#include "runtime/support/seam_registry.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "runtime/vm/vm.h"
#include "world/objects/event_dispatch.h"
#include "world/objects/object_definition.h"
#include "world/run_command.h"
#include "world/motion/mp_grid.h"
#include "world/motion/path.h"
#include "world/timeline.h"
#include "world/world_state.h"

// Script functions here share one fixed signature: they read their inputs from args with the typed
// readers and write any answer into result. InitMiscFunctions adds them to the built-in table
// group by group, between the registrations of other modules, and leaves out the native library
// group when external calls are not allowed. The variable functions try a name as a built-in id
// first and only then as a slot of the object. Two pieces of state are filled in from outside
// through setters, the external call service and the resource counters, and Misc_ResetServices
// puts both back to their starting state.
#define BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

namespace {

constexpr int32_t kGlobalId = -5;
// Only this bit of debugOverlayFlags is set or cleared here, so the other bits keep their state.
constexpr uint32_t kOverlayBit = 0x2;
constexpr int32_t kExternalArea = 17;  // at most 16 arguments are ever defined
// Also the size of the type array in external_define, so the count has to be checked against it
// before that array is filled.
constexpr int32_t kExternalMaxArgs = 16;

// Each of its functions is tested before use. With none installed a define reports an error and
// gives -1, a call gives 0 and a free does nothing.
Seam<ExternalCallService> g_external{"Misc_SetExternalCalls"};

// ----- events -----

BUILTIN(F_EventPerform) {
    (void)result, (void)argc;
    // Read into locals because C++ leaves the order in which call arguments are evaluated open;
    // this way argument 0 is read before argument 1.
    const int32_t arg0 = JXGI32(args, 0);
    const int32_t arg1 = JXGI32(args, 1);
    Event_Perform(self, other, arg0, arg1);
}
BUILTIN(F_EventPerformObject) {
    (void)result, (void)argc;
    const int32_t arg0 = JXGI32(args, 0);
    const int32_t arg1 = JXGI32(args, 1);
    const int32_t arg2 = JXGI32(args, 2);
    Event_PerformObject(self, other, arg0, arg1, arg2);
}
BUILTIN(F_EventUser) {
    (void)result, (void)argc;
    Event_User(self, other, JXGI32(args, 0));
}
BUILTIN(F_EventInherited) {
    (void)result, (void)argc, (void)args;
    Event_PerformInherited(self, other);
}

// ----- alarms -----

BUILTIN(F_AlarmGet) {
    (void)other, (void)argc;
    // Without a calling instance the answer is -1 and the index is not read.
    Value_SetReal(result, self ? self->GetAlarm(JXGI32(args, 0)) : -1);
}
BUILTIN(F_AlarmSet) {
    (void)result, (void)other, (void)argc;
    const int32_t index = JXGI32(args, 0), value = JXGI32(args, 1);
    if (self) self->SetAlarm(index, value);
}

// ----- variables by name -----

// An unset read gives undefined.
void UnsetToUndefined(RValue* v) {
    if (v->Kind() == KIND_UNSET) Value_InitUndefined(v);
}

JXObjectBase* AsObject(CInstance* inst) { return inst; }

// The built-in's id when the name is one, else -1.
int32_t BuiltInId(const char* name) { return Variable_BuiltIn_Find(name); }

// Built-ins with ids below the start of the main list are refused for the global object: reading
// one by name gives undefined and writing one does nothing.
bool GlobalBuiltInAllowed(int32_t id) { return id >= Variable_BuiltIn_MainListStart(); }

// Reads variable `name` of the global object into out (unset when it has none).
void ReadGlobal(const char* name, RValue* out) {
    Value_InitUnset(out);
    const int32_t builtin = BuiltInId(name);
    // A built-in name ends the search here even when it is refused, so a global slot of the same
    // name is never looked at.
    if (builtin >= 0) {
        if (GlobalBuiltInAllowed(builtin)) Variable_GetValue(Game_GlobalInstance(), builtin, ARRAY_INDEX_NONE, out);
        return;
    }
    const int32_t slot = Code_Variable_Find(Variable_GlobalObject(), name);
    // Slots and built-ins share one range of variable ids. Adding VARIABLE_SLOT_BASE is what marks
    // the id as a slot, so a bare slot number must not be passed on.
    if (slot >= 0) Variable_GetGlobal(VARIABLE_SLOT_BASE + slot, ARRAY_INDEX_NONE, out);
}

BUILTIN(F_VariableGlobalExists) {
    (void)self, (void)other, (void)argc;
    const char* name = JXGS(args, 0);
    RValue v;
    // Needed because v is freed at the end on every path, also when the name is neither a built-in
    // nor a known slot.
    Value_InitUnset(&v);
    bool exists = false;
    const int32_t builtin = BuiltInId(name);
    if (builtin >= 0) {
        exists = Variable_GetValue(Game_GlobalInstance(), builtin, ARRAY_INDEX_NONE, &v) && v.Kind() != KIND_UNSET;
    } else if (const int32_t slot = Code_Variable_Find(Variable_GlobalObject(), name); slot >= 0) {
        // Existing takes both a successful read and a value that is not unset. A global that holds
        // undefined therefore still exists.
        exists = Variable_GetGlobal(VARIABLE_SLOT_BASE + slot, ARRAY_INDEX_NONE, &v) && v.Kind() != KIND_UNSET;
    }
    Value_Free(&v);
    Value_SetBool(result, exists);
}

BUILTIN(F_VariableGlobalGet) {
    (void)self, (void)other, (void)argc;
    RValue v;
    ReadGlobal(JXGS(args, 0), &v);
    UnsetToUndefined(&v);
    // The old result is released only after the read is done. What v holds then passes to result,
    // which is why v is not freed here as it is in the exists functions.
    Value_Free(result);
    *result = v;
}

BUILTIN(F_VariableGlobalSet) {
    (void)result, (void)self, (void)other, (void)argc;
    const char* name = JXGS(args, 0);
    const int32_t builtin = BuiltInId(name);
    if (builtin >= 0) {
        if (GlobalBuiltInAllowed(builtin)) Variable_SetValue(Game_GlobalInstance(), builtin, ARRAY_INDEX_NONE, &args[1]);
        return;
    }
    JXObjectBase* global = Variable_GlobalObject();
    if (!global) return;
    // Writes ask SlotFor where reads ask Find, so merely reading or testing a name makes no slot.
    // A negative slot drops the write without a report.
    const int32_t slot = Code_Variable_SlotFor(global, name);
    if (slot >= 0) Variable_SetGlobal(VARIABLE_SLOT_BASE + slot, ARRAY_INDEX_NONE, &args[1]);
}

// Reads variable `name` of the instance (built-in or own slot, never made) into out.
bool ReadInstanceVariable(CInstance* inst, const char* name, RValue* out) {
    // Set before anything can fail, so callers may test the kind of out and free it whatever this
    // returns.
    Value_InitUnset(out);
    const int32_t builtin = BuiltInId(name);
    if (builtin >= 0) return Variable_GetValue(inst, builtin, ARRAY_INDEX_NONE, out);
    const int32_t slot = Code_Variable_Find(AsObject(inst), name);
    return slot >= 0 && Variable_GetValue(inst, VARIABLE_SLOT_BASE + slot, ARRAY_INDEX_NONE, out);
}

// Carries the search through the void* context, since the visitor captures nothing. The name is
// borrowed from the arguments and used only while the search runs.
struct ExistsSearch {
    const char* name;
    bool found;
};

BUILTIN(F_VariableInstanceExists) {
    (void)self, (void)other, (void)argc;
    const int32_t target = JXGI32(args, 0);
    ExistsSearch search{JXGS(args, 1), false};
    // Destroyed and deactivated instances are skipped: an instance id selects its instance even
    // while it is deactivated.
    const VariableVisitFn visit = [](CInstance* inst, void* ctx) {
        // Returning true asks for the next instance, returning false ends the walk.
        if (!inst->IsLive()) return true;
        auto* s = static_cast<ExistsSearch*>(ctx);
        RValue v;
        // This is an assignment, not an "or", so the walk has to stop at the first hit. If the
        // second of three instances has the variable, going on to a third without it would turn
        // found back to false.
        s->found = ReadInstanceVariable(inst, s->name, &v) && v.Kind() != KIND_UNSET;
        Value_Free(&v);
        return !s->found;
    };
    if (const auto select = Variable_WorldAccess().select) {
        // An object's instances that wait to join its lists count by its exact index, as the
        // instance iterator gives them.
        select(target, VARIABLE_SELECT_OBJECT, visit, &search);
    } else if (CInstance* inst = CInstance_FindById(target); inst && inst->IsLive()) {
        // Until the instance iterator is installed, an instance id is the one target understood.
        visit(inst, &search);
    }
    Value_SetBool(result, search.found);
}

BUILTIN(F_VariableInstanceGet) {
    (void)self, (void)other, (void)argc;
    CInstance* inst = CInstance_FindById(JXGI32(args, 0));
    RValue v;
    Value_InitUnset(&v);
    // When no instance is found for the id, v stays unset and the script gets undefined.
    if (inst) ReadInstanceVariable(inst, JXGS(args, 1), &v);
    UnsetToUndefined(&v);
    Value_Free(result);
    *result = v;
}

BUILTIN(F_VariableInstanceSet) {
    (void)result, (void)self, (void)other, (void)argc;
    CInstance* inst = CInstance_FindById(JXGI32(args, 0));
    if (!inst) return;
    const char* name = JXGS(args, 1);
    const int32_t builtin = BuiltInId(name);
    // Unlike the global functions, every built-in id is passed on here, including those below the
    // start of the main list.
    if (builtin >= 0) {
        Variable_SetValue(inst, builtin, ARRAY_INDEX_NONE, &args[2]);
        return;
    }
    const int32_t slot = Code_Variable_SlotFor(AsObject(inst), name);
    if (slot >= 0) Variable_SetValue(inst, VARIABLE_SLOT_BASE + slot, ARRAY_INDEX_NONE, &args[2]);
}

// The object behind an id of the names built-ins: -5 the global object, else the instance (with
// the accessor members of its built-in variables, when it has them).
JXObjectBase* NamesHolder(int32_t id) {
    if (id == kGlobalId) return Variable_GlobalObject();
    JXObjectBase* inst = AsObject(CInstance_FindById(id));
    // Done before the callers look at variableMap, so that the list of names and the count both
    // take the accessor members in.
    Object_MakeVariableAccessors(inst, -1);
    return inst;
}

// A slot's name: the global names for the global object, the instance names otherwise (a name
// only the instance name map knows is found there).
const char* SlotName(JXObjectBase* holder, int32_t slot) {
    // A global slot without a global name falls through to the instance names and then to the name
    // map, so the holder only decides where the search starts.
    if (holder == Variable_GlobalObject())
        if (const char* n = Code_Variable_GlobalName(slot)) return n;
    if (const char* n = Code_Variable_InstanceName(slot)) return n;
    const char* name = nullptr;
    int32_t mapped = -1;
    // The map is walked by position until MapGetNth fails, because the lookup runs from slot to
    // name. The cost grows with the number of mapped names, and it is paid only for slots that the
    // direct lookups above don't know.
    for (int32_t n = 0; Code_Variable_MapGetNth(n, &name, &mapped); ++n)
        if (mapped == slot) return name;
    // The answer is never null, so the text can be assigned to a value without a test.
    return "<unknown variable>";
}

BUILTIN(F_VariableInstanceGetNames) {
    (void)self, (void)other, (void)argc;
    JXObjectBase* holder = NamesHolder(JXGI32(args, 0));
    Value_Free(result);
    // The array is made before the holder is tested, so an id with no object, or an object with no
    // variables, gives an empty array.
    result->arr = Array_NewRecord(result);
    result->flags = 0;
    result->kind = KIND_ARRAY;
    if (!holder || !holder->variableMap) return;
    int32_t cursor = 0, key = 0, i = 0;
    // The key is the slot number, which can have gaps. The separate index i keeps the array dense
    // from 0.
    while (holder->variableMap->Next(&cursor, &key)) {
        RValue name;
        Value_InitUndefined(&name);
        Value_AssignString(&name, SlotName(holder, key));
        Array_SetElement(result, &name, i++);
        Value_Free(&name);
    }
}

BUILTIN(F_VariableInstanceNamesCount) {
    (void)self, (void)other, (void)argc;
    JXObjectBase* holder = NamesHolder(JXGI32(args, 0));
    // An object without a variable map counts as -1, not 0, whereas the names function gives an
    // empty array for it.
    Value_SetReal(result, holder && holder->variableMap ? holder->variableMap->Count() : -1);
}

// ----- native library calls -----

void DefineFailed() { Error_Report("Error defining an external function.", false); }

// The one path to the service for all the define functions. No service and a failed define look
// the same to the script: an error report and the id -1.
int32_t Define(const char* dll, const char* name, int32_t callType, int32_t argc, const bool* types, bool resultString) {
    const int32_t id = g_external.define ? g_external.define(dll, name, callType, argc, types, resultString) : -1;
    if (id < 0) DefineFailed();
    return id;
}

BUILTIN(F_ExternalDefine) {
    (void)self, (void)other;
    // Set first so that each early return below leaves -1, the same answer as a failed define.
    Value_SetReal(result, -1);
    // The five fixed arguments must be there before the count, the fifth of them, can be read.
    if (argc < 5) {
        Error_Report("Wrong number of arguments to external_define()", false);
        return;
    }
    const char* arg0 = JXGS(args, 0);
    const char* arg1 = JXGS(args, 1);
    const int32_t arg2 = JXGI32(args, 2);
    const int32_t arg3 = JXGI32(args, 3);
    const int32_t count = JXGI32(args, 4);
    // The count must match the types that follow it: a count of 2 needs 7 arguments in all. This
    // also turns down a negative count, since argc is at least 5 here and the sum would be below
    // that.
    if (argc != count + 5) {
        Error_Report("Wrong number of arguments to external_define()", false);
        return;
    }
    if (count > kExternalMaxArgs) {
        Error_Report("DLL functions can have at most 16 arguments", false);
        return;
    }
    bool types[kExternalMaxArgs] = {};
    for (int32_t i = 0; i < count; ++i) {
        const int32_t type = JXGI32(args, 5 + i);
        // Checked for each argument, so with five or more a single type other than 0 fails the
        // whole define.
        if (count > 4 && type != 0) {
            Error_Report("DLL functions with more than 4 arguments cannot have string arguments", false);
            return;
        }
        // Only type 1 means string. With three arguments of types 1, 0, 1 the array starts true,
        // false, true; with up to four arguments any other type number counts as a number
        // argument.
        types[i] = type == 1;
    }
    Value_SetReal(result, Define(arg0, arg1, arg2, count, types, arg3 == 1));
}

// external_define0..4 (dll, name, argument types..., result type): call type 0.
template <int N>
BUILTIN(F_ExternalDefineTyped) {
    (void)self, (void)other, (void)argc;
    const char* dll = JXGS(args, 0);
    const char* name = JXGS(args, 1);
    // C++ has no arrays of length zero, so the version without arguments keeps one unused element.
    bool types[N > 0 ? N : 1] = {};
    for (int i = 0; i < N; ++i) types[i] = JXGI32(args, 2 + i) == 1;
    // The result type follows the N argument types. For N = 3 it is args[5], the last of the six
    // arguments the table declares.
    const bool textResult = JXGI32(args, 2 + N) == 1;
    Value_SetReal(result, Define(dll, name, 0, N, types, textResult));
}

// external_define5..8 (dll, name, result type): N number arguments, call type 0.
template <int N>
BUILTIN(F_ExternalDefineNumbers) {
    (void)self, (void)other, (void)argc;
    // All false: these functions take no type list, so the result type is at args[2] for every N
    // and the table declares three arguments throughout.
    const bool types[N] = {};
    const char* arg0 = JXGS(args, 0);
    const char* arg1 = JXGS(args, 1);
    const int32_t arg2 = JXGI32(args, 2);
    Value_SetReal(result, Define(arg0, arg1, 0, N, types, arg2 == 1));
}

// Without a service the result is still set, to 0, so the script gets a number back.
void Call(int32_t id, int32_t count, const RValue* values, RValue* result) {
    if (g_external.call) g_external.call(id, count, values, result);
    else Value_SetReal(result, 0);
}

// The id comes first, so the values start at args + 1, and the table declares N + 1 arguments for
// each version.
template <int N>
BUILTIN(F_ExternalCallN) {
    (void)self, (void)other, (void)argc;
    Call(JXGI32(args, 0), N, args + 1, result);
}

BUILTIN(F_ExternalCall) {
    (void)self, (void)other;
    const int32_t id = argc > 0 ? JXGI32(args, 0) : -1;
    // Covers a call without arguments as well as the -1 that a failed define hands back; the
    // service is not asked in either case.
    if (id < 0) {
        Value_SetReal(result, -1);
        return;
    }
    // The arguments after the id in a zero-filled area; more than the area holds are not passed
    // (no function takes that many).
    RValue area[kExternalArea];
    // Each element gets a known kind before a number is set in it.
    for (RValue& v : area) Value_InitUndefined(&v), Value_SetReal(&v, 0);
    const int32_t count = argc - 1 < kExternalArea ? argc - 1 : kExternalArea;
    // These are borrowed from args, which is why area is not freed at the end while answer is.
    for (int32_t i = 0; i < count; ++i) area[i] = args[1 + i];
    RValue answer;
    // Gives answer a valid value to assign and free even if the service writes nothing to it.
    Value_InitUndefined(&answer);
    Call(id, argc - 1, area, &answer);
    Value_Assign(result, &answer);
    Value_Free(&answer);
}

BUILTIN(F_ExternalFree) {
    (void)result, (void)self, (void)other, (void)argc;
    if (g_external.release) g_external.release(JXGS(args, 0));
}

// ----- debug output and commands -----

BUILTIN(F_ShowDebugOverlay) {
    (void)result, (void)self, (void)other, (void)argc;
    if (JXGB(args, 0)) g_RunOptions.debugOverlayFlags |= int32_t(kOverlayBit);
    else g_RunOptions.debugOverlayFlags &= ~int32_t(kOverlayBit);
}

struct DebugCommand {
    const char* text;
    size_t length;  // only this many characters are compared
    void (*action)();
};
// The first entry whose leading characters match wins, and text after them is ignored. DumpMemory
// is compared on "DumpMe" alone and MultithreadGCOff without its last letter. No entry matches
// another one's text at present; a new command that extends an existing one, such as a longer word
// starting with VMTraceOn, would have to stand before it.
const DebugCommand kDebugCommands[] = {
    {"DumpMemory", 6, [] { MemoryManager::PrintTotal(); }},
    {"VMTraceOn", 9, [] { VM_SetTrace(true); }},
    {"VMTraceOff", 10, [] { VM_SetTrace(false); }},
    {"VMBadRefsIgnore", 15, [] { VM_SetBadRefsIgnored(true); }},
    {"VMBadRefsCrash", 14, [] { VM_SetBadRefsIgnored(false); }},
    {"MultithreadGCOn", 15, [] { GC_SetThreadWanted(true); }},
    {"MultithreadGCOff", 15, [] { GC_SetThreadWanted(false); }},
    {"OutputDebugOn", 13, [] { Console_SetSystemDebuggerOutput(true); }},
    {"OutputDebugOff", 14, [] { Console_SetSystemDebuggerOutput(false); }},
    {"BreakOnError", 12, [] { g_ErrorSettings.breakOnError = true; }},
    {"ResourceCounts", 14, Misc_PrintResourceCounts},
};

BUILTIN(F_DebugEvent) {
    (void)result, (void)self, (void)other, (void)argc;
    const char* text = JXGS(args, 0);
    // The text goes in as an argument, not as the format, so percent signs in it are printed as
    // they are. It is logged whether or not it turns out to be a command.
    DebugEventLog_Write("%s", text);
    for (const DebugCommand& c : kDebugCommands)
        if (std::strncmp(text, c.text, c.length) == 0) {
            c.action();
            break;
        }
}

// ----- extension options -----

BUILTIN(F_ExtensionGetString) {
    (void)self, (void)other;
    // Set before the checks so that the error returns also leave a string in result.
    Value_AssignString(result, "");
    if (argc != 2) {
        Error_Report("extension_get_string() - should be passed two parameters", false);
        return;
    }
    const char* extension = JXGS(args, 0);
    const std::string option = JXGS(args, 1);
    const IniFile* ini = GameData_OptionsIni();
    if (!ini || !ini->FindSection(extension)) {
        Error_Report("extension_get_string() - Extension not found, extension name not listed with options", false);
        return;
    }
    Value_AssignString(result, ini->ReadString(extension, option.c_str(), "<none>"));
}

// ----- game speed -----

BUILTIN(F_GameGetSpeed) {
    (void)self, (void)other, (void)argc;
    // Written as a negated test so that a speed that is not a number also gives 0. It also keeps a
    // stopped timer away from the division below.
    if (!(g_FrameTimer.speed > 0)) {
        Value_SetReal(result, 0);
        return;
    }
    const double fps = g_FrameTimer.GetFPS();
    // Type 0 gives frames per second, any other type microseconds per frame: at 60 frames per
    // second that is about 16666.67.
    Value_SetReal(result, JXGI32(args, 0) == 0 ? fps : 1000000.0 / fps);
}

BUILTIN(F_GameSetSpeed) {
    (void)result, (void)self, (void)other, (void)argc;
    const double value = JXGR(args, 0);
    const int32_t type = JXGI32(args, 1);
    if (value < 0) {
        Error_Show("game_set_speed() - game time can't run backwards", false);
        return;
    }
    // Zero is handled before the type because type 1 divides by the value. A value of 20000 with
    // type 1 sets 50 frames per second; a type other than 0 or 1 changes nothing unless the value
    // is zero.
    if (value == 0) g_FrameTimer.SetFPS(0);
    else if (type == 0) g_FrameTimer.SetFPS(value);
    else if (type == 1) g_FrameTimer.SetFPS(1000000.0 / value);
}

// ----- resource counts -----

struct ResourceCounter {
    // Serves both as the printed name and as the key by which Misc_SetResourceCounter finds the
    // entry.
    const char* label;
    int32_t (*count)();
};
// Without an active list, the count is 0.
int32_t RoomInstances() { return g_World.activeList ? g_World.activeList->count : 0; }
// The order is the order of printing. Entries with nullptr wait for another subsystem to supply
// their count through Misc_SetResourceCounter.
const ResourceCounter kDefaultCounters[] = {
    {"DS Lists", DsList_CountLive},     {"DS Maps", DsMap_CountLive},       {"DS Queues", DsQueue_CountLive},
    {"DS Grids", DsGrid_CountLive},     {"DS Priority", DsPriority_CountLive}, {"DS Stacks", DsStack_CountLive},
    {"MP Grids", MpGrid_Count},         {"Instances", RoomInstances},       {"Sprites", nullptr},
    {"Surfaces", nullptr},              {"Paths", Path_Count},              {"Buffers", Buffer_Count},
    {"Fonts", nullptr},                 {"Rooms", Room_Count},              {"Timelines", TimeLine_Count},
    {"Audio Emitters", nullptr},        {"Particle Systems", ParticleSystem_CountLive},
    {"Particle Types", ParticleType_CountLive}, {"Particle Emitters", ParticleEmitter_CountLive},
};
constexpr size_t kCounterCount = sizeof kDefaultCounters / sizeof kDefaultCounters[0];
// Static storage starts zeroed, so a null first label means the defaults have not been copied yet.
// Functions that use the array test for that first, which lets a counter be installed without a
// separate set-up call.
ResourceCounter g_counters[kCounterCount];

// Drops every counter installed so far, so outside of a reset it may run only while the array is
// still empty.
void ResetCounters() {
    for (size_t i = 0; i < kCounterCount; ++i) g_counters[i] = kDefaultCounters[i];
}

// ----- registration -----

constexpr BuiltinEntry kEvents[] = {
    {"event_inherited", F_EventInherited, 0},
    {"event_perform", F_EventPerform, 2},
    {"event_user", F_EventUser, 1},
    {"event_perform_object", F_EventPerformObject, 3},
};

// The number is the argument count. The two entries with -1 take a varying number and check argc
// themselves.
constexpr BuiltinEntry kExternals[] = {
    {"external_define", F_ExternalDefine, -1},
    {"external_call", F_ExternalCall, -1},
    {"external_free", F_ExternalFree, 1},
    {"external_define0", F_ExternalDefineTyped<0>, 3},
    {"external_call0", F_ExternalCallN<0>, 1},
    {"external_define1", F_ExternalDefineTyped<1>, 4},
    {"external_call1", F_ExternalCallN<1>, 2},
    {"external_define2", F_ExternalDefineTyped<2>, 5},
    {"external_call2", F_ExternalCallN<2>, 3},
    {"external_define3", F_ExternalDefineTyped<3>, 6},
    {"external_call3", F_ExternalCallN<3>, 4},
    {"external_define4", F_ExternalDefineTyped<4>, 7},
    {"external_call4", F_ExternalCallN<4>, 5},
    {"external_define5", F_ExternalDefineNumbers<5>, 3},
    {"external_call5", F_ExternalCallN<5>, 6},
    {"external_define6", F_ExternalDefineNumbers<6>, 3},
    {"external_call6", F_ExternalCallN<6>, 7},
    {"external_define7", F_ExternalDefineNumbers<7>, 3},
    {"external_call7", F_ExternalCallN<7>, 8},
    {"external_define8", F_ExternalDefineNumbers<8>, 3},
    {"external_call8", F_ExternalCallN<8>, 9},
};

constexpr BuiltinEntry kDebug[] = {
    {"show_debug_overlay", F_ShowDebugOverlay, 1},
    {"debug_event", F_DebugEvent, 1},
};

// Only the alarm functions in this table use the calling instance, and only their entries name a
// BuiltinSelf.
constexpr BuiltinEntry kAlarmsAndVariables[] = {
    {"alarm_set", F_AlarmSet, 2, BuiltinSelf::kInstanceAndOther},
    {"alarm_get", F_AlarmGet, 1, BuiltinSelf::kInstanceAndOther},
    {"variable_global_exists", F_VariableGlobalExists, 1},
    {"variable_global_get", F_VariableGlobalGet, 1},
    {"variable_global_set", F_VariableGlobalSet, 2},
    {"variable_instance_exists", F_VariableInstanceExists, 2},
    {"variable_instance_get", F_VariableInstanceGet, 2},
    {"variable_instance_set", F_VariableInstanceSet, 3},
    {"variable_instance_get_names", F_VariableInstanceGetNames, 1},
    {"variable_instance_names_count", F_VariableInstanceNamesCount, 1},
};

constexpr BuiltinEntry kSpeedAndExtensions[] = {
    {"game_set_speed", F_GameSetSpeed, 2},
    {"game_get_speed", F_GameGetSpeed, 1},
    {"extension_get_string", F_ExtensionGetString, 2},
};

}  // namespace

// All three conditions must hold. InitMiscFunctions asks once, so the game header and the options
// have to be filled in before it runs; a later change does not add or remove the functions.
bool Misc_ExternalCallsEnabled() { return !g_GameHeader.sandbox && !g_RunOptions.steam && g_RunnerOptions.externalCallsAllowed; }

void InitMiscFunctions() {
    // The event functions hand self on to the event code, so the whole table is registered with
    // kInstance.
    Builtins_AddTable<kEvents, BuiltinSelf::kInstance>();
    // When calls are not allowed the external names are not registered at all, as opposed to being
    // registered and failing.
    if (Misc_ExternalCallsEnabled()) Builtins_AddTable<kExternals>();
    Platform_RegisterWindowHandleBuiltins();
    Builtins_RegisterConsole();  // show_debug_message
    Builtins_AddTable<kDebug>();
    Builtins_RegisterVM();  // debug_get_callstack
    Platform_RegisterPriorityBuiltins();
    if (g_GameHeader.version2) Gif_RegisterBuiltins();
    Builtins_AddTable<kAlarmsAndVariables>();
    Platform_RegisterClipboardBuiltins();
    InitDateFunctions();
    Builtins_AddTable<kSpeedAndExtensions>();
}

void Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t number) {
    Instance_PerformEvent(self, other, type, number);
}

void Event_PerformObject(CInstance* self, CInstance* other, int32_t object, int32_t type, int32_t number) {
    PerformObjectEvent(self, other, object, type, number);
}

void Event_User(CInstance* self, CInstance* other, int32_t n) {
    // User events sit ten past the other events' start; a number past that has no event to run.
    if (n > INT32_MAX - 10) return;
    // User event 3 runs as number 13 of EVENT_OTHER. The test above has to come before this sum,
    // because overflowing a signed integer is undefined in C++.
    Instance_PerformEvent(self, other, EVENT_OTHER, n + 10);
}

void Event_PerformInherited(CInstance* self, CInstance* other) { Event_Inherited(self, other); }

// Replaces the whole service at once, so a function left null in it counts as not installed even
// if an earlier service had it.
void Misc_SetExternalCalls(const ExternalCallService& service) { g_external = service; }

void Misc_SetResourceCounter(const char* label, int32_t (*count)()) {
    // The labels must be in place before the comparison below, which can't take a null label.
    if (!g_counters[0].label) ResetCounters();
    // The label has to match exactly, including case; one that matches no entry is ignored without
    // a report.
    for (ResourceCounter& c : g_counters)
        if (std::strcmp(c.label, label) == 0) c.count = count;
}

// False with the defaults alone, since some of them have no count. It turns true once each of
// those has been supplied.
bool Misc_ResourceCountersComplete() {
    if (!g_counters[0].label) ResetCounters();
    for (const ResourceCounter& c : g_counters)
        if (!c.count) return false;
    return true;
}

// Ties the completeness test to the name of the setter, so the seam check covers the counters as
// well as the external calls.
const SeamCheck kResourceCountersSeam("Misc_SetResourceCounter", SeamNeed::kAlways, Misc_ResourceCountersComplete);

void Misc_PrintResourceCounts() {
    if (!g_counters[0].label) ResetCounters();
    DebugConsole->Output("Resource Counts\n");
    // An entry with no count function prints 0, so a 0 here can also mean that nothing was
    // installed for it.
    for (const ResourceCounter& c : g_counters) DebugConsole->Output("%s: %d\n", c.label, c.count ? c.count() : 0);
}

// Counters supplied by other subsystems are lost as well and have to be installed again, after
// which the completeness test can pass.
void Misc_ResetServices() {
    g_external = {};
    ResetCounters();
}

#undef BUILTIN
