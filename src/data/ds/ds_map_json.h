// ds_map_json.h - a ds_map as JSON text and back, with nested maps and lists as nested objects and
// arrays (the form the secure map files carry).
#pragma once

#include <cstdint>
#include <string>

// The map's JSON object text; false (and no text) when the index names no map.
bool DsMapJson_Encode(int32_t mapIndex, std::string* out);
// A new ds_map (nested objects and arrays become nested maps and lists it owns) from a text
// holding a JSON object; -1 when the text is not one.
int32_t DsMapJson_DecodeToNewMap(const char* text);
