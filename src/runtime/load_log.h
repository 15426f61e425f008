// load_log.h - the start-up log of the data-file loader: discarded unless a console is attached
// (the console layer installs its writer when -debugoutput asks for it).
#pragma once

using LoadLogFn = void (*)(const char* text);
void Load_SetLog(LoadLogFn fn);
void Load_Log(const char* text);
