// script.h - script resources: CScript, the script table (SCPT) and running a script by index.
#pragma once

#include <cstdint>

class CCode;
class CInstance;
struct CompiledScriptEntry;
struct RValue;

class CScript {
public:
    CScript() = default;
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // Compiled build: binds the script-table entry; otherwise makes the code record. False when
    // there is nothing to bind to.
    bool Prepare();
    CCode* GetCode() const { return code; }
    // The source text when the script holds one; otherwise a new empty text. Owned by the caller
    // (free with delete[]).
    char* GetText() const;

    void* textStream = nullptr;   // nothing sets it
    CCode* code = nullptr;
    CompiledScriptEntry* compiledEntry = nullptr;
    int32_t codeIndex = -1;
    char* sourceText = nullptr;   // owned; only without a CODE chunk in a build that is not compiled
    char* name = nullptr;         // owned
    int32_t spare = 0;
};

// {argument count, pointer to that many consecutive values}.
struct ScriptArgumentBlock {
    int32_t count;
    RValue* values;
};

// The interpreter's current argument array: saved, replaced and restored by Script_Execute.
struct ScriptArguments {
    RValue* values = nullptr;
    int32_t count = 0;
};
extern ScriptArguments g_ScriptArguments;

// Changes whenever a script's code record may have been replaced or freed (a script made,
// prepared or deleted): what keeps a script's code record beside it checks this first.
extern uint32_t g_ScriptTableGeneration;

void Script_Init();
void Script_Free();
void Script_Delete(CScript* script);
bool Script_Prepare();
bool Script_Execute(int32_t index, CInstance* self, CInstance* other, int32_t argc, RValue* result, ScriptArgumentBlock* args);
int32_t Script_Find(const char* name);
CScript* Script_FindTopLevel(const char* name);
bool Script_Exists(int32_t index);
CScript* Script_Get(int32_t index);
const char* Script_GetName(int32_t index);
int32_t Script_Count();

// Runs every GLOB code once with this instance as self and other (Script_Prepare step 2); without
// a hook, the global object.
using ScriptGlobalSelfFn = CInstance* (*)();
void Script_SetGlobalSelf(ScriptGlobalSelfFn fn);
// With header flag bit 15, Script_Prepare first waits here while the remote debugger asks the game
// to wait at start (the debugger installs it; none: no wait).
using ScriptStartWaitFn = void (*)();
void Script_SetStartWait(ScriptStartWaitFn fn);
