// sprite_mask.cpp - bounding boxes and collision masks: computing, decoding the data file's packed
// masks on first use, the mask shapes, and the precise tests of a point, a rectangle, a line, an
// ellipse and another sprite against an instance's mask.
#include <algorithm>
#include <cmath>

#include "draw/image/bitmap32.h"
#include "draw/sprite/sprite.h"
#include "draw/sprite/vector/vector_data.h"
#include "runtime/memory/memory_manager.h"

namespace {
// Rotated tests depend on this rounded value; a more exact one could move a pixel at an edge into
// another cell.
constexpr double kSpriteMaskPi = 3.1415927;

// Alpha is the top byte of a texel: 0x80FFFFFF gives 128.
uint32_t AlphaOf(uint32_t texel) { return texel >> 24; }

// The image's bounds of pixels that are not fully transparent.
SpriteRect ImageBounds(const CBitmap32* b) {
    // The box is a block that the caller has to free, so its four numbers are copied out before
    // MM_FREE. Without a box the default rectangle is returned.
    Bitmap32Box* box = b->GetBoundingBox();
    if (!box) return {};
    const SpriteRect r{box->left, box->top, box->right, box->bottom};
    MM_FREE(box);
    return r;
}

// A mask column or row from a real place: -1 (outside every frame) when it is not a number or
// lies beyond the integers, so that no conversion overflows.
int32_t ToCell(double v) {
    v = std::floor(v);
    // For example 3.7 gives 3 and -0.5 gives -1. Something that is not a number fails the first
    // comparison and also gives -1, which MaskAt treats as outside.
    return v >= 0 && v < 2147483647.0 ? static_cast<int32_t>(v) : -1;
}

// Sine and cosine of the negated angle, since room y grows downward while angles turn
// counterclockwise. For 90 degrees s is about -1 and c about 0.
struct Rotation {
    double s, c;
    explicit Rotation(float angle) {
        const double r = angle * -kSpriteMaskPi / 180.0;
        s = std::sin(r);
        c = std::cos(r);
    }
};
}  // namespace

// ---- boxes ----

void CSprite::ComputeBoundingBox() {
    // The radius is computed before any return, so it is brought up to date for a manual box as
    // well.
    ComputeRadius();
    if (m_bboxMode == SPRITE_BBOX_MANUAL) return;
    // An opaque sprite or a full box covers the whole frame. Right and bottom are the last column
    // and row, so 64 by 32 gives 0, 0, 63, 31. For an opaque sprite this box also stands when the
    // frames cannot be read back below.
    if (!m_transparent || m_bboxMode == SPRITE_BBOX_FULL) m_bbox = {0, 0, m_width - 1, m_height - 1};
    if (m_frameCount == 0) m_bbox = {};
    // A vector sprite has no pixels to measure; its box comes from the timeline's limits, whether
    // the mode is automatic or full.
    if (m_kind == SPRITE_KIND_VECTOR && m_vector) {
        const VectorTimeline& t = m_vector->timeline;
        m_bbox = {VectorTruncate(t.xmin), VectorTruncate(t.ymin), VectorTruncate(t.xmax), VectorTruncate(t.ymax)};
        return;
    }
    if (m_bboxMode != SPRITE_BBOX_AUTOMATIC || m_frameCount == 0) return;
    // A data-file sprite keeps no pixels: its frames are read back from their pages to be measured.
    if (m_bitmaps.empty() && !ExtractBitmaps()) return;
    // Starts inside out, so that the first measured frame replaces all four sides. The result
    // holds all frames together: columns 10 to 20 in one and 5 to 15 in another give 5 to 20.
    SpriteRect box{m_width - 1, m_height - 1, 0, 0};
    for (const CBitmap32* b : m_bitmaps) {
        if (!b) continue;  // a frame added without an image of its own
        const SpriteRect fb = ImageBounds(b);
        box.left = std::min(box.left, fb.left);
        box.top = std::min(box.top, fb.top);
        box.right = std::max(box.right, fb.right);
        box.bottom = std::max(box.bottom, fb.bottom);
    }
    m_bbox = box;
}

void CSprite::SetBoundingBox(SpriteRect box) {
    // A box is taken in manual mode alone, so the mode has to be set before the box. In the other
    // modes the call does nothing.
    if (m_bboxMode == SPRITE_BBOX_MANUAL) m_bbox = box;
}

// Modes outside 0 to 2 and the present mode are ignored. Changing to manual keeps the current box,
// because ComputeBoundingBox returns before it touches it.
void CSprite::SetBoundingBoxMode(int32_t mode) {
    if (mode < 0 || mode > 2 || mode == m_bboxMode) return;
    m_bboxMode = mode;
    ComputeBoundingBox();
}

void CSprite::SetPrecise(bool precise) {
    if (precise == m_precise) return;
    m_precise = precise;
    // Turning precise off also needs this call: GenerateMasks frees the old masks first and then
    // stops at its own test of m_precise.
    if (m_kind == SPRITE_KIND_BITMAP) GenerateMasks();
}

SpriteRect CSprite::GetFrameBounds(int32_t frame) const {
    if (frame < 0 || frame >= m_frameCount) return {};
    if (m_kind == SPRITE_KIND_VECTOR) {
        if (!m_vector || frame >= static_cast<int32_t>(m_vector->timeline.frames.size())) return {};
        const float* b = m_vector->timeline.frames[static_cast<size_t>(frame)].bounds;
        // The bounds array holds left, right, top, bottom, while SpriteRect wants left, top,
        // right, bottom; hence the crossed indices.
        return {VectorTruncate(b[0]), VectorTruncate(b[2]), VectorTruncate(b[1]), VectorTruncate(b[3])};
    }
    if (HasEntries()) {
        const CTPageEntry* e = Entry(frame);
        if (!e) return {};
        // Right and bottom are the position plus the size: an entry at 4 with a width of 10 gives
        // 14, one past its last column, 13.
        return {e->targetX, e->targetY, e->targetX + e->targetWidth, e->targetY + e->targetHeight};
    }
    const CBitmap32* b = FrameImage(frame);
    if (!b) return {};
    return ImageBounds(b);
}

// ---- masks ----

void CSprite::FreeMasks() {
    // Clearing the flag together with the masks lets DecodeStoredMasks unpack the data file's
    // masks again at the next test.
    m_masks.clear();
    m_masksDecoded = false;
}

// Makes one mask per frame from the frame images, one byte per pixel. The old masks go first, so
// each early return leaves the sprite without decoded masks.
void CSprite::GenerateMasks() {
    FreeMasks();
    if (!m_precise || !m_transparent || m_frameCount <= 0 || m_kind != SPRITE_KIND_BITMAP) return;
    // With borrowed entries the masks come from the packed data instead, which DecodeStoredMasks
    // unpacks on the first test.
    if (HasEntries() && !m_ownsEntries) return;
    if (m_bitmaps.size() != static_cast<size_t>(m_frameCount)) return;
    const size_t size = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    m_masks.resize(static_cast<size_t>(m_frameCount));
    for (int32_t f = 0; f < m_frameCount; ++f) {
        const CBitmap32* b = m_bitmaps[static_cast<size_t>(f)];
        SpriteMask& m = m_masks[static_cast<size_t>(f)];
        m.data.assign(size, 0);
        // A missing frame, or one of another size, keeps its zeroed mask and so is never hit.
        // Reading it with the sprite's own size would run past its pixels or mix up its rows.
        if (!b || b->GetWidth() != m_width || b->GetHeight() != m_height) continue;
        for (size_t i = 0; i < size; ++i) m.data[i] = AlphaOf(b->GetPixels()[i]) >= 1 ? 1 : 0;
    }
    m_oneMaskPerFrame = true;
    m_masksDecoded = true;
}

// Alpha must be greater than the tolerance, so with 0 the faintest visible pixel counts. Places
// past the right or bottom edge are clear; x and y must not be negative, as that is not tested.
bool CSprite::FrameHasAlphaAt(int32_t frame, int32_t x, int32_t y, uint32_t tolerance) const {
    const CBitmap32* b = FrameImage(frame);
    if (!b || x >= b->GetWidth() || y >= b->GetHeight()) return false;
    return AlphaOf(b->GetPixels()[static_cast<size_t>(y) * b->GetWidth() + x]) > tolerance;
}

// Sets the box by mode, then fills one mask per frame by shape. The order is fixed, because the
// rectangle, ellipse and diamond are drawn to fit the box just made. Borrowed entries stop the
// call after the decoded masks are dropped.
void CSprite::CollisionMask(bool separate, int32_t mode, SpriteRect box, int32_t shape, uint32_t toleranceWord) {
    if (m_kind != SPRITE_KIND_BITMAP) return;
    FreeMasks();
    if (HasEntries() && !m_ownsEntries) return;
    // The tolerance arrives in the top byte: 0x40000000 gives 64, so pixels with an alpha of 65 or
    // more count.
    const uint32_t tolerance = toleranceWord >> 24;
    const int32_t w = m_width, h = m_height;
    if (mode == SPRITE_BBOX_FULL) {
        m_bbox = {0, 0, w - 1, h - 1};
    } else if (mode == SPRITE_BBOX_MANUAL) {
        // The upper limit is raised to at least 0 because std::clamp needs its limits in order,
        // which an empty sprite would break. On a sprite 64 wide a right side of 200 becomes 63.
        auto clamp = [](int32_t v, int32_t hi) { return std::clamp(v, 0, std::max(hi, 0)); };
        m_bbox = {clamp(box.left, w - 1), clamp(box.top, h - 1), clamp(box.right, w - 1), clamp(box.bottom, h - 1)};
    } else {
        // Starts inside out with right at -1, so a right side still below 0 after the loops means
        // that no pixel passed the tolerance.
        SpriteRect found{w, h, -1, -1};
        for (int32_t f = 0; f < m_frameCount; ++f)
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    if (FrameHasAlphaAt(f, x, y, tolerance)) {
                        found.left = std::min(found.left, x);
                        found.top = std::min(found.top, y);
                        found.right = std::max(found.right, x);
                        found.bottom = std::max(found.bottom, y);
                    }
        m_bbox = found.right < 0 ? SpriteRect{} : found;
        // The entries are trimmed to pixels with an alpha above 0, not by the tolerance: faint
        // pixels may be left out of the box but must still be drawn.
        if (m_ownsEntries) TrimOwnedEntries();
    }
    // The mode is kept with the box it made, so that a later refresh (an added or merged frame)
    // keeps a manual or full box instead of measuring the frames again.
    m_bboxMode = mode;
    const size_t size = static_cast<size_t>(std::max(w, 0)) * static_cast<size_t>(std::max(h, 0));
    m_masks.assign(static_cast<size_t>(std::max(m_frameCount, 0)), SpriteMask{});
    // The extra half makes the pixels on the edge belong to the shape. For a box from 0 to 10, cx
    // is 5 and rx 5.5, so column 10 gives u = 5 / 5.5, about 0.91, and is solid on the middle row.
    const int32_t cx = (m_bbox.left + m_bbox.right) / 2, cy = (m_bbox.top + m_bbox.bottom) / 2;
    const double rx = cx - m_bbox.left + 0.5, ry = cy - m_bbox.top + 0.5;
    for (int32_t f = 0; f < m_frameCount; ++f) {
        std::vector<uint8_t>& m = m_masks[static_cast<size_t>(f)].data;
        m.assign(size, 0);
        if (shape == SPRITE_SHAPE_PRECISE) {
            // The precise shape looks at the whole frame and does not use m_bbox, so a manual box
            // does not cut the mask.
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) m[static_cast<size_t>(y) * w + x] = FrameHasAlphaAt(f, x, y, tolerance);
        } else if (shape >= SPRITE_SHAPE_RECTANGLE && shape <= SPRITE_SHAPE_DIAMOND) {
            for (int32_t y = std::max(m_bbox.top, 0); y <= std::min(m_bbox.bottom, h - 1); ++y)
                for (int32_t x = std::max(m_bbox.left, 0); x <= std::min(m_bbox.right, w - 1); ++x) {
                    bool solid = true;
                    if (shape != SPRITE_SHAPE_RECTANGLE) {
                        // Distances are measured in half widths from the centre. At a corner of a
                        // square box from 0 to 10, u and v are both about 0.91, so the ellipse sum
                        // is about 1.65 and the corner stays empty.
                        const double u = (x - cx) / rx, v = (y - cy) / ry;
                        solid = rx > 0 && ry > 0 &&
                                (shape == SPRITE_SHAPE_ELLIPSE ? u * u + v * v < 1 : std::fabs(v) + std::fabs(u) < 1);
                    }
                    m[static_cast<size_t>(y) * w + x] = solid;
                }
        }
        if (!separate && f > 0)
            for (size_t i = 0; i < size; ++i) m[i] |= m_masks[0].data[i];
    }
    m_oneMaskPerFrame = true;
    m_masksDecoded = true;
}

// Narrows each owned entry to the visible pixels of its frame, so less is drawn while the image
// stays in its place. The frame width and height are not changed.
void CSprite::TrimOwnedEntries() {
    for (size_t f = 0; f < m_ownedEntries.size(); ++f) {
        const CBitmap32* b = FrameImage(static_cast<int32_t>(f));
        if (!b) continue;  // a frame without an image of its own keeps its entry
        SpriteRect r{b->GetWidth(), b->GetHeight(), -1, -1};
        for (int32_t y = 0; y < b->GetHeight(); ++y)
            for (int32_t x = 0; x < b->GetWidth(); ++x)
                if (FrameHasAlphaAt(static_cast<int32_t>(f), x, y, 0)) {
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x);
                    r.bottom = std::max(r.bottom, y);
                }
        CTPageEntry& e = m_ownedEntries[f];
        // A frame without a visible pixel keeps a target of 1 by 1 instead of a negative size.
        if (r.right < 0) {
            e.targetX = e.targetY = 0;
            e.targetWidth = e.targetHeight = 1;
            continue;
        }
        // Measured from where the stored image starts now, so that trimming a trimmed entry
        // again keeps it where it is.
        e.sourceX = static_cast<int16_t>(e.sourceX + r.left - e.targetX);
        e.sourceY = static_cast<int16_t>(e.sourceY + r.top - e.targetY);
        e.targetX = static_cast<int16_t>(r.left);
        e.targetY = static_cast<int16_t>(r.top);
        // Both sides are inside the rectangle, hence the 1: columns 4 to 13 make a width of 10.
        e.sourceWidth = e.targetWidth = static_cast<int16_t>(r.right - r.left + 1);
        e.sourceHeight = e.targetHeight = static_cast<int16_t>(r.bottom - r.top + 1);
    }
}

// The mask tests call this before they look at a mask. The work is done once and kept, even though
// the method is const; it does nothing when masks exist already or no packed ones were given.
void CSprite::DecodeStoredMasks() const {
    if (m_masksDecoded || m_storedMaskCount <= 0 || !m_storedMasks) return;
    // The data may hold fewer masks than frames. A single mask for 8 frames serves them all, since
    // Mask() wraps the frame number.
    m_oneMaskPerFrame = m_storedMaskCount == m_frameCount;
    const int32_t w = m_width, h = m_height;
    // Each row is filled up to whole bytes, so a width of 10 takes 2 bytes. The pointer runs on
    // from row to row and mask to mask without a gap.
    const size_t rowBytes = static_cast<size_t>((w + 7) / 8);
    const uint8_t* p = m_storedMasks;
    m_masks.assign(static_cast<size_t>(m_storedMaskCount), SpriteMask{});
    for (SpriteMask& m : m_masks) {
        m.data.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        // The leftmost pixel is the highest bit: column 0 is bit 7 of the first byte, column 9 is
        // bit 6 of the second.
        for (int32_t y = 0; y < h; ++y, p += rowBytes)
            for (int32_t x = 0; x < w; ++x) m.data[static_cast<size_t>(y) * w + x] = (p[x / 8] >> (7 - x % 8)) & 1;
    }
    m_masksDecoded = true;
}

// The pointer leads into m_masks and must not be kept past a call that frees or rebuilds the
// masks. Null means that nothing is decoded yet.
const SpriteMask* CSprite::Mask(int32_t frame) const {
    if (!m_masksDecoded || m_masks.empty()) return nullptr;
    const int32_t n = static_cast<int32_t>(m_masks.size());
    // The remainder takes the sign of the frame in C++: with 4 masks, frame -1 gives -1 and is
    // moved to 3.
    int32_t i = frame % n;
    if (i < 0) i += n;
    return &m_masks[static_cast<size_t>(i)];
}

// Anything outside the frame reads as 0, including the -1 from ToCell. The row step is m_width, so
// the masks have to be rebuilt whenever the sprite's size changes.
uint8_t CSprite::MaskAt(int32_t frame, int32_t column, int32_t row) const {
    if (column < 0 || row < 0 || column >= m_width || row >= m_height) return 0;
    const SpriteMask* m = Mask(frame);
    if (!m || m->data.empty()) return 0;
    return m->data[static_cast<size_t>(row) * m_width + column];
}

// The rotated form: a room pixel's offset from the instance position into the mask.
bool CSprite::HitRotated(int32_t frame, double dx, double dy, float xscale, float yscale, float angle) const {
    if (xscale == 0 || yscale == 0) return false;
    const Rotation r(angle);
    // Undoes the drawing in reverse order: turn back, divide by the scale, add the origin. At 90
    // degrees a pixel 10 above the instance has dy = -10, which gives a column 10 to the right of
    // the origin.
    return MaskAt(frame, ToCell((dx * r.c + dy * r.s) / xscale + m_xorigin), ToCell((dy * r.c - dx * r.s) / yscale + m_yorigin)) != 0;
}

// ---- single-sprite tests ----

bool CSprite::PointInMask(int32_t frame, const InstanceBox&, int32_t x, int32_t y, float xscale, float yscale,
                          float angle, int32_t px, int32_t py) const {
    DecodeStoredMasks();
    // Without masks the sprite counts as solid, so the answer is yes; the caller is expected to
    // have compared the boxes. The box argument is not used here.
    if (!m_masksDecoded) return true;
    if (m_frameCount <= 0) return false;
    // The half step measures from the pixel's centre. At x 100 with scale 2 and origin 0, pixel
    // 101 gives 1.5 / 2 = 0.75, column 0, and pixel 102 gives 1.25, column 1.
    const double dx = px - (x - 0.5), dy = py - (y - 0.5);
    // Must come before the division on the next line; a sprite scaled to nothing cannot be hit.
    if (xscale == 0 || yscale == 0) return false;
    if (std::fabs(angle) < 0.0001f) return MaskAt(frame, ToCell(dx / xscale + m_xorigin), ToCell(dy / yscale + m_yorigin)) != 0;
    return HitRotated(frame, dx, dy, xscale, yscale, angle);
}

bool CSprite::RectInMask(int32_t frame, const InstanceBox& box, float x, float y, float xscale, float yscale,
                         float angle, SpriteRect rect) const {
    DecodeStoredMasks();
    if (!m_masksDecoded) return true;
    if (m_frameCount <= 0) return false;
    // Only the overlap of the instance's box and the rectangle is walked. Without an overlap l is
    // greater than r, or t greater than b, so the loops do not run and the answer is no.
    const int32_t l = std::max(box.left, rect.left), r = std::min(box.right, rect.right);
    const int32_t t = std::max(box.top, rect.top), b = std::min(box.bottom, rect.bottom);
    // An unscaled, unturned sprite needs no sine, cosine or division per pixel; the test is
    // otherwise the same.
    const bool plain = xscale == 1.0f && yscale == 1.0f && std::fabs(angle) < 0.0001f;
    for (int32_t i = l; i <= r; ++i)
        for (int32_t j = t; j <= b; ++j) {
            const double dx = i - (x - 0.5), dy = j - (y - 0.5);
            if (plain) {
                // Floor, not truncation: a pixel half a step left of or above the frame stays outside.
                if (MaskAt(frame, ToCell(dx + m_xorigin), ToCell(dy + m_yorigin))) return true;
            } else if (HitRotated(frame, dx, dy, xscale, yscale, angle)) {
                return true;
            }
        }
    return false;
}

bool CSprite::LineInMask(int32_t frame, const InstanceBox& box, float x, float y, float xscale, float yscale,
                         float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    // A level or upright line is a rectangle one pixel thick. Taking it out here also keeps both
    // slopes below from dividing by zero. The x values must already be in order, which
    // CollisionLine sees to.
    if (x1 == x2 || y1 == y2)
        return RectInMask(frame, box, x, y, xscale, yscale, angle, {x1, std::min(y1, y2), x2, std::max(y1, y2)});
    DecodeStoredMasks();
    if (!m_masksDecoded) return true;
    if (m_frameCount <= 0) return false;
    auto hits = [&](double sx, double sy) { return HitRotated(frame, sx - (x - 0.5), sy - (y - 0.5), xscale, yscale, angle); };
    if (std::abs(x2 - x1) < std::abs(y2 - y1)) {
        // Steep: one sample per row, from the end with the smaller y.
        const int32_t ax = y1 < y2 ? x1 : x2, ay = std::min(y1, y2), by = std::max(y1, y2), bx = y1 < y2 ? x2 : x1;
        // From 0, 0 to 10, 40 the slope is 0.25, so row 20 is tested at x = 5. Stepping along the
        // longer axis leaves no row out.
        const double slope = static_cast<double>(bx - ax) / (by - ay);
        for (int32_t j = std::max(ay, box.top); j <= std::min(by, box.bottom); ++j)
            if (hits(ax + (j - ay) * slope, j)) return true;
    } else {
        // One sample per column, walking from x1 up to x2, so the loop relies on x1 being the
        // smaller. From 0, 0 to 40, 10, column 20 is tested at y = 5.
        const double slope = static_cast<double>(y2 - y1) / (x2 - x1);
        for (int32_t i = std::max(x1, box.left); i <= std::min(x2, box.right); ++i)
            if (hits(i, y1 + (i - x1) * slope)) return true;
    }
    return false;
}

bool CSprite::EllipseInMask(int32_t frame, const InstanceBox& box, int32_t x, int32_t y, float xscale, float yscale,
                            float angle, SpriteRect rect) const {
    DecodeStoredMasks();
    if (!m_masksDecoded) return true;
    if (m_frameCount <= 0) return false;
    const int32_t ox = (rect.left + rect.right) / 2, oy = (rect.top + rect.bottom) / 2;
    // The halves are whole numbers: a rectangle from 0 to 11 has a half width of 5, the same as
    // one from 0 to 10.
    const double rx = (rect.right - rect.left) / 2, ry = (rect.bottom - rect.top) / 2;
    const int32_t l = std::max(box.left, rect.left), r = std::min(box.right, rect.right);
    const int32_t t = std::max(box.top, rect.top), b = std::min(box.bottom, rect.bottom);
    const bool plain = xscale == 1.0f && yscale == 1.0f && std::fabs(angle) < 0.0001f;
    for (int32_t i = l; i <= r; ++i)
        for (int32_t j = t; j <= b; ++j) {
            // A rectangle too thin to have a half width or height skips the ellipse equation, and
            // all its pixels are tested.
            if (rx > 0 && ry > 0) {
                const double u = (i - ox) / rx, v = (j - oy) / ry;
                if (u * u + v * v > 1) continue;
            }
            if (plain) {
                // No half step is needed here: x, y and the origin are whole numbers, so the floor
                // gives the same cell with or without it.
                if (MaskAt(frame, ToCell(double(i) - x + m_xorigin), ToCell(double(j) - y + m_yorigin))) return true;
            } else if (HitRotated(frame, i - (x - 0.5), j - (y - 0.5), xscale, yscale, angle)) {
                return true;
            }
        }
    return false;
}

// ---- sprite against sprite ----

bool CSprite::SpriteInMask(int32_t frame, const InstanceBox& box, int32_t x, int32_t y, float xscale, float yscale,
                           float angle, const CSprite* other, int32_t otherFrame, const InstanceBox& otherBox, int32_t ox,
                           int32_t oy, float oxscale, float oyscale, float oangle) const {
    // No other sprite, or one without frames, means no hit. The scale test below it protects the
    // divisions in the hit function.
    if (!other || m_frameCount <= 0 || other->m_frameCount <= 0) return false;
    if (xscale == 0 || yscale == 0 || oxscale == 0 || oyscale == 0) return false;
    DecodeStoredMasks();
    other->DecodeStoredMasks();
    const bool unit = xscale == 1 && yscale == 1 && oxscale == 1 && oyscale == 1 && angle == 0 && oangle == 0;
    // Any angle other than exactly 0 on either sprite sends both through the turned form; there is
    // no small tolerance as in PointInMask.
    const bool rotated = angle != 0 || oangle != 0;
    // Tells whether the room pixel i, j falls on a solid cell of one sprite. A sprite without
    // masks is solid over its whole frame, so a masked and an unmasked sprite can be tested
    // together.
    auto hit = [rotated, unit](const CSprite* s, int32_t f, int32_t px, int32_t py, float xs, float ys, float a,
                               int32_t i, int32_t j) -> bool {
        const bool masked = s->MaskCount() > 0;
        int32_t column, row;
        if (unit) {
            column = ToCell(double(s->m_xorigin) - px + i);
            row = ToCell(double(s->m_yorigin) - py + j);
        } else {
            // A mirrored sprite ends one pixel before its position. At 100 with scale -1 and
            // origin 0, bx is 99: pixel 99 gives column 0, 98 gives column 1, and 100 gives -1,
            // which is outside.
            const double bx = xs < 0 ? px - 1 : px, by = ys < 0 ? py - 1 : py;
            if (rotated) {
                const Rotation r(a);
                const double dx = i - bx, dy = j - by;
                const double c = (dx * r.c + dy * r.s) / xs + s->m_xorigin;
                const double rr = (dy * r.c - dx * r.s) / ys + s->m_yorigin;
                // The range is tested before the conversion, so no huge value is cast and
                // truncation equals the floor. Written as a negated test, it also turns away
                // values that are not numbers.
                if (!(c >= 0 && c < s->m_width && rr >= 0 && rr < s->m_height)) return false;
                column = static_cast<int32_t>(c);
                row = static_cast<int32_t>(rr);
            } else {
                // Truncation toward zero would fold -0.5 into column 0: outside stays outside.
                column = ToCell((i - bx) * (1.0 / xs) + s->m_xorigin);
                row = ToCell((j - by) * (1.0 / ys) + s->m_yorigin);
            }
        }
        if (column < 0 || row < 0 || column >= s->m_width || row >= s->m_height) return false;
        return !masked || s->MaskAt(f, column, row) != 0;
    };
    // A shared pixel must lie in both boxes, sides included, so the boxes have to enclose the
    // drawn sprites or hits are missed.
    const int32_t l = std::max(box.left, otherBox.left), r = std::min(box.right, otherBox.right);
    const int32_t t = std::max(box.top, otherBox.top), b = std::min(box.bottom, otherBox.bottom);
    for (int32_t i = l; i <= r; ++i)
        for (int32_t j = t; j <= b; ++j)
            if (hit(this, frame, x, y, xscale, yscale, angle, i, j) &&
                hit(other, otherFrame, ox, oy, oxscale, oyscale, oangle, i, j))
                return true;
    return false;
}

// ---- the instances' seam ----

bool CSprite::CollisionPoint(const MaskPlacement& at, int32_t px, int32_t py) const {
    return PointInMask(at.frame, at.box, at.x, at.y, at.xscale, at.yscale, at.angle, px, py);
}

bool CSprite::CollisionRectangle(const MaskPlacement& at, int32_t l, int32_t t, int32_t r, int32_t b) const {
    return RectInMask(at.frame, at.box, static_cast<float>(at.x), static_cast<float>(at.y), at.xscale, at.yscale,
                      at.angle, {l, t, r, b});
}

bool CSprite::CollisionLine(const MaskPlacement& at, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    // LineInMask walks from x1 to x2 and needs them in order. Both ends are exchanged whole, so
    // the line itself stays the same.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    return LineInMask(at.frame, at.box, static_cast<float>(at.x), static_cast<float>(at.y), at.xscale, at.yscale,
                      at.angle, x1, y1, x2, y2);
}

bool CSprite::CollisionEllipse(const MaskPlacement& at, int32_t l, int32_t t, int32_t r, int32_t b) const {
    return EllipseInMask(at.frame, at.box, at.x, at.y, at.xscale, at.yscale, at.angle, {l, t, r, b});
}

bool CSprite::CollisionSprite(const MaskPlacement& at, const IMaskSprite* other, const MaskPlacement& otherAt) const {
    // A mask sprite of another class, or a null one, becomes null here, and SpriteInMask answers
    // no for it.
    const auto* o = dynamic_cast<const CSprite*>(other);
    return SpriteInMask(at.frame, at.box, at.x, at.y, at.xscale, at.yscale, at.angle, o, otherAt.frame, otherAt.box,
                        otherAt.x, otherAt.y, otherAt.xscale, otherAt.yscale, otherAt.angle);
}
