// embedded_image_assets.h - the runner's own images, drawn in code: a white block, the 14 particle
// shapes (64 x 64 "RAW " images, white with the shape in alpha), the debug overlay's 256 x 128
// texture, and two PNG pictures (1024 x 1024 and 1920 x 1080), gathered into the embedded image
// table of the graphics layer.
#pragma once

#include <cstdint>
#include <vector>

// The table (built once per process): a count, (size, offset) pairs, then the blocks.
const std::vector<uint8_t>& EmbeddedImageAssets_Table();
// Hands the table to the graphics layer (early start-up).
void EmbeddedImageAssets_Register();
