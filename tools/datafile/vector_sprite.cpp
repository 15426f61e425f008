// vector_sprite.cpp - writing vector sprite data and the hand-made shapes.
#include "datafile/vector_sprite.h"

#include <cstring>

#include "datafile/writer.h"

namespace datafile {

namespace {

// Writes a vector sprite as a flat byte run and builds simple fills, shapes, placements and masks
// to put in one. WriteVectorData sends the header, items, frames and masks through a VectorBytes
// in a fixed order, and the version it passes down decides which fields WriteFill, WriteMesh and
// WriteItem emit. The shape builders take pixels and multiply by this constant, so their results
// can go straight into a VectorSpriteInfo. Padding is counted from the start of the run, not from
// wherever the run is later placed.
constexpr float kTwips = 20.0f;

// The data is a plain byte run (no file frame around it).
class VectorBytes {
public:
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U32(uint32_t v) { PutU32(m_bytes, v); }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v) {
        uint32_t bits;
        // Copies the bit pattern instead of converting the number: 1.0f goes out as 0x3F800000.
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void Bytes(const std::vector<uint8_t>& v) { m_bytes.insert(m_bytes.end(), v.begin(), v.end()); }
    void Zeros(size_t n) { m_bytes.insert(m_bytes.end(), n, 0); }
    size_t Position() const { return m_bytes.size(); }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

void WriteMatrix(VectorBytes& w, const VectorMatrix& m) {
    for (float v : m) w.F32(v);
    // Fills the block up to nine words: 24 bytes of floats and 12 of zeros.
    w.Zeros(12);
}

void WriteFill(VectorBytes& w, int32_t version, const VectorFillInfo& f) {
    w.I32(f.type);
    if (f.type == 1) {
        w.U32(f.colour);
    } else if (f.type == 2) {
        w.I32(f.kind);
        // Present from version 8 only; writing it for an older version would shift the matrix and
        // the stops by one word.
        if (version >= 8) w.I32(f.pageIndex);
        WriteMatrix(w, f.matrix);
        w.U32(static_cast<uint32_t>(f.stops.size()));
        for (const auto& [ratio, colour] : f.stops) {
            w.U32(ratio);
            w.U32(colour);
        }
    } else if (f.type == 3) {
        w.I32(f.kind);
        w.I32(f.bitmapId);
        WriteMatrix(w, f.matrix);
    }
}

void WriteMesh(VectorBytes& w, int32_t version, const VectorMeshInfo& m) {
    // Counts are in points, pairs and triangles, not list elements: 8 floats are 4 points, and 6
    // indexes are 2 triangles. The lists are written whole below, so their lengths must be
    // multiples of 2 or 3 for the counts to match.
    uint32_t h[12] = {static_cast<uint32_t>(m.tag),
                      static_cast<uint32_t>(m.fillStyle),
                      static_cast<uint32_t>(m.lineStyle),
                      static_cast<uint32_t>(m.fillPoints.size() / 2),
                      static_cast<uint32_t>(m.pairs.size() / 2),
                      static_cast<uint32_t>(m.fillTriangles.size() / 3),
                      static_cast<uint32_t>(m.linePoints.size() / 2),
                      static_cast<uint32_t>(m.lineTriangles.size() / 3),
                      static_cast<uint32_t>(m.fillEdges.size() / 2),
                      static_cast<uint32_t>(m.fillOffsets.size() / 2),
                      static_cast<uint32_t>(m.lineEdges.size() / 2),
                      static_cast<uint32_t>(m.lineOffsets.size() / 2)};
    // The index must be 0 to 11. In older versions an override beyond the last word written has no
    // effect.
    if (m.headerOverride) h[m.headerOverride->first] = m.headerOverride->second;
    // The fill edge counts arrive with version 5 and the line edge counts with version 6. The
    // version tests further down must agree with these sizes.
    const int words = version >= 6 ? 12 : (version >= 5 ? 10 : 8);
    for (int i = 0; i < words; ++i) w.U32(h[i]);
    const auto reals = [&](const std::vector<float>& v) {
        for (float f : v) w.F32(f);
    };
    const auto indexes = [&](const std::vector<uint16_t>& v) {
        // Indexes are held in 16 bits but take a full 32-bit word each.
        for (uint16_t i : v) w.U32(i);
    };
    reals(m.fillPoints);
    indexes(m.pairs);
    indexes(m.fillTriangles);
    reals(m.linePoints);
    indexes(m.lineTriangles);
    if (version >= 5) {
        indexes(m.fillEdges);
        reals(m.fillOffsets);
    }
    if (version >= 6) {
        indexes(m.lineEdges);
        reals(m.lineOffsets);
    }
}

// Adds zero to three bytes: position 13 grows to 16, while 16 stays as it is.
void Pad(VectorBytes& w) {
    while (w.Position() % 4) w.U8(0);
}

void WriteItem(VectorBytes& w, int32_t version, const VectorItemInfo& item) {
    w.I32(item.type);
    w.I32(item.id);
    if (item.type == 1) {
        w.Zeros(16);
        w.U32(static_cast<uint32_t>(item.groups.size()));
        for (const VectorStyleGroupInfo& g : item.groups) {
            w.U32(static_cast<uint32_t>(g.fills.size()));
            w.U32(static_cast<uint32_t>(g.lineColours.size()));
            w.U32(static_cast<uint32_t>(g.meshes.size()));
            // The three counts precede all three lists, so the order of these loops must match the
            // order of the counts.
            for (const VectorFillInfo& f : g.fills) WriteFill(w, version, f);
            for (uint32_t c : g.lineColours) w.U32(c);
            for (const VectorMeshInfo& m : g.meshes) WriteMesh(w, version, m);
        }
    } else if (item.type == 2) {
        w.I32(item.format);
        w.I32(item.width);
        w.I32(item.height);
        // From version 8 a bitmap is only a page index, and the parts `a`, `b` and `c` are
        // ignored.
        if (version >= 8) {
            w.I32(item.pageIndex);
        } else {
            w.U32(static_cast<uint32_t>(item.a.size()));
            w.U32(static_cast<uint32_t>(item.b.size()));
            w.U32(static_cast<uint32_t>(item.c.size()));
            w.Bytes(item.a);
            w.Bytes(item.b);
            w.Bytes(item.c);
            // The parts are padded once as a whole, not one by one: lengths 3, 2 and 0 give 5
            // bytes and three zeros.
            Pad(w);
        }
    }
}

}  // namespace

std::vector<uint8_t> WriteVectorData(const VectorSpriteInfo& s) {
    VectorBytes w;
    const uint32_t tables = static_cast<uint32_t>(s.jpegTables.size());
    if (s.version == 4) {
        w.U32(tables);
    } else {
        // The top bit says that a version word follows, leaving 31 bits for the length: 5 bytes of
        // tables give 0x80000005.
        w.U32(tables | 0x80000000u);
        w.I32(s.version);
    }
    w.Bytes(s.jpegTables);
    Pad(w);
    w.U32(s.itemCountOverride.value_or(static_cast<uint32_t>(s.items.size())));
    for (const VectorItemInfo& item : s.items) WriteItem(w, s.version, item);
    w.U32(0);
    w.U32(s.frameCountOverride.value_or(static_cast<uint32_t>(s.frames.size())));
    for (float b : s.bounds) w.F32(b);
    // The mask count belongs to the header here, although the masks themselves come after all
    // frames.
    w.U32(static_cast<uint32_t>(s.masks.size()));
    w.I32(s.width);
    w.I32(s.height);
    for (const VectorFrameInfo& f : s.frames) {
        w.U32(static_cast<uint32_t>(f.objects.size()));
        for (float b : f.bounds) w.F32(b);
        for (const VectorObjectInfo& o : f.objects) {
            w.U32(o.present ? 1 : 0);
            w.I32(o.item);
            w.I32(o.depth);
            w.I32(o.clipDepth);
            for (int32_t v : o.multiply) w.I32(v);
            for (int32_t v : o.add) w.I32(v);
            for (float b : o.bounds) w.F32(b);
            WriteMatrix(w, o.matrix);
        }
    }
    for (const std::vector<uint8_t>& m : s.masks) {
        w.U32(static_cast<uint32_t>(m.size()));
        w.Bytes(m);
        Pad(w);
    }
    std::vector<uint8_t> bytes = w.Bytes();
    // Cutting happens last, so the counts and lengths already written still describe the full
    // data. A cut larger than the run leaves it empty.
    bytes.resize(bytes.size() > s.cutBytes ? bytes.size() - s.cutBytes : 0);
    return bytes;
}

VectorFillInfo VectorSolid(uint32_t colour) {
    // The solid type comes from the default of `type`, so only the colour is set.
    VectorFillInfo f;
    f.colour = colour;
    return f;
}

VectorFillInfo VectorLinearGradient(float x0, float x1, std::vector<std::pair<uint32_t, uint32_t>> stops) {
    VectorFillInfo f;
    f.type = 2;
    f.kind = 0;
    // Shape x (twentieths) from x0..x1 onto gradient space -16384..16384.
    const float scale = 32768.0f / ((x1 - x0) * kTwips);
    // For x0 = 0 and x1 = 10 the scale is 32768 / 200 = 163.84, so x = 200 twentieths gives 32768
    // - 16384 = 16384. The two ends must differ, as their distance is the divisor.
    f.matrix = {scale, 0, -16384.0f - x0 * kTwips * scale, 0, scale, 0};
    f.stops = std::move(stops);
    return f;
}

VectorFillInfo VectorBitmapFill(int32_t bitmapId, int32_t kind, float texelPixels) {
    VectorFillInfo f;
    f.type = 3;
    f.kind = kind;
    f.bitmapId = bitmapId;
    // With `texelPixels` 2 the scale is 1/40: a point 4 pixels along is 80 units and maps to texel
    // 2. The value must not be zero.
    const float scale = 1.0f / (texelPixels * kTwips);
    f.matrix = {scale, 0, 0, 0, scale, 0};
    return f;
}

VectorItemInfo VectorSquare(int32_t id, float left, float top, float size, const VectorFillInfo& fill) {
    const float l = left * kTwips, t = top * kTwips, r = (left + size) * kTwips, b = (top + size) * kTwips;
    VectorMeshInfo m;
    m.fillStyle = 0;
    // Corners run top left, top right, bottom right, bottom left; the triangles, edges and offsets
    // below all rely on that numbering.
    m.fillPoints = {l, t, r, t, r, b, l, b};
    m.fillTriangles = {0, 1, 2, 0, 2, 3};
    m.fillEdges = {0, 1, 1, 2, 2, 3, 3, 0};
    m.fillOffsets = {-1, -1, 1, -1, 1, 1, -1, 1};
    VectorItemInfo item;
    item.id = id;
    // `fillStyle` 0 picks the single fill of this group.
    item.groups = {{{fill}, {}, {m}}};
    return item;
}

VectorItemInfo VectorSquareOutline(int32_t id, float left, float top, float size, float width, uint32_t colour) {
    // The width grows inwards from the square's edge: size 10 and width 2 leave a hole from 2 to
    // 8. Twice the width must stay below the size for a hole to remain.
    const float l = left * kTwips, t = top * kTwips, r = (left + size) * kTwips, b = (top + size) * kTwips, h = width * kTwips;
    VectorMeshInfo m;
    m.lineStyle = 0;
    // Outer corners 0..3, inner corners 4..7; each side is two triangles between them.
    m.linePoints = {l, t, r, t, r, b, l, b, l + h, t + h, r - h, t + h, r - h, b - h, l + h, b - h};
    for (uint16_t s = 0; s < 4; ++s) {
        // The last side wraps to corner 0: s = 3 gives the triangles 3, 0, 4 and 3, 4, 7.
        const uint16_t n = static_cast<uint16_t>((s + 1) % 4);
        m.lineTriangles.insert(m.lineTriangles.end(), {s, n, static_cast<uint16_t>(n + 4), s, static_cast<uint16_t>(n + 4), static_cast<uint16_t>(s + 4)});
    }
    VectorItemInfo item;
    item.id = id;
    item.groups = {{{}, {colour}, {m}}};
    return item;
}

VectorItemInfo VectorDirectBitmap(int32_t id, int32_t width, int32_t height, const std::vector<uint32_t>& texels) {
    VectorItemInfo item;
    item.type = 2;
    item.id = id;
    item.format = 7;
    item.width = width;
    item.height = height;
    // Stored bytes 2, 1, 0, 3 of each texel's red, green, blue, alpha.
    for (uint32_t t : texels) {
        const uint8_t r = t & 0xFF, g = (t >> 8) & 0xFF, b = (t >> 16) & 0xFF, a = t >> 24;
        // All data goes into part `a`, which WriteItem emits only below version 8. Opaque red,
        // 0xFF0000FF, is stored as 00 00 FF FF.
        item.a.insert(item.a.end(), {b, g, r, a});
    }
    return item;
}

VectorObjectInfo VectorPlace(int32_t item, int32_t depth, int32_t clipDepth, float dx, float dy) {
    VectorObjectInfo o;
    o.item = item;
    o.depth = depth;
    o.clipDepth = clipDepth;
    // Only the translation is scaled to twentieths: dx = 3 becomes 60.
    o.matrix = {1, 0, dx * kTwips, 0, 1, dy * kTwips};
    return o;
}

std::vector<uint8_t> VectorMaskRuns(const std::vector<uint8_t>& mask) {
    std::vector<uint8_t> runs;
    for (size_t i = 0; i < mask.size();) {
        const uint8_t solid = mask[i] ? 1 : 0;
        size_t n = 1;
        while (n < 128 && i + n < mask.size() && (mask[i + n] ? 1 : 0) == solid) ++n;
        // The top bit is the solid flag and the low seven hold the length minus one, hence the
        // limit of 128. A run of 200 solid pixels becomes 0xFF (128) and 0xC7 (72). Runs may cross
        // row ends, and an empty mask gives no bytes.
        runs.push_back(static_cast<uint8_t>((solid << 7) | (n - 1)));
        i += n;
    }
    return runs;
}

}  // namespace datafile
