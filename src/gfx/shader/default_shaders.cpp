// default_shaders.cpp - GLSL 330 sources of the built-in programs. Matrices arrive row-major as the
// engine stores them, so `M * v` computes the engine's row-vector product v x M.
#include "gfx/shader/default_shaders.h"

#include <string>

#include "gfx/gl/gl_device.h"
#include "gfx/state/state_objects.h"

namespace {

// Build puts this text in front of every vertex body. Under std140 the three matrices lie at bytes
// 0, 64 and 128, and the four material scalars fill 16 bytes; the data uploaded to these bindings
// must have the same layout. FogFactor is linear in view depth: with fogstart 100 and rcpfogrange
// 0.01, a depth of 150 gives 0.5. It may leave 0..1, since the pixel stage clamps it after
// interpolation. GfxClip comes from the prelude that GfxGL_CreateProgram adds.
const char* const kVertexCommon =
    "layout(std140) uniform ModelViewProjectionConstantBuffer {\n"
    "    mat4 worldmat;\n"
    "    mat4 worldviewmat;\n"
    "    mat4 worldviewprojmat;\n"
    "};\n"
    "layout(std140) uniform MaterialConstantBuffer {\n"
    "    int lightingenable;\n"
    "    int fogenable;\n"
    "    float fogstart;\n"
    "    float rcpfogrange;\n"
    "};\n"
    "out vec4 v_colour;\n"
    "out vec2 v_texcoord;\n"
    "out float v_fog;\n"
    "float FogFactor(vec4 position) {\n"
    "    return fogenable != 0 ? ((worldviewmat * position).z - fogstart) * rcpfogrange : 0.0;\n"
    "}\n";

// The 36-byte vertex is 12 bytes of position, 4 of colour, 8 of texture coordinates and 12 of
// normal. The attribute locations are the fixed ones of the vertex layouts, so they cannot be
// renumbered here alone.
const char* const kVertexA =
    "layout(location = 0) in vec3 in_position;\n"
    "layout(location = 1) in vec4 in_colour;\n"
    "layout(location = 2) in vec2 in_texcoord;\n"
    "layout(location = 3) in vec3 in_normal;\n"
    "void main() {\n"
    "    vec4 position = vec4(in_position, 1.0);\n"
    "    gl_Position = GfxClip(worldviewprojmat * position);\n"
    "    v_colour = in_colour;\n"
    "    v_texcoord = in_texcoord;\n"
    "    v_fog = FogFactor(position);\n"
    "}\n";

// Lighting is worked out per vertex in world space. Lights are stored in pairs: entry 2i holds the
// direction, or the position with the range in w, and entry 2i+1 the colour. Directions point away
// from the light, hence the dot product with -n. A point light does not fade within its range and
// adds nothing from the range outward, so a range of 0 switches it off. Ambient is added after the
// vertex colour is multiplied in: sum 0.5, colour 0.8 and ambient 0.2 give 0.6. Alpha passes
// through unlit.
const char* const kVertexB =
    "layout(std140) uniform LightingConstantBuffer {\n"
    "    vec4 ambientcol;\n"
    "    vec4 m_dirlights[16];\n"
    "    vec4 m_pointlights[16];\n"
    "};\n"
    "layout(location = 0) in vec3 in_position;\n"
    "layout(location = 1) in vec4 in_colour;\n"
    "layout(location = 2) in vec2 in_texcoord;\n"
    "layout(location = 3) in vec3 in_normal;\n"
    "vec4 Light(vec4 position, vec4 colour) {\n"
    "    vec3 n = normalize(mat3(worldmat) * in_normal);\n"
    "    vec3 p = (worldmat * position).xyz;\n"
    "    vec3 sum = vec3(0.0);\n"
    "    for (int i = 0; i < 8; ++i) {\n"
    "        sum += max(0.0, dot(-n, m_dirlights[2 * i].xyz)) * m_dirlights[2 * i + 1].rgb;\n"
    "        vec3 d = p - m_pointlights[2 * i].xyz;\n"
    "        float distance = length(d);\n"
    "        if (distance < m_pointlights[2 * i].w) {\n"
    "            sum += max(0.0, dot(-n, d / distance)) * m_pointlights[2 * i + 1].rgb;\n"
    "        }\n"
    "    }\n"
    "    return vec4(min(sum * colour.rgb + ambientcol.rgb, vec3(1.0)), colour.a);\n"
    "}\n"
    "void main() {\n"
    "    vec4 position = vec4(in_position, 1.0);\n"
    "    gl_Position = GfxClip(worldviewprojmat * position);\n"
    "    v_colour = lightingenable != 0 ? Light(position, in_colour) : in_colour;\n"
    "    v_texcoord = in_texcoord;\n"
    "    v_fog = FogFactor(position);\n"
    "}\n";

// The 16-byte vertex has no texture coordinates, but the common text declares v_texcoord as an
// output, so it is given a fixed value. The untextured pixel body paired with it does not read it.
const char* const kVertexC =
    "layout(location = 0) in vec3 in_position;\n"
    "layout(location = 1) in vec4 in_colour;\n"
    "void main() {\n"
    "    vec4 position = vec4(in_position, 1.0);\n"
    "    gl_Position = GfxClip(worldviewprojmat * position);\n"
    "    v_colour = in_colour;\n"
    "    v_texcoord = vec2(0.0);\n"
    "    v_fog = FogFactor(position);\n"
    "}\n";

// The 24-byte vertex is 12 bytes of position, 4 of colour and 8 of texture coordinates.
const char* const kVertexD =
    "layout(location = 0) in vec3 in_position;\n"
    "layout(location = 1) in vec4 in_colour;\n"
    "layout(location = 2) in vec2 in_texcoord;\n"
    "void main() {\n"
    "    vec4 position = vec4(in_position, 1.0);\n"
    "    gl_Position = GfxClip(worldviewprojmat * position);\n"
    "    v_colour = in_colour;\n"
    "    v_texcoord = in_texcoord;\n"
    "    v_fog = FogFactor(position);\n"
    "}\n";

const char* const kPixelCommon =
    "layout(std140) uniform PixelMaterialConstantBuffer {\n"
    "    int pixel_fogenable;\n"
    "    float fogcol_r, fogcol_g, fogcol_b;\n"
    "    int alphatestenable;\n"
    "    float alpharef;\n"
    "};\n"
    "in vec4 v_colour;\n"
    "in vec2 v_texcoord;\n"
    "in float v_fog;\n"
    "out vec4 fragColour;\n"
    // The alpha test compares whole alpha steps: the reference and the alpha are each brought back
    // to their 8-bit step, so that an alpha equal to the reference is discarded whatever float the
    // driver makes of either.
    "float AlphaStep(float a) { return floor(a * 255.0 + 0.5); }\n"
    "void Finish(vec4 c) {\n"
    "    if (alphatestenable != 0 && AlphaStep(alpharef) >= AlphaStep(c.a)) discard;\n"
    "    if (pixel_fogenable != 0) c.rgb += clamp(v_fog, 0.0, 1.0) * (vec3(fogcol_r, fogcol_g, fogcol_b) - c.rgb);\n"
    "    fragColour = c;\n"
    "}\n";

const char* const kPixelTextured =
    "uniform sampler2D simpleTexture;\n"
    "void main() { Finish(texture(simpleTexture, v_texcoord) * v_colour); }\n";

const char* const kPixelUntextured = "void main() { Finish(v_colour); }\n";

std::string Join(const char* a, const char* b) { return std::string(a) + b; }

// Joins the common and the specific text of both stages, links them and ties the blocks to the
// binding points at which the state objects keep their buffers. The block names must match the
// GLSL text above letter for letter. Returns 0 when the program cannot be built.
uint32_t Build(const char* vertexBody, bool textured, const char* name) {
    std::string vertex = Join(kVertexCommon, vertexBody);
    std::string pixel = Join(kPixelCommon, textured ? kPixelTextured : kPixelUntextured);
    uint32_t program = GfxGL_CreateProgram(vertex.c_str(), pixel.c_str(), name);
    if (!program) return 0;
    GfxGL_BindUniformBlock(program, "ModelViewProjectionConstantBuffer", SO_BINDING_MATRICES);
    GfxGL_BindUniformBlock(program, "MaterialConstantBuffer", SO_BINDING_MATERIAL);
    // Of the vertex bodies only kVertexB declares this block; for the other programs the name
    // matches nothing.
    GfxGL_BindUniformBlock(program, "LightingConstantBuffer", SO_BINDING_LIGHTING);
    GfxGL_BindUniformBlock(program, "PixelMaterialConstantBuffer", SO_BINDING_PIXEL);
    // Stage 0 is also what Shader_BaseTextureStage returns while no user shader is applied, so the
    // base texture reaches this sampler.
    if (textured) GfxGL_BindSamplerUniform(program, "simpleTexture", 0);
    return program;
}

}  // namespace

// All four builds are tried before the results are checked. On failure the array therefore holds
// the programs that did build, with 0 for the rest, and they are not deleted here.
bool DefaultShaders_Create(uint32_t programs[DEFAULT_PROGRAMS]) {
    programs[DEFAULT_PROGRAM_A] = Build(kVertexA, true, "default A");
    programs[DEFAULT_PROGRAM_B] = Build(kVertexB, true, "default B");
    programs[DEFAULT_PROGRAM_C] = Build(kVertexC, false, "default C");
    programs[DEFAULT_PROGRAM_D] = Build(kVertexD, true, "default D");
    for (int32_t i = 0; i < DEFAULT_PROGRAMS; ++i) {
        if (!programs[i]) return false;
    }
    return true;
}

void DefaultShaders_Release(uint32_t programs[DEFAULT_PROGRAMS]) {
    for (int32_t i = 0; i < DEFAULT_PROGRAMS; ++i) {
        GfxGL_DeleteProgram(programs[i]);
        // Clearing the entry keeps a later release from deleting a program that has since been
        // given the same id.
        programs[i] = 0;
    }
}
