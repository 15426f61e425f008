// resource_families.h - hands the asset families that exist so far to the script "resource"
// object; the remaining families join from their own subsystems as those land.
#pragma once

// Registers the families (objects, time lines, scripts, rooms) with the resource object's reader.
void ResourceFamilies_Register();
