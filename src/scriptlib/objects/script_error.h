// script_error.h - the seven error constructors with their prototypes and the shared toString.
#pragma once

#include "runtime/object/script_ref.h"

void JS_Error_toString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Makes one error prototype (stored through `prototypeOut` at once) and its constructor.
JXObjectBase* JS_Error_BuildConstructor(const char* name, JSNativeRoutine routine, JSConstructHook construct,
                                        JXScriptObject** prototypeOut, JXObjectBase* parent);
void JS_Error_Setup();
