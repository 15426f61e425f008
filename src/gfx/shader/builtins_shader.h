// builtins_shader.h - the shader built-ins (selection, uniforms, samplers, compile state) with the
// texture-stage built-ins, and the direct uniform setters compiled code calls.
#pragma once

struct RValue;

void Function_Shader_Register();
// Argument 0 is the uniform id, the others (at most four) its values.
void Shader_DirectSetUniformF(int argc, const RValue* args);
void Shader_DirectSetUniformI(int argc, const RValue* args);
