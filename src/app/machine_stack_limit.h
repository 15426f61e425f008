// machine_stack_limit.h - the machine stack the runner programs start with.
#pragma once

// In the sanitizer build, whose unoptimised interpreter loop takes some 270 KB of machine stack
// for each nested run where the release build's takes a few, starts the program again (same
// process, same arguments) with a stack size limit that holds the interpreter's deepest nesting of
// runs, when the limit it was started with is lower and may be raised. Elsewhere, or when the
// limit cannot be raised, nothing happens. Call first thing in the process (before the static
// constructors): nothing done before it stays.
void Runner_EnsureMachineStack(char** argv);
