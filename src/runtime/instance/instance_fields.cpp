// instance_fields.cpp - the accessors of the built-in variables that are float fields of the
// instance record, and their table.
#include "runtime/instance/instance_fields.h"

#include "runtime/instance/instance.h"
#include "runtime/value/value.h"
#include "runtime/value/value_convert.h"

namespace {

// In the order of the accessors' look-ups below. Member pointers and code comparisons rather than
// a table of routines: nothing here for the loader to rewrite at start.
constexpr InstanceField kInstanceFields[] = {
    {&CInstance::x, true},           {&CInstance::y, true},       {&CInstance::xprevious, false},
    {&CInstance::yprevious, false},  {&CInstance::xstart, false}, {&CInstance::ystart, false},
    {&CInstance::image_speed, false},
};

// The index is not checked: it comes from the accessors made by the macro below, which pass
// constants from 0 to 6, the bounds of the table. Without an instance, out is left unwritten.
bool GetInstanceField(int32_t k, CInstance* self, RValue* out) {
    if (!self) return false;
    Value_SetReal(out, self->*kInstanceFields[k].field);
    return true;
}

// Answers true even without an instance, unlike the read, so such a store is dropped silently and
// its value is not even converted.
bool SetInstanceField(int32_t k, CInstance* self, RValue* value) {
    if (self) InstanceField_Store(self, &kInstanceFields[k], static_cast<float>(Value_ToReal(value)));
    return true;
}

}  // namespace

void InstanceField_Store(CInstance* self, const InstanceField* field, float v) {
    if (!field->moves) {
        self->*field->field = v;
        return;
    }
    // Only x and y carry the moves flag, so a field that is not x must be y here. Another moving
    // field would need its own branch. The other coordinate is passed back as it stands.
    if (field->field == &CInstance::x)
        self->SetPosition(v, self->y);
    else
        self->SetPosition(self->x, v);
}

// The array index is left unnamed because these fields are scalars: any index reaches the same
// float.
#define INSTANCE_FIELD_DEFINE(Name, k)                                                                          \
    bool InstanceField_Get##Name(CInstance* self, int32_t, RValue* out) { return GetInstanceField(k, self, out); } \
    bool InstanceField_Set##Name(CInstance* self, int32_t, RValue* value) { return SetInstanceField(k, self, value); }
// Each number is a position in kInstanceFields and must agree with the table's order and with both
// look-ups below; a mismatch would compile and read the wrong field.
INSTANCE_FIELD_DEFINE(X, 0)
INSTANCE_FIELD_DEFINE(Y, 1)
INSTANCE_FIELD_DEFINE(XPrevious, 2)
INSTANCE_FIELD_DEFINE(YPrevious, 3)
INSTANCE_FIELD_DEFINE(XStart, 4)
INSTANCE_FIELD_DEFINE(YStart, 5)
INSTANCE_FIELD_DEFINE(ImageSpeed, 6)
#undef INSTANCE_FIELD_DEFINE

const InstanceField* InstanceField_OfGetter(BuiltInGetter getter) {
    if (!getter) return nullptr;
    if (getter == InstanceField_GetX) return &kInstanceFields[0];
    if (getter == InstanceField_GetY) return &kInstanceFields[1];
    if (getter == InstanceField_GetXPrevious) return &kInstanceFields[2];
    if (getter == InstanceField_GetYPrevious) return &kInstanceFields[3];
    if (getter == InstanceField_GetXStart) return &kInstanceFields[4];
    if (getter == InstanceField_GetYStart) return &kInstanceFields[5];
    if (getter == InstanceField_GetImageSpeed) return &kInstanceFields[6];
    return nullptr;
}

// Answers the same table entry as the getter of the same name. The entry is static, so the caller
// may keep the pointer and must not free it.
const InstanceField* InstanceField_OfSetter(BuiltInSetter setter) {
    if (!setter) return nullptr;
    if (setter == InstanceField_SetX) return &kInstanceFields[0];
    if (setter == InstanceField_SetY) return &kInstanceFields[1];
    if (setter == InstanceField_SetXPrevious) return &kInstanceFields[2];
    if (setter == InstanceField_SetYPrevious) return &kInstanceFields[3];
    if (setter == InstanceField_SetXStart) return &kInstanceFields[4];
    if (setter == InstanceField_SetYStart) return &kInstanceFields[5];
    if (setter == InstanceField_SetImageSpeed) return &kInstanceFields[6];
    return nullptr;
}
