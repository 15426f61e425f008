// sprite_art.h - the game's sprites, drawn in code: the player's idle, dive, walk and sprint
// frames, the mushroom's four stages and the burst particle. Texels 0xAABBGGRR, rows top first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gameart {

struct SpriteArt {
    std::string name;
    int32_t width = 0, height = 0;
    int32_t xorigin = 0, yorigin = 0;
    std::vector<std::vector<uint32_t>> frames;
};

// Every sprite of the game in sprite-number order.
std::vector<SpriteArt> DrawGameSprites();

}  // namespace gameart

namespace gameart {

// Font 0: a blocky 5 x 7 face drawn at twice its size, for the characters the game writes.
struct GlyphArt {
    uint16_t ch;
    std::vector<uint32_t> texels;  // kGlyphWidth x kGlyphHeight
};
constexpr int32_t kGlyphWidth = 12, kGlyphHeight = 16;
std::vector<GlyphArt> DrawGameFont();

}  // namespace gameart
