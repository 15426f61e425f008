// resource_multi.h - the array argument of the *_flush_multi and *_prefetch_multi built-ins.
#pragma once

#include <cstdint>
#include <functional>

struct RValue;

// Walks a one-row array of resource indexes: a bad argument or entry is reported on the main
// console under `prefix` (`kind` names the resource in "<kind> id N not found"); every index that
// `exists` is handed to `visit`, which ends the walk early by answering false. A flush first sends
// what the batcher holds, so that no queued vertices point at a texture about to go. The result is
// 0 after a whole walk, -1 otherwise.
void ResourceMulti_Walk(RValue* result, const RValue& list, const char* prefix, const char* kind, bool flush,
                        bool (*exists)(int32_t index), const std::function<bool(int32_t index)>& visit);
