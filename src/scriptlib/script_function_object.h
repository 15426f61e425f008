// script_function_object.h - Function.prototype (toString, apply, call, bind) and the Function
// constructor, which makes nothing: functions are not created from text.
#pragma once

// The first set-up of the library: every later function object takes Function.prototype as
// its prototype.
void JS_Function_Setup();
