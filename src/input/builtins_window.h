// builtins_window.h - the display and window built-ins of the graphics family: the display mode
// and its reset, the desktop pointer, frame-pacing settings, and the game window's caption,
// cursor, colour, size, position, full screen and pointer in window and room coordinates.
#pragma once

// The display block (display_get_width ... display_set_ui_visibility).
void Function_Display_Register();
// The window block (window_get_x ... window_views_mouse_set).
void Function_Window_Register();
