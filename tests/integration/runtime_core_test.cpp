// runtime_core_test.cpp - the runtime core as the runner uses it: early start-up, a data file made in
// code, the real loader, a compiled-code link whose routines behave like game code, instances run for
// a few hundred frames with the generational collector and its thread, saved globals read back, an
// orderly shutdown, and all of it twice in one process (the restart loop). Run again with
// RUNNER_GC_TORTURE=1 by CTest.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/early_init.h"
#include "datafile/game_data.h"
#include "data/buffer/buffer.h"
#include "data/buffer/save_buffer_adapter.h"
#include "datafile/code_chunks.h"
#include "datafile/writer.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/builtin_current.h"
#include "runtime/code/code.h"
#include "runtime/code/code_link.h"
#include "runtime/support/error.h"
#include "runtime/code/function_registry.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/instance/instance.h"
#include "runtime/instance/instance_doubles.h"
#include "runtime/object/object.h"
#include "runtime/object/object_registry.h"
#include "runtime/code/script.h"
#include "runtime/code/script_frame.h"
#include "runtime/support/scratch_text.h"
#include "runtime/value/value.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables.h"
#include "runtime/code/variables_object.h"

namespace {

using namespace datafile;

struct ProcessExit {
    int code;
};

// ----- the game's compiled side: its name tables and routines -----

// Variable names the compiled code uses: the first three are instance variables, the first eight
// global slots; "x" is the built-in variable.
enum Var { kHp, kInventory, kChild, kScore, kNames, kTitle, kConfig, kHistory, kX, kVarCount };
const char* const kVarNames[kVarCount] = {"hp", "inventory", "child", "tally", "names", "title", "config", "history", "x"};
constexpr int32_t kInstanceVars = 3, kGlobalVars = 8;

enum Fn { kAdd, kConcat, kPair, kBump, kFnCount };
const char* const kFnNames[kFnCount] = {"test_add", "test_concat", "test_pair", "scr_bump"};

// Code entries: one per script-table entry.
enum Entry { kScrBump, kGlobInit, kPlayerCreate, kPlayerStep, kEntryCount };

struct Link {
    NameBinding vars[kVarCount];
    NameBinding fns[kFnCount];
    NameBinding* varList[kVarCount + 1];
    NameBinding* fnList[kFnCount + 1];
    CompiledScriptEntry scripts[kEntryCount];
    ScriptStackFrame* frameHead = nullptr;
};
Link g_link;

int32_t VarId(Var v) { return g_link.vars[v].id; }

RValue Real(double d) {
    RValue v;
    Value_InitUndefined(&v);
    Value_SetReal(&v, d);
    return v;
}
RValue Text(const char* s) {
    RValue v;
    Value_InitUndefined(&v);
    Value_SetString(&v, s);
    return v;
}

// A call of a built-in or script by the id the loader bound to its name; the arguments are consumed.
RValue Call(Fn f, CInstance* self, std::vector<RValue> args) {
    RValue result;
    Value_InitUndefined(&result);
    const int32_t id = g_link.fns[f].id;
    if (id >= FUNCTION_ID_SCRIPT_BASE) {
        ScriptArgumentBlock block{static_cast<int32_t>(args.size()), args.data()};
        Script_Execute(id - FUNCTION_ID_SCRIPT_BASE, self, self, block.count, &result, &block);
        return result;
    }
    TRoutine routine = nullptr;
    Code_Function_Get(id, nullptr, &routine, nullptr);
    EXPECT_NE(routine, nullptr) << kFnNames[f];
    // As the call machinery does: the argument readers name the built-in, and the texts they
    // made live until the call returns.
    const char* previous = Builtin_SetCurrentName(kFnNames[f]);
    if (routine) routine(&result, self, self, static_cast<int>(args.size()), args.data());
    Builtin_SetCurrentName(previous);
    ScratchText_Reset();
    for (RValue& a : args) Value_Free(&a);
    return result;
}

// Stores and releases a temporary, as compiled code does with an expression's value.
void SetSelf(CInstance* self, Var v, RValue value, int32_t index = ARRAY_INDEX_NONE) {
    Variable_SetValue(self, VarId(v), index, &value);
    Value_Free(&value);
}
void SetGlobal(Var v, RValue value, int32_t index = ARRAY_INDEX_NONE) {
    Variable_SetGlobal(VarId(v), index, &value);
    Value_Free(&value);
}
RValue GetSelf(CInstance* self, Var v) {
    RValue out;
    Value_InitUndefined(&out);
    Variable_GetValue(self, VarId(v), ARRAY_INDEX_NONE, &out);
    return out;
}
RValue GetGlobal(Var v) {
    RValue out;
    Value_InitUndefined(&out);
    Variable_GetGlobal(VarId(v), ARRAY_INDEX_NONE, &out);
    return out;
}
JXObjectBase* GlobalObjectValue(Var v) {
    RValue out = GetGlobal(v);
    JXObjectBase* obj = out.Kind() == KIND_OBJECT ? out.obj : nullptr;
    Value_Free(&out);
    return obj;
}

// Built-ins, reading their arguments with the argument readers.
void TestAdd(RValue* result, CInstance*, CInstance*, int, RValue* args) { Value_SetReal(result, JXGR(args, 0) + JXGR(args, 1)); }
void TestConcat(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    std::string text = JXGS(args, 0);
    text += JXGS(args, 1);
    Value_Free(result);
    Value_SetString(result, text.c_str());
}
// A new object {first, second}.
void TestPair(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    Value_Free(result);
    JXObjectBase* pair = Value_SetNewObject(result);
    pair->AddValue("first", &args[0], PROP_ENUMERABLE | PROP_WRITABLE);
    pair->AddValue("second", &args[1], PROP_ENUMERABLE | PROP_WRITABLE);
}

// scr_bump(amount): global.tally += amount; global.title += "!"; returns the tally.
RValue* ScrBump(CInstance* self, CInstance*, RValue* result, int argc, RValue** args) {
    ScriptStackFrame frame("zsl_Script_scr_bump", 1);
    RValue amount = Real(0);
    if (argc > 0) Value_Assign(&amount, args[0]);
    SetGlobal(kScore, Call(kAdd, self, {GetGlobal(kScore), amount}));
    SetGlobal(kTitle, Call(kConcat, self, {GetGlobal(kTitle), Text("!")}));
    RValue score = GetGlobal(kScore);
    Value_Assign(result, &score);
    Value_Free(&score);
    return result;
}

// The global init code: global.tally = 0; global.names = ["alpha", "beta"]; global.title = "T";
// global.config = {level: 1, inner: {depth: 2}}.
RValue* GlobInit(CInstance*, CInstance*, RValue* result, int, RValue**) {
    ScriptStackFrame frame("zsl_GlobalScript_init", 1);
    SetGlobal(kScore, Real(0));
    SetGlobal(kNames, Text("alpha"), 0);
    SetGlobal(kNames, Text("beta"), 1);
    SetGlobal(kTitle, Text("T"));
    RValue config;
    Value_InitUndefined(&config);
    Value_SetNewObject(&config);
    SetGlobal(kConfig, config);  // stored before the next allocation can collect it
    JXObjectBase* cfg = GlobalObjectValue(kConfig);
    cfg->AddReal("level", 1, PROP_ENUMERABLE | PROP_WRITABLE);
    RValue inner;
    Value_InitUndefined(&inner);
    GC_PushContext(cfg);
    JXObjectBase* in = Value_SetNewObject(&inner);
    GC_PopContext();
    cfg->AddValue("inner", &inner, PROP_ENUMERABLE | PROP_WRITABLE);
    in->AddReal("depth", 2, PROP_ENUMERABLE | PROP_WRITABLE);
    return result;
}

// When set, Create also does config.lastCreated = self (see the last test).
bool g_rememberLastCreated = false;

// Create: hp = 10; inventory = global.names; inventory[2] = "gamma"; child = test_pair(id, "kid").
void PlayerCreate(CInstance* self, CInstance*) {
    ScriptStackFrame frame("zsl_Object_obj_player_Create_0", 1);
    SetSelf(self, kHp, Real(10));
    SetSelf(self, kInventory, GetGlobal(kNames));
    SetSelf(self, kInventory, Text("gamma"), 2);
    SetSelf(self, kChild, Call(kPair, self, {Real(self->id), Text("kid")}));
    if (g_rememberLastCreated) GlobalObjectValue(kConfig)->AddObject("lastCreated", self, PROP_ENUMERABLE);
}

// Step: hp = test_add(hp, -1); x += 1; global.history[scr_bump(1) - 1] = {step: hp}; a temporary
// object is dropped; on even hp a new child replaces the old one; config.latest = {frame: hp}.
void PlayerStep(CInstance* self, CInstance*) {
    ScriptStackFrame frame("zsl_Object_obj_player_Step_0", 1);
    SetSelf(self, kHp, Call(kAdd, self, {GetSelf(self, kHp), Real(-1)}));
    SetSelf(self, kX, Call(kAdd, self, {GetSelf(self, kX), Real(1)}));
    RValue bumped = Call(kBump, self, {Real(1)});
    RValue entry;
    Value_InitUndefined(&entry);
    Value_SetNewObject(&entry);
    SetGlobal(kHistory, entry, static_cast<int32_t>(bumped.val) - 1);
    Value_Free(&bumped);
    RValue scratch;
    Value_InitUndefined(&scratch);
    Value_SetNewObject(&scratch)->AddReal("garbage", 1, 0);
    Value_Free(&scratch);
    RValue hp = GetSelf(self, kHp);
    const double h = hp.val;
    if (static_cast<int>(h) % 2 == 0) SetSelf(self, kChild, Call(kPair, self, {hp, Text("kid")}));
    Value_Free(&hp);
    RValue history = GetGlobal(kHistory);
    Array_ArgElement(&history, history.arr->rows[0].length - 1)->obj->AddReal("step", h, PROP_ENUMERABLE);
    Value_Free(&history);
    JXObjectBase* cfg = GlobalObjectValue(kConfig);
    RValue latest;
    Value_InitUndefined(&latest);
    GC_PushContext(cfg);
    JXObjectBase* l = Value_SetNewObject(&latest);
    GC_PopContext();
    cfg->AddValue("latest", &latest, PROP_ENUMERABLE | PROP_WRITABLE);
    l->AddReal("frame", h, PROP_ENUMERABLE);
}

void FillLink(CompiledCodeLink* link) {
    for (int i = 0; i < kVarCount; ++i) {
        g_link.vars[i] = {kVarNames[i], -1};
        g_link.varList[i] = &g_link.vars[i];
    }
    g_link.varList[kVarCount] = nullptr;
    for (int i = 0; i < kFnCount; ++i) {
        g_link.fns[i] = {kFnNames[i], -1};
        g_link.fnList[i] = &g_link.fns[i];
    }
    g_link.fnList[kFnCount] = nullptr;
    g_link.scripts[kScrBump] = {"zsl_Script_scr_bump", ScrBump, nullptr};
    g_link.scripts[kGlobInit] = {"zsl_GlobalScript_init", GlobInit, nullptr};
    g_link.scripts[kPlayerCreate] = {"zsl_Object_obj_player_Create_0", nullptr, PlayerCreate};
    g_link.scripts[kPlayerStep] = {"zsl_Object_obj_player_Step_0", nullptr, PlayerStep};
    g_link.frameHead = nullptr;
    link->globalCount = kGlobalVars;
    link->instanceCount = kInstanceVars;
    link->entryCount = kEntryCount;
    link->variableNames = g_link.varList;
    link->builtinNames = g_link.fnList;
    link->scripts = g_link.scripts;
    link->frameHead = &g_link.frameHead;
}

// ----- the data file -----

// Bytecode that names the built-ins and variables, so that FUNC and VARI chains run through it.
std::vector<uint8_t> BuildGame() {
    Writer w;
    CodeChunkWriter code(w, true);
    WriteHeader(w, HeaderInfo{15, 2, 2u | (1u << 15), "Integration"});
    std::vector<std::vector<uint8_t>> bodies(kEntryCount);
    std::vector<Occurrence> calls[kFnCount - 1];
    std::vector<Occurrence> globalRefs, instanceRefs;
    auto emit = [&](int entry, uint32_t word, uint32_t operand) {
        const int32_t at = static_cast<int32_t>(bodies[entry].size());
        PutU32(bodies[entry], word | (1u << 30));
        PutU32(bodies[entry], operand);
        return Occurrence{entry, at};
    };
    for (int e = 0; e < kEntryCount; ++e) {
        calls[kAdd].push_back(emit(e, Instr(0xD9, 2), 0));
        globalRefs.push_back(emit(e, Instr(0xC0, 5), 0xA0000000u));
        instanceRefs.push_back(emit(e, Instr(0xC0, 5), 0x30000000u));
    }
    calls[kConcat].push_back(emit(kScrBump, Instr(0xD9, 2), 0));
    calls[kPair].push_back(emit(kPlayerStep, Instr(0xD9, 2), 0));
    code.Code({{"zsl_Script_scr_bump", bodies[kScrBump], 0, 1},
               {"zsl_GlobalScript_init", bodies[kGlobInit]},
               {"zsl_Object_obj_player_Create_0", bodies[kPlayerCreate]},
               {"zsl_Object_obj_player_Step_0", bodies[kPlayerStep]}});
    code.Func({{"test_add", calls[kAdd]}, {"test_concat", calls[kConcat]}, {"test_pair", calls[kPair]}},
              {{"scr_bump", {"amount"}}});
    code.Vari(1, 1, 1, {{"tally", -5, 0, globalRefs}, {"hp", -1, 0, instanceRefs}});
    code.Scripts({ScriptRecord{"scr_bump", kScrBump}});
    code.CodeList("GLOB", {kGlobInit});
    return w.Finish();
}

// ----- the run -----

// What one run leaves behind; two runs in one process must agree.
struct Outcome {
    double score = 0;
    std::string title;
    std::vector<double> hp, x, childFirst;
    std::vector<std::string> inventory;
    std::vector<double> history;  // the "step" member of every entry
    int32_t namesLength = 0;
    double level = 0, depth = 0, latest = 0;
    int32_t registered = 0;
    int32_t configGeneration = 0;
    bool namesOwnedAfterLoad = false;
    int32_t alphaRefsWithInstances = 0, alphaRefsAfter = 0;
    // config.lastCreated after the full collection: -1 none, 0 a destroyed instance kept for the
    // reference, 1 a live instance.
    int32_t lastCreated = -1;
    int32_t lastCreatedId = 0;
    bool operator==(const Outcome&) const = default;
};

constexpr int kInstances = 3, kFrames = 200, kDestroyAt = 100;

class RuntimeCore : public ::testing::Test {
protected:
    doubles::TestObjects objects;
    doubles::TestCollision collision;
    std::vector<CInstance*> room;  // stands in for the room's instance list: a collector root
    GCRootSource roomRoot{};
    std::string path;

    // The plain and the torture run may go side by side: each writes its own file.
    void SetUp() override { path = ::testing::TempDir() + "runtime_core_" + std::to_string(getpid()) + ".win"; }

    // Start-up as a pass of the restart loop runs it, up to a loaded and prepared game.
    void Start() {
        Runner_EarlyInit();
        g_ErrorSettings.headless = true;
        Process_SetExitHook([](int code) { throw ProcessExit{code}; });
        GC_Init();
        ObjectModel_Init();
        Variable_InstallObjectModel();
        objects.objects[0].traits = {OBJECT_FLAG_VISIBLE, -1, -1, 0, false, "obj_player"};
        InstanceServices services;
        services.objects = &objects;
        services.collision = &collision;
        Instance_SetServices(services);
        Instance_Init();
        Code_Init();
        Script_Init();
        Code_Function_Add("test_add", TestAdd, 2, 0);
        Code_Function_Add("test_concat", TestConcat, 2, 0);
        Code_Function_Add("test_pair", TestPair, 2, 0);
        roomRoot.collect = [](void* ctx, CGCGeneration* gen) {
            for (CInstance* inst : *static_cast<std::vector<CInstance*>*>(ctx)) gen->PushRoot(inst, true);
        };
        roomRoot.mark = [](void* ctx, uint32_t* bits, int32_t limit) {
            for (CInstance* inst : *static_cast<std::vector<CInstance*>*>(ctx)) GC_Mark(inst, bits, limit);
        };
        roomRoot.context = &room;
        GC_AddRootSource(&roomRoot);
        CodeLink_SetFill(FillLink);

        const std::vector<uint8_t> bytes = BuildGame();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        ASSERT_TRUE(RunnerLoadGame(path.c_str()));
        ASSERT_TRUE(LoadGameHeader());
        ASSERT_TRUE(LoadGameData());
        ASSERT_TRUE(GC_IsGenerational());
        ASSERT_TRUE(GC_GetStatus().threadRunning);
        ASSERT_TRUE(Script_Prepare());  // runs the GLOB code
    }

    // The shutdown chain, innermost first, so that the next Start begins from nothing.
    void Stop() {
        GC_RemoveRootSource(&roomRoot);
        room.clear();
        Instance_Shutdown();
        GC_Reset();
        GC_FreeAllObjects();
        EXPECT_EQ(ObjectRegistry.count, 0) << "objects outlived the end of the game";
        Script_Free();
        Code_Shutdown();
        GameData_Free();
        GameData_ClearChunkReaders();
        CodeLink_SetFill(nullptr);
        Variable_ReleaseGlobalObject();
        ObjectModel_Shutdown();
        GC_Shutdown();
        Code_Variable_Free();
        Variable_Free();
        Object_SetInstanceVariableCount(0);
        Instance_SetServices({});
        Process_SetExitHook(nullptr);
        Runner_EarlyShutdown();
        std::remove(path.c_str());
    }

    static StringRecord* GlobalNamesElement(int32_t i) {
        const RValue* names = Variable_GlobalObject()->GetVariableSlot(VarId(kNames) - VARIABLE_SLOT_BASE);
        return names->Kind() == KIND_ARRAY ? names->arr->rows[0].values[i].str : nullptr;
    }

    // One whole pass: start, frames, checks into an Outcome, shutdown.
    Outcome RunOnce() {
        try {
            return RunPass();
        } catch (const ProcessExit& e) {
            ADD_FAILURE() << "the run ended with exit code " << e.code << ": "
                          << (g_ErrorState.lastError && g_ErrorState.lastError->text ? g_ErrorState.lastError->text : "");
            return Outcome{};
        }
    }

    Outcome RunPass() {
        Outcome out;
        Start();
        if (HasFatalFailure()) return out;
        EXPECT_EQ(Object_InstanceVariableCount(), kInstanceVars);
        out.namesOwnedAfterLoad = SaveAndLoadGlobals();
        Play();
        const GCStatus status = GC_GetStatus();
        EXPECT_GT(status.done, 0) << "the collector's thread freed nothing";
        // Torture collects before each allocation: far more collections than frames.
        if (GC_TortureEnabled()) {
            EXPECT_GT(status.stamp, static_cast<uint32_t>(3 * kFrames));
        }
        GC_CollectFull();
        GC_WaitForThread();
        Observe(&out);
        StringRecord* alpha = GlobalNamesElement(0);
        out.alphaRefsWithInstances = alpha ? alpha->refCount.load() : -1;
        // The instances leave (as the room ends); their copies of the strings go with them.
        room.clear();
        CInstance_DeleteAll();
        out.alphaRefsAfter = alpha ? alpha->refCount.load() : -1;
        Stop();
        return out;
    }

    // A saved game's globals: written through the data layer's buffer, the globals changed, read
    // back. Answers whether the reloaded array is still written in place through its variable.
    bool SaveAndLoadGlobals() {
        Buffer_Standard bytes(64, eBuffer_Grow, 1);
        Buffer_SaveAdapter save(&bytes);
        Variable_SaveGlobals(save);
        SetGlobal(kTitle, Text("changed"));
        SetGlobal(kNames, Text("changed"), 0);
        bytes.Seek(0, 0);
        // Objects are not part of the saved form (they come back as object values without an
        // object), so the game puts its config object back itself.
        JXObjectBase* config = GlobalObjectValue(kConfig);
        EXPECT_TRUE(Variable_LoadGlobals(save));
        RValue restored;
        Value_InitUndefined(&restored);
        Value_SetObject(&restored, config);
        SetGlobal(kConfig, restored);
        RValue copy = GetGlobal(kNames);
        SetGlobal(kNames, Text("beta"), 1);  // through the owner: the copy shares the write
        RValue now = GetGlobal(kNames);
        const bool inPlace = copy.Kind() == KIND_ARRAY && now.Kind() == KIND_ARRAY && copy.arr == now.arr;
        Value_Free(&copy);
        Value_Free(&now);
        return inPlace;
    }

    // The room: instances made and created, then frames of steps, each followed by the collector.
    void Play(int frames = kFrames, int destroyAt = kDestroyAt) {
        const int32_t create = Code_Add(kPlayerCreate, 0), step = Code_Add(kPlayerStep, 0);
        RValue result;
        Value_InitUndefined(&result);
        for (int i = 0; i < kInstances; ++i) {
            auto* inst = new CInstance(10.0f * i, 20, 100001 + i, 0, true);
            CInstance_Register(inst);
            room.push_back(inst);
            Code_Run(inst, inst, Code_Get(create), &result, 1);
        }
        for (int frame = 0; frame < frames; ++frame) {
            if (frame == destroyAt) {
                CInstance* gone = room.back();
                room.pop_back();
                CInstance_Destroy(gone);
                EXPECT_EQ(CInstance_FindById(100001 + kInstances - 1), nullptr);
            }
            for (CInstance* inst : room) Code_Execute(inst, inst, Code_Get(step), &result, 1);
            GC_FrameCollect();
        }
        Value_Free(&result);
        EXPECT_EQ(ScriptFrame_Head(), nullptr) << "a routine left its frame on the chain";
    }

    static double Member(JXObjectBase* obj, const char* name) {
        const RValue* v = obj ? obj->FindVariable(name) : nullptr;
        return v && v->Kind() == KIND_NUMBER ? v->val : -1000;
    }
    static JXObjectBase* MemberObject(JXObjectBase* obj, const char* name) {
        const RValue* v = obj ? obj->FindVariable(name) : nullptr;
        return v && v->Kind() == KIND_OBJECT ? v->obj : nullptr;
    }
    static std::string TextOf(const RValue* v) {
        const char* text = Value_StringTextOrNull(v);
        return text ? text : "<not a string>";
    }
    // Row 0 of an array value, element by element.
    template <typename Fn>
    static void EachElement(RValue v, Fn fn) {
        if (v.Kind() == KIND_ARRAY && v.arr->rowCount > 0)
            for (int32_t i = 0; i < v.arr->rows[0].length; ++i) fn(&v.arr->rows[0].values[i]);
        Value_Free(&v);
    }

    // Reads what the game left, through the same variable paths the game used.
    void Observe(Outcome* out) {
        out->registered = ObjectRegistry.count;
        RValue v = GetGlobal(kScore);
        out->score = v.val;
        v = GetGlobal(kTitle);
        out->title = TextOf(&v);
        Value_Free(&v);
        EachElement(GetGlobal(kHistory), [&](const RValue* e) {
            out->history.push_back(Member(e->Kind() == KIND_OBJECT ? e->obj : nullptr, "step"));
        });
        out->namesLength = -1;
        EachElement(GetGlobal(kNames), [&](const RValue*) { out->namesLength = std::max(out->namesLength, 0) + 1; });
        for (CInstance* inst : room) {
            v = GetSelf(inst, kHp);
            out->hp.push_back(v.val);
            v = GetSelf(inst, kX);
            out->x.push_back(v.val);
            v = GetSelf(inst, kChild);
            JXObjectBase* child = v.Kind() == KIND_OBJECT ? v.obj : nullptr;
            out->childFirst.push_back(Member(child, "first"));
            const RValue* second = child ? child->FindVariable("second") : nullptr;
            EXPECT_EQ(second ? TextOf(second) : "", "kid");
            EachElement(GetSelf(inst, kInventory), [&](const RValue* e) { out->inventory.push_back(TextOf(e)); });
        }
        JXObjectBase* cfg = GlobalObjectValue(kConfig);
        out->configGeneration = cfg ? cfg->generation : -1;
        out->level = Member(cfg, "level");
        out->depth = Member(MemberObject(cfg, "inner"), "depth");
        out->latest = Member(MemberObject(cfg, "latest"), "frame");
        if (JXObjectBase* last = MemberObject(cfg, "lastCreated")) {
            EXPECT_EQ(last->objectKind, OBJECT_KIND_INSTANCE);
            EXPECT_GE(last->registrySlot, 0) << "a referenced instance left the registry";
            auto* inst = static_cast<CInstance*>(last);
            out->lastCreated = inst->IsLive() ? 1 : 0;
            out->lastCreatedId = inst->id;
        }
    }
};

TEST_F(RuntimeCore, TwoPassesOfTheRestartLoopRunTheGameAlike) {
    Outcome first = RunOnce();
    ASSERT_FALSE(HasFatalFailure());
    constexpr int kSurvivors = kInstances - 1;
    constexpr int kSteps = kDestroyAt * kInstances + (kFrames - kDestroyAt) * kSurvivors;
    EXPECT_EQ(first.score, kSteps);
    EXPECT_EQ(first.title, "T" + std::string(kSteps, '!'));
    EXPECT_EQ(first.namesLength, 2) << "writing an instance's copy changed the global array";
    EXPECT_TRUE(first.namesOwnedAfterLoad) << "a reloaded global array lost its owner";
    EXPECT_EQ(first.hp, std::vector<double>(kSurvivors, 10 - kFrames));
    EXPECT_EQ(first.x, (std::vector<double>{0 + kFrames, 10 + kFrames}));
    // The last even hp seen by a step: 10 - kFrames is even.
    EXPECT_EQ(first.childFirst, std::vector<double>(kSurvivors, 10 - kFrames));
    std::vector<std::string> inventory;
    for (int i = 0; i < kSurvivors; ++i) inventory.insert(inventory.end(), {"alpha", "beta", "gamma"});
    EXPECT_EQ(first.inventory, inventory);
    EXPECT_GE(first.configGeneration, 2) << "the frame policy never promoted";
    EXPECT_EQ(first.level, 1);
    EXPECT_EQ(first.depth, 2);
    EXPECT_EQ(first.latest, 10 - kFrames);
    std::vector<double> history;
    for (int frame = 0; frame < kFrames; ++frame)
        history.insert(history.end(), frame < kDestroyAt ? kInstances : kSurvivors, 9 - frame);
    EXPECT_EQ(first.history, history);
    // Live after a full collection: the global object, config with inner and latest, a child per
    // survivor, the survivors themselves and the history. Every temporary, replaced child and the
    // destroyed instance's child is gone.
    EXPECT_EQ(first.registered, 1 + 3 + kSurvivors + kSurvivors + kSteps);
    // Each survivor's inventory is its own copy holding "alpha" once more.
    EXPECT_EQ(first.alphaRefsWithInstances, 1 + kSurvivors);
    EXPECT_EQ(first.alphaRefsAfter, 1);

    Outcome second = RunOnce();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(first == second) << "the second pass differs from the first";
}

// Thousands of frames under the frame policy alone, from a game loaded by the real loader (whose
// own collection runs while nothing is live): the policy escalates, objects are promoted, and
// the garbage the frame collections leave behind stays bounded.
TEST_F(RuntimeCore, FramePolicyKeepsGarbageBoundedOverThousandsOfFrames) {
    if (GC_TortureEnabled()) GTEST_SKIP() << "torture collects before every allocation: no frame policy to watch";
    constexpr int kLongRun = 3000;
    try {
        Start();
        ASSERT_FALSE(HasFatalFailure());
        Play(kLongRun, kLongRun / 2);
        GC_WaitForThread();
        const int32_t beforeFull = ObjectRegistry.count;
        bool olderCollected = false;
        for (int32_t g = 1; g < GC_GENERATION_COUNT; ++g) olderCollected |= GC_Generation(g)->lastFrame >= 0;
        GC_CollectFull();
        GC_WaitForThread();
        const int32_t garbage = beforeFull - ObjectRegistry.count;
        EXPECT_TRUE(olderCollected) << "the policy never collected an older generation";
        JXObjectBase* cfg = GlobalObjectValue(kConfig);
        ASSERT_NE(cfg, nullptr);
        EXPECT_GE(cfg->generation, 2) << "the policy never promoted";
        // Every frame makes about a dozen short-lived objects; a policy that never escalates
        // leaves thousands of them behind.
        EXPECT_LT(garbage, 1000) << "garbage left after " << kLongRun << " frames";
        room.clear();
        CInstance_DeleteAll();
        Stop();
    } catch (const ProcessExit& e) {
        ADD_FAILURE() << "the run ended with exit code " << e.code;
    }
}

// An object holding a reference to an instance that its room then destroys: the instance leaves
// the room and the id table at once, but its memory stays until nothing refers to it, so the
// collections that mark the object never read a deleted instance. Here config.lastCreated is the
// instance destroyed half-way through the run.
TEST_F(RuntimeCore, AnObjectReferringToADestroyedInstance) {
    g_rememberLastCreated = true;
    Outcome out = RunOnce();
    g_rememberLastCreated = false;
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(out.lastCreated, 0) << "the reference does not see a destroyed instance";
    EXPECT_EQ(out.lastCreatedId, 100001 + kInstances - 1);
    // The destroyed instance and the child it still holds are the two objects more than the plain
    // run keeps.
    constexpr int kSurvivors = kInstances - 1;
    constexpr int kSteps = kDestroyAt * kInstances + (kFrames - kDestroyAt) * kSurvivors;
    EXPECT_EQ(out.registered, 1 + 3 + kSurvivors + kSurvivors + kSteps + 2);
}

}  // namespace
