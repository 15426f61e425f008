// builtins_shader.h - the shader built-ins (selection, uniforms, samplers, compile state) with the
// texture-stage built-ins.
#pragma once

void Function_Shader_Register();
