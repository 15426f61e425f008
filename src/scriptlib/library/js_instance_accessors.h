// js_instance_accessors.h - the accessor members through which script object code sees a game
// instance's built-in variables (x, speed, image_index ...), in a game on the generational
// collector: one member per built-in variable that is not one of the global ones, named like it,
// enumerable, whose getter and setter are the variable's own routines.
#pragma once

class CInstance;

// Installs the instance creation hook (for a game on the generational collector; none otherwise)
// and the maker of the members; forgets the member numbers of an earlier run.
void JS_InstanceAccessors_Setup();
// The creation hook: the instance gets its members, made when a reader first looks for them.
void JS_InstanceAccessors_OnCreated(CInstance* inst);
