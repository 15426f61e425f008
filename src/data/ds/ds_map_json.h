// ds_map_json.h - a ds_map as JSON text and back, with nested maps and lists as nested objects and
// arrays (the form the secure map files carry).
#pragma once

#include <cstdint>
#include <string>

// The map's JSON object text; false (and no text) when the index names no map. Reals are written
// with six decimals, or with exactNumbers in the shortest text that reads back as the same number
// (what a saved file needs).
bool DsMapJson_Encode(int32_t mapIndex, std::string* out, bool exactNumbers = false);
// A new ds_map (nested objects and arrays become nested maps and lists it owns) from a text
// holding a JSON object; -1 when the text is not one.
int32_t DsMapJson_DecodeToNewMap(const char* text);
