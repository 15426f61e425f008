// sprite_art.cpp - a tiny raster of filled ellipses and rectangles, and the game's figures drawn
// with it. Everything here is the project's own art.
#include "gamedata/sprite_art.h"

#include <cmath>

namespace gameart {

namespace {

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (b << 16) | (g << 8) | r; }

struct Canvas {
    int32_t w, h;
    std::vector<uint32_t> px;
    Canvas(int32_t width, int32_t height) : w(width), h(height), px(size_t(width) * size_t(height), 0) {}
    void Put(int32_t x, int32_t y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * size_t(w) + size_t(x)] = c;
    }
    void Ellipse(double cx, double cy, double rx, double ry, uint32_t c) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
                if (dx * dx + dy * dy <= 1.0) Put(x, y, c);
            }
    }
    void Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c) {
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) Put(x, y, c);
    }
};

constexpr uint32_t kSkin = Rgb(250, 214, 170);
constexpr uint32_t kShirt = Rgb(60, 120, 220);
constexpr uint32_t kTrousers = Rgb(50, 50, 90);
constexpr uint32_t kHair = Rgb(110, 60, 20);
constexpr uint32_t kEye = Rgb(20, 20, 30);

// A small round figure facing right; `step` swings the legs (-1..1), `lean` tilts the body,
// `mouth` opens the mouth (laughing reuses the idle sprite with a faster animation).
std::vector<uint32_t> Figure(double step, double lean, double bob, uint32_t shirt) {
    Canvas c(32, 32);
    const double body = 17 + bob;
    c.Rect(int32_t(12 + 3 * step), int32_t(body + 6), int32_t(14 + 3 * step), 30, kTrousers);
    c.Rect(int32_t(18 - 3 * step), int32_t(body + 6), int32_t(20 - 3 * step), 30, kTrousers);
    c.Ellipse(16 + lean, body + 2, 7, 7, shirt);
    c.Ellipse(16 + 1.5 * lean, body - 8, 6.5, 6.5, kSkin);
    c.Ellipse(16 + 1.5 * lean, body - 12, 6.5, 3.5, kHair);
    c.Put(int32_t(19 + 1.5 * lean), int32_t(body - 8), kEye);
    return c.px;
}

// The dive: the figure stretched flat along +x, arms ahead.
std::vector<uint32_t> Dive(double reach) {
    Canvas c(40, 24);
    c.Rect(2, 10, 10, 13, kTrousers);
    c.Ellipse(17, 12, 9, 5.5, kShirt);
    c.Rect(24, 9, int32_t(32 + reach), 10, kSkin);
    c.Rect(24, 14, int32_t(32 + reach), 15, kSkin);
    c.Ellipse(28, 12, 5, 5, kSkin);
    c.Ellipse(26, 12, 3, 5, kHair);
    c.Put(30, 11, kEye);
    return c.px;
}

// A mushroom at growth stage 0..3: a bigger, redder cap each stage, spotted when ripe.
std::vector<uint32_t> Mushroom(int stage) {
    Canvas c(24, 24);
    const double cap = 4 + 2.0 * stage;
    c.Rect(10, 14, 13, 23, Rgb(240, 235, 215));
    const uint32_t colour = stage == 3 ? Rgb(130, 90, 60) : Rgb(200 + 15 * uint32_t(stage), 60, 40);
    c.Ellipse(12, 15 - cap / 2, cap, cap * 0.7, colour);
    if (stage >= 2) {
        c.Put(10, int32_t(14 - cap / 2), Rgb(255, 255, 255));
        c.Put(14, int32_t(13 - cap / 2), Rgb(255, 255, 255));
    }
    return c.px;
}

std::vector<uint32_t> SpriteArtBurst() {
    Canvas c(8, 8);
    c.Ellipse(4, 4, 3.5, 3.5, Rgb(255, 230, 120));
    c.Ellipse(4, 4, 1.5, 1.5, Rgb(255, 255, 255));
    return c.px;
}

}  // namespace

std::vector<SpriteArt> DrawGameSprites() {
    std::vector<SpriteArt> out;
    SpriteArt idle{"spr_player_idle", 32, 32, 16, 30, {}};
    for (int i = 0; i < 2; ++i) idle.frames.push_back(Figure(0, 0, i, kShirt));
    out.push_back(idle);
    SpriteArt dive{"spr_player_dive", 40, 24, 20, 12, {}};
    for (int i = 0; i < 3; ++i) dive.frames.push_back(Dive(i * 2.0));
    out.push_back(dive);
    SpriteArt walk{"spr_player_walk", 32, 32, 16, 30, {}};
    for (int i = 0; i < 4; ++i) walk.frames.push_back(Figure(std::sin(i * M_PI / 2), 0.5, i % 2, kShirt));
    out.push_back(walk);
    SpriteArt sprint{"spr_player_sprint", 32, 32, 16, 30, {}};
    for (int i = 0; i < 4; ++i) sprint.frames.push_back(Figure(1.5 * std::sin(i * M_PI / 2), 2, i % 2, Rgb(220, 70, 60)));
    out.push_back(sprint);
    SpriteArt mushroom{"spr_mushroom", 24, 24, 12, 22, {}};
    for (int i = 0; i < 4; ++i) mushroom.frames.push_back(Mushroom(i));
    out.push_back(mushroom);
    out.push_back(SpriteArt{"spr_burst", 8, 8, 4, 4, {SpriteArtBurst()}});
    return out;
}

}  // namespace gameart

namespace gameart {

namespace {

// Rows of five columns, top first; '#' is ink.
struct GlyphRows {
    char ch;
    const char* rows[7];
};
constexpr GlyphRows kFace[] = {
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
    {'h', {"#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#"}},
    {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"}},
    {'n', {".....", ".....", "####.", "#...#", "#...#", "#...#", "#...#"}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
    {'p', {".....", ".....", "####.", "#...#", "####.", "#....", "#...."}},
    {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
    {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"}},
    {'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
};

}  // namespace

std::vector<GlyphArt> DrawGameFont() {
    std::vector<GlyphArt> out;
    for (const GlyphRows& g : kFace) {
        Canvas c(kGlyphWidth, kGlyphHeight);
        for (int32_t row = 0; row < 7; ++row)
            for (int32_t col = 0; col < 5; ++col)
                if (g.rows[row][col] == '#') c.Rect(1 + 2 * col, 1 + 2 * row, 2 + 2 * col, 2 + 2 * row, 0xFFFFFFFFu);
        out.push_back({uint16_t(g.ch), c.px});
    }
    return out;
}

}  // namespace gameart
