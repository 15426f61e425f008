// model.h - 3D models: command lists recorded by scripts and drawn many times. The first draw
// with a texture replays the commands through the legacy primitives into a recorder, whose
// triangle, line and point lists become static vertex buffers for every later draw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "draw/legacy3d/legacy3d.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/gl/gl_device.h"

struct CTexture;

enum ModelCommandKind : int32_t {
    MODEL_PRIMITIVE_BEGIN = 0,
    MODEL_PRIMITIVE_END = 1,
    MODEL_VERTEX = 2,
    MODEL_VERTEX_COLOUR = 3,
    MODEL_VERTEX_TEXTURE = 4,
    MODEL_VERTEX_TEXTURE_COLOUR = 5,
    MODEL_VERTEX_NORMAL = 6,
    MODEL_VERTEX_NORMAL_COLOUR = 7,
    MODEL_VERTEX_NORMAL_TEXTURE = 8,
    MODEL_VERTEX_NORMAL_TEXTURE_COLOUR = 9,
    MODEL_BLOCK = 10,
    MODEL_CYLINDER = 11,
    MODEL_CONE = 12,
    MODEL_ELLIPSOID = 13,
    MODEL_WALL = 14,
    MODEL_FLOOR = 15,
};
constexpr int32_t MODEL_COMMAND_VALUES = 10;

// One command: its kind and ten value slots, floats but for the integer fields of its kind.
struct ModelCommand {
    int32_t kind = 0;
    uint32_t bits[MODEL_COMMAND_VALUES] = {};
    float F(int i) const;
    int32_t I(int i) const { return int32_t(bits[i]); }
    void SetF(int i, float v);
    void SetI(int i, int32_t v) { bits[i] = uint32_t(v); }
};
// Whether value `index` of a command of this kind holds an integer (colours, closed, steps).
bool ModelCommand_IsIntegerField(int32_t kind, int32_t index);

// One kind of list of a recorder: the vertices and their cached static buffer.
struct RecorderList {
    std::vector<Vertex36> vertices;
    GfxGLBuffer buffer{};
    bool hasBuffer = false;
};

class CGraphicsRecorder {
public:
    ~CGraphicsRecorder();
    uint32_t colourKey = 0xFFFFFFFEu;  // the draw colour its default-coloured vertices carry; 1: none to recolour
    intptr_t textureKey = -1;
    CTexture* deviceTexture = nullptr;
    RecorderList triangles, lines, points;

    void Add(int32_t kind, int32_t count, const Vertex36* vertices);
    void SetColour(uint32_t colour);
    void Draw(float x, float y, float z);
    void ReleaseBuffers();
};

class C3DModel {
public:
    std::vector<ModelCommand> commands;
    std::vector<CGraphicsRecorder*> recorders;
    ~C3DModel();
    void Clear();
};

int32_t C3DModel_Create();
void C3DModel_Destroy(int32_t index);
void C3DModel_Clear(int32_t index);
C3DModel* C3DModel_Get(int32_t index);
void C3DModel_AddCommand(int32_t index, const ModelCommand& command);
void C3DModel_Draw(int32_t index, float x, float y, float z, const Legacy3DTexture& texture);
// Replays the model's commands (primitives and shapes) into the recorder's lists, building them
// without drawing; true when a command takes the draw colour.
bool C3DModel_Record(const C3DModel& model, CGraphicsRecorder* recorder, const Legacy3DTexture& texture);

// The text form (version 100): a file (CR LF line ends) or a buffer (one string per line).
bool C3DModel_SaveFile(int32_t index, const char* path);
bool C3DModel_SaveBuffer(int32_t index, int32_t buffer);
bool C3DModel_LoadFile(int32_t index, const char* path);
bool C3DModel_LoadBuffer(int32_t index, int32_t buffer);
// Parses model text into the model's commands (cleared first); false for another version.
bool C3DModel_ParseText(C3DModel* model, const uint8_t* bytes, size_t size);

// Deletes every model (shut-down and restart).
void C3DModel_FreeAll();
// Static buffers made for models so far (tests tell a rebuild from a reuse).
int32_t C3DModel_BuffersMade();
