// attachments.h - what a slot shows: a textured region, a mesh (optionally weighted to several
// bones), a bounding-box polygon, a clipping polygon, a point or a path. Vertex attachments hold
// their vertices in the slot bone's space, or per vertex as weighted bind positions in bone spaces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skel {

struct AtlasRegion;
class Bone;
class Slot;
class Skeleton;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
};

enum class AttachmentType : int32_t {
    Region = 0,
    BoundingBox = 1,
    Mesh = 2,
    LinkedMesh = 3,
    Path = 4,
    Point = 5,
    Clipping = 6,
};

class Attachment {
public:
    Attachment(AttachmentType type, std::string name) : m_type(type), m_name(std::move(name)) {}
    virtual ~Attachment() = default;
    AttachmentType Type() const { return m_type; }
    const std::string& Name() const { return m_name; }

private:
    AttachmentType m_type;
    std::string m_name;
};

// Corner order of a region: bottom-left, top-left, top-right, bottom-right (x, y pairs).
class RegionAttachment final : public Attachment {
public:
    explicit RegionAttachment(std::string name) : Attachment(AttachmentType::Region, std::move(name)) {}
    std::string path;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    Color color;
    const AtlasRegion* region = nullptr;
    float offset[8] = {};
    float uvs[8] = {};

    // Corners in the bone's space and the texture coordinates, from the fields and the region.
    void UpdateOffset();
    // The four world corners through `bone` into out[offset], out[offset + stride]...
    void ComputeWorldVertices(const Bone& bone, float* out, int32_t offset, int32_t stride) const;
};

class VertexAttachment : public Attachment {
public:
    using Attachment::Attachment;
    std::vector<int32_t> bones;  // empty: unweighted; else per vertex: count, then count bone indexes
    std::vector<float> vertices; // unweighted x, y; or per weight bind x, bind y, weight
    int32_t worldVerticesLength = 0;
    // The world positions of `count` floats from float index `start` into out[offset...] (x, y
    // pairs, `stride` floats apart). The slot's deform, when it has one, replaces the vertices.
    void ComputeWorldVertices(const Skeleton& skeleton, const Slot& slot, int32_t start, int32_t count, float* out,
                              int32_t offset, int32_t stride) const;
};

class MeshAttachment final : public VertexAttachment {
public:
    explicit MeshAttachment(std::string name) : VertexAttachment(AttachmentType::Mesh, std::move(name)) {}
    std::string path;
    Color color;
    const AtlasRegion* region = nullptr;
    std::vector<float> regionUVs;  // 0..1 over the original image
    std::vector<float> uvs;        // on the page
    std::vector<uint16_t> triangles;
    std::vector<int32_t> edges;
    int32_t hullLength = 0;
    float width = 0, height = 0;
    // A linked mesh shares its parent's geometry; deform keys of the parent apply when `inheritDeform`.
    const MeshAttachment* parentMesh = nullptr;
    bool inheritDeform = true;

    void UpdateUVs();
    // Takes the parent's geometry (after the parent is read).
    void SetParentMesh(const MeshAttachment* parent);
};

class BoundingBoxAttachment final : public VertexAttachment {
public:
    explicit BoundingBoxAttachment(std::string name) : VertexAttachment(AttachmentType::BoundingBox, std::move(name)) {}
    Color color{0.38f, 0.94f, 0, 1};
};

class ClippingAttachment final : public VertexAttachment {
public:
    explicit ClippingAttachment(std::string name) : VertexAttachment(AttachmentType::Clipping, std::move(name)) {}
    int32_t endSlot = -1;  // the slot after which clipping stops; -1 for none
    Color color{0.8f, 0.23f, 0.23f, 1};
};

class PathAttachment final : public VertexAttachment {
public:
    explicit PathAttachment(std::string name) : VertexAttachment(AttachmentType::Path, std::move(name)) {}
    bool closed = false, constantSpeed = true;
    std::vector<float> lengths;
};

class PointAttachment final : public Attachment {
public:
    explicit PointAttachment(std::string name) : Attachment(AttachmentType::Point, std::move(name)) {}
    float x = 0, y = 0, rotation = 0;
};

}  // namespace skel
