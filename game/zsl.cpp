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
#include "runtime/value/value_ops.h"
#include "runtime/vm/vm.h"

namespace game {

// Wraps the runtime's value, variable and built-in calls in scoped helpers for the compiled
// scripts. A Var yields its slot id through Var::Id for the Variable_ calls, with kNoIndex or an
// element index; a Builtin gets its id through Exists before VM_CallBuiltin runs it. Both ids are
// kept in the descriptor itself, so the name lookup pays off only when that descriptor outlives
// the call. Temporaries sit in Val, whose destructor releases them on each way out.
double Val::Real() const { return Value_ToReal(&v); }
bool Val::Truth() const { return Value_ToBool(&v); }

std::string Val::Text() const {
    static Builtin string{"string"};
    Val text;
    Call(nullptr, nullptr, &text.v, string, {&v});
    const char* s = Value_StringTextOrNull(&text.v);
    // A std::string must not be built from a null pointer, so a result without text becomes an
    // empty string.
    return s ? s : "";
}

int Compare(const RValue* left, const RValue* right) { return Value_Compare(left, right, MathEpsilon, false); }

// Plain doubles are wrapped as values to get the same MathEpsilon tolerance: in scr_string_to_rows
// a row that exceeds the limit by less than the tolerance compares as 0 and still fits.
int Compare(double left, double right) {
    const Val l(left), r(right);
    return Compare(&l.v, &r.v);
}

int32_t Var::Id() {
    // -2 means not looked up yet. The built-in names are asked first, because
    // Code_Variable_FindOrAdd would give a built-in's name an ordinary slot.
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

// Kept apart from Get because a double holds whole numbers exactly only up to 2^53.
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

// The value is stored as a real, so the `true` of scr_psys_part_force_spawn becomes 1.0.
void SetGlobal(const char* name, double value) {
    static Builtin set{"variable_global_set"};
    Val n(name), v(value), r;
    Call(nullptr, nullptr, &r.v, set, {&n.v, &v.v});
}

void SetGlobalUndefined(const char* name) {
    static Builtin set{"variable_global_set"};
    // v stays as its constructor left it, undefined, and that is the value handed over.
    Val n(name), v, r;
    Call(nullptr, nullptr, &r.v, set, {&n.v, &v.v});
}

// `out` must be an initialised value, since Call releases it before the result is written.
void GetGlobal(const char* name, RValue* out) {
    static Builtin get{"variable_global_get"};
    Val n(name);
    Call(nullptr, nullptr, out, get, {&n.v});
}

bool Exists(Builtin& fn) {
    // A failed lookup is kept as -1, so it isn't repeated; a function registered later stays
    // unknown to this descriptor.
    if (fn.id == -2) {
        int id = -1;
        Code_Function_Find(fn.name, &id);
        fn.id = id;
    }
    return fn.id >= 0;
}

void Call(CInstance* self, CInstance* other, RValue* result, Builtin& fn, std::initializer_list<const RValue*> args) {
    // Called to fill fn.id; the answer is ignored because an unknown id is left for VM_CallBuiltin
    // to report.
    Exists(fn);
    std::vector<RValue*> list;
    // The callee receives the caller's own values, not copies.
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

void GetValue(CInstance* self, Var& var, RValue* out) { Variable_GetValue(self, var.Id(), kNoIndex, out); }

void SetValue(CInstance* self, Var& var, const RValue* value) {
    // The runtime takes a non-const pointer, so it's given a separate value instead of the
    // caller's const one.
    Val copy;
    Value_Assign(&copy.v, value);
    Variable_SetValue(self, var.Id(), kNoIndex, &copy.v);
}

void GetElement(CInstance* self, Var& var, int32_t index, RValue* out) { Variable_GetValue(self, var.Id(), index, out); }

void SetElement(CInstance* self, Var& var, int32_t index, const RValue* value) {
    Val copy;
    Value_Assign(&copy.v, value);
    Variable_SetValue(self, var.Id(), index, &copy.v);
}

double GetElementReal(CInstance* self, Var& var, int32_t index) {
    Val v;
    Variable_GetValue(self, var.Id(), index, &v.v);
    return v.Real();
}

void SetElementReal(CInstance* self, Var& var, int32_t index, double value) {
    Val v(value);
    Variable_SetValue(self, var.Id(), index, &v.v);
}

double GlobalReal(const char* name) {
    Val v;
    GetGlobal(name, &v.v);
    return v.Real();
}

double CallReal(CInstance* self, CInstance* other, Builtin& fn, std::initializer_list<double> args) {
    // Sized once up front: Val can't be copied, and the pointers taken below need the elements to
    // stay where they are.
    std::vector<Val> values(args.size());
    std::vector<const RValue*> pointers;
    size_t i = 0;
    for (double a : args) {
        Value_SetReal(&values[i].v, a);
        pointers.push_back(&values[i++].v);
    }
    Exists(fn);
    std::vector<RValue*> list;
    for (const RValue* p : pointers) list.push_back(const_cast<RValue*>(p));
    Val result;
    VM_CallBuiltin(self, other, &result.v, int32_t(list.size()), fn.id, list.data());
    // A built-in called for its effect leaves nothing.
    return result.v.Kind() == KIND_UNDEFINED ? 0 : result.Real();
}

void CallDo(CInstance* self, CInstance* other, Builtin& fn, std::initializer_list<const RValue*> args) {
    Val result;
    Call(self, other, &result.v, fn, args);
}

void Show(const char* text) {
    Val v(text);
    ::ShowDebugMessage(&v.v);
}

}  // namespace game
