// vertex_buffer.h - vertex buffers: growable blocks filled vertex by vertex in a user vertex format,
// submitted to the batcher (split into requests it can take) or, once frozen, drawn from a static
// device buffer; the table that names them by index, reusing free slots.
#pragma once

#include <cstdint>

struct CTexture;
class CVertexFormat;
struct GfxGLBuffer;

struct CVertexBuffer {
    uint8_t* data = nullptr;  // null after a freeze
    uint32_t capacity = 0;
    uint32_t writePosition = 0;
    uint32_t elementIndex = 0;  // fast writers: the next element of the current vertex
    uint32_t elementCount = 0;
    uint32_t writtenBits = 0;   // checked writers: elements written in the current vertex
    int32_t vertexCount = 0;
    uint8_t frozen = 0;
    int32_t writingFormat = -1;
    int32_t contentsFormat = -1;
    CVertexFormat* writingRecord = nullptr;
    GfxGLBuffer* device = nullptr;
};

void VertexBuffer_InitModule();  // also installs the device link and the byte buffers' reader
void VertexBuffer_FreeAll();

int32_t VertexBuffer_Create(uint32_t size);
CVertexBuffer* VertexBuffer_Get(int32_t index);
int32_t VertexBuffer_SlotCount();
bool VertexBuffer_Delete(int32_t index);
void VertexBuffer_Begin(int32_t index, int32_t format);
void VertexBuffer_End(int32_t index);
void VertexBuffer_Freeze(CVertexBuffer* buffer);
void VertexBuffer_ReleaseAllDevice();
// Draws a buffer's finished contents (the fast vertex_submit): from the device buffer when frozen,
// else through the batcher in requests of at most its vertex and byte limits.
void VertexBuffer_Submit(CVertexBuffer* buffer, int32_t kind, CTexture* texture);

// Every batcher request a submission makes is reported here too (tests see the splits).
using VertexSubmitObserver = void (*)(int32_t vertices);
void VertexBuffer_SetSubmitObserver(VertexSubmitObserver observer);

// Direct writers for compiled code (the fast forms' stores; an index naming no buffer being
// written does nothing).
void VertexBuffer_DirectColour(int32_t index, uint32_t colour, float alpha);
void VertexBuffer_DirectWord(int32_t index, uint32_t word);
void VertexBuffer_DirectBytes(int32_t index, const uint32_t values[4]);

void Function_Vertex_Register();
// Binds the fourteen writers, vertex_submit and vertex_freeze to their checked or fast forms.
void Function_Vertex_SelectForms(bool checked);
