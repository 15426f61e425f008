// scratch_text.cpp - the scratch text arena: one growing block; outgrown blocks are kept on a
// list until the reset so that texts already handed out stay valid.
#include "runtime/support/scratch_text.h"

#include <vector>

#include "runtime/memory/memory_manager.h"

size_t g_ScratchTextUsed = 0;
bool g_ScratchTextRetired = false;

namespace {
char* g_begin = nullptr;
size_t g_scratchCapacity = 0;
std::vector<char*>* g_retired = nullptr;  // outgrown blocks still holding handed-out texts

// A new current block of 3/2 of the capacity, or of 3/2 of (used + n) when that is larger.
void Grow(size_t n) {
    size_t grown = g_scratchCapacity + g_scratchCapacity / 2;
    size_t wanted = (g_ScratchTextUsed + n) + (g_ScratchTextUsed + n) / 2;
    if (wanted > grown) grown = wanted;
    if (grown == 0) grown = 1;
    if (g_begin) {
        if (g_ScratchTextUsed == 0) {
            MM_FREE(g_begin);
        } else {
            if (!g_retired) g_retired = new std::vector<char*>();
            g_retired->push_back(g_begin);
            g_ScratchTextRetired = true;
        }
    }
    g_begin = static_cast<char*>(MM_ALLOC(grown, false));
    g_scratchCapacity = g_begin ? grown : 0;
    g_ScratchTextUsed = 0;
}
}  // namespace

void ScratchText_FreeRetired() {
    g_ScratchTextRetired = false;
    if (!g_retired) return;
    for (char* block : *g_retired) MM_FREE(block);
    g_retired->clear();
}

char* ScratchText_Alloc(size_t n) {
    if (!g_begin || g_ScratchTextUsed + n > g_scratchCapacity) Grow(n);
    if (!g_begin) return nullptr;  // refused
    char* p = g_begin + g_ScratchTextUsed;
    g_ScratchTextUsed += n;
    return p;
}

void ScratchText_Init() { ScratchText_Shutdown(); }

void ScratchText_Shutdown() {
    ScratchText_FreeRetired();
    delete g_retired;
    g_retired = nullptr;
    if (g_begin) MM_FREE(g_begin);
    g_begin = nullptr;
    g_ScratchTextUsed = 0;
    g_scratchCapacity = 0;
}

size_t ScratchText_Used() { return g_ScratchTextUsed; }
size_t ScratchText_Capacity() { return g_scratchCapacity; }
