// zsl.h - what every compiled function of the game stands on: values with scope, variables bound
// by name on first use (built-in, instance, object-wide and global), built-in calls through the
// registry, the frame every function links onto the script frame chain, and the live-coding hook.
#pragma once

#include <climits>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "runtime/code/script_frame.h"
#include "runtime/value/value.h"

class CInstance;

namespace game {

// A value released when it goes out of scope.
struct Val {
    RValue v;
    Val() { Value_InitUndefined(&v); }
    explicit Val(double d) : Val() { Value_SetReal(&v, d); }
    explicit Val(const char* text) : Val() { Value_SetString(&v, text); }
    Val(const Val&) = delete;
    Val& operator=(const Val&) = delete;
    ~Val() { Value_Free(&v); }
    double Real() const;
    bool Truth() const;
    std::string Text() const;  // the text `string` makes of the value
};

constexpr int32_t kNoIndex = INT32_MIN;  // a plain (not indexed) variable access

// A variable named in the code; its id is looked up once (a built-in variable's id, else the
// instance slot id of the name).
struct Var {
    const char* name;
    int32_t id = -2;
    int32_t Id();
};

double Get(CInstance* self, Var& var);
bool Is(CInstance* self, Var& var);  // the truth test of the value
void Set(CInstance* self, Var& var, double value);
void SetInt64(CInstance* self, Var& var, int64_t value);
int64_t GetInt64(CInstance* self, Var& var);
// Through an object number: read from its first live instance, written on every instance.
double GetFromObject(int32_t object, Var& var);
void SetOnObject(int32_t object, Var& var, double value);
// The runtime's comparison of values: -1 left below right, 0 equal, 1 above (or not comparable).
// Numbers within the comparison tolerance (math_set_epsilon) are equal, as the interpreter finds
// them, so the game plays one input alike on the compiled runner and on its bytecode twin.
int Compare(const RValue* left, const RValue* right);
int Compare(double left, double right);
// Globals, by name.
void SetGlobal(const char* name, double value);
void SetGlobalUndefined(const char* name);
void GetGlobal(const char* name, RValue* out);

// A built-in function named in the code, bound by name once.
struct Builtin {
    const char* name;
    int32_t id = -2;
};
// Calls the built-in; the result lands in `result` (released first). An unknown built-in is the
// runtime's own error.
void Call(CInstance* self, CInstance* other, RValue* result, Builtin& fn, std::initializer_list<const RValue*> args);

// The frame of a running compiled function (line 0 on entry; Line() before each statement).
struct Frame : ScriptStackFrame {
    explicit Frame(const char* name) : ScriptStackFrame(name, 0) {}
    void Line(int32_t n) { line = n; }
};

// The live-coding hook: true when a live replacement ran instead (its result in g_live_result).
// Without the kit it answers false, so every caller runs its own body.
bool LiveCall(CInstance* self, CInstance* other);

// Keys, read through the runtime's compiled-code entry points.
bool KeyDown(int32_t key);
bool KeyPressed(int32_t key);
bool KeyReleased(int32_t key);

// Shows a value on the second console (show_debug_message).
void Show(const char* text);

// Whole values of variables (texts, arrays, handles), and single elements of array variables.
void GetValue(CInstance* self, Var& var, RValue* out);
void SetValue(CInstance* self, Var& var, const RValue* value);
void GetElement(CInstance* self, Var& var, int32_t index, RValue* out);
void SetElement(CInstance* self, Var& var, int32_t index, const RValue* value);
double GetElementReal(CInstance* self, Var& var, int32_t index);
void SetElementReal(CInstance* self, Var& var, int32_t index, double value);
// A global's value as a real.
double GlobalReal(const char* name);

// A built-in called with real arguments; its result as a real (0 when it gives none).
double CallReal(CInstance* self, CInstance* other, Builtin& fn, std::initializer_list<double> args);
// A built-in called for its effect only.
void CallDo(CInstance* self, CInstance* other, Builtin& fn, std::initializer_list<const RValue*> args);

// with (target) body: the body runs once for each instance the target selects, with self set to
// that instance and other to the instance that ran the statement.
template <class Body>
void With(CInstance* self, CInstance* other, int32_t target, Body body);

}  // namespace game

#include "runtime/vm/vm.h"

namespace game {
template <class Body>
void With(CInstance* self, CInstance* other, int32_t target, Body body) {
    WithState state;
    CInstance* s = self;
    CInstance* o = other;
    if (VM_WithBegin(&state, &s, &o, target) > 0) {
        do body(s, o);
        while (VM_WithNext(&state, &s));
    }
    VM_WithEnd(&state, &s, &o);
}
}  // namespace game

namespace game {
// Whether the runtime registers the built-in (networking is optional in a build).
bool Exists(Builtin& fn);
}  // namespace game
