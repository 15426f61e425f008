// action_draw_handler.h - hands the legacy draw actions to the draw built-ins that stand.
#pragma once

// Installs the drawing handler of the legacy actions (after the built-ins are registered).
void ActionDrawHandler_Install();
