// text.h - text drawing and measuring: the text draw state (current font, alignments), splitting a
// UTF-8 text into lines at line breaks and at a width limit, the four ways to draw a block of text
// and the block's width and height. A separation below 0 means the font's line height; a width
// below 0 means no limit. Colours are 0xBBGGRR, alpha 0 to 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CFontZP;

// One layout call's lines: the whole text as code points (each line ends at a 0 the splitter
// wrote), and where each line starts.
struct TextLines {
    std::vector<uint32_t> codes;
    std::vector<size_t> starts;
    size_t Count() const { return starts.size(); }
    const uint32_t* Line(size_t k) const { return codes.data() + starts[k]; }
};

constexpr int32_t TEXT_NO_WIDTH_LIMIT = 10000000;

// Back to the start: font -1, both alignments 0; the default font is forgotten.
void Text_InitModule();
// Game end: font -1, alignments 0, opaque black, alpha 1.
void Text_ResetDrawState();
// Shutdown: the draw state reset and the default font (with its texture) freed.
void Text_ResetState();

void Text_SetFont(int32_t index);
void Text_SetHAlign(int32_t value);
void Text_SetVAlign(int32_t value);
int32_t Text_GetFont();
int32_t Text_GetHAlign();
int32_t Text_GetVAlign();

// The runner's own font, made at first need: the "builtin" font in the version-2 mode, else the
// legacy debug font.
CFontZP* Text_DefaultFont();
// The current font when it exists, else the default font; it becomes the font in use.
CFontZP* Text_ChooseFont();

// Splits with the font in use (Text_ChooseFont first). A null text leaves `lines` as it is.
void Text_SplitLines(const char* text, int32_t width, TextLines* lines);

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1, uint32_t c2,
                     uint32_t c3, uint32_t c4, float alpha);
void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                          float yscale, float angle);
void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width, float xscale,
                                float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                float alpha);
int32_t Text_GetWidth(const char* text, int32_t width);
int32_t Text_GetHeight(const char* text, int32_t separation, int32_t width);

// The number of codes before the terminating 0.
int32_t StrLen32(const uint32_t* text);
