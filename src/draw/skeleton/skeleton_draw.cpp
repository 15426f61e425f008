// skeleton_draw.cpp - a posed skeleton as batched triangles (per-slot blend modes and tint-black
// when asked for, clipping), the collision outline, and the skeleton sprite's draw operations.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "data/ds/ds_list.h"
#include "data/ds/ds_tables.h"
#include "draw/draw_flags.h"
#include "draw/skeleton/skeleton_instance.h"
#include "draw/skeleton/skeleton_sprite.h"
#include "gfx/batch/primitives.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/shader/shader.h"
#include "gfx/state/draw_state.h"
#include "gfx/state/state_manager.h"
#include "gfx/texture/texture_table.h"
#include "runtime/instance/instance.h"
#include "runtime/value/value.h"

namespace {

std::vector<float> g_worldVertices;  // shared scratch, grown to the next power of two
// The last shader, its tint uniform and the last tint sent are remembered between draws, so the
// uniform is set again only when something differs.
const CShader* g_lastShader = nullptr;
int32_t g_tintUniform = -1;
float g_lastTint[4] = {-1, -1, -1, -1};
bool g_shaderChanged = true;

constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 2, 3, 0};

// The next caller overwrites the same floats, and growth moves them, so the data must be used
// before Scratch is called again.
float* Scratch(size_t floats) {
    if (g_worldVertices.size() < floats) {
        // Doubling from 16, a request for 100 floats makes 128. The vector never shrinks, so later
        // requests up to 128 allocate nothing.
        size_t n = 16;
        while (n < floats) n *= 2;
        g_worldVertices.resize(n);
    }
    return g_worldVertices.data();
}

// The low 8 bits of trunc(v x 255); NaN counts as 0 and huge values are held in range first.
uint32_t ChannelByte(float v) {
    // 0.5 scales to 127.5 and gives 127, and 1.0 gives 255. Values above 1 wrap: 1.1 truncates to
    // 280, whose low 8 bits are 24.
    const float scaled = v * 255.0f;
    if (!(scaled == scaled)) return 0;
    return static_cast<uint32_t>(static_cast<int64_t>(std::trunc(std::clamp(scaled, -1.0e9f, 1.0e9f)))) & 0xFF;
}

void BlendFactors(skel::BlendMode mode, uint32_t* source, uint32_t* destination) {
    switch (mode) {
    case skel::BlendMode::Additive: *source = 5, *destination = 2; break;
    case skel::BlendMode::Multiply: *source = 9, *destination = 6; break;
    case skel::BlendMode::Screen: *source = 2, *destination = 4; break;
    default: *source = 5, *destination = 6; break;
    }
}

// Writes the triangles straight into the batcher's own batch, which joins the slots that follow on
// the same texture into one draw: each vertex once, and the triangles as indices. A mesh with more
// vertices than a batch holds goes as plain triangles, in pieces.
void EmitTriangles(CTexture* texture, const float* xy, const float* uv, size_t vertexCount, const uint16_t* indices,
                   size_t count, uint32_t colour) {
    if (vertexCount == 0) return;
    const float z = GR_GetDepth();
    if (vertexCount <= static_cast<size_t>(VertexBuilder_GetMaxVerts())) {
        uint32_t* out = nullptr;
        uint32_t first = 0;
        auto* v = static_cast<Vertex24*>(VertexBuilder_AllocIndexed(texture, 24, static_cast<int32_t>(vertexCount),
                                                                    static_cast<int32_t>(count), &out, &first));
        if (!v) return;
        for (size_t k = 0; k < vertexCount; ++k) v[k] = {uv[k * 2], uv[k * 2 + 1], colour, xy[k * 2], xy[k * 2 + 1], z};
        // An index past the vertices (a damaged mesh) draws the first vertex instead of reading past them.
        for (size_t i = 0; i < count; ++i) out[i] = first + (indices[i] < vertexCount ? indices[i] : 0u);
        return;
    }
    // Rounded down to a multiple of three so that no triangle is split between two pieces: a limit
    // of 1000 gives 999. The minimum of 3 keeps the step above zero, without which the loop would
    // not end.
    const size_t most = static_cast<size_t>(std::max(3, VertexBuilder_GetMaxVerts() / 3 * 3));
    for (size_t at = 0; at < count; at += most) {
        const size_t n = std::min(most, count - at);
        auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, texture, 24, static_cast<int32_t>(n)));
        if (!v) return;
        for (size_t i = 0; i < n; ++i) {
            const size_t k = indices[at + i];
            v[i] = {uv[k * 2], uv[k * 2 + 1], colour, xy[k * 2], xy[k * 2 + 1], z};
        }
    }
}

// Without a shader the ordinary line draw does the work. With one, the line goes into the batch as
// two vertices on the white texture, so a shader that multiplies texture by vertex colour gets the
// plain colour.
void OutlineLine(float x1, float y1, float x2, float y2) {
    if (!Shader_Current()) {
        GR_Draw_Line(x1, y1, x2, y2);
        return;
    }
    CTexture* white = GR_GetWhiteTexture();
    if (!white) return;
    auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVerts(PRIM_LINELIST, white, 24, 2));
    if (!v) return;
    // The draw colour fills the low 24 bits and the draw alpha the top byte: an alpha of 0.5 puts
    // 127 there.
    const uint32_t colour = (GR_GetColour() & 0xFFFFFFu) | (ChannelByte(GR_GetAlpha()) << 24);
    const float z = GR_GetDepth();
    v[0] = {0, 0, colour, x1, y1, z};
    v[1] = {0, 0, colour, x2, y2, z};
}

// The state to pose for a draw: the instance's own when it belongs to this sprite, else a new one.
CSkeletonInstance* OwnState(CInstance* inst, const CSkeletonSprite* sprite) {
    if (!inst) return nullptr;
    auto* state = dynamic_cast<CSkeletonInstance*>(inst->GetSkeletonInstance());
    // A missing pose or one of another class fails the cast, and one made for another sprite fails
    // the comparison. The result is then null, and making a temporary pose is left to the caller.
    return state && state->Sprite() == sprite ? state : nullptr;
}

void ChooseAnimationAndSkin(CSkeletonInstance* state, const char* animation, const char* skin) {
    state->SetAnimation(animation);
    state->SetSkin(skin);
}

}  // namespace

// For each slot in draw order this sets blend states and tint, works out the world vertices, cuts
// them if a clip is open and hands them to EmitTriangles. The pose must be updated beforehand,
// because the vertices are taken from it as it stands.
void Skeleton_DrawSkeleton(const CSkeletonSprite* owner, const skel::Skeleton& skeleton, uint32_t colour, float alpha) {
    const bool blendModes = g_DrawFlags.skeletonBlendModes;
    uint32_t saved[4] = {};
    const int32_t states[4] = {RS_SRCBLEND, RS_DESTBLEND, RS_SRCBLENDALPHA, RS_DESTBLENDALPHA};
    if (blendModes)
        for (int i = 0; i < 4; ++i) saved[i] = CStateManager::GetRenderState(states[i]);
    const float tint[3] = {float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                           float((colour >> 16) & 0xFF) / 255.0f};
    const CShader* shader = Shader_Current();
    // The uniform is looked up only when the shader changes. The flag forces the tint to be sent
    // again, since the remembered values went to a different shader.
    if (shader != g_lastShader) {
        g_lastShader = shader;
        g_shaderChanged = true;
        g_tintUniform = shader ? GR_D3D_Shader_GetUniformIndex(const_cast<CShader*>(shader), "zp_SpineTintBlackColour") : -1;
    }
    // Stays null until a clipping attachment turns up, so a skeleton without one never asks the
    // owner for its clipper.
    skel::SkeletonClipping* clipper = nullptr;
    float corners[8];
    for (int32_t index : skeleton.DrawOrder()) {
        const skel::Slot& slot = skeleton.Slots()[static_cast<size_t>(index)];
        const skel::Attachment* a = slot.GetAttachment();
        if (!a) continue;
        if (blendModes) {
            // The batch drawn so far keeps the states it was written under: a changed state
            // submits it at the next write.
            uint32_t src, dst;
            // Colour and alpha get the same pair of factors. They are set for each slot with an
            // attachment, so none inherits the mode of the slot before it.
            BlendFactors(slot.Data().blend, &src, &dst);
            CStateManager::SetRenderState(RS_SRCBLEND, src);
            CStateManager::SetRenderState(RS_DESTBLEND, dst);
            CStateManager::SetRenderState(RS_SRCBLENDALPHA, src);
            CStateManager::SetRenderState(RS_DESTBLENDALPHA, dst);
        }
        skel::Color ac;
        if (a->Type() == skel::AttachmentType::Region) ac = static_cast<const skel::RegionAttachment*>(a)->color;
        else if (a->Type() == skel::AttachmentType::Mesh) ac = static_cast<const skel::MeshAttachment*>(a)->color;
        const skel::Color& sc = skeleton.color;
        const skel::Color& lc = slot.color;
        // Skeleton, slot, attachment and draw colour are multiplied channel by channel: a slot red
        // of 0.5 with the others at 1 gives 127. Red lands in the lowest byte and alpha in the top
        // one.
        const uint32_t vertexColour = ChannelByte(sc.r * lc.r * ac.r * tint[0]) | ChannelByte(sc.g * lc.g * ac.g * tint[1]) << 8 |
                                      ChannelByte(sc.b * lc.b * ac.b * tint[2]) << 16 | ChannelByte(sc.a * lc.a * ac.a * alpha) << 24;
        if (shader && g_tintUniform >= 0) {
            // A slot without a dark colour sends zeros, so that the dark colour of an earlier slot
            // does not stay in the uniform.
            const skel::Color dark = slot.hasDark ? slot.dark : skel::Color{0, 0, 0, 0};
            const float values[4] = {dark.r * tint[0], dark.g * tint[1], dark.b * tint[2], alpha};
            bool differs = g_shaderChanged;
            for (int i = 0; i < 4; ++i) differs = differs || values[i] != g_lastTint[i];
            if (differs) {
                // Triangles already in the batch belong to the old tint, so they are submitted
                // before the uniform changes. Ten slots in a row with the same dark colour cost at
                // most one flush.
                VertexBuilder_Flush();
                for (int i = 0; i < 4; ++i) g_lastTint[i] = values[i];
                GR_D3D_Shader_SetUniformFloats(g_tintUniform, 4, values);
                g_shaderChanged = false;
            }
        }
        const float* xy = nullptr;
        const float* uv = nullptr;
        const uint16_t* indices = nullptr;
        size_t indexCount = 0, vertexCount = 0;
        int32_t textureId = -1;
        if (a->Type() == skel::AttachmentType::Region) {
            const auto* r = static_cast<const skel::RegionAttachment*>(a);
            r->ComputeWorldVertices(slot.GetBone(), corners, 0, 2);
            xy = corners, uv = r->uvs, indices = kQuadIndices, indexCount = 6, vertexCount = 4;
            // -1 marks a missing region or page. Such a slot draws nothing, but the clipper is
            // still told about it at the end of the round.
            textureId = r->region && r->region->page ? r->region->page->texture : -1;
        } else if (a->Type() == skel::AttachmentType::Mesh) {
            const auto* m = static_cast<const skel::MeshAttachment*>(a);
            // worldVerticesLength counts floats, so 20 means ten x, y pairs. The result sits in
            // the shared scratch until the next mesh overwrites it; by then EmitTriangles has
            // copied it out.
            float* out = Scratch(static_cast<size_t>(m->worldVerticesLength));
            m->ComputeWorldVertices(skeleton, slot, 0, m->worldVerticesLength, out, 0, 2);
            xy = out, uv = m->uvs.data(), indices = m->triangles.data(), indexCount = m->triangles.size();
            // The shorter array sets the count, so neither is read past its end: 20 position
            // floats and 16 UV floats give 8 vertices.
            vertexCount = std::min(static_cast<size_t>(m->worldVerticesLength), m->uvs.size()) / 2;
            textureId = m->region && m->region->page ? m->region->page->texture : -1;
        } else if (a->Type() == skel::AttachmentType::Clipping) {
            clipper = owner->Clipper();
            // Opens a clip for the slots that follow. This slot has no triangles of its own, and
            // `continue` also passes over the ClipEnd call below.
            clipper->ClipStart(skeleton, slot, static_cast<const skel::ClippingAttachment*>(a));
            continue;
        }
        if (clipper && clipper->IsClipping() && indexCount > 0) {
            // Cutting changes the number of vertices and triangles, so positions, UVs, indices and
            // both counts are replaced together; mixing old and new would pair indices with the
            // wrong vertices.
            clipper->ClipTriangles(xy, indices, indexCount, uv);
            xy = clipper->ClippedVertices().data();
            uv = clipper->ClippedUVs().data();
            indices = clipper->ClippedTriangles().data();
            indexCount = clipper->ClippedTriangles().size();
            vertexCount = std::min(clipper->ClippedVertices().size(), clipper->ClippedUVs().size()) / 2;
        }
        CTexture* texture = textureId >= 0 ? GR_Texture_GetTexture(textureId) : nullptr;
        if (indexCount > 0 && texture) EmitTriangles(texture, xy, uv, vertexCount, indices, indexCount, vertexColour);
        // Comes after the slot's triangles are out, so a slot that ends the clip is itself still
        // drawn clipped.
        if (clipper) clipper->ClipEnd(slot);
    }
    // Closes a clip that no slot ended. The clipper belongs to the owner, and an open clip could
    // otherwise reach into the next draw.
    if (clipper) clipper->ClipEnd();
    if (blendModes)
        for (int i = 0; i < 4; ++i) CStateManager::SetRenderState(states[i], saved[i]);
}

void Skeleton_DrawOutline(const skel::SkeletonBounds& b) {
    OutlineLine(b.minX, b.minY, b.minX, b.maxY);
    OutlineLine(b.minX, b.maxY, b.maxX, b.maxY);
    OutlineLine(b.maxX, b.maxY, b.maxX, b.minY);
    OutlineLine(b.maxX, b.minY, b.minX, b.minY);
    for (const skel::BoundsPolygon& p : b.Polygons()) {
        const size_t n = p.vertices.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            OutlineLine(p.vertices[i * 2], p.vertices[i * 2 + 1], p.vertices[j * 2], p.vertices[j * 2 + 1]);
        }
    }
}

// ---- the sprite's draws ----

void CSkeletonSprite::Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                           float alpha, const CSprite* sprite) const {
    if (!IsLoaded()) return;
    // The instance's "Animation Update" may give its pose up, or release this data: both are kept
    // until the draw is done.
    const SkeletonPoseUse use;
    // Set ahead of the pose update, as in the class's other draws and in FindSlots, so each pose
    // is worked out with the same y direction.
    skel::Skeleton_SetYDown(true);
    CInstance* current = Skeleton_CurrentInstance();
    if (CSkeletonInstance* state = OwnState(current, this)) {
        state->Update(frame, x, y, xscale, yscale, angle, current, sprite);
        Skeleton_DrawSkeleton(this, *state->Skeleton(), colour, alpha);
        if (state->drawCollision) Skeleton_DrawOutline(*state->Bounds());
        return;
    }
    // With no pose to reuse, the null instance makes DrawPose build a temporary one.
    DrawPose(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr, sprite);
}

void CSkeletonSprite::DrawPose(const char* animation, const char* skin, float frame, float x, float y, float xscale,
                               float yscale, float angle, uint32_t colour, float alpha, CInstance* inst,
                               const CSprite* sprite) const {
    if (!IsLoaded()) return;
    skel::Skeleton_SetYDown(true);
    std::unique_ptr<CSkeletonInstance> temporary;
    CSkeletonInstance* state = OwnState(inst, this);
    if (!state) state = (temporary = std::make_unique<CSkeletonInstance>(this)).get();
    // Null is passed on every time, while a name is set only if track 0 has a different one, so
    // drawing the same animation again does not set it again. On an instance's own pose the choice
    // outlasts this draw.
    if (!animation) state->SetAnimation(nullptr);
    else if (state->GetAnimationName(0) != animation) state->SetAnimation(animation);
    if (!skin) state->SetSkin(nullptr);
    else if (state->GetSkinName() != skin) state->SetSkin(skin);
    // No instance is passed, even when the pose is the instance's own; Draw does pass it.
    state->Update(frame, x, y, xscale, yscale, angle, nullptr, sprite);
    Skeleton_DrawSkeleton(this, *state->Skeleton(), colour, alpha);
}

void CSkeletonSprite::DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                               float yscale, float angle, uint32_t colour, float alpha) const {
    if (!IsLoaded()) return;
    skel::Skeleton_SetYDown(true);
    // A pose on the stack, gone after the draw, so no instance's animation or skin changes. It is
    // placed by time instead of by frame.
    CSkeletonInstance state(this);
    ChooseAnimationAndSkin(&state, animation, skin);
    state.UpdateByTime(time, x, y, xscale, yscale, angle);
    Skeleton_DrawSkeleton(this, *state.Skeleton(), colour, alpha);
}

void CSkeletonSprite::DrawInstanceCopy(const CSkeletonInstance* source, const char* animation, const char* skin,
                                       float frame, float x, float y, float xscale, float yscale, float angle,
                                       uint32_t colour, float alpha, const CSprite* sprite) const {
    if (!IsLoaded() || !source || !source->Skeleton()) return;
    skel::Skeleton_SetYDown(true);
    CSkeletonInstance copy(nullptr);
    copy.CopyFrom(*source);
    if (!copy.Skeleton()) return;
    ChooseAnimationAndSkin(&copy, animation, skin);
    copy.Update(frame, x, y, xscale, yscale, angle, nullptr, sprite);
    // Done after the update, so that nothing set there replaces it: every slot filled in the
    // source gets that attachment by name. Slots empty in the source keep what the copy has.
    for (const skel::Slot& s : source->Skeleton()->Slots())
        if (const skel::Attachment* a = s.GetAttachment()) copy.SetAttachment(s.Data().name.c_str(), a->Name().c_str(), true);
    Skeleton_DrawSkeleton(this, *copy.Skeleton(), colour, alpha);
}

void CSkeletonSprite::DrawCollision(const char* animation, float frame, float x, float y, float xscale, float yscale,
                                    float angle, const CSprite* sprite) const {
    if (!IsLoaded()) return;
    skel::Skeleton_SetYDown(true);
    // The outline needs only the bounds, so a throwaway pose is made and no skin is chosen.
    CSkeletonInstance state(this);
    state.SetAnimation(animation);
    state.Update(frame, x, y, xscale, yscale, angle, nullptr, sprite);
    Skeleton_DrawOutline(*state.Bounds());
}

namespace {

// The sign tells on which side of the line from a to b the point lies, and 0 means on it. For a =
// (0, 0) and b = (10, 0), point (5, 5) gives -50 and (5, -5) gives 50.
float HitCross(float ax, float ay, float bx, float by, float px, float py) {
    return (by - ay) * (px - ax) - (bx - ax) * (py - ay);
}

// The point must be strictly on the negative side of all four edges, so one on an edge is no hit,
// and the negated test turns NaN away too. Corners (0, 0), (10, 0), (10, 10), (0, 10) give -50
// four times for (5, 5).
bool HitQuad(const float* c, float px, float py) {
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        if (!(HitCross(c[i * 2], c[i * 2 + 1], c[j * 2], c[j * 2 + 1], px, py) < 0)) return false;
    }
    return true;
}

// Asks for the positive side of every edge, the opposite winding to HitQuad: (0, 0), (0, 10), (10,
// 10), (10, 0) contains (5, 5). One side test per edge suits convex polygons.
bool HitPolygon(const float* v, size_t n, float px, float py) {
    // Without this an empty polygon would skip the loop and count as a hit.
    if (n < 2) return false;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        if (!(HitCross(v[i * 2], v[i * 2 + 1], v[j * 2], v[j * 2 + 1], px, py) > 0)) return false;
    }
    return true;
}

bool HitTriangles(const float* v, const std::vector<uint16_t>& t, float px, float py) {
    // Written as i + 2 so that one or two leftover indices are ignored; size() - 2 would wrap to a
    // huge number on an empty list.
    for (size_t i = 0; i + 2 < t.size(); i += 3) {
        const float* a = &v[t[i] * 2u];
        const float* b = &v[t[i + 1] * 2u];
        const float* c = &v[t[i + 2] * 2u];
        if (HitCross(a[0], a[1], b[0], b[1], px, py) < 0 && HitCross(b[0], b[1], c[0], c[1], px, py) < 0 &&
            HitCross(c[0], c[1], a[0], a[1], px, py) < 0)
            return true;
    }
    return false;
}

}  // namespace

void CSkeletonSprite::FindSlots(CInstance* inst, const char* animation, const char* skin, float frame, float x,
                                float y, float xscale, float yscale, float angle, float px, float py, int32_t list,
                                const CSprite* sprite) const {
    // Cleared before the load check, so a sprite that is not loaded gives an empty list and not
    // old results.
    DsList_Clear(list);
    if (!IsLoaded()) return;
    const SkeletonPoseUse use;  // as in Draw: the update runs the instance's "Animation Update"
    skel::Skeleton_SetYDown(true);
    std::unique_ptr<CSkeletonInstance> temporary;
    CSkeletonInstance* state = OwnState(inst, this);
    if (state) {
        // On the instance's own pose a null name keeps the current animation or skin, whereas
        // DrawPose passes the null on.
        if (animation) state->SetAnimation(animation);
        if (skin) state->SetSkin(skin);
    } else {
        state = (temporary = std::make_unique<CSkeletonInstance>(this)).get();
        ChooseAnimationAndSkin(state, animation, skin);
    }
    state->Update(frame, x, y, xscale, yscale, angle, inst, sprite);
    const skel::Skeleton& s = *state->Skeleton();
    // These point at the names inside the slot data and are not copies, so the data has to outlive
    // the loop that fills the list.
    std::vector<const std::string*> hits;
    for (int32_t index : s.DrawOrder()) {
        const skel::Slot& slot = s.Slots()[static_cast<size_t>(index)];
        const skel::Attachment* a = slot.GetAttachment();
        if (!a) continue;
        bool hit = false;
        if (a->Type() == skel::AttachmentType::Region) {
            float c[8];
            static_cast<const skel::RegionAttachment*>(a)->ComputeWorldVertices(slot.GetBone(), c, 0, 2);
            hit = HitQuad(c, px, py);
        } else if (a->Type() == skel::AttachmentType::BoundingBox || a->Type() == skel::AttachmentType::Mesh) {
            const auto* v = static_cast<const skel::VertexAttachment*>(a);
            std::vector<float> w(static_cast<size_t>(v->worldVerticesLength));
            v->ComputeWorldVertices(s, slot, 0, v->worldVerticesLength, w.data(), 0, 2);
            // A bounding box is tested as one outline, a mesh triangle by triangle. Types with no
            // branch here, such as clipping, leave `hit` false.
            hit = a->Type() == skel::AttachmentType::BoundingBox
                      ? HitPolygon(w.data(), w.size() / 2, px, py)
                      : HitTriangles(w.data(), static_cast<const skel::MeshAttachment*>(a)->triangles, px, py);
        }
        if (hit) hits.push_back(&slot.Data().name);
    }
    // Looked up only after the update, which can run instance code, so no list pointer is held
    // across it.
    CDS_List* l = DsList_Get(list);
    if (!l) return;
    // Hits were gathered in draw order, so walking backwards lists the slot drawn last, the one in
    // front, first. Testing before the decrement lets the unsigned index stop after 0.
    for (size_t i = hits.size(); i-- > 0;) {
        RValue v;
        Value_InitUndefined(&v);
        Value_SetString(&v, hits[i]->c_str());
        l->Add(&v);
        Value_Free(&v);
    }
}
