// mci_builtins.h - the 18 CD built-ins and MCI_command, in their registration order.
#pragma once

void Mci_RegisterBuiltins();
