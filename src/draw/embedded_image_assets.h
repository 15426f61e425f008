// embedded_image_assets.h - the runner's own images, drawn in code: a white block, the 14 particle
// shapes (64 x 64 "RAW " images, white with the shape in alpha), the debug overlay's 256 x 128
// texture, and two PNG pictures (1024 x 1024 and 1920 x 1080), gathered into the embedded image
// table of the graphics layer.
#pragma once

// Hands the table to the graphics layer (early start-up); each image is drawn at its first use.
void EmbeddedImageAssets_Register();
