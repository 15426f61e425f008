// code_link.h - the compiled-code link: the script table of native routines and the name tables that
// the compiled code hands to the runner, and the frame chain every compiled routine pushes on.
#pragma once

#include <cstdint>

#include "runtime/code/script_frame.h"

class CInstance;
struct RValue;

using ScriptRoutine = RValue* (*)(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);
using EventRoutine = void (*)(CInstance* self, CInstance* other);

// One compiled script or object event; entry i belongs to code index i. A script entry carries
// `script`, an event entry `event`: each is called only through its own signature.
struct CompiledScriptEntry {
    const char* name;  // "zsl_Script_<name>" or "zsl_Object_<object>_<event>_<sub>"
    ScriptRoutine script;
    EventRoutine event;
};

// A name the compiled code refers to, with the id the loader binds to it.
struct NameBinding {
    const char* name;
    int32_t id;
};

struct CompiledCodeLink {
    const uint8_t* embeddedData = nullptr;  // a data-file image held in memory, used instead of the file
    uint32_t embeddedSize = 0;
    int32_t globalCount = 0;    // global variable slots used by the compiled code
    int32_t instanceCount = 0;  // instance variable slots used by the compiled code
    int32_t entryCount = 0;     // script-table entries; the code-entry count
    NameBinding** variableNames = nullptr;  // null-terminated
    NameBinding** builtinNames = nullptr;   // null-terminated
    CompiledScriptEntry* scripts = nullptr;
    ScriptStackFrame** frameHead = nullptr;
};

// The compiled code's side fills the link; the game registers its filler before start-up, tests
// register their own.
using CompiledCodeLinkFill = void (*)(CompiledCodeLink* link);
void CodeLink_SetFill(CompiledCodeLinkFill fill);

// Allocates and fills the process's link (RunnerLoadGame); false when no filler is registered.
// The link's frame head becomes the head slot of the frame chain.
bool CodeLink_Create();
// The current link, or null before CodeLink_Create / after CodeLink_Free.
CompiledCodeLink* CodeLink_Get();
void CodeLink_Free();

// Entry `index` of the script table, or null when there is no link or the index is outside it.
CompiledScriptEntry* CodeLink_Entry(int32_t index);
// The code-entry count: the link's entry count (0 without a link).
int32_t CodeLink_EntryCount();

// Chunk walk, before the global object exists: when the link lists variable names, the tables
// start again with its counts, its instance and global names are defined and every name whose id
// is -1 gets the built-in variable id. Updates the two counts.
void CodeLink_BindSlots(int32_t* globalCount, int32_t* instanceCount);
// After the last chunk: every variable name gets Code_Variable_FindOrAdd, every built-in name
// its function id (-1 for an unknown name).
void CodeLink_BindNames();
