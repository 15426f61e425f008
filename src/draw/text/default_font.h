// default_font.h - the runner's own fonts, used when no font is set: the "builtin" font of the
// version-2 mode and the legacy debug font. Their glyphs are the project's own bitmap (baked from a
// packaged free font by scripts/bake_default_font.cpp), 9 x 21 pixels, advancing 9.
#pragma once

#include <cstdint>
#include <memory>

class CFontZP;

constexpr int32_t DEFAULT_FONT_CELL_WIDTH = 9;
constexpr int32_t DEFAULT_FONT_CELL_HEIGHT = 21;
// The baked cell of a character: one hex digit of coverage (0 to f) per pixel, rows top first.
// Codes below 32 give the blank; codes past the bitmap give the box of 127.
const char* DefaultFont_Cell(int32_t code);

std::unique_ptr<CFontZP> DefaultFont_Make(bool version2);
