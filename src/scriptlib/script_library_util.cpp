// script_library_util.cpp - the shared method installer of the standard objects.
#include "scriptlib/script_library_util.h"

#include "runtime/script/script_function.h"

void JS_Library_AddMethod(JXObjectBase* target, const char* name, JSNativeRoutine routine, int32_t length,
                          uint32_t attributes) {
    RValue fn;
    Value_InitUndefined(&fn);
    JS_NewBuiltinFunction(&fn, routine, length, nullptr);
    target->AddValue(name, &fn, attributes);
    Value_Free(&fn);
}
