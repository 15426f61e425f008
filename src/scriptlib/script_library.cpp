// script_library.cpp - runs the set-ups of the standard objects in their order.
#include "scriptlib/script_library.h"

#include "runtime/gc/gc.h"
#include "runtime/script/script_core.h"
#include "scriptlib/script_array.h"
#include "scriptlib/script_object.h"

void JS_Library_Setup() {
    RuntimePrototypes& p = JS_Prototypes();
    RValue holder;
    Value_InitUndefined(&holder);
    if (!p.globalObject) p.globalObject = JS_NewOrdinaryObject(&holder);
    Value_Free(&holder);
    JS_Object_Setup();
    // The global object was made before Object.prototype existed.
    p.globalObject->prototype = p.objectPrototype;
    GC_WriteBarrier(p.globalObject, p.objectPrototype);
    JS_Array_Setup();
}
