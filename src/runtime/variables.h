// variables.h - reading and writing variables by id: one instance, the global object, the global
// scope chain, the global byte table, and the globals' part of a saved game.
#pragma once

#include <cstdint>

class CInstance;
class JXObjectBase;
struct RValue;

// The global object: the slots of the global variables and the head of the global scope chain.
void Variable_SetGlobalObject(JXObjectBase* global);
JXObjectBase* Variable_GlobalObject();
