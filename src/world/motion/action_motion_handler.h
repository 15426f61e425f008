// action_motion_handler.h - the legacy motion, path and place-test actions handed to the motion
// built-ins (installed at start-up).
#pragma once

void ActionMotionHandler_Install();
