// default_font.h - the runner's own fonts, used when no font is set: the "builtin" font of the
// version-2 mode and the legacy debug font. Their glyphs are the project's own bitmap (baked from a
// packaged free font by scripts/bake_default_font.cpp), 9 x 21 pixels, advancing 9.
#pragma once

#include <memory>

class CFontZP;

std::unique_ptr<CFontZP> DefaultFont_Make(bool version2);
