// builtins_file.cpp - the file family's registration order.
#include "data/file/builtins_file.h"

#include "data/file/builtins_ini.h"

void InitFileFunctions() {
    FileHandles_Register();
    FileSystem_Register();
    Builtins_RegisterIni();
    FileFormats_Register();
    // The HTTP built-ins (net) close the family: the start-up registers them right after.
}
