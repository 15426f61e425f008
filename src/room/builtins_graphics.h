// builtins_graphics.h - the graphics family of built-ins, registered in its designed order: each
// block is registered where its place in the family is, by the code that owns it.
#pragma once

// The "Graphic.." step of the registration chain.
void Function_Graphics_Register();

// The drawing state's start: draw colour and alpha, circle precision 24, the primitive list, the
// draw switches, and the device's links that make and free the white texture.
void Draw_InitModule();
