// builtins_object.h - the object resource built-ins: object definitions made, deleted, read and
// changed by scripts (sprite, mask, depth, flags, parent, events).
#pragma once

// The object block of the resource family. The depth pair is left out in version-2 mode, where
// depth belongs to layers.
void Builtins_RegisterObjects(bool version2);
