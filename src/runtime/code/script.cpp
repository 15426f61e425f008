// script.cpp - the script table: loading (SCPT), binding, lookup and running scripts by index.
#include "runtime/code/script.h"

#include <cstring>
#include <string>
#include <vector>

#include "runtime/code/code.h"
#include "runtime/code/code_chunks.h"
#include "runtime/code/code_format.h"
#include "runtime/code/code_link.h"
#include "runtime/support/error.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/load_log.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables.h"
#include "runtime/support/seam_registry.h"
#include "runtime/value/value.h"

ScriptArguments g_ScriptArguments;
uint32_t g_ScriptTableGeneration = 1;

namespace {
// Never 0, the generation of nothing resolved. The variable names' stamp moves with it: a memo
// that keeps both a script's binding and a name's (a call of a function value) checks one word.
void NextTableGeneration() {
    if (++g_ScriptTableGeneration == 0) g_ScriptTableGeneration = 1;
    ++g_CodeVariableMapStamp;
}

// The tables outlive the static destructors: a run that ends through the process exit (a headless
// end, a fatal error) skips the shutdown chain, and records still listed must stay reachable for
// the leak check at exit rather than be dropped with the vectors' storage. Only records really
// lost are then reported.
std::vector<CScript*>& g_scripts = *new std::vector<CScript*>;
std::vector<char*>& g_names = *new std::vector<char*>;
// Without one the global object is self and other.
Seam<ScriptGlobalSelfFn> g_globalSelf{"Script_SetGlobalSelf", SeamNeed::kOptional};
Seam<ScriptStartWaitFn> g_startWait{"Script_SetStartWait"};

// The self and other of the GLOB codes and top-level bodies: the global object unless a hook
// supplies another. Code is handed self as an instance pointer and reaches the object behind it
// through the instance-object service; the object part of an instance is the instance itself,
// so the global object travels the same way.
CInstance* GlobalSelf() {
    if (g_globalSelf) return g_globalSelf();
    return reinterpret_cast<CInstance*>(Variable_GlobalObject());
}

char* ScriptCopyText(const char* text) {
    const size_t n = text ? std::strlen(text) : 0;
    char* copy = new char[n + 1];
    if (n) std::memcpy(copy, text, n);
    copy[n] = 0;
    return copy;
}

void DeleteAll(bool names) {
    for (CScript*& s : g_scripts) {
        delete s;
        s = nullptr;
    }
    g_scripts.clear();
    if (names)
        for (char*& n : g_names) delete[] n;
    g_names.clear();
}
}  // namespace

CScript::~CScript() {
    NextTableGeneration();
    delete code;
    delete[] sourceText;
    delete[] name;
}

bool CScript::Prepare() {
    if (Code_IsCompiledBuild()) {
        compiledEntry = CodeLink_Entry(codeIndex);
        return compiledEntry != nullptr;
    }
    if (!g_CodeChunks.sawCode || g_CodeChunks.entries.empty()) return false;
    NextTableGeneration();
    delete code;
    code = new CCode(codeIndex, 0);
    return true;
}

char* CScript::GetText() const { return ScriptCopyText(sourceText ? sourceText : ""); }

void Script_Init() {
    DeleteAll(true);
    Code_Function_SetScriptFinder(Script_Find);
}

void Script_Free() {
    DeleteAll(true);
    g_scripts.shrink_to_fit();
    g_names.shrink_to_fit();
    Code_Function_SetScriptFinder(nullptr);
}

void Script_Delete(CScript* script) { delete script; }

bool Script_Load(const DataImage& image, const DataChunk& chunk) {
    ChunkCursor c(image, chunk);
    uint32_t count;
    if (!c.U32(&count) || count > c.Remaining() / 4) {
        Load_Damaged(chunk, "the script list runs past the end of the chunk");
        return false;
    }
    DeleteAll(true);
    NextTableGeneration();
    g_scripts.assign(count, nullptr);
    g_names.assign(count, nullptr);
    const bool holdsSource = !g_CodeChunks.sawCode && !Code_IsCompiledBuild();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t rec = 0, nameOffset = 0, word = 0;
        c.U32(&rec);
        if (rec == 0) continue;
        const char* name;
        if (rec < chunk.offset || rec > chunk.End() || chunk.End() - rec < 8 || !image.ReadU32(rec, &nameOffset) ||
            !image.StringAt(nameOffset, &name) || !image.ReadU32(rec + 4, &word)) {
            Load_Damaged(chunk, ("bad script record " + std::to_string(i)).c_str());
            return false;
        }
        auto* s = new CScript();
        s->name = ScriptCopyText(name);
        if (holdsSource) {
            const char* text;
            if (!image.StringAt(word, &text)) {
                // No CODE chunk and no source text: a file whose code was compiled into its runner.
                // The usual slip: the compiled game's data.win given to the bytecode runner, whose
                // twin the build writes beside it.
                const std::string& passedOver = Load_PassedOverTwin();
                const std::string twin = passedOver.empty() ? "" : " It was played because " + passedOver + ".";
                Load_Fail("Error on load\n%s holds no bytecode: it has no CODE chunk, and script %u (%s) has no source "
                          "text either. A data file made for the compiled runner plays only on that runner; the "
                          "build writes the game's bytecode twin beside data.win as data-bytecode.win.%s\n",
                          Load_DataFileName().empty() ? "The data file" : Load_DataFileName().c_str(), i, name,
                          twin.c_str());
                delete s;
                return false;
            }
            s->sourceText = ScriptCopyText(text);
        } else {
            s->codeIndex = static_cast<int32_t>(word);
        }
        g_scripts[i] = s;
        g_names[i] = ScriptCopyText(name);
    }
    return true;
}

bool Script_Prepare() {
    Load_Log("Script_Prepare() \n");
    for (CScript* s : g_scripts) {
        if (!s || s->Prepare()) continue;
        const char* pending = g_ErrorState.lastError && g_ErrorState.lastError->text ? g_ErrorState.lastError->text : "";
        std::string text = std::string("COMPILATION ERROR in Script: ") + (s->name ? s->name : "") + "\n" + pending;
        Error_Show(text.c_str(), true);
        return false;
    }
    CInstance* global = GlobalSelf();
    for (int32_t index : g_CodeChunks.globalInitCodes) {
        CCode code(index, 0);
        RValue result;
        Value_InitUndefined(&result);
        Code_Execute(global, global, &code, &result, 0);
        Value_Free(&result);
    }
    if (g_CodeFormat.generational) {
        if (g_startWait) g_startWait();
        // Only scripts with a code record have a top-level body to run; compiled scripts have none.
        for (int32_t i = 0; i < static_cast<int32_t>(g_scripts.size()); ++i) {
            CScript* s = g_scripts[i];
            if (!s || !s->code || s->code->entryOffset != 0) continue;
            RValue result;
            Value_InitUnset(&result);
            Script_Execute(i, global, global, 0, &result, nullptr);
            Value_Free(&result);
        }
    }
    return true;
}

bool Script_Execute(int32_t index, CInstance* self, CInstance* other, int32_t argc, RValue* result, ScriptArgumentBlock* args) {
    CScript* s = Script_Get(index);
    if (!s) return false;
    // Never read more values than the block holds.
    if (!args || !args->values || argc < 0) argc = 0;
    if (args && argc > args->count) argc = args->count;
    const ScriptArguments saved = g_ScriptArguments;
    g_ScriptArguments.values = args ? args->values : nullptr;
    g_ScriptArguments.count = argc;
    bool ok = true;
    // A script runs whichever form it has: the routine its code (or, in the compiled build, the
    // script itself) is bound to, else its bytecode on the interpreter.
    const CompiledScriptEntry* entry = s->code ? s->code->compiledEntry : s->compiledEntry;
    if (entry && entry->script) {
        // Most calls take a few arguments: their pointer array lives on the stack.
        RValue* local[16];
        std::vector<RValue*> heap;
        RValue** pointers = local;
        if (argc > 16) {
            heap.resize(static_cast<size_t>(argc));
            pointers = heap.data();
        }
        for (int32_t i = 0; i < argc; ++i) pointers[i] = &args->values[i];
        entry->script(self, other, result, argc, pointers);
    } else if (entry && entry->event) {
        entry->event(self, other);
    } else if (s->code) {
        // An empty body runs nothing.
        ok = Code_RunChecked(self, other, s->code, result, self != nullptr);
    } else {
        ok = false;
    }
    for (int32_t i = 0; i < argc; ++i) Value_Free(&args->values[i]);
    g_ScriptArguments = saved;
    return ok;
}

int32_t Script_Find(const char* name) {
    if (!name) return -1;
    for (int32_t i = static_cast<int32_t>(g_names.size()) - 1; i >= 0; --i)
        if (g_names[i] && std::strcmp(g_names[i], name) == 0) return i;
    return -1;
}

CScript* Script_FindTopLevel(const char* name) {
    CScript* s = Script_Get(Script_Find(name));
    if (!s || !s->code || !s->code->bytecode) return nullptr;
    const uint8_t* code = s->code->bytecode->code;
    for (int32_t i = static_cast<int32_t>(g_scripts.size()) - 1; i >= 0; --i) {
        CScript* t = g_scripts[i];
        if (t && t->code && t->code->entryOffset == 0 && t->code->bytecode && t->code->bytecode->code == code) return t;
    }
    return nullptr;
}

bool Script_Exists(int32_t index) { return Script_Get(index) != nullptr; }

CScript* Script_Get(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(g_scripts.size())) return nullptr;
    return g_scripts[index];
}

const char* Script_GetName(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(g_names.size()) || !g_names[index]) return "<undefined>";
    return g_names[index];
}

int32_t Script_Count() { return static_cast<int32_t>(g_scripts.size()); }

void Script_SetGlobalSelf(ScriptGlobalSelfFn fn) { g_globalSelf = fn; }
void Script_SetStartWait(ScriptStartWaitFn fn) { g_startWait = fn; }
