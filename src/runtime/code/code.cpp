// code.cpp - code records, the global code list, the code table and the code runner.
#include "runtime/code/code.h"

#include <vector>

#include "runtime/code/code_chunks.h"
#include "runtime/code/code_link.h"
#include "runtime/code/code_format.h"
#include "runtime/instance/instance.h"
#include "runtime/support/error.h"
#include "runtime/support/profile_marks.h"
#include "runtime/support/seam_registry.h"

namespace {
// Makes code records, files them and runs them. A record is bound once, in its constructor, to a
// compiled script entry or to bytecode in the data file, so the build switch and the code chunks
// must be set before Code_Add. Code_Run then goes by what the record carries. The table owns the
// records made by Code_Add, while the global list merely links them and each destructor takes its
// record out.
bool g_compiledBuild = true;
bool g_execution = true;
Seam<CodeInterpreterFn> g_interpreter{"Code_SetInterpreter"};

CCode* g_listHead = nullptr;
int32_t g_listCount = 0;

std::vector<CCode*> g_table;  // the code table of Code_Add

// The low 13 bits of an argument word are the argument count, the bits above them the code flags:
// 0x6002 gives 2 arguments and flags 3.
constexpr uint32_t kArgumentMask = 0x1fff;
}  // namespace

VMBuffer::~VMBuffer() {
    // Code normally points into the data file's image, which this buffer must not free.
    if (ownsCode) delete[] code;
    delete[] routines;
    delete[] offsetMap;
    // The checked shapes share this block, as the checked handlers share that of handlers, so
    // neither gets a delete of its own.
    delete[] fastOps;
    delete[] handlers;
    delete[] branchIndexes;
    delete[] callTargets;
    delete[] memberSites;
    delete[] operandRuns;
}

CCode::CCode(int32_t codeIndex, int32_t flag) {
    Value_InitUndefined(&constant);
    constant.kind = KIND_NUMBER;
    constant.val = 0.0;
    index = codeIndex;
    if (g_compiledBuild) {
        // A code index outside the script table binds to nothing rather than past its end.
        if (CompiledScriptEntry* entry = CodeLink_Entry(codeIndex)) {
            name = entry->name;
            compiledEntry = entry;
        }
    } else if (codeIndex >= 0 && codeIndex < static_cast<int32_t>(g_CodeChunks.entries.size()) && g_CodeChunks.image) {
        const CodeEntryInfo& e = g_CodeChunks.entries[codeIndex];
        bytecode = new VMBuffer();
        // No copy is made: the image has to outlive the record.
        bytecode->code = g_CodeChunks.image->Data() + e.bytecodeOffset;
        bytecode->length = e.length;
        bytecode->locals = e.locals;
        bytecode->argumentWord = e.argumentWord;
        name = e.name;
        if (g_CodeFormat.newFormat) {
            locals = e.locals;
            entryOffset = e.entryOffset;
            bytecode->entryOffset = e.entryOffset;
            argumentCount = e.argumentWord & kArgumentMask;
        }
        codeFlags = static_cast<uint32_t>(e.argumentWord) >> 13;
    }
    sourceCopy = source;
    // Kind 3, a constant, is not made here; whoever wants one sets it afterwards.
    kind = flag == 1 ? 2 : 1;
    // A record with a negative index stays out of the list and keeps unlisted at 1, which tells
    // the destructor to skip the search.
    if (codeIndex >= 0) {
        next = g_listHead;
        g_listHead = this;
        ++g_listCount;
        unlisted = 0;
    }
}

CCode::~CCode() {
    if (!unlisted) {
        // Walks the links rather than the records, so the head is unlinked in the same way as one
        // in the middle.
        for (CCode** p = &g_listHead; *p; p = &(*p)->next) {
            if (*p == this) {
                *p = next;
                --g_listCount;
                break;
            }
        }
    }
    delete bytecode;
    delete debugInfo;
    Value_Free(&constant);
}

// Turns execution back on, so a switch-off has to come after this call. The build switch and the
// interpreter are left alone.
void Code_Init() {
    Code_FreeTable();
    g_execution = true;
}

void Code_Shutdown() { Code_FreeTable(); }

void Code_SetCompiledBuild(bool on) { g_compiledBuild = on; }
bool Code_IsCompiledBuild() { return g_compiledBuild; }
void Code_SetExecution(bool on) { g_execution = on; }
bool Code_ExecutionEnabled() { return g_execution; }
void Code_SetInterpreter(CodeInterpreterFn fn) { g_interpreter = fn; }

// A slot is used up even when no record is made. It then holds null, which Code_Run accepts as
// nothing to do, and later slot numbers do not shift.
int32_t Code_Add(int32_t codeIndex, int32_t flag) {
    CCode* code = nullptr;
    if (codeIndex != -1 && (g_CodeChunks.sawCode || g_compiledBuild)) code = new CCode(codeIndex, flag);
    g_table.push_back(code);
    return static_cast<int32_t>(g_table.size() - 1);
}

CCode* Code_Get(int32_t slot) {
    if (slot < 0 || slot >= static_cast<int32_t>(g_table.size())) return nullptr;
    return g_table[slot];
}

void Code_FreeTable() {
    for (CCode* c : g_table) delete c;
    g_table.clear();
    g_table.shrink_to_fit();
}

CCode* Code_ListHead() { return g_listHead; }
int32_t Code_ListCount() { return g_listCount; }

namespace {

// The interpreter's run of a code entry under the profiler's marker of that entry: out of line,
// so that a run without profiling keeps only the flag's test.
[[gnu::noinline]] void InterpretProfiled(CInstance* self, CInstance* other, CCode* code, RValue* result, int eventFlag) {
    // A named object, so that it lives until the interpreter returns and spans the whole run.
    const InstanceProfileMark mark(PROFILER_KIND_CODE, code->index);
    g_interpreter(self, other, code, result, eventFlag);
}

}  // namespace

// Returns true on every path, so the answer does not tell whether anything ran. A compiled entry
// leaves result untouched; a constant or the interpreter may write it.
bool Code_Run(CInstance* self, CInstance* other, CCode* code, RValue* result, int eventFlag) {
    if (!g_execution) return true;
    // Cleared before the record is looked at, so a null code also drops a pending error; with
    // execution off it stays.
    g_ErrorState.pending = false;
    if (!code || code->kind <= 0 || code->kind > 3) return true;
    if (code->kind == 3) {
        if (result) Value_Assign(result, &code->constant);
        return true;
    }
    if (const CompiledScriptEntry* entry = code->compiledEntry) {
        // An entry with both routines runs as an event.
        if (entry->event) {
            entry->event(self, other);
        } else if (entry->script) {
            // A script entry run as a code (GLOB, ZPEN lists) gets its own signature and a
            // scratch result rather than being called as an event routine.
            RValue scratch;
            Value_InitUndefined(&scratch);
            entry->script(self, other, &scratch, 0, nullptr);
            // The script may have left a value in scratch that needs releasing.
            Value_Free(&scratch);
        }
        return true;
    }
    // A record without bytecode, with an empty one, or with no interpreter installed does nothing.
    if (code->bytecode && code->bytecode->length > 0 && g_interpreter) {
        if (g_ProfilerActive) [[unlikely]]
            InterpretProfiled(self, other, code, result, eventFlag);
        else
            g_interpreter(self, other, code, result, eventFlag);
    }
    return true;
}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int eventFlag) {
    return Code_Run(self, other, code, result, eventFlag);
}

bool Code_RunChecked(CInstance* self, CInstance* other, CCode* code, RValue* result, int eventFlag) {
    return Code_Run(self, other, code, result, eventFlag);
}

void Code_Main_ShutdownHook() {}
