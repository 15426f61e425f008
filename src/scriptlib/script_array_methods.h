// script_array_methods.h - the methods of Array.prototype: iteration, search and sort over the
// element store, and the generic text, stack, queue and slicing methods.
#pragma once

#include "runtime/object/object.h"

// Installs the methods, in their documented order, on Array.prototype.
void JS_ArrayMethods_Install(JXObjectBase* arrayPrototype);
