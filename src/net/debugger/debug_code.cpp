// debug_code.cpp - reading, checking and running the debugger's code blocks (see debug_code.h).
#include "net/debugger/debug_code.h"

#include "net/socket/wire.h"
#include "runtime/code/code.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/variable_names.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/instance/instance.h"
#include "runtime/script/script_exception.h"
#include "runtime/support/error.h"
#include "runtime/value/value.h"
#include "runtime/vm/vm.h"
#include "runtime/vm/vm_debug.h"
#include "runtime/vm/vm_verify.h"

namespace {

constexpr const char* kUnableToEvaluate = "Unable to evaluate";
// A block larger than this is no expression (and no peer of ours sends one).
constexpr uint32_t kMaxBlockBytes = 1u << 20;

// The instance a watch runs on when the game is held outside any code (paused between steps):
// made on first use, kept (and kept from the collector) until the debugger shuts down.
CInstance* g_spare = nullptr;
void CollectSpare(void*, CGCGeneration* generation) {
    if (g_spare) generation->PushRoot(g_spare, true);
}
void MarkSpare(void*, uint32_t* bits, int32_t limit) {
    if (g_spare) GC_Mark(g_spare, bits, limit);
}
void ForgetSpare(void*) { g_spare = nullptr; }
const GCRootSource kSpareRoot{CollectSpare, MarkSpare, ForgetSpare, nullptr};

CInstance* SpareInstance() {
    if (!g_spare) {
        // Root first: a collection the creation starts must not take it.
        GC_AddRootSource(&kSpareRoot);
        g_spare = new CInstance(0, 0, 0, -1, false);
    }
    return g_spare;
}

// The word at `position` + 4 (the operand of the instruction at `position`) when it lies inside.
uint8_t* OperandAt(DebugCodeBlock* block, uint32_t position) {
    if ((position & 3) || uint64_t(position) + 8 > block->code.size()) return nullptr;
    return block->code.data() + position + 4;
}

bool Fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

// A fix-up that cannot apply refuses the block, but the rest of it is still read: the request
// may go on after it.
void Refuse(bool* refused, std::string* why, const std::string& text) {
    if (!*refused && why) *why = text;
    *refused = true;
}

// Reading with names resolved (to run the block now), or only its shape checked: a breakpoint's
// condition is set while the game runs, and names the locals of the code it stops in, which
// resolve only there.
enum class Names { kResolve, kLeave };

bool ReadVariableFixups(DebugRequest& r, DebugCodeBlock* out, Names names, bool* refused, std::string* why) {
    uint32_t count;
    if (!r.U32(&count)) return Fail(why, "bad variable fix-ups");
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        uint32_t uses;
        if (!r.Text(&name) || !r.U32(&uses)) return Fail(why, "bad variable fix-up");
        for (uint32_t k = 0; k < uses; ++k) {
            uint32_t scope, position;
            if (!r.U32(&scope) || !r.U32(&position)) return Fail(why, "bad variable fix-up");
            uint8_t* at = OperandAt(out, position);
            if (scope > 3 || !at) {
                Refuse(refused, why, !at ? "variable fix-up outside the code" : "unknown variable scope for " + name);
                continue;
            }
            if (names == Names::kLeave) continue;
            const int32_t id = Code_Variable_Lookup(name.c_str(), static_cast<int32_t>(scope));
            if (id < 0) {
                Refuse(refused, why, "unknown variable " + name);
                continue;
            }
            Wire_WriteU32(at, (Wire_ReadU32(at) & 0xF0000000u) | (static_cast<uint32_t>(id) & 0x0FFFFFFFu));
        }
    }
    return true;
}

bool ReadFunctionFixups(DebugRequest& r, DebugCodeBlock* out, Names names, bool* refused, std::string* why) {
    uint32_t count;
    if (!r.U32(&count)) return Fail(why, "bad function fix-ups");
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        uint32_t uses;
        if (!r.Text(&name) || !r.U32(&uses)) return Fail(why, "bad function fix-up");
        int id = -1;
        const bool known = names == Names::kLeave || (Code_Function_Find(name.c_str(), &id) && id >= 0);
        for (uint32_t k = 0; k < uses; ++k) {
            uint32_t position;
            if (!r.U32(&position)) return Fail(why, "bad function fix-up");
            uint8_t* at = OperandAt(out, position);
            if (!known || !at) {
                Refuse(refused, why, !known ? "unknown function " + name : "function fix-up outside the code");
                continue;
            }
            if (names == Names::kResolve) Wire_WriteU32(at, static_cast<uint32_t>(id));
        }
    }
    return true;
}

bool ReadTexts(DebugRequest& r, DebugCodeBlock* out, bool* refused, std::string* why) {
    uint32_t count;
    if (!r.U32(&count)) return Fail(why, "bad texts");
    for (uint32_t i = 0; i < count; ++i) {
        std::string text;
        if (!r.Text(&text)) return Fail(why, "bad text");
        out->texts.push_back(std::move(text));
    }
    uint32_t pushes;
    if (!r.U32(&pushes)) return Fail(why, "bad text pushes");
    for (uint32_t i = 0; i < pushes; ++i) {
        uint32_t position;
        if (!r.U32(&position)) return Fail(why, "bad text push");
        // The word before the position becomes a push of a debugger text.
        if ((position & 3) || position < 4 || position > out->code.size()) {
            Refuse(refused, why, "text push outside the code");
            continue;
        }
        Wire_WriteU32(out->code.data() + position - 4, 0xC0070000u);
    }
    return true;
}

bool ReadBlock(DebugRequest& r, DebugCodeBlock* out, Names names, std::string* why) {
    *out = DebugCodeBlock{};
    uint32_t length;
    const uint8_t* bytes;
    if (!r.U32(&length) || length > kMaxBlockBytes || !r.Bytes(length, &bytes)) return Fail(why, "bad code length");
    out->code.assign(bytes, bytes + length);
    // The instructions are words: a ragged tail is no instruction.
    out->code.resize(out->code.size() & ~size_t(3));
    bool refused = false;
    if (!ReadVariableFixups(r, out, names, &refused, why) || !ReadFunctionFixups(r, out, names, &refused, why) ||
        !ReadTexts(r, out, &refused, why))
        return false;
    return !refused;
}

}  // namespace

bool DebugCode_Read(DebugRequest& r, DebugCodeBlock* out, std::string* why) { return ReadBlock(r, out, Names::kResolve, why); }

bool DebugCode_CheckShape(DebugRequest& r, std::string* why) {
    DebugCodeBlock block;
    return ReadBlock(r, &block, Names::kLeave, why);
}

bool DebugCode_Verify(const DebugCodeBlock& block, std::string* why) {
    if (block.code.empty()) return Fail(why, "empty code");
    VMVerifyFailure failure;
    if (VM_VerifyCode(block.code.data(), static_cast<int32_t>(block.code.size()), 0, VM_VerifyEnvOfLoadedGame(), &failure))
        return true;
    return Fail(why, "at " + std::to_string(failure.position) + ": " + failure.reason);
}

bool DebugCode_Run(const DebugCodeBlock& block, RValue* result) {
    Value_Free(result);
    Value_InitUndefined(result);
    CCode code(-1, 0);
    code.name = "watch";
    auto* bytecode = new VMBuffer;
    auto* copy = new uint8_t[block.code.size()];
    std::copy(block.code.begin(), block.code.end(), copy);
    bytecode->code = copy;
    bytecode->ownsCode = true;
    bytecode->length = static_cast<int32_t>(block.code.size());
    code.bytecode = bytecode;

    VMDebugCall call;
    const bool inCode = VM_DebugCurrentCall(&call);
    const bool exceptionBefore = JS_Exception().pending;
    bool failed = false;
    {
        // Errors are captured, not shown, and the block's texts are there, for the run only (an
        // exit through the error path leaves nothing behind either).
        struct Evaluation {
            ErrorState saved = g_ErrorState;
            explicit Evaluation(const std::vector<std::string>* texts) {
                g_ErrorState.capture = true;
                g_ErrorState.pending = false;
                VM_SetDebugStrings(texts);
            }
            ~Evaluation() {
                VM_SetDebugStrings(nullptr);
                g_ErrorState.capture = saved.capture;
                g_ErrorState.pending = saved.pending;
            }
        } evaluation(&block.texts);
        // The game's breakpoints stay out of the way of the evaluation.
        VM_RestoreBreakpointInstructions();
        CInstance* self = inCode ? call.self : SpareInstance();
        CInstance* other = inCode ? call.other : self;
        VM_ExecuteCode(&code, self, other, result, inCode ? call.locals : nullptr, 0, nullptr, 0, nullptr);
        failed = g_ErrorState.pending;
    }
    if (!exceptionBefore && JS_Exception().pending) {
        // An exception nothing in the block caught ends the evaluation, not the game's code.
        JS_Exception().pending = false;
        failed = true;
    }
    if (failed) {
        Value_Free(result);
        Value_SetString(result, kUnableToEvaluate);
    }
    return !failed;
}

void DebugCode_DropSpareInstance() {
    if (!g_spare) return;
    CInstance* spare = g_spare;
    g_spare = nullptr;
    CInstance_Destroy(spare);
    GC_RemoveRootSource(&kSpareRoot);
}

bool DebugCode_Evaluate(DebugRequest& r, RValue* result) {
    DebugCodeBlock block;
    std::string why;
    if (DebugCode_Read(r, &block, &why) && DebugCode_Verify(block, &why)) return DebugCode_Run(block, result);
    Value_Free(result);
    Value_SetString(result, kUnableToEvaluate);
    return false;
}
