// service_wiring.h - the services that lower layers reach through seams of their own and that
// the runner's start-up fills: texture handles of frame owners, surfaces for buffers, images by
// URL, the platform facts, the screen mapping, the file picker, the interpreter's message pump and
// the resource counters. Every seam is a row of the seam registry (runtime/support/seam_registry.h),
// which a test walks after a real start-up.
#pragma once

// Installs the services (part of the start-up chain; every pass of the restart loop).
void ServiceWiring_Install();
