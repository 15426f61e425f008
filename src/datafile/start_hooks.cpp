// start_hooks.cpp - the storage of the start-up hooks.
#include "datafile/start_hooks.h"

RunnerStartHooks g_RunnerStartHooks;
