// attachments.cpp - region corners and texture coordinates, mesh texture coordinates, and the
// world positions of vertex attachments (unweighted through the slot's bone, weighted as the
// weight-sum of bind positions through each bone).
#include "draw/skeleton/kit/attachments.h"

#include <cmath>

#include "draw/skeleton/kit/atlas.h"
#include "draw/skeleton/kit/skeleton.h"

namespace skel {

// ComputeWorldVertices reads only the stored offset array, so this must run again after a change
// to the placement fields or the region.
void RegionAttachment::UpdateOffset() {
    float ow = width, oh = height, pw = width, ph = height, ox = 0, oy = 0;
    if (region && region->originalWidth > 0 && region->originalHeight > 0) {
        ow = static_cast<float>(region->originalWidth);
        oh = static_cast<float>(region->originalHeight);
        pw = static_cast<float>(region->width);
        ph = static_cast<float>(region->height);
        ox = static_cast<float>(region->offsetX);
        oy = static_cast<float>(region->offsetY);
    }
    // These factors turn original-image pixels into attachment units. With width 50, original
    // width 100 and scaleX 2, kx is 1 and the full left edge is -50; an offsetX of 10 and a packed
    // width of 60 then put the corners at -40 and 20.
    const float kx = ow > 0 ? width / ow * scaleX : 0, ky = oh > 0 ? height / oh * scaleY : 0;
    const float left = -width / 2 * scaleX + ox * kx, bottom = -height / 2 * scaleY + oy * ky;
    const float right = left + pw * kx, top = bottom + ph * ky;
    const float rad = rotation * 3.14159265358979323846f / 180.0f;
    const float cs = std::cos(rad), sn = std::sin(rad);
    const float corners[8] = {left, bottom, left, top, right, top, right, bottom};
    for (int i = 0; i < 4; ++i) {
        const float cx = corners[i * 2], cy = corners[i * 2 + 1];
        // The corners turn about the attachment's centre first and are moved by x and y
        // afterwards, so the move itself is neither turned nor scaled.
        offset[i * 2] = cx * cs - cy * sn + x;
        offset[i * 2 + 1] = cx * sn + cy * cs + y;
    }
    if (!region) return;
    const float u = region->u, v = region->v, u2 = region->u2, v2 = region->v2;
    if (region->degrees == 90) {
        // The image lies a quarter turn clockwise on the page, so its bottom-left corner is at the
        // page's (u, v) and its top-left at (u2, v).
        const float turned[8] = {u, v, u2, v, u2, v2, u, v2};
        for (int i = 0; i < 8; ++i) uvs[i] = turned[i];
    } else {
        // Page v grows downwards, so the bottom corners take v2.
        const float plain[8] = {u, v2, u, v, u2, v, u2, v2};
        for (int i = 0; i < 8; ++i) uvs[i] = plain[i];
    }
}

// The stride leaves room for other data between the corners; out must reach at least to at + 3 *
// stride + 1.
void RegionAttachment::ComputeWorldVertices(const Bone& bone, float* out, int32_t at, int32_t stride) const {
    for (int i = 0; i < 4; ++i) {
        bone.LocalToWorld(offset[i * 2], offset[i * 2 + 1], &out[at], &out[at + 1]);
        at += stride;
    }
}

void VertexAttachment::ComputeWorldVertices(const Skeleton& skeleton, const Slot& slot, int32_t start, int32_t count,
                                            float* out, int32_t at, int32_t stride) const {
    const std::vector<float>& deform = slot.deform;
    if (bones.empty()) {
        // An unweighted deform holds whole positions and is used only when its size matches;
        // otherwise the attachment's own vertices are used.
        const std::vector<float>& v = deform.size() == vertices.size() ? deform : vertices;
        const Bone& bone = slot.GetBone();
        for (int32_t i = start; i + 1 < start + count && static_cast<size_t>(i + 1) < v.size(); i += 2) {
            bone.LocalToWorld(v[static_cast<size_t>(i)], v[static_cast<size_t>(i) + 1], &out[at], &out[at + 1]);
            at += stride;
        }
        return;
    }
    // Weighted: skip the vertices before `start`, keeping the bone-list and weight positions.
    const std::vector<Bone>& all = skeleton.Bones();
    // v walks the bone list and w counts weights. Vertices have differing bone counts, so the
    // start can only be found by stepping from the front: a vertex with two bones moves v by 3 and
    // w by 2.
    size_t v = 0, w = 0;
    for (int32_t skip = 0; skip < start && v < bones.size(); skip += 2) {
        const size_t n = static_cast<size_t>(bones[v]);
        v += n + 1;
        w += n;
    }
    // A weighted deform has two floats per weight against three in vertices, so 4 weights mean 12
    // floats and a deform of 8. Here the deform is added to the bind positions, unlike the
    // unweighted case.
    const bool deformed = deform.size() == vertices.size() / 3 * 2;
    for (int32_t i = start; i < start + count && v < bones.size(); i += 2) {
        const size_t n = static_cast<size_t>(bones[v++]);
        float wx = 0, wy = 0;
        for (size_t k = 0; k < n && v < bones.size(); ++k, ++v, ++w) {
            const Bone& bone = all[static_cast<size_t>(bones[v])];
            float bx = vertices[w * 3], by = vertices[w * 3 + 1];
            const float weight = vertices[w * 3 + 2];
            if (deformed) bx += deform[w * 2], by += deform[w * 2 + 1];
            // Each bone moves its own bind position. Weights are used as stored, without
            // normalising, so they need to sum to 1 for a vertex to stay in place.
            wx += (bone.a * bx + bone.b * by + bone.worldX) * weight;
            wy += (bone.c * bx + bone.d * by + bone.worldY) * weight;
        }
        out[at] = wx;
        out[at + 1] = wy;
        at += stride;
    }
}

void MeshAttachment::UpdateUVs() {
    uvs.resize(regionUVs.size());
    if (!region) {
        uvs = regionUVs;
        return;
    }
    const AtlasRegion& r = *region;
    // With an unknown page size the divisor is 1, and the results are then page pixels.
    const float pageW = r.page && r.page->width > 0 ? static_cast<float>(r.page->width) : 1.0f;
    const float pageH = r.page && r.page->height > 0 ? static_cast<float>(r.page->height) : 1.0f;
    const float ow = static_cast<float>(r.originalWidth > 0 ? r.originalWidth : r.width);
    const float oh = static_cast<float>(r.originalHeight > 0 ? r.originalHeight : r.height);
    // Whitespace stripped above the packed image (offsets count from the bottom-left).
    const float topStrip = oh - static_cast<float>(r.height) - static_cast<float>(r.offsetY);
    for (size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
        const float qx = regionUVs[i] * ow - static_cast<float>(r.offsetX);
        // Goes from the original image to pixels below the top of the packed part. With original
        // height 100, packed height 60 and offsetY 10, topStrip is 30, so 0.5 becomes 50 - 30 =
        // 20.
        const float qy = regionUVs[i + 1] * oh - topStrip;
        if (r.degrees == 90) {
            // On a turned region image x runs down the page and image y runs left from the right
            // edge, which lies at x + height.
            uvs[i] = (static_cast<float>(r.x) + static_cast<float>(r.height) - qy) / pageW;
            uvs[i + 1] = (static_cast<float>(r.y) + qx) / pageH;
        } else {
            uvs[i] = (static_cast<float>(r.x) + qx) / pageW;
            uvs[i + 1] = (static_cast<float>(r.y) + qy) / pageH;
        }
    }
}

// The geometry is copied, so later changes to the parent do not follow. uvs is not copied, because
// this mesh may use another region; call UpdateUVs afterwards. A null parent only clears the link.
void MeshAttachment::SetParentMesh(const MeshAttachment* parent) {
    parentMesh = parent;
    if (!parent) return;
    bones = parent->bones;
    vertices = parent->vertices;
    worldVerticesLength = parent->worldVerticesLength;
    regionUVs = parent->regionUVs;
    triangles = parent->triangles;
    hullLength = parent->hullLength;
    edges = parent->edges;
    // A size already set on the linked mesh is kept.
    if (width == 0) width = parent->width;
    if (height == 0) height = parent->height;
}

}  // namespace skel
