// load_log.h - where the data-file loader's lines go: the start-up log and the debug console, or a
// hook that takes both instead (tests read the lines through it).
#pragma once

using LoadLogFn = void (*)(const char* text);
void Load_SetLog(LoadLogFn fn);
void Load_Log(const char* text);    // the start-up log
void Load_Debug(const char* text);  // the debug console
