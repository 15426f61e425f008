// code/: code records and scripts, the code chunks of the data file and their binding, the built-in registry, variables and constants.
// code.h - code records: a CCode per code entry (bound to its compiled routine, or carrying
// bytecode for the interpreter), the global code list, the code table and the code runner.
#pragma once

#include <cstdint>

#include "runtime/value/value.h"

class CCode;
class CInstance;
class CScript;
class VMBuffer;
struct CompiledScriptEntry;

// The callee a script call instruction resolved to, kept by the interpreter beside the prepared
// instruction so that the call needs no lookup in the script table. Valid while `generation`
// equals the script table's generation (g_ScriptTableGeneration); 0: not resolved.
struct VMCallTarget {
    CCode* code = nullptr;
    VMBuffer* bytecode = nullptr;  // the callee's prepared bytecode
    int32_t entryPosition = 0;
    int32_t entryIndex = 0;
    uint32_t generation = 0;
    // What the callee keeps in a Locals object: 0 an object of its slots, 1 none unless the
    // generational option asks for one (no slots), 2 none (the code says so).
    uint32_t localsRule = 0;
    // A call of a function value (call.v) keeps the script of the value it entered last (`code`
    // its code), with what it found of the value's "length" member: the shared member shape of
    // that value (function values made alike share it, and a shared shape never changes) and the
    // value position of "length" in it (-1: none), valid while the variable names keep `names`
    // (0: nothing kept for the next call; the stamp moves with the script table's generation as
    // well, so it alone keeps `code` valid). A value of the same script and shape is entered
    // without a lookup. Every call entered in place finds its `code`, `bytecode` and `valueLocals`
    // here, kept or not.
    const CScript* script = nullptr;
    const void* lengthShape = nullptr;
    uint64_t names = 0;
    int32_t lengthPosition = -1;
    // The slot count of the Locals object a call of a function value gives the callee it found
    // last (0: none), worked out once there rather than on every call.
    uint32_t valueLocals = 0;
};

// Where a read or write of a named member (push.v/pop.v.v of self.name, other.name, global.name,
// push.v stacktop.name) found it last: the shared member shape of the holder it met and the
// member's value position there. A shared shape never changes and is never freed, so the next
// holder on the same shape keeps the member at that position; any other holder takes the look-up.
// shape null: nothing remembered. The site of a built-in variable's read or store keeps that
// variable's record (BuiltInVariable) in `shape` instead, resolved at load.
struct VMMemberSite {
    const void* shape = nullptr;
    int32_t position = -1;
    // The holder of a site of push.v/pop.v.v: -1 self, -2 other, -5 global, decoded at load; for a
    // reference to the instance on the stack, which of its forms the site is (VMStackForm).
    int32_t scope = 0;
    // The class of objects a store site met whose members it writes in place (its own class
    // answers the property protocol with the ordinary definition): null, none yet.
    const void* holderClass = nullptr;
    // For a reference to the instance on the stack: the id it named last, the instance filed
    // under it then (null: none) and the instance-id table's stamp then (g_InstanceIdStamp).
    const void* instance = nullptr;
    int32_t instanceId = -1;
    uint32_t instanceStamp = 0;
};

// A run of instructions the interpreter decoded at load into one step: two number operands, each a
// local slot, an argument of the running call, a whole variable of self, other or global, or a
// constant, an operation on them, and where the result goes (a local slot, the stack, or the test
// of a branch).
struct VMOperandRun {
    double constant[2] = {0, 0};  // the operands that are constants
    // Per operand: 0 constant, 1 local, 2 argument, 3 the value on the stack (first only), 4 a
    // variable of self, other or global, 5 computed (see innerSource).
    int32_t source[2] = {0, 0};
    int32_t id[2] = {0, 0};       // the local's or the variable's id, or the argument's number
    int32_t scope[2] = {0, 0};    // a variable's holder: -1 self, -2 other, -5 global
    int32_t hint[2] = {0, 0};     // a variable's slot hint (its place among the code's slot hints)
    // A variable's member site: the shape its holder had when the run read it last. Written by the
    // run as it goes (the runs are otherwise fixed at load).
    mutable VMMemberSite site[2];
    int32_t store = -1;           // the variable id of the local stored into; -1 pushed as a value
    // 1: the result goes into a whole variable of self, other or global instead, by the run's
    // last instruction (a pop.v.v, through its own slot hint and member site).
    int32_t storeVariable = 0;
    // That variable: its holder (-1 self, -2 other, -5 global), its id, and the shape its holder
    // had when the run stored into it last.
    int32_t storeScope = 0;
    int32_t storeId = 0;
    int32_t storeIsFirst = 0;  // 1: that variable is the first operand (x = x op y)
    // A moved value (opcode 0) stored into argument n of the running call by the run's last
    // instruction (a pop.v.v arg.n) instead: n; -1 none.
    int32_t storeArgument = -1;
    mutable VMMemberSite storeSite;
    int32_t bytes = 0;            // bytes of the run's instructions
    int32_t count = 0;            // instructions in the run
    int32_t opcode = 0;           // 12 add, 13 sub, 8 mul, 9 div, 11 mod, 21 set; 0 the operand moved as it is
    int32_t mode = 0;             // set: the comparison (1-6)
    int32_t onTrue = 0;           // set: 1 when the test is bt, 0 for bf
    // Arithmetic into a local followed by a b (a loop's step before the jump back to its test):
    // the b's instruction index, taken as part of the run; -1 none.
    int32_t thenBranch = -1;
    // Per operand of source 5, a computed operand: the source (1, 2 or 4, read through id, scope
    // and hint) of a value combined with the constant by this operation (12 add, 13 sub, 8 mul,
    // 9 div, 11 mod), as the run of its own instructions would push it.
    int32_t innerSource[2] = {0, 0};
    int32_t innerOpcode[2] = {0, 0};
    // A loop's step (a local and a constant into a local, then its b) whose b lands on the loop's
    // test of that local against another local or a constant: the test's instruction index, run
    // at once on the value stored (-1 none), and the test's other operand (source 0 constant, 1
    // local).
    int32_t thenTest = -1;
    int32_t testSource = 0;
    int32_t testId = 0;
    double testConstant = 0;
    // 1: the run's first instruction is a push of a whole local, which the loop's own shape for it
    // runs when the operands turn out to hold no numbers (texts joined, say).
    int32_t firstPushesLocal = 0;
};

// A run of bytecode: points into the loaded data file (or at an owned block).
class VMBuffer {
public:
    VMBuffer() = default;
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    int32_t length = 0;  // bytes of instructions
    uint32_t locals = 0;
    uint32_t argumentWord = 0;
    const uint8_t* code = nullptr;
    bool ownsCode = false;  // set by whoever hands in a block that is not part of the data file

    // Made once by the interpreter's preparation and freed with the buffer: one routine per
    // instruction (plus a spare) and the word-offset-to-instruction-index map.
    void** routines = nullptr;
    int32_t* offsetMap = nullptr;
    int32_t instructionCount = 0;
    // One per instruction: the shape the interpreter's loop runs in place (0: call the routine).
    uint16_t* fastOps = nullptr;
    // The shapes above read and write locals without a range test: they run where the call's
    // Locals object holds at least `localSlotsUsed` slots (one past the highest local the code
    // names). A call with fewer runs on `fastOpsChecked` (in the block of `fastOps`): each
    // instruction's own shape, every local read and write through its routine.
    uint16_t* fastOpsChecked = nullptr;
    // The same shapes as the addresses the loop jumps to, one per instruction and the spare
    // (`fastOpsChecked`'s in the block of `handlers`): the loop goes from one instruction to the
    // next with a single load.
    void* const* handlers = nullptr;
    void* const* handlersChecked = nullptr;
    uint32_t localSlotsUsed = 0;
    // Per instruction: the instruction index a branch lands on, -1 for a target outside the code or
    // inside an instruction (and for every other instruction).
    int32_t* branchIndexes = nullptr;
    // One per script call instruction (its slot hint holds the index): the callee it resolved to.
    VMCallTarget* callTargets = nullptr;
    // One per instruction reading or writing a named member of a holder (its branch pair, unused
    // by an instruction that is no branch, holds the index as the pair's position word).
    VMMemberSite* memberSites = nullptr;
    // The decoded operand runs (the step of a run's first instruction holds its index).
    VMOperandRun* operandRuns = nullptr;
    // Where the slot hints and the operand runs' steps start in the block of the branch targets
    // (set with it, so that a call or a return into the code finds them without counting).
    int32_t* slotHints = nullptr;
    const int32_t* runSteps = nullptr;
    // How the code may look at the Locals object of its call: -1 not yet known, else bits for
    // locals of its own and for more than those (the scope chain, a closure it makes); the
    // interpreter's calls of function values decide with it what Locals object a call needs.
    int8_t readsScope = -1;
    // Set by the preparation when every local the code names was one that only passed a value
    // from one instruction to the next and was taken out: its calls need no Locals object.
    bool localsElided = false;
    // The function table's replacement stamp (FunctionTableView::replacements) when the
    // preparation looked at the built-ins the code calls.
    uint32_t functionTableStamp = 0;
    // Where calls enter the code (its code entry's offset): a local's store and read are never
    // taken out where a call enters between them.
    uint32_t entryOffset = 0;

    // Builds the routine array and offset map once (the interpreter defines it); later calls
    // return at once.
    void Prepare();
};

class CCode {
public:
    CCode(int32_t index, int32_t flag);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    CCode* next = nullptr;
    int32_t kind = 1;            // 1 ordinary, 2 made with flag 1, 3 a constant value
    const char* source = "";     // debugger source text
    RValue constant;             // what a kind-3 code yields
    VMBuffer* bytecode = nullptr;
    VMBuffer* debugInfo = nullptr;
    const char* sourceCopy = "";
    const char* name = nullptr;
    int32_t index = -1;
    CompiledScriptEntry* compiledEntry = nullptr;
    uint8_t unlisted = 1;
    uint32_t entryOffset = 0;
    uint32_t locals = 0;
    uint32_t argumentCount = 0;
    uint32_t codeFlags = 0;
};

// Start of a run: execution on, empty code table. Shutdown deletes the table's records.
void Code_Init();
void Code_Shutdown();

// The compiled-build switch: code records bind to the script table by code index. On in this
// system; the bytecode binding is kept for records the interpreter runs.
void Code_SetCompiledBuild(bool on);
bool Code_IsCompiledBuild();

// The code-execution switch (-oldexec turns it off): while off, Code_Run runs nothing.
void Code_SetExecution(bool on);
bool Code_ExecutionEnabled();

// Runs a bytecode record on the interpreter (installed by the interpreter).
using CodeInterpreterFn = void (*)(CInstance* self, CInstance* other, CCode* code, RValue* result, int eventFlag);
void Code_SetInterpreter(CodeInterpreterFn fn);

int32_t Code_Add(int32_t index, int32_t flag);
CCode* Code_Get(int32_t slot);
bool Code_Run(CInstance* self, CInstance* other, CCode* code, RValue* result, int eventFlag);
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int eventFlag);
bool Code_RunChecked(CInstance* self, CInstance* other, CCode* code, RValue* result, int eventFlag);
void Code_Main_ShutdownHook();

// The global code list (newest first) and its count.
CCode* Code_ListHead();
int32_t Code_ListCount();
// Deletes every record of the code table and empties it (shutdown, restart).
void Code_FreeTable();
