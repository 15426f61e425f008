// buffer_graphics.h - what buffers ask of the graphics device: surfaces (their size and their
// 32-bit pixels) and vertex buffers (their bytes, vertex count, frozen flag and vertex size).
// The device layer installs these when it starts; until then no surface or vertex buffer exists.
#pragma once

#include <cstdint>

struct BufferSurfaceService {
    // False when the surface does not exist.
    bool (*size)(int32_t surface, int32_t* width, int32_t* height);
    // Reads or writes width × height × 4 bytes, row after row.
    bool (*readPixels)(int32_t surface, uint8_t* pixels);
    bool (*writePixels)(int32_t surface, const uint8_t* pixels);
};

struct BufferVertexSource {
    const uint8_t* bytes = nullptr;
    int32_t vertexCount = 0;
    bool frozen = false;
    bool hasFormat = false;
    int32_t vertexSize = 0;  // bytes per vertex; 0 for an unknown format
};

struct BufferVertexService {
    // False when no such vertex buffer exists.
    bool (*find)(int32_t vertexBuffer, BufferVertexSource* out);
};

// Null for none.
void BufferGraphics_SetSurfaceService(const BufferSurfaceService* service);
void BufferGraphics_SetVertexService(const BufferVertexService* service);
const BufferSurfaceService* BufferGraphics_Surfaces();
const BufferVertexService* BufferGraphics_Vertices();
