// memory_manager.cpp - placeholder until the pooled manager lands.
#include "runtime/memory_manager.h"
