// action_world_handler.h - hands the legacy motion, path and game-file actions to the built-ins
// that do the same for scripts.
#pragma once

// Installs the motion, path and game handlers of the legacy actions.
void ActionWorldHandler_Install();
