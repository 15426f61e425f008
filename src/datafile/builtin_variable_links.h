// builtin_variable_links.h - what subsystems below the shell report to the global built-in
// variables (input state, the view being drawn, the measured frame rate, the running action).
#pragma once

#include <cstdint>
#include "runtime/support/seam_registry.h"

// The input state the keyboard and mouse variables show (installed by the input subsystem);
// without it they read 0 or the empty text and writes are dropped.
enum BuiltInInputField : int32_t {
    BUILTIN_INPUT_MOUSE_BUTTON,
    BUILTIN_INPUT_MOUSE_LASTBUTTON,
    BUILTIN_INPUT_KEYBOARD_KEY,
    BUILTIN_INPUT_KEYBOARD_LASTKEY,
};
struct BuiltInInputHooks {
    double (*mouseX)() = nullptr;  // device 0, room coordinates
    double (*mouseY)() = nullptr;
    int32_t (*getField)(BuiltInInputField field) = nullptr;
    void (*setField)(BuiltInInputField field, int32_t value) = nullptr;
    void (*lastChar)(char text[8]) = nullptr;  // the last character as UTF-8
    void (*setLastChar)(uint8_t byte) = nullptr;
    const char* (*keyboardString)() = nullptr;
    void (*setKeyboardString)(const char* text) = nullptr;
    int32_t (*windowWidth)() = nullptr;  // the display size the browser variables report
    int32_t (*windowHeight)() = nullptr;
};
void BuiltInVariables_SetInputHooks(const BuiltInInputHooks& hooks);

// The view being drawn (the room render sets it, 0 outside its view loop).
void BuiltInVariables_SetViewCurrent(int32_t view);
// The frame rate the debug overlay measured (fps_real).
void BuiltInVariables_SetFpsReal(double fps);

// What the variables read.
struct BuiltInVariableLinks {
    Seam<BuiltInInputHooks> input{"BuiltInVariables_SetInputHooks"};
    int32_t viewCurrent = 0;
    double fpsReal = 0;
    int32_t eventAction = 0;
};
extern BuiltInVariableLinks g_BuiltInLinks;
