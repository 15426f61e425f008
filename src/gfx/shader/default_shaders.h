// default_shaders.h - the built-in programs the batcher draws with when no user shader is set:
// A unlit 3D (36-byte layout), B lit 3D (36), C position and colour (16), D textured (24).
#pragma once

#include <cstdint>

enum DefaultProgram : int32_t {
    DEFAULT_PROGRAM_A = 0,
    DEFAULT_PROGRAM_B = 1,
    DEFAULT_PROGRAM_C = 2,
    DEFAULT_PROGRAM_D = 3,
    DEFAULT_PROGRAMS = 4,
};

// Builds the four programs; false when one fails to build.
bool DefaultShaders_Create(uint32_t programs[DEFAULT_PROGRAMS]);
void DefaultShaders_Release(uint32_t programs[DEFAULT_PROGRAMS]);
