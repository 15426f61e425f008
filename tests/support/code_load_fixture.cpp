// code_load_fixture.cpp - the code loader fixture: state reset, the recording test link, load helpers.
#include "support/code_load_fixture.h"

#include "datafile/game_data.h"
#include "data/file/file_names.h"
#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/code_format.h"
#include "runtime/support/error.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/header_flags.h"
#include "runtime/code/load_log.h"
#include "runtime/code/script.h"
#include "runtime/value/value.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables.h"
#include "runtime/code/variables_object.h"
#include "runtime/gc/gc.h"
#include "runtime/object/object.h"
#include "runtime/object/object_services.h"
#include "support/code_tables_reset.h"

// Gives loader tests a clean runtime and a small compiled-code link to load images against. SetUp
// fills the shared link record and registers FillLink, which exposes that record to the runtime as
// raw pointers. Load then hands over the image and runs the header pass before the chunk pass. The
// link's routines append to one shared call list, and log text and process exits are redirected to
// where a test can check them. The builder at the end assembles bytecode and reports each
// instruction's offset.
std::vector<std::string> CodeLoadFixture::s_log;

namespace {

void Builtin(RValue*, CInstance*, CInstance*, int, RValue*) {}
bool Getter(CInstance*, int32_t, RValue*) { return true; }
bool Setter(CInstance*, int32_t, RValue*) { return true; }

// Records a number argument by its value and another kind as -1, then answers the argument count:
// a call with 3 and a string records {3, -1} and answers 2.
RValue* ScriptMove(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args) {
    RecordedCall call{"scr_move", self, other, {}};
    for (int i = 0; i < argc; ++i) call.args.push_back(args[i]->Kind() == KIND_NUMBER ? args[i]->val : -1.0);
    CodeLoadFixture_Calls().push_back(call);
    Value_SetReal(result, argc);
    return result;
}

RValue* ScriptInit(CInstance* self, CInstance* other, RValue* result, int, RValue**) {
    CodeLoadFixture_Calls().push_back({"scr_init", self, other, {}});
    Value_SetReal(result, 0);
    return result;
}

void EventStep(CInstance* self, CInstance* other) { CodeLoadFixture_Calls().push_back({"obj_player_Step_0", self, other, {}}); }

// Rebuilds both pointer lists from the current bindings and ends each with a null. The link
// borrows this storage, so growing or replacing the vectors afterwards would leave it with
// dangling pointers.
void FillLink(CompiledCodeLink* link) {
    TestLink& t = CodeLoadFixture_Link();
    t.variablePointers.clear();
    for (auto& b : t.variables) t.variablePointers.push_back(&b);
    t.variablePointers.push_back(nullptr);
    t.builtinPointers.clear();
    for (auto& b : t.builtins) t.builtinPointers.push_back(&b);
    t.builtinPointers.push_back(nullptr);
    link->globalCount = t.globalCount;
    link->instanceCount = t.instanceCount;
    link->entryCount = static_cast<int32_t>(t.scripts.size());
    link->variableNames = t.variablePointers.data();
    link->builtinNames = t.builtinPointers.data();
    link->scripts = t.scripts.data();
    link->frameHead = &t.frameHead;
}

}  // namespace

// Held in a function so that the free routines above can reach the list, which the fixture exposes
// only through protected members.
std::vector<RecordedCall>& CodeLoadFixture_Calls() {
    static std::vector<RecordedCall> calls;
    return calls;
}

TestLink& CodeLoadFixture_Link() {
    static TestLink link;
    return link;
}

std::vector<RecordedCall>& CodeLoadFixture::Calls() { return CodeLoadFixture_Calls(); }
TestLink& CodeLoadFixture::Link() { return CodeLoadFixture_Link(); }

void CodeLoadFixture::SetUp() {
    Error_Init();
    Error_ResetEnvironment();
    g_ErrorSettings.headless = true;
    GC_Init();
    ObjectModel_Init();
    Variable_InstallObjectModel();
    // Throwing unwinds out of the load, so a fatal error comes back to the test instead of ending
    // the test program.
    Process_SetExitHook([](int code) { throw ProcessExitedError{code}; });
    s_log.clear();
    // The hook is a lambda without captures, which can reach the log only because s_log is static.
    Load_SetLog([](const char* text) { s_log.emplace_back(text); });
    CodeFormat_Reset();
    Code_SetCompiledBuild(true);
    Code_SetExecution(true);
    Calls().clear();
    Code_Function_Add("fn_a", Builtin, 1, 0);
    Code_Function_Add("fn_b", Builtin, 2, 0);
    Code_Function_Add("fn_c", Builtin, -1, 0);
    Variable_BuiltIn_Init();
    Variable_BuiltIn_Add("x", Getter, Setter);
    Variable_BuiltIn_Add("y", Getter, Setter);
    TestLink& t = Link();
    // The link outlives each test, so it is replaced whole to drop the bindings, counts and frame
    // head an earlier test left.
    t = TestLink{};
    t.scripts = {{"zsl_Script_scr_move", ScriptMove, nullptr},
                 {"zsl_Object_obj_player_Step_0", nullptr, EventStep},
                 {"zsl_Script_scr_init", ScriptInit, nullptr}};
    t.variables = {{"alpha", 0}, {"beta", 1}, {"x", -1}, {"gamma", -1}};
    t.builtins = {{"fn_b", 0}, {"scr_move", 0}, {"fn_missing", 0}};
    CodeLink_SetFill(FillLink);
}

void CodeLoadFixture::TearDown() {
    // The tables are released while the log hook, exit hook and error state are still in place.
    CodeTables_Release();
    Load_SetLog(nullptr);
    Process_SetExitHook(nullptr);
    Error_ResetEnvironment();
    Error_Shutdown();
}

bool CodeLoadFixture::Load(std::vector<uint8_t> bytes) {
    CodeLink_Create();
    GameData_SetImage(std::move(bytes));
    if (!LoadGameHeader()) return false;
    return LoadGameChunks();
}

// The code starts at 0, so a load that merely returns, with true or false, fails the check below.
std::string CodeLoadFixture::LoadExpectingExit(std::vector<uint8_t> bytes) {
    int code = 0;
    try {
        Load(std::move(bytes));
    } catch (const ProcessExitedError& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1) << "the load did not end the run";
    return LastError();
}

uint32_t CodeLoadFixture::WordAt(size_t offset) const {
    // A read that leaves v untouched shows up as this marker.
    uint32_t v = 0xdeadbeef;
    GameData_Image().ReadU32(offset, &v);
    return v;
}

std::string CodeLoadFixture::LastError() const {
    return g_ErrorState.lastError && g_ErrorState.lastError->text ? g_ErrorState.lastError->text : "";
}

// Sets bit 30 whatever the caller passed, so 0x05000000 is stored as 0x45000000. The offset is
// taken before appending: on an empty program it is 0, and the next instruction starts at 8.
int32_t Program::WithOperand(uint32_t word, uint32_t operand) {
    const int32_t at = static_cast<int32_t>(bytes.size());
    datafile::PutU32(bytes, word | (1u << 30));
    datafile::PutU32(bytes, operand);
    return at;
}

// Stores the word unchanged and advances by 4 bytes only.
int32_t Program::Plain(uint32_t word) {
    const int32_t at = static_cast<int32_t>(bytes.size());
    datafile::PutU32(bytes, word);
    return at;
}
