// action_platform_handler.h - hands the legacy resource-replacing actions (sprites, sounds,
// backgrounds from files) and the platform actions (messages, questions, the mouse, the cursor,
// full screen, web pages, video) to the built-ins that scripts call for the same effect.
#pragma once

// Installs both handlers of the legacy actions (after the built-ins are registered).
void ActionPlatformHandler_Install();
