// script_library.cpp - runs the set-ups of the standard objects in their order.
#include "scriptlib/script_library.h"

#include "runtime/script/script_core.h"
#include "scriptlib/script_array.h"

void JS_Library_Setup() {
    RuntimePrototypes& p = JS_Prototypes();
    RValue holder;
    Value_InitUndefined(&holder);
    if (!p.objectPrototype) {
        JXObjectBase* proto = JS_NewOrdinaryObject(&holder);
        proto->prototype = nullptr;
        p.objectPrototype = proto;
    }
    if (!p.globalObject) p.globalObject = JS_NewOrdinaryObject(&holder);
    Value_Free(&holder);
    JS_Array_Setup();
}
