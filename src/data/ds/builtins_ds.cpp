// builtins_ds.cpp - the family-wide ds built-ins (ds_set_precision, ds_exists), the registration of
// the whole ds family in its designed order, and the release-mode switch of the grid accessors.
#include <mutex>

#include "data/ds/builtins_ds.h"
#include "data/ds/ds_builtins_util.h"
#include "runtime/code/function_registry.h"

namespace {

void F_DsSetPrecision(RValue*, CInstance*, CInstance*, int, RValue* args) { DS_SetPrecision(JXGR(args, 0)); }

template <typename T>
bool Live(const DsIndexTable<T>& table, int32_t index) {
    return table.Get(index) != nullptr;
}

void F_DsExists(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    // Held until the function returns, so the arguments are read and the table is looked up under
    // one lock.
    std::lock_guard<CMutex> lock(DsMutex_Get());
    int32_t index = JXGI32(args, 0);
    bool live = false;
    // An id means something only together with its type: with id 3 and the grid type only
    // g_DsGrids is asked, whatever the list table holds at 3. An unknown type leaves live false
    // and answers 0.
    switch (JXGI32(args, 1)) {
    case eDsType_Map: live = Live(g_DsMaps, index); break;
    case eDsType_List: live = Live(g_DsLists, index); break;
    case eDsType_Stack: live = Live(g_DsStacks, index); break;
    case eDsType_Queue: live = Live(g_DsQueues, index); break;
    case eDsType_Grid: live = Live(g_DsGrids, index); break;
    case eDsType_Priority: live = Live(g_DsPriorities, index); break;
    default: break;
    }
    Value_SetReal(result, live ? 1 : 0);
}

}  // namespace

void InitDsFunctions() {
    Code_Function_Add("ds_set_precision", DsRoutine<F_DsSetPrecision>, 1, 1);
    Code_Function_Add("ds_exists", DsRoutine<F_DsExists>, 2, 1);
    Builtins_RegisterDsStack();
    Builtins_RegisterDsQueue();
    Builtins_RegisterDsList();
    Builtins_RegisterDsMap();
    Builtins_RegisterDsPriority();
    Builtins_RegisterDsGrid();
}

void DS_SetCheckedMode(bool checked) {
    // The flag is stored as well as passed on, because Builtins_RegisterDsGrid reads it when it
    // chooses the accessors to register.
    DsCheckedMode = checked;
    InitDsFastFunctions(checked);
}
