// builtins_gpu.h - the "3D.." step of the registration chain: the GPU-state built-ins, the matrix,
// frustum and transform built-ins, the lights and the batch flushes, each group only in the run
// mode (version 2 or older data files) that has it.
#pragma once

// Registers the family; reads the version-2 mode the header pass has set. Also puts the matrix
// stack, frustum, transform stack and lights at their start values.
void Function_D3D_Register();
// The legacy 3D drawing and model families live with the drawing code above this layer: start-up
// installs their registrations, which take their places before and after the transforms.
void Function_D3D_SetLegacyFamilies(void (*drawing)(), void (*models)());

// The whole-state snapshot and restore built-ins (gpu_get_state, gpu_set_state).
void Gpu_RegisterStateMapBuiltins();

// gpu_set_tex_max_aniso's range.
constexpr int GPU_MIN_ANISO = 1;
constexpr int GPU_MAX_ANISO = 16;
