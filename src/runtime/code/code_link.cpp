// code_link.cpp - the process's compiled-code link and the binding of its name tables.
#include "runtime/code/code_link.h"

#include "runtime/code/function_registry.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/code/variable_names.h"
#include "runtime/support/seam_registry.h"

namespace {
// The compiled game installs its fill while the process's statics are made, in any order with
// this file's: a plain pointer (set before any code runs) keeps it, where a Seam made later would
// clear it. A runner of bytecode only has no compiled code to link.
CompiledCodeLinkFill g_fill = nullptr;
const SeamCheck kCodeLinkFillSeam("CodeLink_SetFill", SeamNeed::kOptional, [] { return g_fill != nullptr; });
CompiledCodeLink* g_link = nullptr;
}  // namespace

void CodeLink_SetFill(CompiledCodeLinkFill fill) { g_fill = fill; }

bool CodeLink_Create() {
    CodeLink_Free();
    if (!g_fill) return false;
    g_link = new CompiledCodeLink();
    g_fill(g_link);
    if (g_link->frameHead) ScriptFrame_SetHeadSlot(g_link->frameHead);
    if (g_link->entryCount < 0 || (g_link->entryCount > 0 && !g_link->scripts)) g_link->entryCount = 0;
    return true;
}

CompiledCodeLink* CodeLink_Get() { return g_link; }

void CodeLink_Free() {
    if (g_link && g_link->frameHead) ScriptFrame_SetHeadSlot(nullptr);
    delete g_link;
    g_link = nullptr;
}

CompiledScriptEntry* CodeLink_Entry(int32_t index) {
    if (!g_link || index < 0 || index >= g_link->entryCount) return nullptr;
    return &g_link->scripts[index];
}

int32_t CodeLink_EntryCount() { return g_link ? g_link->entryCount : 0; }

void CodeLink_BindSlots(int32_t* globalCount, int32_t* instanceCount) {
    // Without names from the compiled code, the tables the VARI chunk filled stay as they are.
    if (!g_link || !g_link->variableNames) return;
    if (g_link->globalCount > 0) *globalCount = g_link->globalCount;
    if (g_link->instanceCount > 0) *instanceCount = g_link->instanceCount;
    Code_Variable_Init(*globalCount, *instanceCount, 0);
    NameBinding** names = g_link->variableNames;
    for (int32_t i = 0; i < *instanceCount && names[i]; ++i)
        Code_Variable_Define(names[i]->name, VARIABLE_SCOPE_INSTANCE, i);
    for (int32_t i = 0; i < *globalCount && names[i]; ++i) Code_Variable_GlobalAddInFreeSlot(names[i]->name);
    for (int32_t i = 0; names[i]; ++i)
        if (names[i]->id == -1) names[i]->id = Variable_BuiltIn_Find(names[i]->name);
}

void CodeLink_BindNames() {
    if (!g_link) return;
    if (NameBinding** names = g_link->variableNames)
        for (int32_t i = 0; names[i]; ++i) names[i]->id = Code_Variable_FindOrAdd(names[i]->name);
    if (NameBinding** names = g_link->builtinNames)
        for (int32_t i = 0; names[i]; ++i) {
            int id = -1;
            Code_Function_Find(names[i]->name, &id);
            names[i]->id = id;
        }
}
