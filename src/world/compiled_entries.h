// compiled_entries.h - the entries the game's compiled code calls directly, without a built-in
// call's argument values: each behaves as the built-in of the same name.
#pragma once

#include <cstdint>

class CInstance;
struct RValue;

// instance_destroy: argc and args as the built-in gets them (no argument destroys self).
void Inline_InstanceDestroy(CInstance* self, CInstance* other, int argc, RValue* args);
// For an object index the number of its live instances; for an instance id 1 when it is live.
int32_t Inline_InstanceExists(int32_t target);
// instance_exists with self and other for the targets that name them.
bool Inline_InstanceExistsFrom(CInstance* self, CInstance* other, int32_t target);
void Inline_InstanceChange(CInstance* self, int32_t object, bool performEvents);
void Inline_InstanceActivateObject(CInstance* self, CInstance* other, int32_t target);
void Inline_MotionSet(CInstance* self, double direction, double speed);
void Inline_MoveSnap(CInstance* self, double hsnap, double vsnap);
