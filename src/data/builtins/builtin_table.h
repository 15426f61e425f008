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
#include "runtime/support/text_hash.h"

struct BuiltinEntry {
    const char* name;
    TRoutine routine;
    int argc;  // -1: any number of arguments
};

namespace builtin_table_detail {

template <const auto& Table, size_t I>
inline void AddEntry() {
    constexpr const char* name = Table[I].name;
    constexpr TRoutine routine = Table[I].routine;
    constexpr int argc = Table[I].argc;
    constexpr int32_t hash = Text_StoredHash(Text_MurmurHash3Const(name));
    Code_Function_AddHashed(name, hash, routine, argc);
}

template <const auto& Table, size_t... I>
void AddEntries(std::index_sequence<I...>) {
    (AddEntry<Table, I>(), ...);
}

}  // namespace builtin_table_detail

// `Table` must be a constexpr array of BuiltinEntry.
template <const auto& Table>
void Builtins_AddTable() {
    builtin_table_detail::AddEntries<Table>(std::make_index_sequence<std::size(Table)>());
}
