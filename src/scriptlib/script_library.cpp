// script_library.cpp - runs the set-ups of the standard objects in their order.
#include "scriptlib/script_library.h"

#include "scriptlib/js_regexp.h"
#include "scriptlib/js_string.h"
#include "scriptlib/script_array.h"
#include "scriptlib/script_boolean.h"
#include "scriptlib/script_equality.h"
#include "scriptlib/script_error.h"
#include "scriptlib/script_function_object.h"
#include "scriptlib/script_global.h"
#include "scriptlib/script_object.h"

// Runs the set-ups one after another in a fixed order: Function goes first because function
// objects made afterwards take Function.prototype as their prototype, and the comparisons go last,
// once the objects are in place.
void JS_Library_Setup() {
    JS_Function_Setup();
    JS_Global_Setup();
    JS_Object_Setup();
    JS_Array_Setup();
    JS_Boolean_Setup();
    JS_Error_Setup();
    JS_String_Setup();
    JS_RegExp_Setup();
    JS_Equality_Setup();
}
