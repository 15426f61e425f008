// script_library.cpp - runs the set-ups of the standard objects in their order.
#include "scriptlib/library/script_library.h"

#include "scriptlib/numbers/js_date.h"
#include "scriptlib/json/js_json.h"
#include "scriptlib/numbers/js_math.h"
#include "scriptlib/numbers/js_number.h"
#include "scriptlib/text/js_regexp.h"
#include "scriptlib/text/js_string.h"
#include "scriptlib/array/script_array.h"
#include "scriptlib/objects/script_boolean.h"
#include "scriptlib/objects/script_equality.h"
#include "scriptlib/objects/script_error.h"
#include "scriptlib/objects/script_function_object.h"
#include "scriptlib/library/js_instance_accessors.h"
#include "scriptlib/library/script_global.h"
#include "scriptlib/objects/script_object.h"

// Runs the set-ups one after another; they share state through JS_Prototypes, such as the global
// object, so the order of the calls matters.
void JS_Library_Setup() {
    JS_Function_Setup();
    // Has to come before JS_Date_Setup, which silently leaves Date off the global object when none
    // exists yet.
    JS_Global_Setup();
    JS_Object_Setup();
    JS_Array_Setup();
    JS_String_Setup();
    JS_Math_Setup();
    JS_Boolean_Setup();
    JS_Error_Setup();
    JS_Number_Setup();
    // Until this has run, the NaN that the date routines return for invalid input is still 0.
    JS_Date_Setup();
    JS_RegExp_Setup();
    JS_JSON_Setup();
    JS_Equality_Setup();
    JS_InstanceAccessors_Setup();
}
