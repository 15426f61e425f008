// gc.h - the collector's entry points that value copies need: the write barrier and the
// context stack naming the container being written.
#pragma once

class JXObjectBase;

// Runs on every store of an object pointer into a value held by `container`.
void GC_WriteBarrier(JXObjectBase* container, JXObjectBase* stored);
void GC_PushContext(JXObjectBase* container);
void GC_PopContext();
JXObjectBase* GC_GetContext();
