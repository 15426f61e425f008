// resource_families.h - hands the asset tables to the script "resource" object as its families:
// the object lives below the tables' subsystems and reads them through these entries.
#pragma once

// Registers every family (sprites, sounds, audio assets, backgrounds, fonts, shaders, objects,
// scripts, time lines, paths, rooms) with the resource object's reader.
void ResourceFamilies_Register();
