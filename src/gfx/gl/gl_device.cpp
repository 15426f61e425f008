// gl_device.cpp - the OpenGL 3.3 core calls of the graphics device, with the conventions settled in
// gl_device.h. Keeps a shadow of the raster state it sets, so clears and copies can step around it.
#include "gfx/gl/gl_device.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gfx/gl/epoxy_library.h"
#include "runtime/support/console.h"

namespace {

// Placed before the source of each stage, so shader sources must not bring a #version of their
// own. GfxClip is only defined here: a vertex shader has to call it on its position. For w = 1 it
// turns depth 0 into -1 and 1 into 1. The closing #line restarts the numbering, so compile logs
// count from the caller's source.
const char* const kPrelude =
    "#version 330 core\n"
    "// The engine's clip space has y up on a target whose rows are stored top first, and z in 0..1.\n"
    "vec4 GfxClip(vec4 p) { return vec4(p.x, -p.y, 2.0 * p.z - p.w, p.w); }\n"
    "#line 1\n";

// Number of binding points for which this layer keeps a buffer of its own, used by
// GfxGL_SetUniformBuffer.
constexpr int32_t kUniformBindings = 8;
// The longest run of a point, line or triangle list handed to the driver as one draw: whole lines
// and whole triangles (a multiple of 6).
constexpr int32_t kListRunVertices = 384;

// All state of the layer, for one context at a time. It mixes GL names the layer owns with shadows
// of what is currently set. A shadow must change together with the GL call it mirrors, because
// draws skip binds and clears restore state on its word.
struct GfxGLState {
    // A context is current and this layer was set up on it. Without one (a run with no graphics
    // device, or before the device is made and after it is gone) every call does nothing and gives
    // its failure answer: a GL entry point called with no context ends the process.
    bool live = false;
    GfxGLFailureHook onFailure = nullptr;
    // One sampler object per texture stage, made on first use and then reused with new parameters.
    GLuint samplers[8] = {};
    GLuint uniformBuffers[kUniformBindings] = {};
    // Byte size last allocated for each buffer, which decides between a new allocation and an
    // update in place.
    int32_t uniformSizes[kUniformBindings] = {};
    bool anisotropy = false;
    // Program last made current. GfxGL_BindSamplerUniform switches away for a moment and uses this
    // to switch back.
    uint32_t currentProgram = 0;
    // Vertex array now bound: either the layer's own one or that of a layout.
    GLuint currentVertexArray = 0;
    // The layer's own vertex array, used by GfxGL_DrawArrays. A core context needs one bound
    // before attributes can be set.
    GLuint vertexArray = 0;
    GLuint streamBuffer = 0;
    // Framebuffer that carries whatever targets GfxGL_BindTargets attaches.
    GLuint drawFbo = 0;
    // Two helper framebuffers for copies and reads, so the attachments of drawFbo stay as they
    // are.
    GLuint copyRead = 0;
    GLuint copyDraw = 0;
    // Holds pointers to the bound textures, and clears read through them. Those textures must stay
    // alive until other targets are bound.
    GfxGLTargetSet bound;
    // True when no target is bound, so drawing goes to the window's framebuffer.
    bool windowBound = true;
    // Shadow of the raster state as last set through this layer.
    uint32_t colourMask = 15;
    // Needed by GfxGL_Clear, since GL ignores depth clears while depth writing is off.
    bool depthWrite = true;
    bool scissorOn = false;
    // Kept exactly as requested; a negative size is clamped when it is handed to GL.
    int32_t scissor[4] = {};
    // The runs of the last long list draw (kept, so that drawing allocates nothing per frame).
    std::vector<GLint> runFirsts;
    std::vector<GLsizei> runCounts;
    std::vector<const void*> runOffsets;
    std::vector<GLint> runBases;
};

GfxGLState g_gl;

void GfxGL_Fail(uint32_t code, const char* call, const char* file, int line) {
    if (g_gl.onFailure) g_gl.onFailure(code, call, file, line);
}

GLenum GfxGL_Comparison(int32_t function) {
    static const GLenum table[8] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                    GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    // The table starts at function 1. Numbers outside 1 to 8 let everything pass.
    return (function >= 1 && function <= 8) ? table[function - 1] : GL_ALWAYS;
}

GLenum GfxGL_BlendFactor(int32_t factor) {
    switch (factor) {
        case 2: return GL_ONE;
        case 3: return GL_SRC_COLOR;
        case 4: return GL_ONE_MINUS_SRC_COLOR;
        case 5: return GL_SRC_ALPHA;
        case 6: return GL_ONE_MINUS_SRC_ALPHA;
        case 7: return GL_DST_ALPHA;
        case 8: return GL_ONE_MINUS_DST_ALPHA;
        case 9: return GL_DST_COLOR;
        case 10: return GL_ONE_MINUS_DST_COLOR;
        case 11: return GL_SRC_ALPHA_SATURATE;
        case 14: return GL_CONSTANT_COLOR;
        case 15: return GL_ONE_MINUS_CONSTANT_COLOR;
        // Catches 1 as well as every number not listed.
        default: return GL_ZERO;
    }
}

GLenum GfxGL_StencilOp(int32_t op) {
    static const GLenum table[8] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    // Like the comparisons, this counts from 1; other numbers keep the stencil value.
    return (op >= 1 && op <= 8) ? table[op - 1] : GL_KEEP;
}

// Bits 1, 2, 4 and 8 switch red, green, blue and alpha. It leaves the shadow alone, so a caller
// can set a mask for a moment and then restore the stored one.
void GfxGL_ApplyColourMask(uint32_t mask) {
    glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
}

// Attaches the colour of `texture` (its multisampled buffer when it has one) to `point` of the
// bound framebuffer `target`.
void GfxGL_AttachColour(GLenum target, GLenum point, const GfxGLTexture* texture) {
    // With multisampling, drawing goes into the renderbuffer, and the plain texture gets the
    // picture only through GfxGL_Resolve. A null texture empties the attachment point.
    if (texture && texture->msaaColour) {
        glFramebufferTexture2D(target, point, GL_TEXTURE_2D, 0, 0);
        glFramebufferRenderbuffer(target, point, GL_RENDERBUFFER, texture->msaaColour);
    } else {
        glFramebufferRenderbuffer(target, point, GL_RENDERBUFFER, 0);
        glFramebufferTexture2D(target, point, GL_TEXTURE_2D, texture ? texture->texture : 0, 0);
    }
}

// Binds the plain colour texture of `texture` as the read framebuffer's source.
void GfxGL_BindReadSource(const GfxGLTexture* texture) {
    // Reads the plain texture even for a multisampled target, so callers run GfxGL_Resolve first.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g_gl.copyRead);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->texture, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
}

// Puts the draw framebuffer back to the bound targets after a copy used another one.
void GfxGL_RestoreDrawBinding() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_gl.windowBound ? 0 : g_gl.drawFbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

// Copies and clears must see neither the scissor nor the colour mask; these put them aside.
void GfxGL_SuspendRaster() {
    // The shadow values are left as they are, and GfxGL_ResumeRaster reads them back. The pair
    // does not nest: an inner resume would turn the scissor on again too early.
    if (g_gl.scissorOn) glDisable(GL_SCISSOR_TEST);
    if (g_gl.colourMask != 15) GfxGL_ApplyColourMask(15);
}
void GfxGL_ResumeRaster() {
    if (g_gl.scissorOn) glEnable(GL_SCISSOR_TEST);
    if (g_gl.colourMask != 15) GfxGL_ApplyColourMask(g_gl.colourMask);
}

GLuint GfxGL_CompileStage(GLenum stage, const char* source, const char* name) {
    GLuint shader = glCreateShader(stage);
    // GL joins the two strings into one source. The null length array means both are
    // zero-terminated.
    const char* parts[2] = {kPrelude, source};
    glShaderSource(shader, 2, parts, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        // One byte of the zeroed buffer is held back, so the log stays terminated even when it is
        // cut off.
        glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
        MainConsole->Output("Shader %s (%s) failed to compile:\n%s\n", name ? name : "",
                            stage == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

// Needs a current context. It starts from blank state and does not delete names from an earlier
// setup, so GfxGL_Shutdown has to come first when the layer is set up again.
bool GfxGL_Init(GfxGLFailureHook onFailure) {
    g_gl = GfxGLState{};
    g_gl.onFailure = onFailure;
    // The version is major times ten plus minor, so 33 means 3.3. On a lower one live stays false
    // and the layer does nothing.
    if (epoxy_gl_version() < 33) return false;
    g_gl.live = true;
    glGenVertexArrays(1, &g_gl.vertexArray);
    glBindVertexArray(g_gl.vertexArray);
    g_gl.currentVertexArray = g_gl.vertexArray;
    glGenBuffers(1, &g_gl.streamBuffer);
    glGenFramebuffers(1, &g_gl.drawFbo);
    glGenFramebuffers(1, &g_gl.copyRead);
    glGenFramebuffers(1, &g_gl.copyDraw);
    // Fixed conventions (see the header): no sRGB, 0..1 depth range, clockwise fronts after the flip.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDepthRange(0.0, 1.0);
    // GfxClip negates y, which reverses the winding: a triangle that is clockwise for the engine
    // reaches GL counter-clockwise.
    glFrontFace(GL_CCW);
    glDisable(GL_DITHER);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Point size then comes from gl_PointSize in the vertex shader.
    glEnable(GL_PROGRAM_POINT_SIZE);
    // With a zero constant colour, blend factor 14 multiplies by 0 and factor 15 by 1.
    glBlendColor(0.0f, 0.0f, 0.0f, 0.0f);
    // Decides whether GfxGL_SetSamplerState may set the anisotropy parameter, which this layer
    // takes from an extension.
    g_gl.anisotropy = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                      epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
    return GfxGL_CheckErrors("GfxGL_Init", __FILE__, __LINE__);
}

// Must run while the context is still current, as it deletes GL names. Since the vertex array is
// the first name made, its absence means there is nothing to delete. Textures, buffers, layouts
// and programs handed to callers are not freed here.
void GfxGL_Shutdown() {
    if (g_gl.vertexArray) {
        GfxGL_ReleaseSamplers();
        GfxGL_ReleaseUniformBuffers();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &g_gl.drawFbo);
        glDeleteFramebuffers(1, &g_gl.copyRead);
        glDeleteFramebuffers(1, &g_gl.copyDraw);
        glDeleteBuffers(1, &g_gl.streamBuffer);
        glDeleteVertexArrays(1, &g_gl.vertexArray);
    }
    // Also clears live and the failure hook, so later calls do nothing.
    g_gl = GfxGLState{};
}

const char* GfxGL_Renderer() {
    if (!g_gl.live) return nullptr;
    return reinterpret_cast<const char*>(glGetString(GL_RENDERER));
}
const char* GfxGL_Version() {
    if (!g_gl.live) return nullptr;
    return reinterpret_cast<const char*>(glGetString(GL_VERSION));
}

bool GfxGL_ContextLost() {
    if (!g_gl.live) return false;
    // The reset query exists from GL 4.5 on or with a robustness extension, so support is checked
    // before it is called. Without support the answer is false, which then means unknown.
    const bool robust = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_KHR_robustness") ||
                        epoxy_has_gl_extension("GL_ARB_robustness");
    return robust && glGetGraphicsResetStatus() != GL_NO_ERROR;
}

bool GfxGL_IsSoftwareRenderer() {
    const char* renderer = GfxGL_Renderer();
    if (!renderer) return false;
    // Matches by substring, because the renderer string usually carries more details after the
    // name.
    return std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") ||
           std::strstr(renderer, "SwiftShader");
}

uint32_t GfxGL_MultisampleMask() {
    if (!g_gl.live) return 0;
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    uint32_t mask = 0;
    // Each sample count is its own bit. A limit of 8 gives 2 + 4 + 8 = 14, and a limit below 2
    // gives 0.
    for (int32_t n = 2; n <= 16; n *= 2) {
        if (n <= maxSamples) mask |= static_cast<uint32_t>(n);
    }
    return mask;
}

void GfxGL_LargestTargetSize(int32_t* width, int32_t* height) {
    *width = *height = 0;
    if (!g_gl.live) return;
    GLint texture = 0, renderbuffer = 0, viewport[2] = {};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    // A target may combine a texture with renderbuffers of the same size, so the smaller limit
    // holds. With 16384 for textures and 8192 for renderbuffers, the side is 8192 before the
    // viewport limit is applied.
    const GLint side = std::min(texture, renderbuffer);
    *width = std::max(0, std::min(side, viewport[0]));
    *height = std::max(0, std::min(side, viewport[1]));
}

// Empties the whole GL error queue and reports each entry to the hook. Errors left by earlier
// unchecked calls are in that queue too, so they also turn the answer to false.
bool GfxGL_CheckErrors(const char* call, const char* file, int line) {
    if (!g_gl.live) return true;
    bool clean = true;
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        clean = false;
        GfxGL_Fail(error, call, file, line);
        // A lost context can go on returning this error, so the loop would not end by itself.
        if (error == GL_CONTEXT_LOST) break;
    }
    return clean;
}

namespace {

// The GL upload form of a texel format.
struct GfxGLTexelForm {
    GLint internal;
    GLenum format, type;
    int32_t bytes;
};

GfxGLTexelForm GfxGL_TexelForm(GfxTexelFormat format) {
    switch (format) {
        case GFXGL_TEXELS_BGRA4: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2};
        // Float textures also take RGBA bytes here. GL keeps the red byte, scaled to 0..1.
        case GFXGL_TEXELS_R16F: return {GL_R16F, GL_RGBA, GL_UNSIGNED_BYTE, 4};
        case GFXGL_TEXELS_R32F: return {GL_R32F, GL_RGBA, GL_UNSIGNED_BYTE, 4};
        default: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    }
}

}  // namespace

// Makes the texture and fills its mip chain. When GL reports an error the answer is false but out
// may already hold a name, so the caller releases it, as GfxGL_CreateTarget does.
bool GfxGL_CreateTextureLevels(GfxGLTexture* out, int32_t width, int32_t height, GfxTexelFormat format,
                               int32_t levels, const void* const* pixels) {
    *out = GfxGLTexture{};
    if (!g_gl.live) return false;
    if (levels < 1) levels = 1;
    const GfxGLTexelForm form = GfxGL_TexelForm(format);
    // Making a texture must not disturb what the drawing stages have bound.
    glActiveTexture(GL_TEXTURE0);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGenTextures(1, &out->texture);
    glBindTexture(GL_TEXTURE_2D, out->texture);
    // Rows are tightly packed whatever their width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    int32_t w = width, h = height;
    for (int32_t level = 0; level < levels; ++level) {
        // With null pixels, or a null entry for a level, the storage is allocated with undefined
        // contents.
        glTexImage2D(GL_TEXTURE_2D, level, form.internal, w, h, 0, form.format, form.type,
                     pixels ? pixels[level] : nullptr);
        // Each level halves the one before, rounding down but staying at 1 or more: 5 by 3, then 2
        // by 1, then 1 by 1.
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    // Only the levels made are sampled; the sampler state decides filtering at draw time.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    out->width = width;
    out->height = height;
    out->levels = levels;
    out->format = format;
    return GfxGL_CheckErrors("glTexImage2D", __FILE__, __LINE__);
}

bool GfxGL_CreateTexture(GfxGLTexture* out, int32_t width, int32_t height, const void* pixels) {
    // Passes the address of the pointer as a list of one level. Null pixels thus become a null
    // entry, which allocates without filling.
    return GfxGL_CreateTextureLevels(out, width, height, GFXGL_TEXELS_RGBA8, 1, &pixels);
}

// Writes into level 0; any smaller levels keep their old contents. The rectangle must lie inside
// the texture.
void GfxGL_UpdateTexture(const GfxGLTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                         int32_t rowLength, const void* pixels) {
    if (!g_gl.live) return;
    // Uses the format recorded at creation, so the new pixels must have the same layout as the
    // first ones.
    const GfxGLTexelForm form = GfxGL_TexelForm(static_cast<GfxTexelFormat>(texture->format));
    glActiveTexture(GL_TEXTURE0);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture->texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Counted in texels, not bytes. It lets the caller pass a part of a wider image, and 0 means
    // rows as long as width.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, form.format, form.type, pixels);
    // Row length is global unpack state, so leaving it set would skew later uploads.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    GfxGL_CheckErrors("glTexSubImage2D", __FILE__, __LINE__);
}

// Makes the plain colour texture, plus a multisampled colour buffer and a depth-stencil buffer
// when asked for. It is all or nothing: on failure whatever was made is released and out is
// cleared.
bool GfxGL_CreateTarget(GfxGLTexture* out, int32_t width, int32_t height, int32_t samples, bool depth) {
    if (!GfxGL_CreateTexture(out, width, height, nullptr)) {
        GfxGL_ReleaseTexture(out);
        return false;
    }
    // Fewer than 2 samples means no multisampling, and drawing goes straight into the texture.
    if (samples >= 2) {
        out->samples = samples;
        glGenRenderbuffers(1, &out->msaaColour);
        glBindRenderbuffer(GL_RENDERBUFFER, out->msaaColour);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    }
    if (depth) {
        glGenRenderbuffers(1, &out->depth);
        glBindRenderbuffer(GL_RENDERBUFFER, out->depth);
        // All attachments of a framebuffer need the same sample count, so depth has to follow the
        // colour buffer.
        if (samples >= 2) {
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width, height);
        } else {
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        }
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (!GfxGL_CheckErrors("glRenderbufferStorage", __FILE__, __LINE__)) {
        GfxGL_ReleaseTexture(out);
        return false;
    }
    return true;
}

void GfxGL_ReleaseTexture(GfxGLTexture* texture) {
    // Without a context the names cannot be deleted, so the record is just cleared.
    if (!g_gl.live) {
        *texture = GfxGLTexture{};
        return;
    }
    if (texture->texture) glDeleteTextures(1, &texture->texture);
    if (texture->msaaColour) glDeleteRenderbuffers(1, &texture->msaaColour);
    if (texture->depth) glDeleteRenderbuffers(1, &texture->depth);
    *texture = GfxGLTexture{};
}

// Averages the multisampled buffer into the plain texture, which is the one that gets sampled,
// copied and read back. It does nothing for a target without multisampling.
void GfxGL_Resolve(const GfxGLTexture* texture) {
    if (!g_gl.live) return;
    if (!texture->msaaColour) return;
    GfxGL_SuspendRaster();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g_gl.copyRead);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, texture->msaaColour);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_gl.copyDraw);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->texture, 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    // Both rectangles are the same, because GL does not allow a multisampled blit to change size.
    glBlitFramebuffer(0, 0, texture->width, texture->height, 0, 0, texture->width, texture->height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    // Both framebuffer bindings were changed above, and the next draw expects the bound targets.
    GfxGL_RestoreDrawBinding();
    GfxGL_ResumeRaster();
}

void GfxGL_BindTexture(int32_t stage, const GfxGLTexture* texture) {
    if (!g_gl.live) return;
    glActiveTexture(GL_TEXTURE0 + stage);
    glBindTexture(GL_TEXTURE_2D, texture ? texture->texture : 0);
    // Unit 0 is left active, as the other texture calls here also do.
    glActiveTexture(GL_TEXTURE0);
}

// Makes the given targets current for drawing and clearing. A set with neither colour nor depth
// selects the window.
void GfxGL_BindTargets(const GfxGLTargetSet& targets) {
    if (!g_gl.live) return;
    g_gl.bound = targets;
    bool any = targets.depth != nullptr;
    for (const GfxGLTexture* colour : targets.colour) any = any || colour != nullptr;
    g_gl.windowBound = !any;
    if (!any) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, g_gl.drawFbo);
    GLenum buffers[GFXGL_MAX_TARGETS];
    for (int32_t i = 0; i < GFXGL_MAX_TARGETS; ++i) {
        GfxGL_AttachColour(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, targets.colour[i]);
        // An empty slot gets GL_NONE, so shader output i goes to target i even when the slots have
        // gaps.
        buffers[i] = targets.colour[i] ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
    }
    // A depth texture record without a depth buffer gives 0, which detaches the depth left by the
    // previous targets.
    GLuint depth = targets.depth ? targets.depth->depth : 0;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    glDrawBuffers(GFXGL_MAX_TARGETS, buffers);
}

void GfxGL_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!g_gl.live) return;
    glViewport(x, y, width, height);
}

void GfxGL_SetScissor(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!g_gl.live) return;
    g_gl.scissor[0] = x;
    g_gl.scissor[1] = y;
    g_gl.scissor[2] = width;
    g_gl.scissor[3] = height;
    // GL rejects negative sizes and would keep the old rectangle, so they become an empty one.
    glScissor(x, y, width < 0 ? 0 : width, height < 0 ? 0 : height);
}

// Clears the chosen parts of the bound targets, either whole or inside rect (x, y, width, height).
// GL clears obey the scissor and the write masks, so these are overridden for the clear.
void GfxGL_Clear(bool colour, const float rgba[4], bool depth, float depthValue, bool stencil, uint8_t stencilValue,
                 const int32_t* rect) {
    if (!g_gl.live) return;
    if (rect) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(rect[0], rect[1], rect[2] < 0 ? 0 : rect[2], rect[3] < 0 ? 0 : rect[3]);
    } else if (g_gl.scissorOn) {
        // Without a rect the whole target is meant, so an active scissor has to be off for the
        // clear.
        glDisable(GL_SCISSOR_TEST);
    }
    if (colour) {
        GfxGL_ApplyColourMask(15);
        if (g_gl.windowBound) {
            glClearBufferfv(GL_COLOR, 0, rgba);
        } else {
            for (int32_t i = 0; i < GFXGL_MAX_TARGETS; ++i) {
                // Empty slots are skipped. Each bound target gets the same colour.
                if (g_gl.bound.colour[i]) glClearBufferfv(GL_COLOR, i, rgba);
            }
        }
        // The shadow still holds the mask set by the state cache, so it can simply be applied
        // again.
        GfxGL_ApplyColourMask(g_gl.colourMask);
    }
    // A request for depth or stencil is ignored for the window and for targets without a depth
    // buffer.
    bool hasDepth = !g_gl.windowBound && g_gl.bound.depth && g_gl.bound.depth->depth;
    if (hasDepth && (depth || stencil)) {
        if (!g_gl.depthWrite) glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        if (depth && stencil) {
            // Depth and stencil share one buffer, and this call clears both at once.
            glClearBufferfi(GL_DEPTH_STENCIL, 0, depthValue, stencilValue);
        } else if (depth) {
            glClearBufferfv(GL_DEPTH, 0, &depthValue);
        } else {
            GLint value = stencilValue;
            glClearBufferiv(GL_STENCIL, 0, &value);
        }
        if (!g_gl.depthWrite) glDepthMask(GL_FALSE);
    }
    // Put the scissor back as the state cache last set it.
    if (rect) {
        glScissor(g_gl.scissor[0], g_gl.scissor[1], g_gl.scissor[2] < 0 ? 0 : g_gl.scissor[2],
                  g_gl.scissor[3] < 0 ? 0 : g_gl.scissor[3]);
        // The test was switched on for rect, so it goes off again unless the state cache had it
        // on.
        if (!g_gl.scissorOn) glDisable(GL_SCISSOR_TEST);
    } else if (g_gl.scissorOn) {
        glEnable(GL_SCISSOR_TEST);
    }
}

// Copies the whole of source over the whole of dest, scaling when the sizes differ.
void GfxGL_CopyTarget(const GfxGLTexture* source, const GfxGLTexture* dest, bool linear) {
    if (!g_gl.live) return;
    // Has to come before the suspend below, because the resolve ends by resuming the raster state.
    GfxGL_Resolve(source);
    GfxGL_SuspendRaster();
    GfxGL_BindReadSource(source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_gl.copyDraw);
    // For a multisampled dest the copy goes into its multisampled buffer. Written to the plain
    // texture, it would be lost at the next resolve.
    GfxGL_AttachColour(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, dest);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glBlitFramebuffer(0, 0, source->width, source->height, 0, 0, dest->width, dest->height, GL_COLOR_BUFFER_BIT,
                      linear ? GL_LINEAR : GL_NEAREST);
    GfxGL_RestoreDrawBinding();
    GfxGL_ResumeRaster();
}

// Fills the window's back buffer from source. Showing it is left to the caller, as no swap happens
// here.
void GfxGL_PresentToWindow(const GfxGLTexture* source, int32_t width, int32_t height) {
    if (!g_gl.live) return;
    GfxGL_Resolve(source);
    GfxGL_SuspendRaster();
    GfxGL_BindReadSource(source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    // The window's rows run bottom first: the copy turns the picture upright.
    bool sameSize = source->width == width && source->height == height;
    // The destination's y runs from height down to 0, so stored row 0, the top, lands on the
    // window's highest GL row. Filtering is used only when the picture has to be scaled.
    glBlitFramebuffer(0, 0, source->width, source->height, 0, height, width, 0, GL_COLOR_BUFFER_BIT,
                      sameSize ? GL_NEAREST : GL_LINEAR);
    GfxGL_RestoreDrawBinding();
    GfxGL_ResumeRaster();
}

// The out array must hold width * height values. Target rows are stored top first, so y counts
// from the top and no flip is needed.
void GfxGL_ReadPixels(const GfxGLTexture* source, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) {
    if (!g_gl.live) {
        // The caller gets defined contents, all zero, even with no context.
        std::fill_n(out, static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
        return;
    }
    GfxGL_Resolve(source);
    GfxGL_BindReadSource(source);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

// Clears to opaque black whatever targets are bound, then returns to those targets.
void GfxGL_ClearWindow() {
    if (!g_gl.live) return;
    GfxGL_SuspendRaster();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glClearBufferfv(GL_COLOR, 0, black);
    GfxGL_RestoreDrawBinding();
    GfxGL_ResumeRaster();
}

void GfxGL_ReadWindowPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t windowHeight,
                            uint32_t* out) {
    if (!g_gl.live) {
        std::fill_n(out, static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
        return;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // GL counts window rows from the bottom. In a window 600 high, y = 10 and height = 100 start
    // at GL row 490.
    glReadPixels(x, windowHeight - (y + height), width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
    std::vector<uint32_t> row(static_cast<size_t>(width));
    // The rows arrive bottom first, so they are swapped in pairs from the outside in. With an odd
    // height the middle row is already in place.
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint32_t* a = out + static_cast<size_t>(top) * width;
        uint32_t* b = out + static_cast<size_t>(bottom) * width;
        std::memcpy(row.data(), a, width * sizeof(uint32_t));
        std::memcpy(a, b, width * sizeof(uint32_t));
        std::memcpy(b, row.data(), width * sizeof(uint32_t));
    }
}

// Blocks until the driver has completed all commands given so far.
void GfxGL_Finish() {
    if (!g_gl.live) return;
    glFinish();
}

void GfxGL_SetCullMode(GfxCullMode mode) {
    if (!g_gl.live) return;
    if (mode == GFX_CULL_NONE) {
        glDisable(GL_CULL_FACE);
        return;
    }
    glEnable(GL_CULL_FACE);
    // Fronts are the clockwise faces (glFrontFace in GfxGL_Init).
    glCullFace(mode == GFX_CULL_CLOCKWISE ? GL_FRONT : GL_BACK);
}

// In GL, switching the test off also stops depth writes, whatever write says.
void GfxGL_SetDepthState(bool test, bool write, int32_t function) {
    if (!g_gl.live) return;
    if (test) {
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    g_gl.depthWrite = write;
    glDepthMask(write ? GL_TRUE : GL_FALSE);
    glDepthFunc(GfxGL_Comparison(function));
}

void GfxGL_SetColourWriteMask(uint32_t mask) {
    if (!g_gl.live) return;
    // Higher bits are dropped, so comparing the shadow with 15 reliably means that all channels
    // are on.
    g_gl.colourMask = mask & 15;
    GfxGL_ApplyColourMask(g_gl.colourMask);
}

void GfxGL_SetBlendEnabled(bool on) {
    if (!g_gl.live) return;
    if (on) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
}

void GfxGL_SetScissorEnabled(bool on) {
    if (!g_gl.live) return;
    // Recorded because clears and copies switch the test for a while and restore it from here.
    g_gl.scissorOn = on;
    if (on) {
        glEnable(GL_SCISSOR_TEST);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

// The factors, equation and colour mask are set even when blending is off; the mask applies to
// unblended drawing as well.
void GfxGL_SetBlendState(const GfxGLBlendDesc& desc) {
    if (!g_gl.live) return;
    GfxGL_SetBlendEnabled(desc.enable);
    glBlendFuncSeparate(GfxGL_BlendFactor(desc.source), GfxGL_BlendFactor(desc.destination),
                        GfxGL_BlendFactor(desc.sourceAlpha), GfxGL_BlendFactor(desc.destinationAlpha));
    glBlendEquation(GL_FUNC_ADD);
    // Goes through the setter so that the colour mask shadow stays right.
    GfxGL_SetColourWriteMask(desc.writeMask);
}

void GfxGL_SetDepthStencilState(const GfxGLDepthStencilDesc& desc) {
    if (!g_gl.live) return;
    // Goes through the setter, which also records the depth write flag for clears.
    GfxGL_SetDepthState(desc.depthEnable, desc.depthWrite, desc.depthFunction);
    if (desc.stencilEnable) {
        glEnable(GL_STENCIL_TEST);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    // The stencil buffer has 8 bits, so both masks are cut to 0xFF.
    glStencilFunc(GfxGL_Comparison(desc.function), desc.reference, desc.readMask & 0xFF);
    glStencilMask(desc.writeMask & 0xFF);
    glStencilOp(GfxGL_StencilOp(desc.fail), GfxGL_StencilOp(desc.depthFail), GfxGL_StencilOp(desc.pass));
}

void GfxGL_SetRasterState(bool wireframe, GfxCullMode cull) {
    if (!g_gl.live) return;
    glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
    GfxGL_SetCullMode(cull);
}

// Updates the sampler object of the stage and binds it. A bound sampler object overrides the
// filter and wrap settings stored in the texture.
void GfxGL_SetSamplerState(int32_t stage, const GfxGLSamplerDesc& desc) {
    if (!g_gl.live) return;
    if (stage < 0 || stage >= 8) return;
    GLuint& sampler = g_gl.samplers[stage];
    if (!sampler) glGenSamplers(1, &sampler);
    // A mipFilter of 2 means anisotropic filtering and makes all filters linear. With 1 the filter
    // blends between levels, and other values pick the nearest level.
    bool anisotropic = desc.mipFilter == 2;
    bool minLinear = anisotropic || desc.minLinear;
    bool magLinear = anisotropic || desc.magLinear;
    bool mipLinear = anisotropic || desc.mipFilter == 1;
    // Every choice here is a mipmap filter. That works for a texture of one level too, since its
    // maximum level was set to 0 at creation.
    GLenum minFilter = minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                 : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, desc.clampU ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, desc.clampV ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, desc.minLod);
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, desc.maxLod);
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, desc.lodBias);
    if (g_gl.anisotropy) {
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                            anisotropic ? static_cast<float>(desc.maxAnisotropy < 1 ? 1 : desc.maxAnisotropy) : 1.0f);
    }
    glBindSampler(stage, sampler);
}

// Also zeroes the names, so the next GfxGL_SetSamplerState makes new objects.
void GfxGL_ReleaseSamplers() {
    if (!g_gl.live) return;
    for (GLuint& sampler : g_gl.samplers) {
        if (sampler) glDeleteSamplers(1, &sampler);
        sampler = 0;
    }
}

// Copies data into this layer's buffer for the binding and attaches it there. The buffer is made
// on first use.
void GfxGL_SetUniformBuffer(int32_t binding, const void* data, int32_t bytes) {
    if (!g_gl.live) return;
    if (binding < 0 || binding >= kUniformBindings) return;
    GLuint& buffer = g_gl.uniformBuffers[binding];
    if (!buffer) glGenBuffers(1, &buffer);
    glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    // Storage is allocated anew when the size changes; the same size reuses what is there.
    if (g_gl.uniformSizes[binding] != bytes) {
        glBufferData(GL_UNIFORM_BUFFER, bytes, data, GL_DYNAMIC_DRAW);
        g_gl.uniformSizes[binding] = bytes;
    } else {
        glBufferSubData(GL_UNIFORM_BUFFER, 0, bytes, data);
    }
    // Repeated on every call, because GfxGL_BindOwnedUniformBuffer may have put another buffer on
    // the same binding point.
    glBindBufferBase(GL_UNIFORM_BUFFER, binding, buffer);
}

void GfxGL_ReleaseUniformBuffers() {
    if (!g_gl.live) return;
    for (int32_t i = 0; i < kUniformBindings; ++i) {
        if (g_gl.uniformBuffers[i]) glDeleteBuffers(1, &g_gl.uniformBuffers[i]);
        g_gl.uniformBuffers[i] = 0;
        // Without this reset, a new buffer of the same size would be updated before it had any
        // storage.
        g_gl.uniformSizes[i] = 0;
    }
}

// Allocates storage with undefined contents; the caller fills it by mapping or with
// GfxGL_UpdateBuffer.
bool GfxGL_CreateBuffer(GfxGLBuffer* out, int32_t bytes, bool dynamic) {
    *out = GfxGLBuffer{};
    if (!g_gl.live) return false;
    glGenBuffers(1, &out->id);
    glBindBuffer(GL_ARRAY_BUFFER, out->id);
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    out->bytes = bytes;
    return GfxGL_CheckErrors("glBufferData", __FILE__, __LINE__);
}

void GfxGL_ReleaseBuffer(GfxGLBuffer* buffer) {
    if (g_gl.live && buffer->id) glDeleteBuffers(1, &buffer->id);
    *buffer = GfxGLBuffer{};
}

// The result may be null, and the buffer must be unmapped before it is drawn from.
void* GfxGL_MapBuffer(GfxGLBuffer* buffer, int32_t offset, int32_t bytes, bool discard) {
    if (!g_gl.live) return nullptr;
    glBindBuffer(GL_ARRAY_BUFFER, buffer->id);
    // Discard throws away the contents of the whole buffer, not just the mapped range. Without it
    // GL does not wait for earlier draws, so the caller must write only to parts that no pending
    // draw reads.
    GLbitfield access = GL_MAP_WRITE_BIT | (discard ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_UNSYNCHRONIZED_BIT);
    return glMapBufferRange(GL_ARRAY_BUFFER, offset, bytes, access);
}

void GfxGL_UnmapBuffer(GfxGLBuffer* buffer) {
    if (!g_gl.live) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer->id);
    glUnmapBuffer(GL_ARRAY_BUFFER);
}

// Overwrites from the start of the buffer; bytes must not exceed the size it was created with.
void GfxGL_UpdateBuffer(GfxGLBuffer* buffer, const void* data, int32_t bytes) {
    if (!g_gl.live) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer->id);
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, data);
}

// Records the vertex format and makes its vertex array. The attribute pointers are set in
// BindForDraw, once a buffer is known. More than 8 attributes are refused.
bool GfxGL_CreateLayout(GfxGLLayout* out, int32_t stride, const GfxGLAttribute* attributes, int32_t count) {
    *out = GfxGLLayout{};
    if (!g_gl.live || count > 8) return false;
    glGenVertexArrays(1, &out->vertexArray);
    out->stride = stride;
    out->count = count;
    for (int32_t i = 0; i < count; ++i) out->attributes[i] = attributes[i];
    return true;
}

void GfxGL_ReleaseLayout(GfxGLLayout* layout) {
    if (g_gl.live && layout->vertexArray) {
        // GL unbinds a deleted vertex array. The shadow has to follow, or a new array given the
        // same name would be taken for already bound.
        if (g_gl.currentVertexArray == layout->vertexArray) g_gl.currentVertexArray = 0;
        glDeleteVertexArrays(1, &layout->vertexArray);
    }
    *layout = GfxGLLayout{};
}

namespace {

// Binds the vertex array of `layout` with its attributes over `buffer` from `byteOffset`, and the program.
void BindForDraw(GfxGLLayout* layout, const GfxGLBuffer* buffer, int32_t byteOffset, uint32_t program) {
    if (g_gl.currentVertexArray != layout->vertexArray) {
        glBindVertexArray(layout->vertexArray);
        g_gl.currentVertexArray = layout->vertexArray;
    }
    // The attribute pointers follow the buffer and the offset within a vertex; the draw's first
    // vertex picks the rest, so appends to one buffer need no new pointers.
    int32_t base = byteOffset % layout->stride;
    if (layout->boundBuffer != buffer->id || layout->boundBase != base) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer->id);
        for (int32_t i = 0; i < layout->count; ++i) {
            const GfxGLAttribute& a = layout->attributes[i];
            glEnableVertexAttribArray(a.location);
            void* at = reinterpret_cast<void*>(static_cast<intptr_t>(base + a.offset));
            if (a.integer) {
                // Integer attributes reach the shader as four whole numbers from 0 to 255, without
                // scaling.
                glVertexAttribIPointer(a.location, 4, GL_UNSIGNED_BYTE, layout->stride, at);
            } else {
                // Byte attributes arrive as four values scaled to 0..1; the others are plain
                // floats.
                glVertexAttribPointer(a.location, a.bytes ? 4 : a.components, a.bytes ? GL_UNSIGNED_BYTE : GL_FLOAT,
                                      a.bytes ? GL_TRUE : GL_FALSE, layout->stride, at);
            }
        }
        layout->boundBuffer = buffer->id;
        layout->boundBase = base;
    }
    if (g_gl.currentProgram != program) {
        glUseProgram(program);
        g_gl.currentProgram = program;
    }
}

}  // namespace

// Draws count vertices that are already in buffer. The kinds 1 to 5 are points, line list, line
// strip, triangle list and triangle strip; any other number draws points.
void GfxGL_DrawBuffer(int32_t kind, GfxGLLayout* layout, const GfxGLBuffer* buffer, int32_t byteOffset, int32_t count,
                      uint32_t program) {
    if (!g_gl.live) return;
    static const GLenum modes[6] = {GL_POINTS, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP};
    BindForDraw(layout, buffer, byteOffset, program);
    const GLenum mode = (kind >= 1 && kind <= 5) ? modes[kind] : GL_POINTS;
    const GLint first = byteOffset / layout->stride;
    // A strip is not cut up, because each vertex shares a primitive with the ones before it and
    // the joins would be lost.
    if (mode == GL_LINE_STRIP || mode == GL_TRIANGLE_STRIP || count <= kListRunVertices) {
        glDrawArrays(mode, first, count);
        return;
    }
    // The software rasterizer sends a whole run of vertices down its slow clipping path when any
    // one of them leaves the view, and that path's cost grows with the run's length: a long list
    // goes as short runs of whole primitives in one call, which draws the same in the same order.
    const int32_t runs = (count + kListRunVertices - 1) / kListRunVertices;
    // The two arrays grow together and are not shrunk, so testing one covers both, and the run
    // count is passed to the draw separately.
    if (g_gl.runFirsts.size() < static_cast<size_t>(runs)) {
        g_gl.runFirsts.resize(static_cast<size_t>(runs));
        g_gl.runCounts.resize(static_cast<size_t>(runs));
    }
    for (int32_t i = 0; i < runs; ++i) {
        g_gl.runFirsts[static_cast<size_t>(i)] = first + i * kListRunVertices;
        g_gl.runCounts[static_cast<size_t>(i)] = std::min(kListRunVertices, count - i * kListRunVertices);
    }
    glMultiDrawArrays(mode, g_gl.runFirsts.data(), g_gl.runCounts.data(), runs);
}

// Vertices and 32-bit indices sit in the same buffer. The indices count from the vertex at
// byteOffset, because that position is added as the base vertex.
void GfxGL_DrawIndexedTriangles(GfxGLLayout* layout, const GfxGLBuffer* buffer, int32_t byteOffset,
                                 int32_t indexByteOffset, int32_t indexCount, uint32_t program) {
    if (!g_gl.live) return;
    BindForDraw(layout, buffer, byteOffset, program);
    // The element binding belongs to the vertex array: set it for every draw.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer->id);
    const GLint base = byteOffset / layout->stride;
    // Short runs of whole triangles, as for the lists drawn without indices.
    const int32_t runs = std::max(1, (indexCount + kListRunVertices - 1) / kListRunVertices);
    if (g_gl.runCounts.size() < static_cast<size_t>(runs)) {
        g_gl.runFirsts.resize(static_cast<size_t>(runs));
        g_gl.runCounts.resize(static_cast<size_t>(runs));
    }
    g_gl.runOffsets.resize(static_cast<size_t>(runs));
    // Each run uses the same base vertex, but the GL call wants one entry per run.
    g_gl.runBases.assign(static_cast<size_t>(runs), base);
    for (int32_t i = 0; i < runs; ++i) {
        g_gl.runCounts[static_cast<size_t>(i)] = std::min(kListRunVertices, indexCount - i * kListRunVertices);
        // An index takes 4 bytes, so each run starts 384 * 4 = 1536 bytes after the one before.
        g_gl.runOffsets[static_cast<size_t>(i)] =
            reinterpret_cast<const void*>(static_cast<intptr_t>(indexByteOffset) + intptr_t(i) * kListRunVertices * 4);
    }
    glMultiDrawElementsBaseVertex(GL_TRIANGLES, g_gl.runCounts.data(), GL_UNSIGNED_INT, g_gl.runOffsets.data(), runs,
                                  g_gl.runBases.data());
}

void GfxGL_BindUniformBlock(uint32_t program, const char* block, int32_t binding) {
    if (!g_gl.live) return;
    GLuint index = glGetUniformBlockIndex(program, block);
    // A block the program does not have, or that the linker removed as unused, is passed over.
    if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, binding);
}

void GfxGL_BindSamplerUniform(uint32_t program, const char* name, int32_t stage) {
    if (!g_gl.live) return;
    // glUniform1i acts on the current program, so this one is made current for the call. The
    // shadow is not changed, which lets the last line restore the previous program.
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, name), stage);
    glUseProgram(g_gl.currentProgram);
}

uint32_t GfxGL_CreateProgram(const char* vertexSource, const char* fragmentSource, const char* name) {
    return GfxGL_CreateProgramStaged(vertexSource, fragmentSource, name, nullptr);
}

uint32_t GfxGL_CreateProgramStaged(const char* vertexSource, const char* fragmentSource, const char* name,
                                   int32_t* failedStage) {
    // failedStage is 0 for the vertex stage and 1 for everything after it, linking included. It is
    // preset to 1, so it has meaning only when the function returns 0.
    if (failedStage) *failedStage = 1;
    if (!g_gl.live) return 0;
    GLuint vs = GfxGL_CompileStage(GL_VERTEX_SHADER, vertexSource, name);
    if (!vs && failedStage) *failedStage = 0;
    // The fragment stage is not compiled once the vertex stage has failed, so only the first
    // failure is logged.
    GLuint fs = vs ? GfxGL_CompileStage(GL_FRAGMENT_SHADER, fragmentSource, name) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // The shaders are still attached, so GL keeps them until the program itself is deleted.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof(log) - 1, nullptr, log);
        MainConsole->Output("Shader %s failed to link:\n%s\n", name ? name : "", log);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

void GfxGL_DeleteProgram(uint32_t program) {
    if (!g_gl.live) return;
    if (!program) return;
    // Forgetting the program makes the next draw bind its own, even if GL gives the same name to a
    // new program.
    if (g_gl.currentProgram == program) g_gl.currentProgram = 0;
    glDeleteProgram(program);
}

// Sets the program that GfxGL_DrawArrays will use, as that call takes none itself.
void GfxGL_UseProgram(uint32_t program) {
    if (!g_gl.live) return;
    glUseProgram(program);
    g_gl.currentProgram = program;
}

// The answer is -1 without a context and also for a name that is not an active uniform.
int32_t GfxGL_UniformLocation(uint32_t program, const char* name) {
    if (!g_gl.live) return -1;
    return glGetUniformLocation(program, name);
}

void GfxGL_SetUniformMatrix(int32_t location, const float m[16]) {
    if (!g_gl.live) return;
    // Uploaded as stored: GLSL then reads row r of the engine's matrix as column r, so `M * v`
    // in a shader computes the engine's row-vector product v x M.
    glUniformMatrix4fv(location, 1, GL_FALSE, m);
}

// Gives the size in bytes the linked program expects for the block, or -1 when there is no such
// block.
int32_t GfxGL_UniformBlockSize(uint32_t program, const char* block) {
    if (!g_gl.live) return -1;
    GLuint index = glGetUniformBlockIndex(program, block);
    if (index == GL_INVALID_INDEX) return -1;
    GLint size = 0;
    glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    return size;
}

int32_t GfxGL_MaxUniformBindings() {
    if (!g_gl.live) return 0;
    GLint count = 0;
    glGetIntegerv(GL_MAX_UNIFORM_BUFFER_BINDINGS, &count);
    return count;
}

// The caller owns this buffer and must delete it; GfxGL_Shutdown does not know about it. Its
// contents are undefined until the first update.
uint32_t GfxGL_CreateOwnedUniformBuffer(int32_t bytes) {
    if (!g_gl.live) return 0;
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    glBufferData(GL_UNIFORM_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
    return buffer;
}

// Writes from the start of the buffer, and bytes must fit the size given at creation.
void GfxGL_UpdateOwnedUniformBuffer(uint32_t buffer, const void* data, int32_t bytes) {
    if (!g_gl.live) return;
    glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, bytes, data);
}

// Replaces whatever buffer was on the binding point, including one set by GfxGL_SetUniformBuffer.
void GfxGL_BindOwnedUniformBuffer(int32_t binding, uint32_t buffer) {
    if (!g_gl.live) return;
    glBindBufferBase(GL_UNIFORM_BUFFER, binding, buffer);
}

void GfxGL_DeleteOwnedUniformBuffer(uint32_t buffer) {
    if (!g_gl.live) return;
    if (buffer) glDeleteBuffers(1, &buffer);
}

// Draws vertices straight from the caller's memory by uploading them to the stream buffer first.
// The data is copied during the call, so the caller may reuse it afterwards. The current program
// must read its attributes at locations 0, 1, 2 and so on, in the order of sizes.
void GfxGL_DrawArrays(int32_t kind, const void* data, int32_t bytes, int32_t stride, const int32_t* sizes,
                      int32_t count) {
    if (!g_gl.live) return;
    static const GLenum modes[6] = {GL_POINTS, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP};
    if (g_gl.currentVertexArray != g_gl.vertexArray) {
        glBindVertexArray(g_gl.vertexArray);
        g_gl.currentVertexArray = g_gl.vertexArray;
    }
    glBindBuffer(GL_ARRAY_BUFFER, g_gl.streamBuffer);
    // Gives the buffer new storage on each call, so the upload need not wait for earlier draws
    // that still read the old contents.
    glBufferData(GL_ARRAY_BUFFER, bytes, data, GL_STREAM_DRAW);
    intptr_t offset = 0;
    int32_t location = 0;
    // The list ends with a 0. A positive entry is a number of floats and a negative one a number
    // of scaled bytes. With 3, -4, 2, 0 the offsets are 0, 12 and 16, and a vertex takes 24 bytes.
    for (; sizes[location] != 0; ++location) {
        int32_t size = sizes[location];
        glEnableVertexAttribArray(location);
        if (size < 0) {
            glVertexAttribPointer(location, -size, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offset));
            offset += -size;
        } else {
            glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
            offset += size * 4;
        }
    }
    glDrawArrays((kind >= 1 && kind <= 5) ? modes[kind] : GL_POINTS, 0, count);
    // The vertex array is shared by all such draws, so attributes left enabled would be read by a
    // later draw with fewer of them.
    for (int32_t i = 0; i < location; ++i) glDisableVertexAttribArray(i);
}
