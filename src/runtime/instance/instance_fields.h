// instance_fields.h - the built-in variables that are float fields of the instance record: x and
// y (a store moves the instance, CInstance::SetPosition) and the fields a store sets as they stand
// (xprevious, yprevious, xstart, ystart, image_speed). Their accessors live here, beside the
// record, so that the interpreter can tell them by their routines at load and read or store the
// field in place, as the routines do.
#pragma once

#include <cstdint>

#include "runtime/code/variable_builtins.h"

class CInstance;

// Reads answer the field as a real (false without an instance); stores take the value as a number
// (texts parsed, as every built-in setter converts) and do nothing without an instance.
#define INSTANCE_FIELD_ACCESSORS(Name)                                    \
    bool InstanceField_Get##Name(CInstance* self, int32_t arrayIndex, RValue* out); \
    bool InstanceField_Set##Name(CInstance* self, int32_t arrayIndex, RValue* value);
INSTANCE_FIELD_ACCESSORS(X)
INSTANCE_FIELD_ACCESSORS(Y)
INSTANCE_FIELD_ACCESSORS(XPrevious)
INSTANCE_FIELD_ACCESSORS(YPrevious)
INSTANCE_FIELD_ACCESSORS(XStart)
INSTANCE_FIELD_ACCESSORS(YStart)
INSTANCE_FIELD_ACCESSORS(ImageSpeed)
#undef INSTANCE_FIELD_ACCESSORS

// One field: the field, and whether a store moves the instance (x, y) or sets the field alone.
struct InstanceField {
    float CInstance::*field;
    bool moves;
};

// A number, converted already, stored as the field's setter stores it: x and y move the instance,
// the others take it as it stands.
void InstanceField_Store(CInstance* self, const InstanceField* field, float v);

// The field whose getter `getter` is, or whose setter `setter` is; null for any other routine.
const InstanceField* InstanceField_OfGetter(BuiltInGetter getter);
const InstanceField* InstanceField_OfSetter(BuiltInSetter setter);
