// builtins_resource.h - the resource family of built-ins: sprites, backgrounds, textures, sounds,
// fonts, scripts, paths, time lines, objects and rooms made, read and changed at run time, and
// the two asset look-ups by name.
#pragma once

// The "Resource.." step of the registration chain. Which names are registered, and with how
// many arguments, follows the header's internal version (700 or 800) and the version-2 mode:
// run it after the header pass. It also installs the asset finders that name look-ups use.
void Function_Resource_Register();
