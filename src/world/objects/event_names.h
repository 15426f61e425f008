// event_names.h - the words an error report uses for an event (type and sub-number) and for key
// codes. Built texts live in one buffer per function: each call replaces the previous text.
#pragma once

#include <cstdint>

const char* Event_GetDisplayName(int32_t type, int32_t sub);
const char* Event_GetMouseName(int32_t sub);
const char* Event_GetOtherName(int32_t sub);
const char* Event_GetAsyncName(int32_t sub);
const char* Event_GetKeyName(int32_t key);

// Gives the error path the event and object names of its reports.
void Event_InstallErrorNames();
