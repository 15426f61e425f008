// builtins_script.h - the script built-ins of the resource family: script_exists,
// script_get_name, script_get_text and script_execute.
#pragma once

void Script_RegisterResourceBuiltins();
