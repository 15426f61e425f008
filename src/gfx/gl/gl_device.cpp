// gl_device.cpp - the OpenGL 3.3 core calls of the graphics device, with the conventions settled in
// gl_device.h. Keeps a shadow of the raster state it sets, so clears and copies can step around it.
#include "gfx/gl/gl_device.h"

#include <epoxy/gl.h>

#include <cstring>
#include <vector>

#include "runtime/support/console.h"

namespace {

const char* const kPrelude =
    "#version 330 core\n"
    "// The engine's clip space has y up on a target whose rows are stored top first, and z in 0..1.\n"
    "vec4 GfxClip(vec4 p) { return vec4(p.x, -p.y, 2.0 * p.z - p.w, p.w); }\n"
    "#line 1\n";

struct GfxGLState {
    GfxGLFailureHook onFailure = nullptr;
    GLuint vertexArray = 0;
    GLuint streamBuffer = 0;
    GLuint drawFbo = 0;
    GLuint copyRead = 0;
    GLuint copyDraw = 0;
    GfxGLTargetSet bound;
    bool windowBound = true;
    // Shadow of the raster state as last set through this layer.
    uint32_t colourMask = 15;
    bool depthWrite = true;
    bool scissorOn = false;
    int32_t scissor[4] = {};
};

GfxGLState g_gl;

void GfxGL_Fail(uint32_t code, const char* call, const char* file, int line) {
    if (g_gl.onFailure) g_gl.onFailure(code, call, file, line);
}

GLenum GfxGL_Comparison(int32_t function) {
    static const GLenum table[8] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                    GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return (function >= 1 && function <= 8) ? table[function - 1] : GL_ALWAYS;
}

void GfxGL_ApplyColourMask(uint32_t mask) {
    glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
}

// Attaches the colour of `texture` (its multisampled buffer when it has one) to `point` of the
// bound framebuffer `target`.
void GfxGL_AttachColour(GLenum target, GLenum point, const GfxGLTexture* texture) {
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
    if (g_gl.scissorOn) glDisable(GL_SCISSOR_TEST);
    if (g_gl.colourMask != 15) GfxGL_ApplyColourMask(15);
}
void GfxGL_ResumeRaster() {
    if (g_gl.scissorOn) glEnable(GL_SCISSOR_TEST);
    if (g_gl.colourMask != 15) GfxGL_ApplyColourMask(g_gl.colourMask);
}

GLuint GfxGL_CompileStage(GLenum stage, const char* source, const char* name) {
    GLuint shader = glCreateShader(stage);
    const char* parts[2] = {kPrelude, source};
    glShaderSource(shader, 2, parts, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
        MainConsole->Output("Shader %s (%s) failed to compile:\n%s\n", name ? name : "",
                            stage == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

bool GfxGL_Init(GfxGLFailureHook onFailure) {
    g_gl = GfxGLState{};
    g_gl.onFailure = onFailure;
    if (epoxy_gl_version() < 33) return false;
    glGenVertexArrays(1, &g_gl.vertexArray);
    glBindVertexArray(g_gl.vertexArray);
    glGenBuffers(1, &g_gl.streamBuffer);
    glGenFramebuffers(1, &g_gl.drawFbo);
    glGenFramebuffers(1, &g_gl.copyRead);
    glGenFramebuffers(1, &g_gl.copyDraw);
    // Fixed conventions (see the header): no sRGB, 0..1 depth range, clockwise fronts after the flip.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDepthRange(0.0, 1.0);
    glFrontFace(GL_CCW);
    glDisable(GL_DITHER);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glEnable(GL_PROGRAM_POINT_SIZE);
    return GfxGL_CheckErrors("GfxGL_Init", __FILE__, __LINE__);
}

void GfxGL_Shutdown() {
    if (g_gl.vertexArray) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &g_gl.drawFbo);
        glDeleteFramebuffers(1, &g_gl.copyRead);
        glDeleteFramebuffers(1, &g_gl.copyDraw);
        glDeleteBuffers(1, &g_gl.streamBuffer);
        glDeleteVertexArrays(1, &g_gl.vertexArray);
    }
    g_gl = GfxGLState{};
}

const char* GfxGL_Renderer() { return reinterpret_cast<const char*>(glGetString(GL_RENDERER)); }
const char* GfxGL_Version() { return reinterpret_cast<const char*>(glGetString(GL_VERSION)); }

bool GfxGL_IsSoftwareRenderer() {
    const char* renderer = GfxGL_Renderer();
    if (!renderer) return false;
    return std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe") ||
           std::strstr(renderer, "SwiftShader");
}

uint32_t GfxGL_MultisampleMask() {
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    uint32_t mask = 0;
    for (int32_t n = 2; n <= 16; n *= 2) {
        if (n <= maxSamples) mask |= 1u << n;
    }
    return mask;
}

bool GfxGL_CheckErrors(const char* call, const char* file, int line) {
    bool clean = true;
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        clean = false;
        GfxGL_Fail(error, call, file, line);
        if (error == GL_CONTEXT_LOST) break;
    }
    return clean;
}

bool GfxGL_CreateTexture(GfxGLTexture* out, int32_t width, int32_t height, const void* pixels) {
    *out = GfxGLTexture{};
    glGenTextures(1, &out->texture);
    glBindTexture(GL_TEXTURE_2D, out->texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // One level until mip maps are asked for; the sampler state decides filtering at draw time.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    out->width = width;
    out->height = height;
    return GfxGL_CheckErrors("glTexImage2D", __FILE__, __LINE__);
}

bool GfxGL_CreateTarget(GfxGLTexture* out, int32_t width, int32_t height, int32_t samples, bool depth) {
    if (!GfxGL_CreateTexture(out, width, height, nullptr)) {
        GfxGL_ReleaseTexture(out);
        return false;
    }
    if (samples >= 2) {
        out->samples = samples;
        glGenRenderbuffers(1, &out->msaaColour);
        glBindRenderbuffer(GL_RENDERBUFFER, out->msaaColour);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    }
    if (depth) {
        glGenRenderbuffers(1, &out->depth);
        glBindRenderbuffer(GL_RENDERBUFFER, out->depth);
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
    if (texture->texture) glDeleteTextures(1, &texture->texture);
    if (texture->msaaColour) glDeleteRenderbuffers(1, &texture->msaaColour);
    if (texture->depth) glDeleteRenderbuffers(1, &texture->depth);
    *texture = GfxGLTexture{};
}

void GfxGL_Resolve(const GfxGLTexture* texture) {
    if (!texture->msaaColour) return;
    GfxGL_SuspendRaster();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g_gl.copyRead);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, texture->msaaColour);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_gl.copyDraw);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->texture, 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glBlitFramebuffer(0, 0, texture->width, texture->height, 0, 0, texture->width, texture->height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    GfxGL_RestoreDrawBinding();
    GfxGL_ResumeRaster();
}

void GfxGL_BindTexture(int32_t stage, const GfxGLTexture* texture) {
    glActiveTexture(GL_TEXTURE0 + stage);
    glBindTexture(GL_TEXTURE_2D, texture ? texture->texture : 0);
    glActiveTexture(GL_TEXTURE0);
}

void GfxGL_BindTargets(const GfxGLTargetSet& targets) {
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
        buffers[i] = targets.colour[i] ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
    }
    GLuint depth = targets.depth ? targets.depth->depth : 0;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    glDrawBuffers(GFXGL_MAX_TARGETS, buffers);
}

void GfxGL_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) { glViewport(x, y, width, height); }

void GfxGL_SetScissor(int32_t x, int32_t y, int32_t width, int32_t height) {
    g_gl.scissor[0] = x;
    g_gl.scissor[1] = y;
    g_gl.scissor[2] = width;
    g_gl.scissor[3] = height;
    glScissor(x, y, width < 0 ? 0 : width, height < 0 ? 0 : height);
}

void GfxGL_Clear(bool colour, const float rgba[4], bool depth, float depthValue, bool stencil, uint8_t stencilValue,
                 const int32_t* rect) {
    if (rect) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(rect[0], rect[1], rect[2] < 0 ? 0 : rect[2], rect[3] < 0 ? 0 : rect[3]);
    } else if (g_gl.scissorOn) {
        glDisable(GL_SCISSOR_TEST);
    }
    if (colour) {
        GfxGL_ApplyColourMask(15);
        if (g_gl.windowBound) {
            glClearBufferfv(GL_COLOR, 0, rgba);
        } else {
            for (int32_t i = 0; i < GFXGL_MAX_TARGETS; ++i) {
                if (g_gl.bound.colour[i]) glClearBufferfv(GL_COLOR, i, rgba);
            }
        }
        GfxGL_ApplyColourMask(g_gl.colourMask);
    }
    bool hasDepth = !g_gl.windowBound && g_gl.bound.depth && g_gl.bound.depth->depth;
    if (hasDepth && (depth || stencil)) {
        if (!g_gl.depthWrite) glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        if (depth && stencil) {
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
        if (!g_gl.scissorOn) glDisable(GL_SCISSOR_TEST);
    } else if (g_gl.scissorOn) {
        glEnable(GL_SCISSOR_TEST);
    }
}

void GfxGL_CopyTarget(const GfxGLTexture* source, const GfxGLTexture* dest, bool linear) {
    GfxGL_Resolve(source);
    GfxGL_SuspendRaster();
    GfxGL_BindReadSource(source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_gl.copyDraw);
    GfxGL_AttachColour(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, dest);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glBlitFramebuffer(0, 0, source->width, source->height, 0, 0, dest->width, dest->height, GL_COLOR_BUFFER_BIT,
                      linear ? GL_LINEAR : GL_NEAREST);
    GfxGL_RestoreDrawBinding();
    GfxGL_ResumeRaster();
}

void GfxGL_PresentToWindow(const GfxGLTexture* source, int32_t width, int32_t height) {
    GfxGL_Resolve(source);
    GfxGL_SuspendRaster();
    GfxGL_BindReadSource(source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    // The window's rows run bottom first: the copy turns the picture upright.
    bool sameSize = source->width == width && source->height == height;
    glBlitFramebuffer(0, 0, source->width, source->height, 0, height, width, 0, GL_COLOR_BUFFER_BIT,
                      sameSize ? GL_NEAREST : GL_LINEAR);
    GfxGL_RestoreDrawBinding();
    GfxGL_ResumeRaster();
}

void GfxGL_ReadPixels(const GfxGLTexture* source, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) {
    GfxGL_Resolve(source);
    GfxGL_BindReadSource(source);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void GfxGL_ClearWindow() {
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
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(x, windowHeight - (y + height), width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
    std::vector<uint32_t> row(static_cast<size_t>(width));
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint32_t* a = out + static_cast<size_t>(top) * width;
        uint32_t* b = out + static_cast<size_t>(bottom) * width;
        std::memcpy(row.data(), a, width * sizeof(uint32_t));
        std::memcpy(a, b, width * sizeof(uint32_t));
        std::memcpy(b, row.data(), width * sizeof(uint32_t));
    }
}

void GfxGL_Finish() { glFinish(); }

void GfxGL_SetCullMode(GfxCullMode mode) {
    if (mode == GFX_CULL_NONE) {
        glDisable(GL_CULL_FACE);
        return;
    }
    glEnable(GL_CULL_FACE);
    // Fronts are the clockwise faces (glFrontFace in GfxGL_Init).
    glCullFace(mode == GFX_CULL_CLOCKWISE ? GL_FRONT : GL_BACK);
}

void GfxGL_SetDepthState(bool test, bool write, int32_t function) {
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
    g_gl.colourMask = mask & 15;
    GfxGL_ApplyColourMask(g_gl.colourMask);
}

void GfxGL_SetBlendEnabled(bool on) {
    if (on) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
}

void GfxGL_SetScissorEnabled(bool on) {
    g_gl.scissorOn = on;
    if (on) {
        glEnable(GL_SCISSOR_TEST);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

uint32_t GfxGL_CreateProgram(const char* vertexSource, const char* fragmentSource, const char* name) {
    GLuint vs = GfxGL_CompileStage(GL_VERTEX_SHADER, vertexSource, name);
    GLuint fs = vs ? GfxGL_CompileStage(GL_FRAGMENT_SHADER, fragmentSource, name) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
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
    if (program) glDeleteProgram(program);
}

void GfxGL_UseProgram(uint32_t program) { glUseProgram(program); }

int32_t GfxGL_UniformLocation(uint32_t program, const char* name) { return glGetUniformLocation(program, name); }

void GfxGL_SetUniformMatrix(int32_t location, const float m[16]) {
    // Uploaded as stored: GLSL then reads row r of the engine's matrix as column r, so `M * v`
    // in a shader computes the engine's row-vector product v x M.
    glUniformMatrix4fv(location, 1, GL_FALSE, m);
}

void GfxGL_SetUniformInt(int32_t location, int32_t value) { glUniform1i(location, value); }

const char* GfxGL_ShaderPrelude() { return kPrelude; }

void GfxGL_DrawArrays(int32_t kind, const void* data, int32_t bytes, int32_t stride, const int32_t* sizes,
                      int32_t count) {
    static const GLenum modes[6] = {GL_POINTS, GL_POINTS, GL_LINES, GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_STRIP};
    glBindBuffer(GL_ARRAY_BUFFER, g_gl.streamBuffer);
    glBufferData(GL_ARRAY_BUFFER, bytes, data, GL_STREAM_DRAW);
    intptr_t offset = 0;
    int32_t location = 0;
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
    for (int32_t i = 0; i < location; ++i) glDisableVertexAttribArray(i);
}
