// bytecode_runner.h - the process entry of runner-bytecode: the same runner with the compiled-build
// switch off, so every code entry of the data file runs on the interpreter.
#pragma once

#include <string>

// What the interpreter's start-up needs to know from the command line (the shell parses it; tests
// fill it in themselves).
struct BytecodeRunnerOptions {
    std::string game;       // -game FILE
    bool headless = false;  // -headless
    bool trace = false;     // -trace
};

// Start-up of everything the interpreter runs on (the consoles, error path, collector, object
// model, instances, code and script tables, the interpreter and its built-ins), and its shutdown
// chain; tests run them around each case.
void BytecodeRunner_Start(const BytecodeRunnerOptions& options);
void BytecodeRunner_Stop();

// The whole runner (start-up, rooms and frames, shutdown) with every code on the interpreter.
// Returns the exit code.
int BytecodeRunner_Main(int argc, char** argv);
