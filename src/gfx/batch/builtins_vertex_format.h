// builtins_vertex_format.h - the vertex_format_* built-ins.
#pragma once

void Function_VertexFormat_Register();
// Drops a format being built (a new run, tests).
void VertexFormat_ResetBuild();
