// bytecode_runner.h - the process entry of runner-bytecode: the same runner with the compiled-build
// switch off, so every code entry of the data file runs on the interpreter.
#pragma once

#include <string>

// The few command-line options this entry reads; the process shell's command-line module takes
// over parsing when it lands.
struct BytecodeRunnerOptions {
    std::string game;       // -game FILE (default: data.win beside the executable)
    bool headless = false;  // -headless
    bool trace = false;     // -trace
};
BytecodeRunnerOptions BytecodeRunner_ParseOptions(int argc, char** argv);

// Start-up of everything the interpreter runs on (the consoles, error path, collector, object
// model, instances, code and script tables, the interpreter and its built-ins), and its shutdown
// chain; tests run them around each case.
void BytecodeRunner_Start(const BytecodeRunnerOptions& options);
void BytecodeRunner_Stop();

// The whole runner (start-up, rooms and frames, shutdown) with every code on the interpreter.
// Returns the exit code.
int BytecodeRunner_Main(int argc, char** argv);
