// capture_console.h - a console that collects what is printed on it, for tests that read messages.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "runtime/support/console.h"

struct CaptureConsole : tagIConsole {
    std::string text;
    void OutputV(const char* format, va_list args) override {
        char buffer[4096];
        vsnprintf(buffer, sizeof(buffer), format, args);
        text += buffer;
    }
};
