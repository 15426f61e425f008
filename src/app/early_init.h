// early_init.h - the start of every pass of the restart loop, before the data file is read, and
// the matching end of the runtime's services in the shutdown chain.
#pragma once

#include "runtime/code/constants.h"

// Installs the memory manager's failure callback, starts the consoles, the error path, the
// clock, the CRC table, the built-in constants, the built-in variable table, and the file layer
// (resolvers, platform file services with the temporary folder, the open ini).
void Runner_EarlyInit();
void Runner_EarlyShutdown();

// The header pass records the flags the built-in constants depend on; the next pass of the
// restart loop registers its constants with them, as the previous pass left them.
void Runner_SetConstantFlags(BuiltinConstantFlags flags);
BuiltinConstantFlags Runner_ConstantFlags();
