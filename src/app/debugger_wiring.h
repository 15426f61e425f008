// debugger_wiring.h - what start-up gives the remote debugger: its hooks into the interpreter,
// the error path, the consoles and the server, and the services of the layers above it (the
// frame loop's pause, the window, the restart, picking an instance under the mouse, the room's
// instances). The debugger's server stays empty: no debugger connects in a normal run.
#pragma once

void DebuggerWiring_Install();
// Whether the services start-up installs are all there (the service table's check).
bool DebuggerWiring_Filled();
