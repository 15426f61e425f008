// script_library.h - the set-up of the standard script objects, run once while the object
// library is registered, after the core's start-up.
#pragma once

// Makes Object.prototype and the global object when no earlier set-up made them, then runs each
// standard object's set-up in order.
void JS_Library_Setup();
