// scratch_text.cpp - the scratch text arena: one growing block; outgrown blocks are kept on a
// list until the reset so that texts already handed out stay valid.
#include "runtime/support/scratch_text.h"

#include <vector>

#include "runtime/memory/memory_manager.h"

namespace {
char* g_begin = nullptr;
size_t g_used = 0;
size_t g_scratchCapacity = 0;
std::vector<char*>* g_retired = nullptr;  // outgrown blocks still holding handed-out texts

void FreeRetired() {
    if (!g_retired) return;
    for (char* block : *g_retired) MM_FREE(block);
    g_retired->clear();
}

// A new current block of 3/2 of the capacity, or of 3/2 of (used + n) when that is larger.
void Grow(size_t n) {
    size_t grown = g_scratchCapacity + g_scratchCapacity / 2;
    size_t wanted = (g_used + n) + (g_used + n) / 2;
    if (wanted > grown) grown = wanted;
    if (grown == 0) grown = 1;
    if (g_begin) {
        if (g_used == 0) {
            MM_FREE(g_begin);
        } else {
            if (!g_retired) g_retired = new std::vector<char*>();
            g_retired->push_back(g_begin);
        }
    }
    g_begin = static_cast<char*>(MM_ALLOC(grown, false));
    g_scratchCapacity = g_begin ? grown : 0;
    g_used = 0;
}
}  // namespace

char* ScratchText_Alloc(size_t n) {
    if (!g_begin || g_used + n > g_scratchCapacity) Grow(n);
    if (!g_begin) return nullptr;  // refused
    char* p = g_begin + g_used;
    g_used += n;
    return p;
}

void ScratchText_Reset() {
    FreeRetired();
    g_used = 0;
}

void ScratchText_Init() { ScratchText_Shutdown(); }

void ScratchText_Shutdown() {
    FreeRetired();
    delete g_retired;
    g_retired = nullptr;
    if (g_begin) MM_FREE(g_begin);
    g_begin = nullptr;
    g_used = 0;
    g_scratchCapacity = 0;
}

size_t ScratchText_Used() { return g_used; }
size_t ScratchText_Capacity() { return g_scratchCapacity; }
