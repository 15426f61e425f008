// vector_reader.cpp - reading vector sprite data (the body of an SPRT vector record, or a ".jxs"
// file): header, shared JPEG tables, items, timeline, frames and masks. Every count is checked
// against the bytes that remain before anything is allocated, and every index a later part
// follows (mesh points, styles, items, bitmap items) is checked here, so drawing never checks.
#include <cstring>

#include "draw/sprite/vector/vector_bitmap.h"
#include "draw/sprite/vector/vector_data.h"

namespace {

// Turns a block of bytes into a VectorSprite in one forward pass. VectorData_Read makes one
// VectorDataReader and passes it by reference to ReadShape, ReadBitmap and ReadTimeline, so the
// read position is shared and a part must consume exactly its own words before the next one
// starts. Items are read before the timeline because frames are checked against the number of
// items. On failure the first message stays in the reader while false travels up to
// VectorData_Read, which hands the message out and clears the result.
constexpr size_t kMatrixWords = 9;
// The 16 plain words and 9 matrix words that ReadTimeline reads for one object; the two must
// change together.
constexpr size_t kObjectWords = 25;

class VectorDataReader {
public:
    VectorDataReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Word(uint32_t* out) {
        // m_at never passes m_size, so this unsigned subtraction cannot wrap. Whatever moves m_at
        // has to keep it that way.
        if (m_size - m_at < 4) return Damage("vector sprite data ends early");
        // The bytes are joined lowest first, so the result does not depend on the host's byte
        // order or on alignment.
        const uint8_t* p = m_data + m_at;
        *out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        m_at += 4;
        return true;
    }
    bool Int(int32_t* out) {
        uint32_t v;
        if (!Word(&v)) return false;
        *out = static_cast<int32_t>(v);
        return true;
    }
    bool Real(float* out) {
        uint32_t v;
        if (!Word(&v)) return false;
        // Copies the bits instead of converting the number: 0x3F800000 becomes 1.0f.
        std::memcpy(out, &v, 4);
        return true;
    }
    // A count of elements of `wordsEach` words that must all still be there.
    bool Count(uint32_t* out, size_t wordsEach, const char* what) {
        if (!Word(out)) return false;
        return Fits(*out, wordsEach, what);
    }
    bool Fits(uint64_t count, size_t wordsEach, const char* what) {
        // Dividing the bytes left cannot overflow, as multiplying the count could. With 100 bytes
        // left and 3 words each, 100 / 12 gives 8, so a count of 9 is refused.
        if (wordsEach > 0 && count > (m_size - m_at) / (wordsEach * 4)) return Damage(what);
        return true;
    }
    bool Matrix(VectorAffine* m) {
        if (!Fits(1, kMatrixWords, "a vector matrix runs past the data")) return false;
        // The words come row by row and are stored in column pairs: 0 and 3, 1 and 4, 2 and 5.
        float w[6];
        for (float& v : w) Real(&v);
        m_at += 12;  // words 6 to 8 are not used
        *m = {w[0], w[3], w[1], w[4], w[2], w[5]};
        return true;
    }
    // `bytes` bytes, then padding to a multiple of 4 (which may be missing at the very end).
    bool Bytes(size_t bytes, const uint8_t** out) {
        if (bytes > m_size - m_at) return Damage("vector sprite bytes run past the data");
        *out = m_data + m_at;
        m_at += bytes;
        Pad();
        return true;
    }
    // Rounds up from the start of the data, not of the block: 13 becomes 16. If the data is only
    // 14 bytes long it stops at 14, which keeps m_size - m_at valid.
    void Pad() { m_at = std::min(m_size, (m_at + 3) & ~size_t{3}); }
    // Has no bounds check of its own, so call Fits first, as ReadShape does.
    void Skip(size_t bytes) { m_at += bytes; }
    size_t Left() const { return m_size - m_at; }
    // Keeps only the first message, so a later failure cannot hide the cause. It returns false so
    // that callers can report and leave in one statement.
    bool Damage(const char* what) {
        if (m_error.empty()) m_error = what;
        return false;
    }
    const std::string& Error() const { return m_error; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    std::string m_error;
};

// count is in single indexes, not pairs or triangles. Each takes a whole word in the data, of
// which the low 16 bits are kept.
bool ReadIndexes(VectorDataReader& r, uint64_t count, std::vector<uint16_t>* out) {
    if (!r.Fits(count, 1, "a vector mesh's index list runs past the data")) return false;
    out->resize(count);
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t w = 0;
        r.Word(&w);
        (*out)[i] = static_cast<uint16_t>(w & 0xFFFF);
    }
    return true;
}

bool ReadReals(VectorDataReader& r, uint64_t count, std::vector<float>* out) {
    if (!r.Fits(count, 1, "a vector mesh's point list runs past the data")) return false;
    out->resize(count);
    for (uint64_t i = 0; i < count; ++i) r.Real(&(*out)[i]);
    return true;
}

bool IndexesWithin(const std::vector<uint16_t>& indexes, size_t limit) {
    for (uint16_t i : indexes)
        if (i >= limit) return false;
    return true;
}

bool ReadMesh(VectorDataReader& r, int32_t version, const VectorStyleGroup& group, VectorMesh* m) {
    // Counts that an older version lacks stay zero, so their lists read as empty. The header has 8
    // words before version 5, 10 in version 5 and 12 from version 6.
    uint32_t h[12] = {};
    for (int i = 0; i < 8; ++i)
        if (!r.Word(&h[i])) return false;
    if (version >= 5 && (!r.Word(&h[8]) || !r.Word(&h[9]))) return false;
    if (version >= 6 && (!r.Word(&h[10]) || !r.Word(&h[11]))) return false;
    m->tag = static_cast<int32_t>(h[0]);
    m->fillStyle = static_cast<int32_t>(h[1]);
    m->lineStyle = static_cast<int32_t>(h[2]);
    // -1 passes without naming a style. The group's fills and line colours must already be read,
    // because their sizes are the limits here.
    if (m->fillStyle < -1 || m->fillStyle >= static_cast<int32_t>(group.fills.size()))
        return r.Damage("a vector mesh names a fill style its group does not have");
    if (m->lineStyle < -1 || m->lineStyle >= static_cast<int32_t>(group.lineColours.size()))
        return r.Damage("a vector mesh names a line style its group does not have");
    // The lists follow each other in this order, so swapping two reads would misread what comes
    // after. The counts are widened before multiplying: in 32 bits, 0x80000000 * 2 would wrap to 0
    // and pass the check.
    if (!ReadReals(r, uint64_t{h[3]} * 2, &m->fillPoints) || !ReadIndexes(r, uint64_t{h[4]} * 2, &m->pairs) ||
        !ReadIndexes(r, uint64_t{h[5]} * 3, &m->fillTriangles) ||
        !ReadReals(r, uint64_t{h[6]} * 2, &m->linePoints) ||
        !ReadIndexes(r, uint64_t{h[7]} * 3, &m->lineTriangles) ||
        !ReadIndexes(r, uint64_t{h[8]} * 2, &m->fillEdges) ||
        !ReadReals(r, uint64_t{h[9]} * 2, &m->fillOffsets) ||
        !ReadIndexes(r, uint64_t{h[10]} * 2, &m->lineEdges) ||
        !ReadReals(r, uint64_t{h[11]} * 2, &m->lineOffsets))
        return false;
    // Two floats make a point, so 8 floats allow indexes 0 to 3.
    const size_t fillPoints = m->fillPoints.size() / 2, linePoints = m->linePoints.size() / 2;
    if (!IndexesWithin(m->fillTriangles, fillPoints) || !IndexesWithin(m->lineTriangles, linePoints))
        return r.Damage("a vector triangle names a point its mesh does not have");
    // An edge's outer points need the offsets of both of its points.
    if (!IndexesWithin(m->fillEdges, std::min(fillPoints, m->fillOffsets.size() / 2)) ||
        !IndexesWithin(m->lineEdges, std::min(linePoints, m->lineOffsets.size() / 2)))
        return r.Damage("a vector fringe edge names a point its mesh does not have");
    return true;
}

bool ReadFill(VectorDataReader& r, int32_t version, const std::vector<VectorItem>& items, size_t before, VectorFill* f) {
    if (!r.Int(&f->type)) return false;
    switch (f->type) {
        case VECTOR_FILL_SOLID: return r.Word(&f->colour);
        case VECTOR_FILL_GRADIENT: {
            if (!r.Int(&f->kind)) return false;
            // Older data has no such word; reading it there would swallow the first word of the
            // matrix.
            if (version >= 8 && !r.Int(&f->pageIndex)) return false;
            uint32_t stops;
            if (!r.Matrix(&f->matrix) || !r.Count(&stops, 2, "a vector gradient's stops run past the data")) return false;
            f->stops.resize(stops);
            // Count has already made sure of two words per stop, so neither read can fail.
            for (VectorGradientStop& s : f->stops) {
                uint32_t ratio = 0;
                r.Word(&ratio);
                r.Word(&s.colour);
                // Clamped before narrowing: 300 is stored as 255, where a plain cast would give
                // 44.
                s.ratio = static_cast<uint8_t>(ratio > 255 ? 255 : ratio);
            }
            return true;
        }
        case VECTOR_FILL_BITMAP: {
            int32_t id;
            if (!r.Int(&f->kind) || !r.Int(&id) || !r.Matrix(&f->matrix)) return false;
            f->bitmapItem = -1;
            // The first earlier item with this id wins, whatever its type. Without a match
            // bitmapItem stays -1 and the fill still counts as read.
            for (size_t i = 0; i < before; ++i)
                if (items[i].id == id) {
                    f->bitmapItem = static_cast<int32_t>(i);
                    break;
                }
            return true;
        }
        // An unknown type takes up only its type word; reading goes on with the word after it.
        default: f->type = VECTOR_FILL_NONE; return true;
    }
}

bool ReadShape(VectorDataReader& r, int32_t version, const std::vector<VectorItem>& items, size_t before, VectorItem* item) {
    if (!r.Fits(1, 4, "a vector shape runs past the data")) return false;
    r.Skip(16);
    uint32_t groups;
    // Three words is the least a group can take: its fill, line and mesh counts.
    if (!r.Count(&groups, 3, "a vector shape's style groups run past the data")) return false;
    item->groups.resize(groups);
    for (VectorStyleGroup& g : item->groups) {
        uint32_t fills, lines, meshes;
        if (!r.Word(&fills) || !r.Word(&lines) || !r.Word(&meshes)) return false;
        // A lower bound that limits the resizes below: at least 1 word per fill, 1 per line colour
        // and 8 per mesh. For 2 fills, 1 line and 3 meshes that is 27 words, or 108 bytes. The
        // inner reads check the rest.
        if (!r.Fits(uint64_t{fills} + lines + uint64_t{meshes} * 8, 1, "a vector style group runs past the data")) return false;
        g.fills.resize(fills);
        for (VectorFill& f : g.fills)
            if (!ReadFill(r, version, items, before, &f)) return false;
        g.lineColours.resize(lines);
        for (uint32_t& c : g.lineColours)
            if (!r.Word(&c)) return false;
        g.meshes.resize(meshes);
        for (VectorMesh& m : g.meshes)
            if (!ReadMesh(r, version, g, &m)) return false;
    }
    return true;
}

bool ReadBitmap(VectorDataReader& r, int32_t version, const uint8_t* tables, size_t tableBytes, VectorItem* item) {
    int32_t format;
    if (!r.Int(&format) || !r.Int(&item->width) || !r.Int(&item->height)) return false;
    // From version 8 a page index takes the place of the image, so no sizes or bytes follow.
    if (version >= 8) return r.Int(&item->pageIndex);
    uint32_t sizes[3];
    for (uint32_t& s : sizes)
        if (!r.Word(&s)) return false;
    if (uint64_t{sizes[0]} + sizes[1] + sizes[2] > r.Left()) return r.Damage("a vector bitmap's image runs past the data");
    // The three parts are padded together, not each.
    const uint8_t* a;
    // Cannot fail after the check above. With sizes 5, 3 and 2 the parts start at 0, 5 and 8, and
    // the reader moves on by 12 bytes.
    r.Bytes(uint64_t{sizes[0]} + sizes[1] + sizes[2], &a);
    const uint8_t* b = a + sizes[0];
    const uint8_t* c = b + sizes[1];
    VectorBitmapParts parts{format, item->width, item->height, tables, tableBytes, a, sizes[0], b, sizes[1], c, sizes[2]};
    // An image that does not decode leaves the item without texels: its fills draw nothing.
    item->texels = VectorBitmap_Decode(parts, &item->width, &item->height);
    // The size is cleared to agree with the empty texels. The item still counts as read, so one
    // bad image does not reject the whole sprite.
    if (item->texels.empty()) item->width = item->height = 0;
    return true;
}

bool ReadTimeline(VectorDataReader& r, VectorSprite* out) {
    VectorTimeline& t = out->timeline;
    uint32_t unused, frames;
    // Five words is the least a frame can take: its object count and four bounds.
    if (!r.Word(&unused) || !r.Count(&frames, 5, "a vector timeline's frames run past the data")) return false;
    float b[4];
    for (float& v : b)
        if (!r.Real(&v)) return false;
    // Twentieths of a pixel become pixels, so 400 becomes 20.
    t.xmin = b[0] * 0.05f;
    t.xmax = b[1] * 0.05f;
    t.ymin = b[2] * 0.05f;
    t.ymax = b[3] * 0.05f;
    if (!r.Int(&t.maskCount) || !r.Int(&t.width) || !r.Int(&t.height)) return false;
    // Has to come before the casts to unsigned below, where -1 would turn into a huge count.
    if (t.maskCount < 0) return r.Damage("a vector timeline's mask count is negative");
    t.frames.resize(frames);
    for (VectorFrame& f : t.frames) {
        uint32_t objects;
        if (!r.Word(&objects)) return false;
        for (float& v : f.bounds) {
            if (!r.Real(&v)) return false;
            v *= 0.05f;
        }
        if (!r.Fits(objects, kObjectWords, "a vector frame's objects run past the data")) return false;
        f.objects.resize(objects);
        for (VectorObject& o : f.objects) {
            int32_t w[16] = {};
            // The Fits call above covered all 25 words of each object, so these reads and the
            // matrix cannot fail.
            for (int32_t& v : w) r.Int(&v);
            r.Matrix(&o.matrix);
            o.present = w[0] != 0;
            o.item = w[1];
            o.depth = w[2];
            o.clipDepth = w[3];
            // The first and third colour words change places and the fourth stays. Words 4 to 7
            // holding 100, 200, 300, 256 give multiply = {300, 200, 100, 256}.
            static const int kMultiplyOrder[4] = {6, 5, 4, 7}, kAddOrder[4] = {10, 9, 8, 11};
            for (int k = 0; k < 4; ++k) {
                o.multiply[k] = w[kMultiplyOrder[k]];
                o.add[k] = w[kAddOrder[k]];
            }
            // These four words were read as integers but hold floats, so their bits are copied
            // before scaling.
            for (int k = 0; k < 4; ++k) std::memcpy(&o.bounds[k], &w[12 + k], 4), o.bounds[k] *= 0.05f;
            // Only present objects are checked; the item of an absent one may be out of range and
            // must not be followed.
            if (o.present && (o.item < 0 || o.item >= static_cast<int32_t>(out->items.size())))
                return r.Damage("a vector frame places an item the sprite does not have");
        }
    }
    // Each mask takes at least its length word, which limits the resize. Bytes then checks the
    // contents.
    if (!r.Fits(static_cast<uint32_t>(t.maskCount), 1, "a vector sprite's masks run past the data")) return false;
    out->masks.resize(static_cast<size_t>(t.maskCount));
    for (std::vector<uint8_t>& m : out->masks) {
        uint32_t bytes;
        const uint8_t* p;
        if (!r.Word(&bytes) || !r.Bytes(bytes, &p)) return false;
        // Copied, so the sprite does not point into the input buffer.
        m.assign(p, p + bytes);
    }
    return true;
}

}  // namespace

bool VectorData_Read(const uint8_t* data, size_t size, VectorSprite* out, std::string* error) {
    // Null data counts as zero bytes, so the first Word call fails in the normal way.
    VectorDataReader r(data ? data : reinterpret_cast<const uint8_t*>(""), data ? size : 0);
    // Every failure leaves through here, so the caller gets an empty sprite and never a half-read
    // one.
    const auto fail = [&] {
        if (error) *error = r.Error();
        *out = VectorSprite();
        return false;
    };
    uint32_t head;
    if (!r.Word(&head)) return fail();
    // The low 31 bits are the size of the JPEG tables and the top bit says that a version word
    // follows. 0x80000240 means 576 table bytes with a version; without the top bit the version is
    // 4.
    uint32_t tableBytes = head & 0x7FFFFFFFu;
    out->version = 4;
    if (head & 0x80000000u) {
        uint32_t v;
        if (!r.Word(&v)) return fail();
        out->version = static_cast<int32_t>(v);
    }
    const uint8_t* tables = nullptr;
    if (!r.Bytes(tableBytes, &tables)) return fail();
    uint32_t items;
    if (!r.Count(&items, 2, "a vector sprite's items run past the data")) return fail();
    // Sized once before the loop, so the item reference stays valid while ReadShape looks through
    // the same vector.
    out->items.resize(items);
    for (uint32_t i = 0; i < items; ++i) {
        VectorItem& item = out->items[i];
        if (!r.Int(&item.type) || !r.Int(&item.id)) return fail();
        bool ok = true;
        if (item.type == VECTOR_ITEM_SHAPE) {
            // A bitmap fill resolves its id among the items read before this one.
            ok = ReadShape(r, out->version, out->items, i, &item);
        } else if (item.type == VECTOR_ITEM_BITMAP) {
            ok = ReadBitmap(r, out->version, tables, tableBytes, &item);
        } else {
            item.type = VECTOR_ITEM_OTHER;
        }
        if (!ok) return fail();
    }
    if (!ReadTimeline(r, out)) return fail();
    return true;
}
