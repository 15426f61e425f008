// variables_object.h - puts the object model behind the variables: slot access, built-in method
// values and the member-name service; and the global object, made at load as a collector root.
#pragma once

#include <cstdint>

class JXObjectBase;

// Installs the object model's slot access for the variables and Code_Variable_SlotFor /
// Code_Variable_Find as the object model's member-name service (start-up, after ObjectModel_Init).
void Variable_InstallObjectModel();
// The global object with `slots` slots, in the oldest generation, rooted for the collector; it
// becomes the global object and the head of the global scope chain (outer scope null).
JXObjectBase* Variable_CreateGlobalObject(int32_t slots);
// Forgets the global object and its root (the collector or shutdown frees the object itself).
void Variable_ReleaseGlobalObject();
