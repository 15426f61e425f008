// main.cpp - process entry of the runner: the command line goes to the restart loop as it is.
// Built a second time as runner-bytecode, where every code entry runs on the interpreter.
#include <string>
#include <vector>

#include "app/bytecode_runner.h"
#include "app/heap_pages.h"
#include "app/machine_stack_limit.h"
#include "app/shell.h"

namespace {

// First of all: a start again with a larger stack (the sanitizer build) wastes nothing done before.
// The C library hands constructors the program's arguments as it hands them to main.
__attribute__((constructor(101))) void EnsureStackFirst(int, char** argv, char**) { Runner_EnsureMachineStack(argv); }

// Before the program's static constructors: the blocks they take then come from the reserve's
// first pages, brought in with one request, instead of a fault each.
__attribute__((constructor(102))) void ReserveHeapFirst() { HeapPages_Reserve(); }

}  // namespace

int main(int argc, char** argv) {
#ifdef RUNNER_BYTECODE
    return BytecodeRunner_Main(argc, argv);
#endif
    std::vector<std::string> args(argv, argv + argc);
    return Runner_Main(args);
}
