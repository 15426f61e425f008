// builtins_network.h - registration of the network built-ins (the "Networking.." family);
// it also empties the socket table.
#pragma once

void Network_RegisterBuiltins();
