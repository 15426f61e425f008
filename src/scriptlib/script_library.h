// script_library.h - the set-up of the standard script objects, run once while the object
// library is registered, after the core's start-up.
#pragma once

// Runs each standard object's set-up in order: Function, the global object (made here when the
// loader made none), Object, Array, Boolean, the errors, String, RegExp; then hands the script
// comparisons to the core.
void JS_Library_Setup();
