// scriptlib/: the standard objects of the script language, one file per object with its
// prototype methods, each with one set-up that JS_Library_Setup calls.
// library/: their set-up, the global object and the engine namespace, the "resource" object, and
// the small pieces every standard object shares.
// script_library.h - the set-up of the standard script objects, run once while the object
// library is registered, after the core's start-up.
#pragma once

// Runs each standard object's set-up in order: Function, the global object (made here when the
// loader made none), Object, Array, String, Math, Boolean, the errors, Number, Date, RegExp, JSON;
// then hands the script comparisons to the core.
void JS_Library_Setup();
