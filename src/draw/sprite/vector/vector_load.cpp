// vector_load.cpp - a vector sprite's data taken into the sprite: size, box, origin, radius and
// masks from the timeline, and ".jxs" files read whole.
#include <cmath>

#include "data/file/file_names.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/vector/vector_data.h"
#include "runtime/support/console.h"

namespace {

// Masks are decoded to a byte a pixel: more than this many pixels over all of them is damage.
constexpr int64_t kVectorMaskPixels = int64_t{1} << 26;

int32_t Truncated(float v) { return VectorTruncate(v); }

}  // namespace

bool CSprite::LoadVector(const uint8_t* data, size_t size, int32_t xorigin, int32_t yorigin, std::string* error) {
    if (!data) {
        if (error) *error = "no vector sprite data";
        return false;
    }
    auto vector = std::make_unique<VectorSprite>();
    if (!VectorData_Read(data, size, vector.get(), error)) return false;
    const VectorTimeline& t = vector->timeline;
    const int32_t masks = t.maskCount;
    if (masks > 0 && (t.width <= 0 || t.height <= 0 ||
                      int64_t{t.width} * t.height > kVectorMaskPixels / masks)) {
        if (error) *error = "a vector sprite's masks have no size or are too large";
        return false;
    }
    FreeVectorData();
    FreeMasks();
    m_vector = std::move(vector);
    m_kind = SPRITE_KIND_VECTOR;
    if (masks > 0) {
        m_width = t.width;
        m_height = t.height;
        if (!m_fromDataFile) m_precise = true;
        if (m_precise) {
            m_masks.resize(static_cast<size_t>(masks));
            for (int32_t i = 0; i < masks; ++i)
                m_masks[static_cast<size_t>(i)].data = VectorMask_Decode(m_vector->masks[static_cast<size_t>(i)], t.width, t.height);
            m_masksDecoded = true;
            m_oneMaskPerFrame = masks == static_cast<int32_t>(t.frames.size());
        }
    } else {
        m_width = Truncated(t.xmax);
        m_height = Truncated(t.ymax);
        if (!m_fromDataFile) m_precise = false;
    }
    if (!m_fromDataFile || m_precise) {
        m_bbox = {Truncated(t.xmin), Truncated(t.ymin), Truncated(t.xmax), Truncated(t.ymax)};
        m_xorigin = xorigin;
        m_yorigin = yorigin;
    }
    if (!m_fromDataFile) {
        m_bboxMode = SPRITE_BBOX_AUTOMATIC;
        m_preload = true;
    }
    m_frameCount = static_cast<int32_t>(t.frames.size());
    m_transparent = true;
    // The radius reaches the box's farthest corner from the origin.
    const double ox = m_xorigin, oy = m_yorigin;
    double best = 0;
    for (double cx : {double(m_bbox.left), double(m_bbox.right)})
        for (double cy : {double(m_bbox.top), double(m_bbox.bottom)})
            best = std::max(best, std::sqrt((cx - ox) * (cx - ox) + (cy - oy) * (cy - oy)));
    m_radius = best >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(best);
    return true;
}

bool CSprite::LoadVectorFile(const char* path, int32_t xorigin, int32_t yorigin) {
    if (!path) return false;
    std::vector<uint8_t> bytes;
    if (!LoadSave_ReadWholeFileInto(path, &bytes)) return false;  // never from out of the area the path lies in
    Clear();
    std::string error;
    if (LoadVector(bytes.data(), bytes.size(), xorigin, yorigin, &error)) return true;
    // The same damage in a data file's record is named by the loader; a file's is named here.
    MainConsole->Output("Error loading vector sprite %s: %s\n", path, error.c_str());
    return false;
}

const VectorItem* CSprite::FindItem(int32_t id) const { return m_vector ? m_vector->FindItem(id) : nullptr; }

void CSprite::FreeVectorData() { m_vector.reset(); }
