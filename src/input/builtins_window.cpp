// builtins_window.cpp - the display and window built-ins: thin readers of their arguments over
// the device's display operations and the window layer. What this platform cannot change
// (window borders, icons, staying on top, the vertex-buffer and alternate-sync methods) answers
// a fixed value and changes nothing.
#include "input/builtins_window.h"

#include <tuple>
#include <vector>

#include "datafile/frame_seams.h"
#include "platform/platform_window.h"
#include "data/builtins/builtin_table.h"
#include "data/builtins/builtins_array.h"
#include "gfx/device/device.h"
#include "gfx/device/device_links.h"
#include "input/window_mapping.h"
#include "input/window_ops.h"
#include "runtime/support/timing.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

// Turns script calls into device, window and timing calls through two constant tables, which pair
// script names with handlers and are handed over by the two register functions at the end.
// Handlers that only fetch an integer share one template that takes the getter as its parameter.
// The others convert their arguments from left to right and pass them on. A handler answers by
// writing result; one with no answer leaves result as it came. No state is kept here: settings
// live in the device, the window layer, the timing code and g_GfxShell.
#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int, RValue* args)

template <int32_t (*Get)()>
BUILTIN(F_Int) {
    (void)args;
    // The getter is a template argument, so each instantiation is a plain function with the
    // signature the tables store, and needs no captured state.
    Value_SetReal(result, Get());
}

template <int Value>
BUILTIN(F_Fixed) {
    (void)args;
    // The arguments are not even converted, so a setter registered with this accepts a value of
    // whatever type and still answers Value.
    Value_SetReal(result, Value);
}

// Unlike F_Fixed, this leaves result unwritten, so the script sees whatever the caller had placed
// there.
BUILTIN(F_WindowNothing) { (void)result, (void)args; }
BUILTIN(F_WindowGetVisible) {
    (void)args;
    Value_SetReal(result, PlatformWindow_IsShown() ? 1 : 0);
}
BUILTIN(F_WindowSetVisible) {
    (void)result;
    // The threshold is on the real number: 0.5 and 1 show the window, while 0.4, 0 and negative
    // numbers hide it.
    PlatformWindow_SetShown(JXGR(args, 0) >= 0.5);
}

// ----- the display -----

int32_t Zero() { return 0; }

// The screen's size: as the device took it, or, without a device (a headless run), as the
// platform reports it (which opens the display on this first question); 0 without a display.
int32_t ScreenWidth() {
    const int32_t w = GR_Display_GetOutputWidth();
    // The platform is asked only when the device reports zero or less, so a run with a device does
    // not open the display through this path.
    return w > 0 ? w : PlatformVideo_Display().width;
}
int32_t ScreenHeight() {
    const int32_t h = GR_Display_GetOutputHeight();
    return h > 0 ? h : PlatformVideo_Display().height;
}

// A mode change resets the device at once, whether the platform took the mode or not.
void ModeChanged(RValue* result, bool accepted) {
    // The answer is stored before the reset and tells only whether the mode was accepted.
    Value_SetReal(result, accepted ? 1 : 0);
    GR_D3D_Reset();
}

// Elements of a braced list are evaluated left to right, while the order of plain call arguments
// is unspecified. Building the tuple first therefore fixes which conversion runs, and can throw,
// first. The other handlers that use std::apply rely on the same thing.
BUILTIN(F_DisplaySetSize) { ModeChanged(result, std::apply(GR_Display_SetSize, std::tuple{JXGI32(args, 0), JXGI32(args, 1)})); }
BUILTIN(F_DisplaySetColourDepth) { ModeChanged(result, GR_Display_SetColourDepth(JXGI32(args, 0))); }
BUILTIN(F_DisplaySetFrequency) { ModeChanged(result, GR_Display_SetFrequency(JXGI32(args, 0))); }
// The four values are forwarded in script order, and the tuple's length must match the parameters
// of GR_Display_SetMode or the call does not compile.
BUILTIN(F_DisplaySetAll) {
    ModeChanged(result,
                std::apply(GR_Display_SetMode, std::tuple{JXGI32(args, 0), JXGI32(args, 1), JXGI32(args, 2), JXGI32(args, 3)}));
}
BUILTIN(F_DisplayTestAll) {
    // This goes past ModeChanged on purpose of the call: a test answers 1 or 0 and must not reset
    // the device.
    Value_SetReal(
        result,
        std::apply(GR_Display_TestMode, std::tuple{JXGI32(args, 0), JXGI32(args, 1), JXGI32(args, 2), JXGI32(args, 3)}) ? 1 : 0);
}

// The device takes the new settings at the start of the next frame.
BUILTIN(F_DisplayReset) {
    (void)result;
    // Both are read before either is set: a vsync whose conversion throws changes nothing.
    const int32_t samples = JXGI32(args, 0) & 0xFF;
    const bool vsync = JXGB(args, 1);
    // The count was masked to its low byte above, so the device receives 0 to 255: 4 stays 4, 260
    // becomes 4 and 256 becomes 0.
    GR_D3D_SetMultisample(samples);
    GR_D3D_SetVSync(vsync);
    // The two setters above come first so that both values are in place when the countdown of one
    // runs out.
    Frame_SetDisplayResetCountdown(1);
}

BUILTIN(F_DisplayMouseSet) {
    (void)result;
    std::apply(GR_Display_SetMousePos, std::tuple{JXGI32(args, 0), JXGI32(args, 1)});
}

BUILTIN(F_DisplaySetSleepMargin) {
    (void)result;
    Timing_SetSleepMargin(JXGI32(args, 0));
}
BUILTIN(F_DisplayGetSleepMargin) {
    (void)args;
    // The cast makes the answer non-negative: a stored margin of -1 would read back as 4294967295.
    Value_SetReal(result, static_cast<uint32_t>(Timing_GetSleepMargin()));
}

// 0 is sleep timing, 1 pacing by the display; anything else is not a method.
BUILTIN(F_DisplaySetTimingMethod) {
    (void)result;
    const int32_t method = JXGI32(args, 0);
    // For a value such as 2 the assignment is skipped and the current method stays. The flag is
    // the inverse of the script's number: method 0 stores true and method 1 stores false.
    if (method == 0 || method == 1) g_GfxShell.sleepTiming = method == 0;
}
BUILTIN(F_DisplayGetTimingMethod) {
    (void)args;
    // Undoes the inversion made by the setter, so a script reads back the same 0 or 1 it set.
    Value_SetReal(result, g_GfxShell.sleepTiming ? 0 : 1);
}

// Each row holds the script name, the handler and the argument count. Handlers index args without
// looking at the count passed to them, so a row's count must cover the highest index its handler
// reads: F_DisplaySetAll reads up to index 3 and has 4. The F_Fixed rows with a count of 1 take an
// argument and ignore it.
constexpr BuiltinEntry kDisplayBuiltins[] = {
    {"display_get_width", F_Int<ScreenWidth>, 0},
    {"display_get_height", F_Int<ScreenHeight>, 0},
    {"display_get_colordepth", F_Int<GR_Display_GetColourDepth>, 0},
    {"display_get_frequency", F_Int<GR_Display_GetFrequency>, 0},
    {"display_get_orientation", F_Int<Zero>, 0},
    {"display_set_size", F_DisplaySetSize, 2},
    {"display_set_colordepth", F_DisplaySetColourDepth, 1},
    {"display_set_frequency", F_DisplaySetFrequency, 1},
    {"display_set_all", F_DisplaySetAll, 4},
    {"display_test_all", F_DisplayTestAll, 4},
    {"display_reset", F_DisplayReset, 2},
    {"display_mouse_get_x", F_Int<GR_Display_GetMouseX>, 0},
    {"display_mouse_get_y", F_Int<GR_Display_GetMouseY>, 0},
    {"display_mouse_set", F_DisplayMouseSet, 2},
    {"display_set_sleep_margin", F_DisplaySetSleepMargin, 1},
    {"display_get_sleep_margin", F_DisplayGetSleepMargin, 0},
    {"display_set_timing_method", F_DisplaySetTimingMethod, 1},
    {"display_get_timing_method", F_DisplayGetTimingMethod, 0},
    {"display_get_windows_vertex_buffer_method", F_Fixed<0>, 0},
    {"display_get_windows_alternate_sync", F_Fixed<0>, 0},
    {"display_set_windows_vertex_buffer_method", F_Fixed<0>, 1},
    {"display_set_windows_alternate_sync", F_Fixed<0>, 1},
    {"display_set_ui_visibility", F_Fixed<0>, 1},
};

// ----- the window -----

template <void (*Set)(int32_t)>
BUILTIN(F_SetInt) {
    (void)result;
    // The conversion finishes before Set is called, so an argument that throws leaves the setting
    // as it was.
    Set(JXGI32(args, 0));
}

BUILTIN(F_WindowSetPosition) {
    (void)result;
    std::apply(Window_SetPosition, std::tuple{JXGI32(args, 0), JXGI32(args, 1)});
}
BUILTIN(F_WindowSetSize) {
    (void)result;
    std::apply(Window_SetSize, std::tuple{JXGI32(args, 0), JXGI32(args, 1)});
}
BUILTIN(F_WindowSetRectangle) {
    (void)result;
    // One call carries position and size together, and nothing is applied until all four numbers
    // have been converted.
    std::apply(Window_SetRectangle, std::tuple{JXGI32(args, 0), JXGI32(args, 1), JXGI32(args, 2), JXGI32(args, 3)});
}
BUILTIN(F_WindowCenter) {
    (void)result, (void)args;
    Window_Center();
}
BUILTIN(F_WindowSetFullscreen) {
    (void)result;
    // This uses the boolean reader, whereas F_WindowSetVisible compares a real with 0.5; the two
    // need not agree on every kind of argument.
    Window_SetFullscreen(JXGB(args, 0));
}
BUILTIN(F_WindowGetFullscreen) {
    (void)args;
    Value_SetReal(result, Window_GetFullscreen() ? 1 : 0);
}
BUILTIN(F_WindowSetCaption) {
    (void)result;
    Window_SetCaption(JXGS(args, 0));
}
BUILTIN(F_WindowGetCaption) {
    (void)args;
    Value_AssignString(result, Window_GetCaption());
}
BUILTIN(F_WindowGetColour) {
    (void)args;
    // F_Int would pass a signed number on. The cast keeps a colour with its top bit set positive:
    // the bits 0xFF000000 come back as 4278190080.
    Value_SetReal(result, static_cast<uint32_t>(Window_GetColour()));
}
BUILTIN(F_WindowMouseSet) {
    (void)result;
    std::apply(Window_SetMousePos, std::tuple{JXGI32(args, 0), JXGI32(args, 1)});
}
// The argument is forwarded without a range check here, so Window_ViewMouseX decides what an
// unknown number gives.
BUILTIN(F_WindowViewMouseGetX) { Value_SetReal(result, Window_ViewMouseX(JXGI32(args, 0))); }
BUILTIN(F_WindowViewMouseGetY) { Value_SetReal(result, Window_ViewMouseY(JXGI32(args, 0))); }
BUILTIN(F_WindowViewsMouseGetX) {
    (void)args;
    // The script passes nothing, so the index is fixed at 0.
    Value_SetReal(result, IO_GetMouseRoomX(0));
}
BUILTIN(F_WindowViewsMouseGetY) {
    (void)args;
    Value_SetReal(result, IO_GetMouseRoomY(0));
}

BUILTIN(F_WindowGetVisibleRects) {
    // Starts empty and is filled through the pointer; an empty list still goes to
    // Array_ReturnReals, so result is written in that case too.
    std::vector<double> rects;
    // Separate locals keep the conversions in argument order, as the tuples do elsewhere, and the
    // values stay reals with no rounding to integers.
    const double arg0 = JXGR(args, 0);
    const double arg1 = JXGR(args, 1);
    const double arg2 = JXGR(args, 2);
    const double arg3 = JXGR(args, 3);
    Window_GetVisibleRects(arg0, arg1, arg2, arg3, &rects);
    Array_ReturnReals(result, rects);
}

// Both spellings of colour share a handler, so they cannot drift apart. The F_WindowNothing rows
// keep their argument counts although nothing is read. Among the window's switches, visible and
// fullscreen have working setters, while the border, icon, sizeable and stay-on-top getters answer
// 0 whatever was set.
constexpr BuiltinEntry kWindowBuiltins[] = {
    {"window_get_x", F_Int<Window_GetX>, 0},
    {"window_get_y", F_Int<Window_GetY>, 0},
    {"window_get_width", F_Int<Window_GetClientWidth>, 0},
    {"window_get_height", F_Int<Window_GetClientHeight>, 0},
    {"window_set_position", F_WindowSetPosition, 2},
    {"window_set_size", F_WindowSetSize, 2},
    {"window_set_rectangle", F_WindowSetRectangle, 4},
    {"window_center", F_WindowCenter, 0},
    {"window_set_min_width", F_SetInt<Window_SetMinWidth>, 1},
    {"window_set_max_width", F_SetInt<Window_SetMaxWidth>, 1},
    {"window_set_min_height", F_SetInt<Window_SetMinHeight>, 1},
    {"window_set_max_height", F_SetInt<Window_SetMaxHeight>, 1},
    {"window_set_fullscreen", F_WindowSetFullscreen, 1},
    {"window_get_fullscreen", F_WindowGetFullscreen, 0},
    {"window_set_caption", F_WindowSetCaption, 1},
    {"window_get_caption", F_WindowGetCaption, 0},
    {"window_set_cursor", F_SetInt<Window_SetCursor>, 1},
    {"window_get_cursor", F_Int<Window_GetCursor>, 0},
    {"window_set_color", F_SetInt<Window_SetColour>, 1},
    {"window_set_colour", F_SetInt<Window_SetColour>, 1},
    {"window_get_color", F_WindowGetColour, 0},
    {"window_get_colour", F_WindowGetColour, 0},
    {"window_mouse_get_x", F_Int<Window_GetMouseX>, 0},
    {"window_mouse_get_y", F_Int<Window_GetMouseY>, 0},
    {"window_mouse_set", F_WindowMouseSet, 2},
    {"window_view_mouse_get_x", F_WindowViewMouseGetX, 1},
    {"window_view_mouse_get_y", F_WindowViewMouseGetY, 1},
    {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0},
    {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0},
    {"window_get_visible_rects", F_WindowGetVisibleRects, 4},
    {"window_get_visible", F_WindowGetVisible, 0},
    {"window_get_showborder", F_Fixed<0>, 0},
    {"window_get_showicons", F_Fixed<0>, 0},
    {"window_get_sizeable", F_Fixed<0>, 0},
    {"window_get_stayontop", F_Fixed<0>, 0},
    {"window_set_visible", F_WindowSetVisible, 1},
    {"window_set_showborder", F_WindowNothing, 1},
    {"window_set_showicons", F_WindowNothing, 1},
    {"window_set_sizeable", F_WindowNothing, 1},
    {"window_set_stayontop", F_WindowNothing, 1},
    {"window_default", F_WindowNothing, 0},
    {"window_view_mouse_set", F_WindowNothing, 3},
    {"window_views_mouse_set", F_WindowNothing, 2},
};

}  // namespace

// The table itself is the template argument, which requires an object with static storage; a table
// moved into a function as an ordinary local would not compile here.
void Function_Display_Register() { Builtins_AddTable<kDisplayBuiltins>(); }
void Function_Window_Register() { Builtins_AddTable<kWindowBuiltins>(); }

#undef BUILTIN
