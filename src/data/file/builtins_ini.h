// builtins_ini.h - the ini_* built-ins over the one open ini file, and the direct forms compiled
// scripts call.
#pragma once

#include "runtime/value/value.h"

class IniFile;

void Builtins_RegisterIni();
// Start-up and shut-down: no ini is open (an open one is dropped without being written).
void Ini_Init();
void Ini_Shutdown();

void Ini_Open(const char* fileName);
double Ini_ReadReal(const char* section, const char* key, double defaultValue);
void Ini_WriteReal(const char* section, const char* key, double value);
