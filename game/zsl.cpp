// zsl.cpp - the support of the game's compiled functions.
#include "game/zsl.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "input/io_state.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables.h"
#include "runtime/instance/instance.h"
#include "runtime/support/console.h"
#include "runtime/value/value_convert.h"
#include "runtime/vm/vm.h"

namespace game {

double Val::Real() const { return Value_ToReal(&v); }
bool Val::Truth() const { return Value_ToBool(&v); }

std::string Val::Text() const {
    static Builtin string{"string"};
    Val text;
    Call(nullptr, nullptr, &text.v, string, {&v});
    const char* s = Value_StringTextOrNull(&text.v);
    return s ? s : "";
}

int32_t Var::Id() {
    if (id == -2) {
        id = Variable_BuiltIn_Find(name);
        if (id < 0) id = Code_Variable_FindOrAdd(name);
    }
    return id;
}

double Get(CInstance* self, Var& var) {
    Val v;
    Variable_GetValue(self, var.Id(), kNoIndex, &v.v);
    return v.Real();
}

bool Is(CInstance* self, Var& var) {
    Val v;
    Variable_GetValue(self, var.Id(), kNoIndex, &v.v);
    return v.Truth();
}

int64_t GetInt64(CInstance* self, Var& var) {
    Val v;
    Variable_GetValue(self, var.Id(), kNoIndex, &v.v);
    return Value_ToInt64(&v.v);
}

void Set(CInstance* self, Var& var, double value) {
    Val v(value);
    Variable_SetValue(self, var.Id(), kNoIndex, &v.v);
}

void SetInt64(CInstance* self, Var& var, int64_t value) {
    Val v;
    Value_SetInt64(&v.v, value);
    Variable_SetValue(self, var.Id(), kNoIndex, &v.v);
}

double GetFromObject(int32_t object, Var& var) {
    Val v;
    Variable_GetFromTarget(object, var.Id(), kNoIndex, &v.v);
    return v.Real();
}

void SetOnObject(int32_t object, Var& var, double value) {
    Val v(value);
    Variable_SetOnTarget(object, var.Id(), kNoIndex, &v.v);
}

void SetGlobal(const char* name, double value) {
    static Builtin set{"variable_global_set"};
    Val n(name), v(value), r;
    Call(nullptr, nullptr, &r.v, set, {&n.v, &v.v});
}

void SetGlobalUndefined(const char* name) {
    static Builtin set{"variable_global_set"};
    Val n(name), v, r;
    Call(nullptr, nullptr, &r.v, set, {&n.v, &v.v});
}

void GetGlobal(const char* name, RValue* out) {
    static Builtin get{"variable_global_get"};
    Val n(name);
    Call(nullptr, nullptr, out, get, {&n.v});
}

bool Exists(Builtin& fn) {
    if (fn.id == -2) {
        int id = -1;
        Code_Function_Find(fn.name, &id);
        fn.id = id;
    }
    return fn.id >= 0;
}

void Call(CInstance* self, CInstance* other, RValue* result, Builtin& fn, std::initializer_list<const RValue*> args) {
    Exists(fn);
    std::vector<RValue*> list;
    for (const RValue* a : args) list.push_back(const_cast<RValue*>(a));
    VM_CallBuiltin(self, other, result, int32_t(list.size()), fn.id, list.data());
}

bool LiveCall(CInstance*, CInstance*) {
    // The kit's hook script: a build without live coding has no replacement to run.
    Frame frame("zsl_Script_live_call");
    return false;
}

bool KeyDown(int32_t key) { return IO_KeyDown(key); }
bool KeyPressed(int32_t key) { return IO_KeyPressed(key); }
bool KeyReleased(int32_t key) { return IO_KeyReleased(key); }

void Show(const char* text) {
    Val v(text);
    ::ShowDebugMessage(&v.v);
}

}  // namespace game
