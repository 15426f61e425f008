// sprite.cpp - the sprite's life: defaults, clearing, reading one SPRT record and making frames
// from a strip of texels at run time.
#include "draw/sprite/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "draw/image/bitmap32.h"
#include "draw/image/bitmap_texture.h"
#include "draw/skeleton/skeleton_instance.h"
#include "draw/skeleton/skeleton_sprite.h"
#include "runtime/support/console.h"
#include "draw/sprite/sprite_table.h"
#include "draw/sprite/vector/vector_data.h"
#include "gfx/device/device.h"
#include "gfx/texture/texture_table.h"
#include "runtime/code/data_image.h"
#include "runtime/instance/instance.h"

namespace {

// Fills a sprite from a data-file record, a skeleton file, a strip of texels or a list of page
// entries, and then answers questions about its frames. Every one of these paths goes through
// Clear, which releases the old contents and restores the defaults. For a record, the fixed head
// is read first and the kind then picks the skeleton, vector or bitmap reader, with offsets
// checked by RecordReader. Bitmap records keep pointers into the data image, so the image must
// outlive the sprite; Entry decodes them on first use. CreateTextures is a separate step for
// sprites with their own bitmaps.
uint32_t Word(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Reads of the record, each checked against the chunk's end.
class RecordReader {
public:
    RecordReader(const DataImage& image, size_t start, size_t limit) : m_image(image), m_start(start), m_limit(limit) {}
    // Subtracts instead of adding, so huge offsets from the file cannot wrap round. With start 100
    // and limit 160, offset 56 with 4 bytes fits exactly and offset 57 does not. Zero bytes at the
    // very end also fit.
    bool Fits(size_t offset, size_t bytes) const {
        return m_start <= m_limit && offset <= m_limit - m_start && bytes <= m_limit - m_start - offset;
    }
    bool U32(size_t offset, uint32_t* out) const {
        // On failure `out` is left untouched, so callers must test the result before using it.
        if (!Fits(offset, 4)) return false;
        *out = Word(m_image.Data() + m_start + offset);
        return true;
    }
    bool I32(size_t offset, int32_t* out) const {
        uint32_t v;
        if (!U32(offset, &v)) return false;
        *out = static_cast<int32_t>(v);
        return true;
    }
    // Does no check of its own: call Fits for the range first.
    const uint8_t* At(size_t offset) const { return m_image.Data() + m_start + offset; }
    // Bytes of the record from `offset` to the chunk's end (0 past it).
    size_t Left(size_t offset) const { return Fits(offset, 0) ? m_limit - m_start - offset : 0; }

private:
    // Held by reference, so a reader must not outlive the image it was made from.
    const DataImage& m_image;
    size_t m_start, m_limit;
};

// Returns false so that a caller can report and leave in one statement; a null `error` is allowed.
bool Fail(std::string* error, const char* what) {
    if (error) *error = what;
    return false;
}

}  // namespace

// Clear frees what it finds, so the members it releases must already hold their initial values
// when this runs.
CSprite::CSprite() { Clear(); }

CSprite::~CSprite() { Clear(); }

// The skeleton body: version, text lengths, then the version's texture words and bytes. A record
// whose data cannot be used keeps an unusable skeleton and says why.
void CSprite::LoadSkeletonRecord(const void* readerPointer, size_t body, size_t size) {
    // Passed as an untyped pointer because RecordReader is local to this source file; Load is the
    // caller and hands over its own reader.
    const RecordReader& r = *static_cast<const RecordReader*>(readerPointer);
    m_skeleton = new CSkeletonSprite();
    // Words 0 to 2 are the version and the lengths of the JSON and atlas texts. Word 3 is the
    // image count in version 2 and the image length in older versions, where words 4 and 5 add
    // width and height.
    uint32_t words[6] = {};
    bool ok = true;
    for (size_t i = 0; i < 3; ++i) ok = ok && r.U32(body + i * 4, &words[i]);
    std::string error;
    if (!ok) {
        error = "the skeleton record runs past the chunk";
    } else if (words[0] >= 2) {
        // Version 2 has a 16-byte header: with `body` at 76 the texts start at 92, and the loader
        // may read the remaining size - 92 bytes.
        ok = words[0] == 2 && r.U32(body + 12, &words[3]);
        if (!ok) error = words[0] > 2 ? "unknown skeleton data version" : "the skeleton record runs past the chunk";
        else if (r.Fits(body + 16, 0))
            ok = m_skeleton->LoadFromData(r.At(body + 16), size - body - 16, words[1], words[2], words[3]);
    } else {
        // Versions 0 and 1 have a 24-byte header, three words longer than the common part less one
        // shared word, so the texts start at body + 24.
        ok = r.U32(body + 12, &words[3]) && r.U32(body + 16, &words[4]) && r.U32(body + 20, &words[5]) && r.Fits(body + 24, 0);
        if (!ok) error = "the skeleton record runs past the chunk";
        else ok = m_skeleton->LoadFromDataOld(r.At(body + 24), size - body - 24, words[1], words[2], words[3], words[4], words[5]);
    }
    // Holds only errors found in this method. Those found by the loaders stay in LastError, and
    // ReportSkeletonError falls back to them when this string is empty.
    if (!m_skeleton->IsLoaded() && !error.empty()) m_skeletonError = error;
}

void CSprite::ReportSkeletonError() {
    if (!m_skeleton || m_skeleton->IsLoaded()) return;
    // A message too long for the buffer is cut off by snprintf, which still ends it with a zero.
    char message[1024];
    std::snprintf(message, sizeof message, "Spine Error Detected: %s - %s\n", m_name ? m_name : "",
                  m_skeletonError.empty() ? m_skeleton->LastError().c_str() : m_skeletonError.c_str());
    const std::string bangs(77, '!');
    DebugConsole->Output("%s\n%s\n%s%s\n%s\n", bangs.c_str(), bangs.c_str(), message, bangs.c_str(), bangs.c_str());
}

// The caller owns the new pose. Null is returned unless the skeleton has both its atlas and its
// data.
ISkeletonPose* CSprite::NewPose() const {
    return m_kind == SPRITE_KIND_SKELETON && m_skeleton && m_skeleton->IsLoaded() ? new CSkeletonInstance(m_skeleton)
                                                                                  : nullptr;
}

bool CSprite::PoseIsCurrent(const ISkeletonPose* pose) const {
    // The cast gives null for a null pose and for a pose of another class; both count as not
    // current.
    const auto* state = dynamic_cast<const CSkeletonInstance*>(pose);
    // Skeleton data outlives every pose made from it, so a pose of released data can never
    // match data loaded later at the same address.
    return state && m_kind == SPRITE_KIND_SKELETON && m_skeleton && state->Sprite() == m_skeleton;
}

int32_t CSprite::PoseFrameCount(const ISkeletonPose* pose, int32_t track) const {
    const auto* state = dynamic_cast<const CSkeletonInstance*>(pose);
    const float frames = state ? state->GetFrameCount(this, track) : 0;
    // Clamped before the cast, since converting a float outside the integer range is undefined:
    // 12.7 gives 12, while negative values and NaN give 0.
    return frames >= 2147483647.0f ? 2147483647 : frames > 0 ? static_cast<int32_t>(frames) : 0;
}

// The sprite becomes a skeleton sprite even when the files cannot be read; it then holds an
// unloaded skeleton and NewPose returns null.
bool CSprite::LoadSkeletonFromFile(const char* path) {
    Clear();
    m_kind = SPRITE_KIND_SKELETON;
    Sprite_NoteSkeletonKind();
    m_frameCount = SPRITE_SKELETON_FRAMES;
    m_skeleton = new CSkeletonSprite();
    return m_skeleton->LoadFromFile(path);
}

void CSprite::FindSkeletonSlots(CInstance* inst, float x, float y, int32_t list) const {
    // The test point is (x, y); the instance supplies the position, scale, angle and frame at
    // which the skeleton is tested.
    if (!m_skeleton || !inst) return;
    m_skeleton->FindSlots(inst, nullptr, nullptr, inst->image_index, inst->x, inst->y, inst->ImageXScale(),
                          inst->ImageYScale(), inst->ImageAngle(), x, y, list, this);
}

void CSprite::Clear() {
    // Release may delete the skeleton or leave it to its last pose, so the pointer is dropped at
    // once in either case.
    CSkeletonSprite::Release(m_skeleton);
    m_skeleton = nullptr;
    m_skeletonError.clear();
    FreeVectorData();
    m_fromDataFile = false;
    m_ownedEntries.clear();
    m_ownsEntries = false;
    for (CBitmap32* b : m_bitmaps) delete b;
    m_bitmaps.clear();
    FreeTextures();
    m_textures.clear();
    m_frameCount = 0;
    m_bbox = {};
    m_width = m_height = 1;
    m_transparent = m_smooth = m_preload = true;
    m_bboxMode = SPRITE_BBOX_AUTOMATIC;
    m_precise = true;
    m_rotatedBox = false;
    m_xorigin = m_yorigin = 0;
    m_radius = 0;
    // These are pointers into the data image, so they are forgotten, not freed. The decoded flag
    // must fall with them, or Entry would not decode the next record's entries.
    m_entryRecords.clear();
    m_decodedEntries.clear();
    m_entriesDecoded = false;
    FreeMasks();
    // Also points into the data image, so it is never freed here.
    m_storedMasks = nullptr;
    m_storedMaskCount = 0;
    m_oneMaskPerFrame = true;
    m_speed = 30.0f;
    m_speedType = 0;
    // Name and index are reset too, so they have to be set after a load, not before it.
    m_name = nullptr;
    m_index = 0;
    m_kind = SPRITE_KIND_BITMAP;
}

bool CSprite::Load(const DataImage& image, size_t record, size_t limit, bool version2, std::string* error) {
    Clear();
    // The limit is cut to the image size, so a chunk end beyond the file cannot let a read
    // through.
    const RecordReader r(image, record, std::min(limit, image.Size()));
    // The fixed head is 15 words, 60 bytes. Word 0 is read but not used here.
    int32_t head[15];
    for (int i = 0; i < 15; ++i)
        if (!r.I32(static_cast<size_t>(i) * 4, &head[i])) return Fail(error, "a sprite record runs past the chunk");
    m_width = head[1];
    m_height = head[2];
    // The record keeps these four words in another order than the box does, hence 3, 6, 4, 5; do
    // not sort them.
    m_bbox = {head[3], head[6], head[4], head[5]};
    m_transparent = head[7] != 0;
    m_smooth = head[8] != 0;
    m_preload = head[9] != 0;
    m_bboxMode = head[10];
    // Word 11 is a mode: 1 is precise, 2 a rotated box, and any other value leaves both flags off,
    // which CollisionKind reports as a plain rectangle.
    m_precise = head[11] == 1;
    m_rotatedBox = head[11] == 2;
    m_xorigin = head[12];
    m_yorigin = head[13];

    int32_t frames = head[14];
    size_t body = 60;
    // A frame count of -1 marks the extended layout: the kind is at 64 and, in version 2, speed
    // and speed type at 68 and 72. The body then begins at 76, or at 68 without the speed words.
    if (frames == -1) {
        uint32_t kind;
        if (!r.U32(64, &kind)) return Fail(error, "a sprite record runs past the chunk");
        m_kind = static_cast<int32_t>(kind);
        if (m_kind == SPRITE_KIND_SKELETON) Sprite_NoteSkeletonKind();
        if (version2) {
            uint32_t speed;
            int32_t speedType;
            if (!r.U32(68, &speed) || !r.I32(72, &speedType)) return Fail(error, "a sprite record runs past the chunk");
            // Copies the bits, not the number: the word 0x41F00000 becomes 30.0.
            std::memcpy(&m_speed, &speed, 4);
            m_speedType = speedType;
            body = 76;
        } else {
            body = 68;
        }
        frames = 0;
    }
    if (m_kind == SPRITE_KIND_SKELETON) {
        m_frameCount = SPRITE_SKELETON_FRAMES;
        const size_t end = std::min(limit, image.Size());
        // A skeleton that cannot be used does not fail the load; the sprite stays and
        // ReportSkeletonError tells of it later.
        LoadSkeletonRecord(&r, body, end > record ? end - record : 0);
        return true;
    }
    if (m_kind == SPRITE_KIND_VECTOR) return LoadVectorRecord(image, record, std::min(limit, image.Size()), body, error);
    if (m_kind != SPRITE_KIND_BITMAP) {
        // A kind this runner does not know has no frames.
        return true;
    }
    // Here the true count follows the extended head: it is read at 76 and the frame list starts at
    // 80. Testing word 14 again keeps a plain record with zero frames from taking this path.
    if (frames == 0 && version2 && head[14] == -1) {
        if (!r.I32(body, &frames)) return Fail(error, "a sprite record runs past the chunk");
        body += 4;
    }
    // Must come before the casts to size_t below, which would turn a negative count into a huge
    // one.
    if (frames < 0) return Fail(error, "a sprite's frame count is negative");
    if (!r.Fits(body, static_cast<size_t>(frames) * 4)) return Fail(error, "a sprite's frame list runs past the chunk");
    m_entryRecords.assign(static_cast<size_t>(frames), nullptr);
    for (int32_t i = 0; i < frames; ++i) {
        const uint32_t offset = Word(r.At(body + static_cast<size_t>(i) * 4));
        // Offset 0 means a frame without an entry. Its null slot stays, so later frames keep their
        // numbers and Entry returns null for it.
        if (offset == 0) continue;
        if (!image.InRange(offset, TPAGE_ENTRY_BYTES)) {
            m_entryRecords.clear();
            return Fail(error, "a sprite frame's texture-page entry lies outside the file");
        }
        // Only the address is kept for now; Entry decodes the record later.
        m_entryRecords[static_cast<size_t>(i)] = image.Data() + offset;
    }
    m_frameCount = frames;
    body += static_cast<size_t>(frames) * 4;

    uint32_t maskCount = 0;
    if (!r.U32(body, &maskCount)) {
        // The frame count and entries are already set at this point, so a failure has to clear the
        // sprite instead of leaving it half filled.
        Clear();
        return Fail(error, "a sprite's mask count runs past the chunk");
    }
    body += 4;
    if (maskCount > 0) {
        if (m_width <= 0 || m_height <= 0) {
            Clear();
            return Fail(error, "a sprite with masks has no size");
        }
        // One bit per texel, with rows padded to whole bytes: width 17 and height 10 take 3 * 10 =
        // 30 bytes per mask.
        const size_t bytes = (static_cast<size_t>(m_width) + 7) / 8 * static_cast<size_t>(m_height);
        // Makes sure that the product passed to Fits cannot wrap to a small number and pass the
        // check.
        if (bytes != 0 && maskCount > (SIZE_MAX / bytes)) {
            Clear();
            return Fail(error, "a sprite's masks run past the chunk");
        }
        if (!r.Fits(body, bytes * maskCount)) {
            Clear();
            return Fail(error, "a sprite's masks run past the chunk");
        }
        // The masks are used in place and not copied, so they too depend on the image staying
        // loaded.
        m_storedMasks = r.At(body);
        m_storedMaskCount = static_cast<int32_t>(maskCount);
        // Four masks for four frames are one each; any count that differs from the frame count
        // turns this off.
        m_oneMaskPerFrame = static_cast<int32_t>(maskCount) == m_frameCount;
    }
    // Needs the size and origin from the head, so it comes after them.
    ComputeRadius();
    return true;
}

bool CSprite::LoadVectorRecord(const DataImage& image, size_t record, size_t limit, size_t body, std::string* error) {
    const RecordReader r(image, record, limit);
    // Version 8 and later list the page entries the vector data's images are drawn from.
    uint32_t version;
    if (!r.U32(body, &version)) return Fail(error, "a sprite record runs past the chunk");
    body += 4;
    // Before version 8 there is no entry list, and the vector data follows the version word
    // directly.
    if (version >= 8) {
        uint32_t count;
        if (!r.U32(body, &count)) return Fail(error, "a sprite record runs past the chunk");
        body += 4;
        if (!r.Fits(body, static_cast<size_t>(count) * 4)) return Fail(error, "a sprite's frame list runs past the chunk");
        m_entryRecords.assign(count, nullptr);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t offset = Word(r.At(body + static_cast<size_t>(i) * 4));
            if (offset == 0) continue;
            if (!image.InRange(offset, TPAGE_ENTRY_BYTES)) {
                Clear();
                return Fail(error, "a sprite frame's texture-page entry lies outside the file");
            }
            m_entryRecords[i] = image.Data() + offset;
        }
        body += static_cast<size_t>(count) * 4;
    }
    // Raised only around LoadVector and lowered on success and failure alike.
    m_fromDataFile = true;
    // The loader gets the bytes up to the chunk's end, since the record states no length of its
    // own here.
    const bool loaded = LoadVector(r.At(body), r.Left(body), m_xorigin, m_yorigin, error);
    m_fromDataFile = false;
    if (!loaded) Clear();
    return loaded;
}

void CSprite::ComputeRadius() {
    // The radius is the distance from the origin to the farthest corner, rounded up. A 64 by 48
    // sprite gives 40 with its origin at (32, 24) and 80 with it at (0, 0). Doubles keep the
    // squares from overflowing.
    const double w = m_width, h = m_height, ox = m_xorigin, oy = m_yorigin;
    const double d[4] = {std::sqrt(ox * ox + oy * oy), std::sqrt((w - ox) * (w - ox) + oy * oy),
                         std::sqrt(ox * ox + (h - oy) * (h - oy)), std::sqrt((w - ox) * (w - ox) + (h - oy) * (h - oy))};
    double best = 0;
    for (double v : d) best = std::max(best, std::ceil(v));
    // Sizes and origins come from the data file: a radius past the integer range stops at its top.
    m_radius = best >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(best);
}

void CSprite::SetOrigin(int32_t x, int32_t y) {
    m_xorigin = x;
    m_yorigin = y;
    // The radius is measured from the origin, so it must be worked out again whenever the origin
    // moves.
    ComputeRadius();
}

// Cuts a strip of frames lying side by side into one bitmap each. A strip 100 wide with 3 frames
// gives a width of 33; frame 2 starts at column 66 and the last column is left out.
bool CSprite::SetFrameImages(const uint32_t* strip, int32_t stripWidth, int32_t stripHeight, int32_t count,
                             bool precise, bool transparent, int32_t xorigin, int32_t yorigin) {
    // A strip narrower than the count would give frames of width 0.
    if (!strip || count < 1 || stripWidth < count || stripHeight < 1) return false;
    const int32_t w = stripWidth / count, h = stripHeight;
    // All bitmaps are made before Clear runs, so when one fails the sprite keeps its old contents.
    std::vector<CBitmap32*> images;
    for (int32_t f = 0; f < count; ++f) {
        auto* b = new CBitmap32(w, h, 0);
        if (!b->IsValid()) {
            delete b;
            for (CBitmap32* made : images) delete made;
            return false;
        }
        images.push_back(b);
        uint32_t* out = b->GetPixels();
        // Copied row by row, because a strip row holds all frames: with the strip 100 wide, row 2
        // of frame 1 starts at texel 2 * 100 + 33 = 233.
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(out + static_cast<size_t>(y) * w,
                        strip + static_cast<size_t>(y) * stripWidth + static_cast<size_t>(f) * w, static_cast<size_t>(w) * 4);
    }
    Clear();
    // The sprite now owns the bitmaps, and Clear deletes them.
    m_bitmaps = std::move(images);
    m_frameCount = count;
    m_width = w;
    m_height = h;
    m_xorigin = xorigin;
    m_yorigin = yorigin;
    m_transparent = transparent;
    m_precise = precise;
    // These run last because Clear has just reset the images, size and flags that were set again
    // above.
    ComputeBoundingBox();
    GenerateMasks();
    return true;
}

void CSprite::SetFrameEntries(const std::vector<CTPageEntry>& entries, int32_t xorigin, int32_t yorigin) {
    // `entries` must not be this sprite's own list, since that is emptied here before the copy.
    Clear();
    m_ownedEntries = entries;
    m_ownsEntries = !entries.empty();
    m_frameCount = static_cast<int32_t>(entries.size());
    if (!entries.empty()) {
        // The first entry sets the size for the whole sprite. An empty list leaves the 1 by 1
        // default with no frames.
        m_width = entries[0].frameWidth;
        m_height = entries[0].frameHeight;
    }
    m_xorigin = xorigin;
    m_yorigin = yorigin;
    m_bboxMode = SPRITE_BBOX_FULL;
    ComputeBoundingBox();
}

bool CSprite::CreateTextures() {
    FreeTextures();
    // Nothing to make is a success, not a failure.
    if (m_kind != SPRITE_KIND_BITMAP || BorrowsEntries() || m_bitmaps.empty()) return true;
    // Without a device the graphics start makes them (Sprite_InitTextures).
    if (!GR_D3D_IsReady()) return true;
    m_textures.assign(m_bitmaps.size(), -1);
    bool made = true;
    for (size_t f = 0; f < m_bitmaps.size(); ++f) {
        m_textures[f] = GR_Texture_CreateFromBitmap(m_bitmaps[f]);
        if (m_textures[f] < 0) {
            // One failed frame does not stop the others: it keeps a negative id, and the result
            // tells the caller that not all were made.
            made = false;
            continue;
        }
        if (m_preload) GR_Texture_Preload(m_textures[f]);
    }
    return made;
}

const CBitmap32* CSprite::FrameImage(int32_t frame) const {
    // The bitmap returned still belongs to the sprite and lasts only until the next Clear.
    if (frame < 0 || frame >= static_cast<int32_t>(m_bitmaps.size())) return nullptr;
    return m_bitmaps[static_cast<size_t>(frame)];
}

int32_t CSprite::WrapFrame(int64_t image) const {
    if (m_frameCount <= 0) return 0;
    // The remainder keeps the sign of `image`, so negatives are shifted up: with 4 frames, 9 gives
    // 1, and -1 gives -1 and then 3.
    int64_t f = image % m_frameCount;
    if (f < 0) f += m_frameCount;
    return static_cast<int32_t>(f);
}

CTPageEntry* CSprite::Entry(int32_t frame) const {
    // Entries set at run time come before those of the record. The pointer returned leads into the
    // sprite's own vector and ends with the next Clear.
    if (!m_ownedEntries.empty()) {
        if (frame < 0 || frame >= static_cast<int32_t>(m_ownedEntries.size())) return nullptr;
        return const_cast<CTPageEntry*>(&m_ownedEntries[static_cast<size_t>(frame)]);
    }
    if (frame < 0 || frame >= static_cast<int32_t>(m_entryRecords.size())) return nullptr;
    // The page records' texture words are rewritten when the pages are made, after the sprites
    // were read: decode them only when the first frame is drawn.
    if (!m_entriesDecoded) {
        // Sized once for all frames, so pointers already handed out stay valid while later frames
        // are asked for.
        m_decodedEntries.resize(m_entryRecords.size());
        for (size_t i = 0; i < m_entryRecords.size(); ++i)
            if (m_entryRecords[i]) m_decodedEntries[i] = TPageEntry_Decode(m_entryRecords[i]);
        m_entriesDecoded = true;
    }
    if (!m_entryRecords[static_cast<size_t>(frame)]) return nullptr;
    return &m_decodedEntries[static_cast<size_t>(frame)];
}

namespace {
// Whether `pointer` is the address of one of the entries (any pointer may be asked about).
bool EntryOfVector(const std::vector<CTPageEntry>& entries, const void* pointer) {
    if (entries.empty()) return false;
    // Compared as integers, because ordering pointers into unrelated objects is not defined. An
    // address inside the array but not at the start of an entry is refused by the remainder test.
    const uintptr_t p = reinterpret_cast<uintptr_t>(pointer), first = reinterpret_cast<uintptr_t>(entries.data());
    if (p < first || p - first >= entries.size() * sizeof(CTPageEntry)) return false;
    return (p - first) % sizeof(CTPageEntry) == 0;
}
}  // namespace

bool CSprite::HoldsEntry(const void* pointer) const {
    // Record entries count only after Entry has decoded them, as no pointer to them can have been
    // given out earlier.
    return EntryOfVector(m_ownedEntries, pointer) || (m_entriesDecoded && EntryOfVector(m_decodedEntries, pointer));
}

int32_t CSprite::TextureId(int32_t frame) const {
    // -1 also stands for a frame whose texture has not been made.
    if (frame < 0 || frame >= static_cast<int32_t>(m_textures.size())) return -1;
    return m_textures[static_cast<size_t>(frame)];
}

SpriteCollisionKind CSprite::CollisionKind() const {
    // Precise is tested first, so it wins should both flags be set.
    if (m_precise) return SPRITE_COLLISION_PRECISE;
    if (m_rotatedBox) return SPRITE_COLLISION_ROTATED_RECTANGLE;
    return SPRITE_COLLISION_RECTANGLE;
}
