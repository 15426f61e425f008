// ds_map_json.h - a ds_map as JSON text and back, with nested maps and lists as nested objects and
// arrays (the form the secure map files carry).
#pragma once

#include <cstdint>
#include <string>

#include "runtime/value/value.h"

struct json_object;
class CDS_Map;
class CDS_List;

// New json-c values (owned by the caller) for a value, a map and a list; containers already being
// written, or nested past a safe depth, come out as null.
json_object* Json_FromValue(const RValue* v);
json_object* Json_FromMap(const CDS_Map* map);
json_object* Json_FromList(CDS_List* list);
// The map's JSON object text; false (and no text) when the index names no map. Reals are written
// with six decimals, or with exactNumbers in the shortest text that reads back as the same number
// (what a saved file needs).
bool Json_MapToText(int32_t mapIndex, std::string* out, bool exactNumbers = false);
// Parses a text holding a JSON object. With mapIndex < 0: a new ds_map from it (nested objects and
// arrays become nested maps and lists it owns), its index. Otherwise the members join that map and
// the answer is -1. -1 as well when the text is not a JSON object.
int32_t Json_DecodeIntoMap(const char* text, int32_t mapIndex);
// A new ds_map filled from a json-c object; its index (the ds lock held by the caller).
int32_t Json_ToNewMap(json_object* obj);
// A new ds_list filled from a json-c array (the member of that name when a key is given); its index.
int32_t Json_ToNewList(json_object* array, const char* key = nullptr);
