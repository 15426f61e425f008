// builtin_table.h - a family's built-ins as a table of (name, routine, argument count), added to
// the registry in table order, which is the registry's index order.
//
// A table is a compile-time constant that never reaches the program's data: each of its entries
// becomes one call whose name and routine are addresses inside the code. Kept as data, every
// entry held two pointers the loader had to rewrite at each start, and rewriting a read-only
// page costs a copy of the page and two traps into the system.
#pragma once

#include <cstddef>
#include <iterator>
#include <utility>

#include "runtime/code/function_registry.h"
#include "runtime/object/object.h"
#include "runtime/support/text_hash.h"

// What a built-in takes its self (and other) for. Most built-ins take them as any script object, or
// not at all. Those that act on the calling instance (move it, set its alarms, draw it, test it for
// collisions, run its events) take them as instances: called with self another script object (the
// global object, a struct), they run as called with no instance and answer what they answer then.
enum class BuiltinSelf : uint8_t {
    kAny,
    kInstance,           // self as an instance, other as it is (handed on to the code it runs)
    kInstanceAndOther,   // both as instances
    // Both as instances, and nothing to do without one as self: the routine is not run, and the
    // result stays as the caller made it.
    kInstanceRequired,
};

struct BuiltinEntry {
    const char* name;
    TRoutine routine;
    int argc;  // -1: any number of arguments
    BuiltinSelf self = BuiltinSelf::kAny;  // kAny: the table's mark decides
};

// Routine R registered to act on instances: every call path (the interpreter, compiled code,
// actions, method values) reaches R through this, so R never sees a script object as an instance.
template <TRoutine R, BuiltinSelf S = BuiltinSelf::kInstanceAndOther>
void Builtin_OnInstance(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
    CInstance* const instance = Object_InstanceOrNull(self);
    if constexpr (S == BuiltinSelf::kInstanceRequired)
        if (!instance) return;
    R(result, instance, S == BuiltinSelf::kInstance ? other : Object_InstanceOrNull(other), argc, args);
}

namespace builtin_table_detail {

template <BuiltinSelf S, TRoutine R>
constexpr TRoutine Guarded() {
    if constexpr (S == BuiltinSelf::kAny) return R;
    else return &Builtin_OnInstance<R, S>;
}

template <const auto& Table, BuiltinSelf TableSelf, size_t I>
inline void AddEntry() {
    constexpr const char* name = Table[I].name;
    constexpr BuiltinSelf self = Table[I].self != BuiltinSelf::kAny ? Table[I].self : TableSelf;
    constexpr TRoutine routine = Guarded<self, Table[I].routine>();
    constexpr int argc = Table[I].argc;
    constexpr int32_t hash = Text_StoredHash(Text_MurmurHash3Const(name));
    Code_Function_AddHashed(name, hash, routine, argc);
}

template <const auto& Table, BuiltinSelf TableSelf, size_t... I>
void AddEntries(std::index_sequence<I...>) {
    (AddEntry<Table, TableSelf, I>(), ...);
}

}  // namespace builtin_table_detail

// `Table` must be a constexpr array of BuiltinEntry; `Self` marks every entry that has no mark of
// its own.
template <const auto& Table, BuiltinSelf Self = BuiltinSelf::kAny>
void Builtins_AddTable() {
    builtin_table_detail::AddEntries<Table, Self>(std::make_index_sequence<std::size(Table)>());
}
