// builtins_ds.h - registration of the ds built-in family (130 names, in their designed order) and
// the release-mode switch that swaps the grid cell accessors.
#pragma once

// Registers the whole family: ds_set_precision, ds_exists, then stacks, queues, lists, maps,
// priority queues and grids.
void InitDsFunctions();

// Each kind's registration, called by InitDsFunctions in that order.
void Builtins_RegisterDsStack();
void Builtins_RegisterDsQueue();
void Builtins_RegisterDsList();
void Builtins_RegisterDsMap();
void Builtins_RegisterDsPriority();
void Builtins_RegisterDsGrid();

// Installs the checked (true) or fast (false) routines behind ds_grid_set and ds_grid_get.
void InitDsFastFunctions(bool checked);
// What release mode calls: sets DsCheckedMode and installs the matching accessors.
void DS_SetCheckedMode(bool checked);
