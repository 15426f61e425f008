// gc_barrier_stub.cpp - the write barrier and context stack before the generational collector
// exists: with no generations there is nothing to remember, so the barrier does nothing.
#include "runtime/gc.h"

void GC_WriteBarrier(JXObjectBase*, JXObjectBase*) {}
void GC_PushContext(JXObjectBase*) {}
void GC_PopContext() {}
JXObjectBase* GC_GetContext() { return nullptr; }
