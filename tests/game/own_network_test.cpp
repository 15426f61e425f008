// Every test of this program runs the game: the whole program, and every game it forks or starts,
// runs in a network of its own (or fails at once, see own_network.h).
#include "support/own_network.h"

namespace {

::testing::Environment* const g_gameOwnNetwork = ::testing::AddGlobalTestEnvironment(new own_network::Environment);

}  // namespace
