// header_flags.cpp - storage of the game header's version flag.
#include "runtime/code/header_flags.h"

#include <atomic>

namespace {
std::atomic<bool> g_headerVersionFlag{false};
}

void Header_SetVersionFlag(bool set) { g_headerVersionFlag.store(set, std::memory_order_relaxed); }
bool Header_GetVersionFlag() { return g_headerVersionFlag.load(std::memory_order_relaxed); }
