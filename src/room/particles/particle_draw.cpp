// particle_draw.cpp - particles on the screen: the shape path writes its quads straight into the
// batcher (consecutive particles of one shape share a draw call), the embedded-image path goes
// through the texture-page drawer and the sprite path through the sprite's own drawing.
#include "room/particles/particle_draw.h"

#include <cmath>
#include <cstring>

#include "datafile/texture_page_chunks.h"
#include "room/particles/particle_system.h"
#include "room/particles/particle_type.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/sprite_table.h"
#include "gfx/state/draw_state.h"
#include "gfx/texture/embedded_images.h"
#include "gfx/batch/quads.h"
#include "gfx/state/state_manager.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/tpage_entry.h"
#include "gfx/batch/vertex_builder.h"

namespace {

// The position in this list is the shape number. The same number indexes the texture, entry and
// flag tables below, so the order must not change.
const char* const kShapeNames[PARTICLE_SHAPE_COUNT] = {
    "pt_shape_pixel", "pt_shape_disk", "pt_shape_square", "pt_shape_line",      "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere", "pt_shape_flare",    "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow",
};

// Made at the first draw of each shape: building them means drawing and encoding the runner's own
// images, most of a small game's start-up when done for all fourteen at once.
CTexture* g_shapeTextures[PARTICLE_SHAPE_COUNT] = {};
// The game's own images for the shapes (decoded page entries), where its data file has them.
CTPageEntry g_embeddedEntries[PARTICLE_SHAPE_COUNT];
// Guards g_embeddedEntries: an entry is meaningful only where its flag is true.
bool g_hasEmbedded[PARTICLE_SHAPE_COUNT] = {};

constexpr float kParticleDrawDegToRad = 0.017453292f;
constexpr float kHalf = 32.0f;  // shapes are designed as 64 x 64 images centred on the particle

// A triangle wave from -1 to 1 with a period of 16: k = 0 gives -1, 4 gives 0, 8 gives 1, 12 gives
// 0 again. k must not be negative, since the C++ remainder keeps the sign and the result would
// leave that range.
float Tri16(int64_t k) {
    float t = static_cast<float>(k % 16) / 4.0f;
    if (t > 2.0f) t = 4.0f - t;
    return t - 1.0f;
}

uint32_t ColourWord(uint32_t colour, float alpha) {
    float a = alpha * 255.0f;
    uint32_t byte = 0;
    if (a > 255.0f) byte = 255;
    else if (a >= 1.0f) byte = static_cast<uint32_t>(a);
    return byte << 24 | (colour & 0xFFFFFFu);
}

// Drops the fraction towards zero, so 10.7 becomes 10 and -10.7 becomes -10. Values outside the
// int32_t range are returned unchanged, because converting them would be undefined.
float TruncCentre(float v) {
    return std::fabs(v) < 2147483648.0f ? static_cast<float>(static_cast<int32_t>(v)) : v;
}

// Writes two triangles into space reserved in the batcher. Only the centre is truncated to whole
// pixels; the corner offsets keep their fractions, so size and rotation still change smoothly.
void DrawShape(CTexture* texture, float X, float Y, float sx, float sy, float angle, uint32_t colourWord) {
    auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, texture, 24, 6));
    if (!v) return;
    const float cx = TruncCentre(X), cy = TruncCentre(Y);
    const float z = GR_GetDepth();
    // Corners in the order top left, top right, bottom right, then bottom right, bottom left, top
    // left. kU and kV follow the same order and must change with it.
    float dx[6] = {-kHalf * sx, kHalf * sx, kHalf * sx, kHalf * sx, -kHalf * sx, -kHalf * sx};
    float dy[6] = {-kHalf * sy, -kHalf * sy, kHalf * sy, kHalf * sy, kHalf * sy, -kHalf * sy};
    static const float kU[6] = {0, 1, 1, 1, 0, 0};
    static const float kV[6] = {0, 0, 1, 1, 1, 0};
    const float a = angle * kParticleDrawDegToRad;
    // Skips the sine and cosine for angles too small to see, which covers the common unrotated
    // particle.
    if (std::fabs(a) >= 0.0001f) {
        const float c = std::cos(a), s = std::sin(a);
        for (int i = 0; i < 6; ++i) {
            // Both old values are copied first because dx[i] is overwritten before dy[i] is
            // computed. With y pointing down this turns counter-clockwise: at 90 degrees the
            // offset (32, 0) becomes (0, -32), which is up.
            const float x = dx[i], y = dy[i];
            dx[i] = c * x + s * y;
            dy[i] = -s * x + c * y;
        }
    }
    for (int i = 0; i < 6; ++i) v[i] = Vertex24{kU[i], kV[i], colourWord, cx + dx[i], cy + dy[i], z};
}

CTexture* ShapeTexture(int32_t shape) {
    CTexture*& texture = g_shapeTextures[shape];
    // Built-in image numbers start at 1, hence shape + 1. The reference writes the result into the
    // cache, and a null result is tried again at the next draw.
    if (!texture) texture = GR_CreateEmbeddedTexture(shape + 1);
    return texture;
}

}  // namespace

void Particle_CreateShapeTextures() {
    for (int32_t i = 0; i < PARTICLE_SHAPE_COUNT; ++i) ShapeTexture(i);
}

void Particle_FreeShapeTextures() {
    for (CTexture*& t : g_shapeTextures) {
        if (!t) continue;
        // The batcher has to drop its reference before the texture is freed, or it could go on
        // using a dead pointer. Clearing the slot afterwards lets ShapeTexture build the texture
        // anew.
        VertexBuilder_ForgetTexture(t);
        GR_D3D_FreeTexture(t);
        t = nullptr;
    }
}

void Particle_InitShapes() {
    for (int32_t i = 0; i < PARTICLE_SHAPE_COUNT; ++i) {
        const EmbeddedImage* image = EmbeddedImage_Find(kShapeNames[i], true);
        // A shape whose image is missing or has no item keeps the flag false and falls back to the
        // built-in texture.
        g_hasEmbedded[i] = image && image->item;
        if (g_hasEmbedded[i]) g_embeddedEntries[i] = TPageEntry_Decode(image->item);
    }
}

void ParticleSystem_DrawRange(const ParticleSystem* s, int32_t first, int32_t end, int32_t step) {
    if (!s) return;
    const float ox = s->x, oy = s->y;
    bool additive = false;
    // Ends only when i equals end exactly. A step that jumps over end is stopped by the bounds
    // check below.
    for (int32_t i = first; i != end; i += step) {
        if (i < 0 || i >= s->particleCount) break;
        const Particle& p = s->particles[static_cast<size_t>(i)];
        // Past this test the life is positive, which the division for stretched animation below
        // depends on.
        if (p.life <= 0) break;
        const ParticleType* t = ParticleType_Get(p.type);
        if (!t) continue;
        const CSprite* sprite = Sprite_Exists(t->sprite) ? Sprite_Get(t->sprite) : nullptr;
        int32_t frame = 0;
        if (sprite) {
            const int32_t frames = sprite->FrameCount();
            if (frames < 1) break;
            frame = p.imageOffset;
            if (t->animate) {
                // Stretched animation spreads all frames over the life: age 15 of 30 with 8 frames
                // gives frame 4. Otherwise the frame advances by one per unit of age. The product
                // is formed in 64 bits so that it cannot overflow.
                frame += t->stretch ? static_cast<int32_t>(static_cast<int64_t>(p.age) * frames / p.life) : p.age;
            }
        } else if (t->shape < 0 || t->shape >= PARTICLE_SHAPE_COUNT) {
            break;
        }
        float angle = p.angle;
        if (t->orientationRelative) angle += p.direction;
        // The seed gives each particle its own phase. It counts double here but once for the size
        // below, so the two wiggles of one particle are generally out of step.
        if (t->orientation.wiggle != 0) angle += t->orientation.wiggle * Tri16(int64_t{p.age} + 2 * int64_t{p.seed});
        float size = p.size;
        if (t->size.wiggle != 0) size += t->size.wiggle * Tri16(int64_t{p.age} + int64_t{p.seed});
        // The blend mode is switched only when the flag differs from the previous particle's, so
        // runs of the same kind are not interrupted. This assumes normal blending on entry, and
        // the call after the loop restores it.
        if (t->additive != additive) {
            additive = t->additive;
            GR_SetBlendMode(additive ? 1 : 0);
        }
        const float X = p.x + ox, Y = p.y + oy;
        const float sx = t->xscale * size, sy = t->yscale * size;
        if (sprite) {
            sprite->Draw(static_cast<float>(frame), X, Y, sx, sy, angle, p.colour, p.alpha);
        } else if (g_hasEmbedded[t->shape]) {
            // This drawer takes radians, while the sprite path above passes the angle on in
            // degrees. The origin (32, 32) is the centre of a 64 x 64 image.
            GR_TPageEntry_DrawExt(&g_embeddedEntries[t->shape], kHalf, kHalf, X, Y, sx, sy, angle * kParticleDrawDegToRad,
                                  p.colour, p.alpha);
        } else if (CTexture* texture = ShapeTexture(t->shape)) {
            DrawShape(texture, X, Y, sx, sy, angle, ColourWord(p.colour, p.alpha));
        }
    }
    GR_SetBlendMode(0);
}

void ParticleSystem_Draw(int32_t index) {
    const ParticleSystem* s = ParticleSystem_Get(index);
    if (!s) return;
    // Later particles cover earlier ones, so the direction decides which end of the array lies on
    // top. An empty system gives equal start and end both ways (0 and 0, or -1 and -1), and the
    // loop never runs.
    if (s->oldToNew) ParticleSystem_DrawRange(s, 0, s->particleCount, 1);
    else ParticleSystem_DrawRange(s, s->particleCount - 1, -1, -1);
}

void ParticleSystem_DrawIfAutomatic(int32_t index) {
    const ParticleSystem* s = ParticleSystem_Get(index);
    if (s && s->automaticDraw) ParticleSystem_Draw(index);
}

float ParticleSystem_MaxDrawDepth() {
    float best = PARTICLE_NO_DEPTH;
    // Lets the first system found win whatever its depth, even one lower than PARTICLE_NO_DEPTH.
    bool any = false;
    for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i) {
        const ParticleSystem* s = ParticleSystem_Get(i);
        if (s && s->automaticDraw && (!any || s->depth > best)) {
            best = s->depth;
            any = true;
        }
    }
    return best;
}

float ParticleSystem_NextDrawDepth(float depth) {
    float best = PARTICLE_NO_DEPTH;
    bool any = false;
    for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i) {
        const ParticleSystem* s = ParticleSystem_Get(i);
        // The strict comparison makes a walk from ParticleSystem_MaxDrawDepth downwards finish:
        // with depths 100, 50 and 50 it visits 100, then 50 once, then gets PARTICLE_NO_DEPTH.
        if (s && s->automaticDraw && s->depth < depth && (!any || s->depth > best)) {
            best = s->depth;
            any = true;
        }
    }
    return best;
}

void ParticleSystem_DrawAtDepth(float depth) {
    for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i) {
        const ParticleSystem* s = ParticleSystem_Get(i);
        // Among systems at the same depth the one with the higher index is drawn later and so ends
        // up on top.
        if (s && s->automaticDraw && std::fabs(s->depth - depth) < 0.01f) ParticleSystem_Draw(i);
    }
}
