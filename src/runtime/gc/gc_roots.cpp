// gc_roots.cpp - registration of the root sources that other subsystems own.
#include <algorithm>

#include "runtime/gc/gc_state.h"

void GC_AddRootSource(const GCRootSource* source) {
    if (!source) return;
    auto& roots = g_GC.roots;
    if (std::find(roots.begin(), roots.end(), source) == roots.end()) roots.push_back(source);
}

void GC_RemoveRootSource(const GCRootSource* source) {
    auto& roots = g_GC.roots;
    roots.erase(std::remove(roots.begin(), roots.end(), source), roots.end());
}
