// input_fixture.h - input tests drive the state the way the window does: synthetic SDL events go
// through the event bridge and the main window's handlers into the window side, and a step is
// the frame's input update.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include "app/builtin_variables_global.h"
#include "datafile/command_line.h"
#include "datafile/frame_seams.h"
#include "app/game_save.h"
#include "input/main_window.h"
#include "app/startup.h"
#include "input/input_install.h"
#include "input/io_record.h"
#include "input/io_state.h"
#include "input/platform_services.h"
#include "input/virtual_buttons.h"
#include "input/window_mapping.h"
#include "room/room_render.h"
#include "platform/sdl/sdl_events.h"

class InputFixture : public ::testing::Test {
protected:
    void SetUp() override {
        CommandLine_Reset();
        Input_InstallHooks();
        Room_InstallWindowLink();
        g_IOInput = IOInputState{};
        g_IOWindow = IOWindowState{};
        SdlEvents_ResetShift();
        IO_Init();
        // The first take-over of a run hands the input state to the window side; what the
        // window held before it is gone.
        Step();
    }
    void TearDown() override {
        IO_End();
        CommandLine_Reset();
        g_WindowInputHooks = WindowInputHooks{};
        BuiltInVariables_SetInputHooks({});
        Frame_SetSeams({});
        PlatformServices_SetSeams({});
        Game_SetSaveHooks({});
        g_RunnerStartHooks.inputInit = nullptr;
        g_RunnerStartHooks.inputEnd = nullptr;
        IO_SetPlatformPolls({});
    }

public:
    static void Feed(const SDL_Event& e) {
        PlatformEvent out[2];
        const int n = SdlEvents_Translate(e, out);
        for (int i = 0; i < n; ++i) MainWindow_HandleEvent(out[i]);
    }
    static SDL_Event Key(SDL_Scancode sc, bool down, bool repeat = false, uint16_t mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.type = e.type;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = sc;
        e.key.keysym.mod = mod;
        return e;
    }
    static SDL_Event Text(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
        return e;
    }
    static SDL_Event Button(uint8_t sdlButton, bool down, int32_t x, int32_t y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = sdlButton;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    static SDL_Event Motion(int32_t x, int32_t y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        return e;
    }
    static SDL_Event Wheel(int32_t y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        return e;
    }
    // One step's input update, as the frame runs it.
    static void Step() { Frame_Seams().input->Update(); }
};
