// gl_device.h - the one place that talks OpenGL 3.3 core (through libepoxy). The rest of gfx works
// in the engine's own conventions, which this layer settles once:
// - every pass draws into a render target whose rows are stored top first (row 0 is the top of the
//   picture): vertex programs negate clip-space y (GfxClip in the shader prelude), so viewports,
//   scissor rectangles and read-backs use top-first rows unchanged; only the present to the window
//   flips, by its copy;
// - clip-space z from the projection builders stays 0..1; the prelude maps it to GL's -1..1;
// - clears ignore the scissor rectangle and the write masks;
// - no sRGB conversion anywhere;
// - front faces are the clockwise ones as the picture shows them; because of the y flip that is
//   GL's counter-clockwise winding in window space.
#pragma once

#include <cstdint>

// Device resources of one texture: a sampled RGBA8 colour texture, and for render targets an
// optional multisampled colour buffer and a depth-stencil buffer.
struct GfxGLTexture {
    uint32_t texture = 0;
    uint32_t msaaColour = 0;  // renderbuffer, 0 unless multisampled
    uint32_t depth = 0;       // renderbuffer (multisampled like the colour), 0 without depth
    int32_t width = 0;
    int32_t height = 0;
    int32_t levels = 1;
    int32_t samples = 0;
    int32_t format = 0;  // GfxTexelFormat
};

// Texel formats the device holds: 32-bit bytes R, G, B, A; 16-bit words of 4 bits each (blue in
// the low bits, alpha in the high ones); one 16-bit or 32-bit float channel. The float forms are
// uploaded from 32-bit R, G, B, A texels, GL turning the red byte into the channel's value.
enum GfxTexelFormat : int32_t { GFXGL_TEXELS_RGBA8 = 0, GFXGL_TEXELS_BGRA4 = 1, GFXGL_TEXELS_R16F = 2, GFXGL_TEXELS_R32F = 3 };

// Everything bound for drawing: up to four colour targets and a depth buffer.
constexpr int32_t GFXGL_MAX_TARGETS = 4;
struct GfxGLTargetSet {
    const GfxGLTexture* colour[GFXGL_MAX_TARGETS] = {};
    const GfxGLTexture* depth = nullptr;  // its depth buffer is used
};

// The failure code of the last GL call that failed (a GL error enum), 0 when none.
// `call` names the operation for the device's result check.
using GfxGLFailureHook = void (*)(uint32_t code, const char* call, const char* file, int line);

// After the context is current: loads nothing more (epoxy resolves lazily), checks for 3.3 and sets
// the fixed conventions. False when the context is older than 3.3.
// Until this succeeds and after GfxGL_Shutdown (a run without a graphics device: headless) every
// other call of this layer reaches no GL entry point: it does nothing and gives its failure answer
// (no texture, buffer, layout or program made; reads give zeros; queries their empty value).
bool GfxGL_Init(GfxGLFailureHook onFailure);
void GfxGL_Shutdown();
// The driver's renderer and version texts.
const char* GfxGL_Renderer();
const char* GfxGL_Version();
// Whether the renderer is a software rasteriser.
bool GfxGL_IsSoftwareRenderer();
// Whether the context reports that it was lost (a reset of the GPU); never on a context that
// cannot tell.
bool GfxGL_ContextLost();
// Highest sample count usable for colour and depth targets alike, as a mask of bits 2, 4, 8, 16.
uint32_t GfxGL_MultisampleMask();
// The largest width and height of a target that can be drawn into whole and shown: the smallest of
// the texture, render-buffer and viewport limits. 0 x 0 without a context.
void GfxGL_LargestTargetSize(int32_t* width, int32_t* height);
// Reports every pending GL error through the failure hook; true when there was none.
bool GfxGL_CheckErrors(const char* call, const char* file, int line);

// Textures. Pixels are 32-bit RGBA words, rows top first. `pixels` may be null (contents undefined).
bool GfxGL_CreateTexture(GfxGLTexture* out, int32_t width, int32_t height, const void* pixels);
// A texture of `levels` levels, each half the size of the one before (at least 1); `pixels` holds
// one pointer per level (null: contents undefined).
bool GfxGL_CreateTextureLevels(GfxGLTexture* out, int32_t width, int32_t height, GfxTexelFormat format,
                               int32_t levels, const void* const* pixels);
// Replaces a rectangle of level 0 from `pixels`, whose rows are `rowLength` texels apart.
void GfxGL_UpdateTexture(const GfxGLTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                         int32_t rowLength, const void* pixels);
// A render target: colour texture, multisampled when samples >= 2, depth-stencil when asked.
bool GfxGL_CreateTarget(GfxGLTexture* out, int32_t width, int32_t height, int32_t samples, bool depth);
void GfxGL_ReleaseTexture(GfxGLTexture* texture);
// Copies the multisampled colour into the sampled texture.
void GfxGL_Resolve(const GfxGLTexture* texture);
void GfxGL_BindTexture(int32_t stage, const GfxGLTexture* texture);  // null unbinds

// Targets. An empty set binds the window's own framebuffer (never drawn to in normal running).
void GfxGL_BindTargets(const GfxGLTargetSet& targets);
// Viewport and scissor rectangles in top-first rows; depth range 0..1.
void GfxGL_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void GfxGL_SetScissor(int32_t x, int32_t y, int32_t width, int32_t height);
// Clears the bound targets. `rect` (x, y, w, h) limits the clear to that area, null clears them whole.
// Colour values are 0..1; neither the scissor state nor the write masks affect it.
void GfxGL_Clear(bool colour, const float rgba[4], bool depth, float depthValue, bool stencil, uint8_t stencilValue,
                 const int32_t* rect);

// Copies `source` into `dest` (the targets' colour), stretched to fill it.
void GfxGL_CopyTarget(const GfxGLTexture* source, const GfxGLTexture* dest, bool linear);
// Copies `source` into the window's framebuffer of size (width, height), turning it upright.
void GfxGL_PresentToWindow(const GfxGLTexture* source, int32_t width, int32_t height);
// Reads a rectangle of a target's colour (resolved first) as RGBA words, rows top first.
void GfxGL_ReadPixels(const GfxGLTexture* source, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out);
// Clears the window's back buffer to opaque black.
void GfxGL_ClearWindow();
// Reads the window's framebuffer (rows top first).
void GfxGL_ReadWindowPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t windowHeight,
                            uint32_t* out);
// Waits until the GPU has finished every command (read-back timing, tests).
void GfxGL_Finish();

// Raster-side state the clear and copies must work around. The state cache forwards through these.
// Which faces are dropped, as the picture shows their winding.
enum GfxCullMode : int32_t { GFX_CULL_NONE = 0, GFX_CULL_CLOCKWISE = 1, GFX_CULL_COUNTERCLOCKWISE = 2 };
void GfxGL_SetCullMode(GfxCullMode mode);
// Comparison functions use the engine's numbering 1..8 (never, less, equal, less-equal, greater,
// not-equal, greater-equal, always).
void GfxGL_SetDepthState(bool test, bool write, int32_t function);
void GfxGL_SetColourWriteMask(uint32_t mask);  // bits: 1 red, 2 green, 4 blue, 8 alpha
void GfxGL_SetBlendEnabled(bool on);
void GfxGL_SetScissorEnabled(bool on);

// Whole state blocks, as the state objects layer forwards them. Blend factors use the engine's
// numbering (1 zero, 2 one, 3 source colour, ... 11 source alpha saturated, 14 and 15 the blend
// factor, which is 0; others zero); stencil operations 1..8 (keep, zero, replace, increment
// saturated, decrement saturated, invert, increment, decrement; others keep).
struct GfxGLBlendDesc {
    bool enable;
    int32_t source, destination, sourceAlpha, destinationAlpha;
    uint32_t writeMask;
};
struct GfxGLDepthStencilDesc {
    bool depthEnable, depthWrite;
    int32_t depthFunction;
    bool stencilEnable;
    uint32_t readMask, writeMask;
    int32_t fail, depthFail, pass, function;
    int32_t reference;
};
struct GfxGLSamplerDesc {
    bool magLinear, minLinear;
    int32_t mipFilter;  // 0 point, 1 linear, 2 anisotropic
    bool clampU, clampV;
    float minLod, maxLod, lodBias;
    int32_t maxAnisotropy;
};
void GfxGL_SetBlendState(const GfxGLBlendDesc& desc);
void GfxGL_SetDepthStencilState(const GfxGLDepthStencilDesc& desc);
void GfxGL_SetRasterState(bool wireframe, GfxCullMode cull);
void GfxGL_SetSamplerState(int32_t stage, const GfxGLSamplerDesc& desc);
void GfxGL_ReleaseSamplers();
// Uniform buffers at fixed binding points (0..7), made on first use.
void GfxGL_SetUniformBuffer(int32_t binding, const void* data, int32_t bytes);
void GfxGL_ReleaseUniformBuffers();

// Vertex buffers.
struct GfxGLBuffer {
    uint32_t id = 0;
    int32_t bytes = 0;
};
bool GfxGL_CreateBuffer(GfxGLBuffer* out, int32_t bytes, bool dynamic);
void GfxGL_ReleaseBuffer(GfxGLBuffer* buffer);
// Maps bytes [offset, offset + bytes): `discard` lets the driver throw away the old contents,
// otherwise the range is written without waiting (it must not be in use by the GPU).
void* GfxGL_MapBuffer(GfxGLBuffer* buffer, int32_t offset, int32_t bytes, bool discard);
void GfxGL_UnmapBuffer(GfxGLBuffer* buffer);
void GfxGL_UpdateBuffer(GfxGLBuffer* buffer, const void* data, int32_t bytes);

// Vertex layouts: attribute `location` takes `components` floats, or four normalised bytes when
// `bytes` is set, at `offset` in a vertex of `stride` bytes. Locations: 0 position, 1 colour,
// 2 texture coordinates, 3 normal.
struct GfxGLAttribute {
    int32_t location, components;
    bool bytes;
    int32_t offset;
    bool integer = false;  // four unsigned bytes read as integers (bytes must be set)
};
struct GfxGLLayout {
    uint32_t vertexArray = 0;
    uint32_t boundBuffer = 0;  // the buffer and byte base the attribute pointers were set for
    int32_t boundBase = 0;
    int32_t stride = 0;
    int32_t count = 0;
    GfxGLAttribute attributes[8] = {};
};
bool GfxGL_CreateLayout(GfxGLLayout* out, int32_t stride, const GfxGLAttribute* attributes, int32_t count);
void GfxGL_ReleaseLayout(GfxGLLayout* layout);
// Draws `count` vertices from `byteOffset` of `buffer` through `layout` with `program`.
void GfxGL_DrawBuffer(int32_t kind, GfxGLLayout* layout, const GfxGLBuffer* buffer, int32_t byteOffset, int32_t count,
                      uint32_t program);
// Draws a triangle list of `indexCount` 32-bit indices stored in `buffer` from `indexByteOffset`,
// counting from the vertex at `byteOffset` of the same buffer.
void GfxGL_DrawIndexedTriangles(GfxGLLayout* layout, const GfxGLBuffer* buffer, int32_t byteOffset,
                                 int32_t indexByteOffset, int32_t indexCount, uint32_t program);

// Programs. The prelude "#version 330 core" plus GfxClip(vec4) is put in front of both sources;
// every vertex program writes gl_Position = GfxClip(position).
uint32_t GfxGL_CreateProgram(const char* vertexSource, const char* fragmentSource, const char* name);
void GfxGL_DeleteProgram(uint32_t program);
void GfxGL_UseProgram(uint32_t program);
int32_t GfxGL_UniformLocation(uint32_t program, const char* name);
void GfxGL_SetUniformMatrix(int32_t location, const float m[16]);  // row-major as stored
// Binds a uniform block of the program to a binding point, and a sampler uniform to a stage.
void GfxGL_BindUniformBlock(uint32_t program, const char* block, int32_t binding);
void GfxGL_BindSamplerUniform(uint32_t program, const char* name, int32_t stage);
// As GfxGL_CreateProgram; on failure `failedStage` gets 0 when the vertex stage did not compile,
// 1 when the fragment stage did not or the link failed.
uint32_t GfxGL_CreateProgramStaged(const char* vertexSource, const char* fragmentSource, const char* name,
                                   int32_t* failedStage);
// The data size of a program's uniform block, -1 when it has none of that name.
int32_t GfxGL_UniformBlockSize(uint32_t program, const char* block);
// Uniform buffers that their owner keeps (user shaders' constant buffers); binding points from
// GFXGL_FIRST_OWNED_BINDING up to GfxGL_MaxUniformBindings() - 1.
constexpr int32_t GFXGL_FIRST_OWNED_BINDING = 8;
int32_t GfxGL_MaxUniformBindings();
uint32_t GfxGL_CreateOwnedUniformBuffer(int32_t bytes);
void GfxGL_UpdateOwnedUniformBuffer(uint32_t buffer, const void* data, int32_t bytes);
void GfxGL_BindOwnedUniformBuffer(int32_t binding, uint32_t buffer);
void GfxGL_DeleteOwnedUniformBuffer(uint32_t buffer);

// Raw vertex drawing for the device's own needs: `kind` 1 points, 2 lines, 3 line strip,
// 4 triangles, 5 triangle strip. The vertex array takes float attributes in order as `sizes`
// (0 ends; a size of -4 is four normalised bytes) from `data` with `stride`.
void GfxGL_DrawArrays(int32_t kind, const void* data, int32_t bytes, int32_t stride, const int32_t* sizes,
                      int32_t count);
