// service_wiring.h - the services that lower layers reach through seams of their own and that
// the runner's start-up fills: texture handles of frame owners, surfaces for buffers, images by
// URL, the platform facts, the screen mapping, the file picker, the interpreter's message pump and
// the resource counters. The table lists every seam start-up must leave filled, with the question
// that tells whether it is: one place to look, and the check a test runs after a real start-up.
#pragma once

#include <vector>

// Installs the services (part of the start-up chain; every pass of the restart loop).
void ServiceWiring_Install();

struct ServiceSeam {
    const char* name;      // the setter that fills it (a subsystem's part in parentheses)
    bool windowed;         // filled only when the run has a window (a headless run shows nothing)
    bool (*filled)() = nullptr;      // null while `awaiting` is given
    const char* awaiting = nullptr;  // the subsystem not built yet that will fill it, else null
};
const std::vector<ServiceSeam>& ServiceWiring_Seams();
