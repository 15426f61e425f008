// start_hooks.cpp - the storage of the start-up hooks.
#include "datafile/start_hooks.h"

#include "runtime/support/seam_registry.h"

Seam<RunnerStartHooks> g_RunnerStartHooks{"g_RunnerStartHooks"};
