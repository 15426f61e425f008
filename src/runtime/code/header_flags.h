// header_flags.h - the game header's version flag, set by the header pass of the data-file load
// and read by the consoles and the legacy text rule.
#pragma once

// Set when the header's major version word is above 1: newer text rules, console printing
// through the formatted text.
void Header_SetVersionFlag(bool set);
bool Header_GetVersionFlag();
