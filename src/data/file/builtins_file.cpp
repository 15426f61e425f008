// builtins_file.cpp - the file family's registration order.
#include "data/file/builtins_file.h"

#include "data/file/builtins_ini.h"

void InitFileFunctions() {
    FileHandles_Register();
    FileSystem_Register();
    Builtins_RegisterIni();
    FileFormats_Register();
    // The HTTP front-end built-ins close the family when the network subsystem is built.
}
