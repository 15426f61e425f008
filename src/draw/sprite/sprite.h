// sprite.h - CSprite, the sprite resource: frames of one size sharing an origin, a bounding box
// and optional collision masks. A data-file sprite draws its frames from texture-page entries
// in the data file and keeps its packed masks there until a precise test needs them; a sprite
// made at run time owns its frame images and textures. Instances collide through it (the
// IMaskSprite seam) and are drawn through it (sprite_draw.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/texture/tpage_entry.h"
#include "runtime/instance/instance_services.h"

class CBitmap32;
class CInstance;
class CSkeletonSprite;
class DataImage;
class IBitmap;
class IBitmapLoader;
class TBitmap;
struct VectorItem;
struct VectorSprite;

// What a sprite is loaded from when it comes from an image file.
struct SpriteFileLoad {
    const char* path = nullptr;  // a full path, already resolved to the save or the game's area
    int32_t count = 1;
    bool precise = false, removeBackground = false, smooth = false, preload = false;
    int32_t xorigin = 0, yorigin = 0;
    bool keepOwnAlpha = false;
};

enum SpriteKind : int32_t { SPRITE_KIND_BITMAP = 0, SPRITE_KIND_VECTOR = 1, SPRITE_KIND_SKELETON = 2 };
enum SpriteBoxMode : int32_t { SPRITE_BBOX_AUTOMATIC = 0, SPRITE_BBOX_FULL = 1, SPRITE_BBOX_MANUAL = 2 };
enum SpriteMaskShape : int32_t {
    SPRITE_SHAPE_PRECISE = 0,
    SPRITE_SHAPE_RECTANGLE = 1,
    SPRITE_SHAPE_ELLIPSE = 2,
    SPRITE_SHAPE_DIAMOND = 3,
};

constexpr int32_t SPRITE_SKELETON_FRAMES = 2147483647;

// One decoded mask: width x height bytes, row after row, 1 solid.
struct SpriteMask {
    std::vector<uint8_t> data;
};

struct SpriteRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class CSprite final : public IMaskSprite {
public:
    CSprite();
    ~CSprite() override;
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Frees everything the sprite owns and restores the defaults.
    void Clear();
    // Fills the sprite from one SPRT record at `record` (a file offset of `image`). Records are
    // checked before they are used: a record that runs past `limit` (the chunk's end), frame
    // entries outside the file or a mask block shorter than it declares leave the sprite empty and
    // answer false with the damage in `error`.
    bool Load(const DataImage& image, size_t record, size_t limit, bool version2, std::string* error);

    // Run-time frames: `count` images of equal width side by side in `strip` (texels 0xAABBGGRR,
    // stripWidth x stripHeight). Sets the box and, when precise, the masks; textures come with
    // CreateTextures. False when the strip is too small for the frames.
    bool SetFrameImages(const uint32_t* strip, int32_t stripWidth, int32_t stripHeight, int32_t count, bool precise,
                        bool transparent, int32_t xorigin, int32_t yorigin);
    // Frames drawn from page entries the sprite owns (one per frame; the size is the first entry's
    // frame size). Replaces the frames; the box becomes the full frame.
    void SetFrameEntries(const std::vector<CTPageEntry>& entries, int32_t xorigin, int32_t yorigin);
    // Frees the textures, then gives every frame image a texture of its own (bitmap sprites whose
    // frames are not drawn from the data file's pages). Without a device nothing is made: the
    // graphics start makes them. False when a texture could not be made.
    bool CreateTextures();

    // ---- run-time images (sprite_images.cpp) ----
    // Keeps entries borrowed from the data file; otherwise one owned entry per frame image,
    // covering its whole texture.
    void CreateEntries();
    void FreeTextures();
    // An image file: JPEG, GIF or PNG cut into `count` frames. False when the file cannot be read
    // or decoded; the sprite is then cleared or as it was.
    bool LoadFromFile(const SpriteFileLoad& load);
    // The same from an image file's bytes in memory (a download); `load.path` is not read.
    bool LoadFromImageData(const uint8_t* data, size_t size, const SpriteFileLoad& load);
    bool LoadFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t count, bool precise,
                        bool removeBackground, bool smooth, int32_t xorigin, int32_t yorigin, bool keepOwnAlpha);
    void LoadStrip(IBitmapLoader* loader, bool removeBackground, bool smooth, int32_t count, bool keepOwnAlpha);
    void LoadFrames(IBitmapLoader* loader, bool removeBackground, bool smooth);
    void CreateFromBitmap(const IBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload,
                          int32_t xorigin, int32_t yorigin, bool keepOwnAlpha);
    void AddFrame(const IBitmap* bitmap, bool removeBackground, bool smooth, bool keepOwnAlpha);
    void Merge(const CSprite* source);
    void Copy(const CSprite* source);
    void SetAlphaFromSprite(const CSprite* source);
    // Reads every frame back from its texture page into a frame image; false when one cannot be read.
    bool ExtractBitmaps();
    // A copy of a frame image (the caller deletes it), or null.
    TBitmap* GetFrameBitmap(int32_t frame) const;
    // Whether the frames draw from the data file's page records (shared, not owned).
    bool BorrowsEntries() const { return !m_entryRecords.empty(); }
    int32_t FrameImageCount() const { return static_cast<int32_t>(m_bitmaps.size()); }
    // After ExtractBitmaps: textures and owned entries for the read-back images, each entry keeping
    // the drawn size of the `old` one (pages stored at a fraction of the frame's size).
    void TakeOwnFrames(const std::vector<CTPageEntry>& old);
    // A copy of every frame's entry (empty when the sprite has none).
    std::vector<CTPageEntry> CurrentEntries() const;

    // ---- vector sprites (vector/) ----
    // Reads vector data (the body of an SPRT vector record, or a ".jxs" file) into the sprite:
    // items, timeline, masks, size, box and radius. False, with the damage in `error`, for null
    // or damaged data; the vector data is then dropped.
    bool LoadVector(const uint8_t* data, size_t size, int32_t xorigin, int32_t yorigin, std::string* error = nullptr);
    // A ".jxs" file at a resolved path; on success the sprite is a vector sprite.
    bool LoadVectorFile(const char* path, int32_t xorigin, int32_t yorigin);
    void DrawVector(int32_t frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                    float angle, uint32_t colour, float alpha) const;
    void DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV,
                         float left, float top, float width, float height, uint32_t colour, float alpha) const;
    // One shape item by id; id -1 begins a run of draw_shape calls and -2 ends it (clipping
    // shapes queued by the run are undone and the stencil states restored).
    void DrawShape(int32_t id, int32_t depth, int32_t clipDepth, float x, float y, float xscale, float yscale,
                   float angle, uint32_t colour, uint32_t colour2, float alpha) const;
    void DrawShapeString() const {}
    bool PointInShape(int32_t id, float x, float y, float angle, float xscale, float yscale, float px, float py) const;
    const VectorItem* FindItem(int32_t id) const;
    void FreeVectorData();
    const VectorSprite* Vector() const { return m_vector.get(); }

    // ---- boxes and masks ----
    void ComputeBoundingBox();
    void GenerateMasks();
    void CollisionMask(bool separate, int32_t mode, SpriteRect box, int32_t shape, uint32_t tolerance);
    void FreeMasks();
    void DecodeStoredMasks() const;
    void SetBoundingBox(SpriteRect box);
    void SetBoundingBoxMode(int32_t mode);
    void SetPrecise(bool precise);
    SpriteRect GetFrameBounds(int32_t frame) const;

    bool PointInMask(int32_t frame, const InstanceBox& box, int32_t x, int32_t y, float xscale, float yscale,
                     float angle, int32_t px, int32_t py) const;
    bool RectInMask(int32_t frame, const InstanceBox& box, float x, float y, float xscale, float yscale, float angle,
                    SpriteRect rect) const;
    bool LineInMask(int32_t frame, const InstanceBox& box, float x, float y, float xscale, float yscale, float angle,
                    int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    bool EllipseInMask(int32_t frame, const InstanceBox& box, int32_t x, int32_t y, float xscale, float yscale,
                       float angle, SpriteRect rect) const;
    bool SpriteInMask(int32_t frame, const InstanceBox& box, int32_t x, int32_t y, float xscale, float yscale,
                      float angle, const CSprite* other, int32_t otherFrame, const InstanceBox& otherBox, int32_t ox,
                      int32_t oy, float oxscale, float oyscale, float oangle) const;

    // ---- drawing (sprite_draw.cpp) ----
    void Draw(float image, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
              float alpha) const;
    void DrawInstance(CInstance* inst) const;
    void DrawSimple(int32_t image, float x, float y) const;
    void DrawInstanceSimple(CInstance* inst) const;
    void DrawPart(int32_t image, float left, float top, float width, float height, float x, float y, float xscale,
                  float yscale, uint32_t colour, float alpha) const;
    void DrawGeneral(int32_t image, float left, float top, float width, float height, float x, float y, float xscale,
                     float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                     float alpha) const;
    void DrawPos(int32_t image, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha) const;
    void DrawStretched(int32_t image, float x, float y, float width, float height, uint32_t colour,
                       float alpha) const;
    void DrawTiled(int32_t image, float x, float y, float xscale, float yscale, bool tileH, bool tileV, float left,
                   float top, float width, float height, uint32_t colour, float alpha) const;

    // The frame index of an integer image: image mod frame count, wrapped for negatives.
    int32_t WrapFrame(int64_t image) const;
    // The frame's page entry (decoded from the data file on first use), or null.
    CTPageEntry* Entry(int32_t frame) const;
    // Whether `pointer` is one of the entries Entry handed out (any frame).
    bool HoldsEntry(const void* pointer) const;
    bool HasEntries() const { return !m_entryRecords.empty() || !m_ownedEntries.empty(); }
    int32_t TextureId(int32_t frame) const;

    // ---- IMaskSprite ----
    int32_t FrameCount() const override { return m_frameCount; }
    int32_t Type() const override { return m_kind; }
    InstanceBox Box() const override { return {m_bbox.left, m_bbox.top, m_bbox.right, m_bbox.bottom}; }
    int32_t XOrigin() const override { return m_xorigin; }
    int32_t YOrigin() const override { return m_yorigin; }
    SpriteCollisionKind CollisionKind() const override;
    bool CollisionPoint(const MaskPlacement& at, int32_t px, int32_t py) const override;
    bool CollisionRectangle(const MaskPlacement& at, int32_t l, int32_t t, int32_t r, int32_t b) const override;
    bool CollisionLine(const MaskPlacement& at, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const override;
    bool CollisionEllipse(const MaskPlacement& at, int32_t l, int32_t t, int32_t r, int32_t b) const override;
    bool CollisionSprite(const MaskPlacement& at, const IMaskSprite* other, const MaskPlacement& otherAt) const override;
    ISkeletonPose* NewPose() const override;
    int32_t PoseFrameCount(const ISkeletonPose* pose, int32_t track) const override;
    bool PoseIsCurrent(const ISkeletonPose* pose) const override;

    // ---- skeleton sprites ----
    // The skeleton data of a skeleton sprite (null for other kinds); usable when IsLoaded.
    CSkeletonSprite* SkeletonData() const { return m_skeleton; }
    // The "Spine Error Detected" block for a skeleton record whose data could not be used (once
    // the sprite has its name).
    void ReportSkeletonError();
    // A ".json" skeleton file made into a skeleton sprite; false when no skeleton data was read.
    bool LoadSkeletonFromFile(const char* path);
    // The names of the instance's slots under (x, y), topmost first, into a ds list.
    void FindSkeletonSlots(CInstance* inst, float x, float y, int32_t list) const;

    // Fields read by the instance, room and built-in code.
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    int32_t BoundingRadius() const { return m_radius; }
    int32_t BoundingBoxMode() const { return m_bboxMode; }
    SpriteRect BoundingBox() const { return m_bbox; }
    bool Precise() const { return m_precise; }
    bool RotatedBoxCollision() const { return m_rotatedBox; }
    bool Transparent() const { return m_transparent; }
    bool Smooth() const { return m_smooth; }
    bool Preload() const { return m_preload; }
    void SetPlaybackSpeed(float speed, int32_t type) {
        m_speed = speed;
        m_speedType = type;
    }
    float PlaybackSpeed() const override { return m_speed; }
    int32_t PlaybackSpeedType() const override { return m_speedType; }
    int32_t MaskCount() const { return m_masksDecoded ? static_cast<int32_t>(m_masks.size()) : 0; }
    const SpriteMask* Mask(int32_t frame) const;
    bool OwnsEntries() const { return m_ownsEntries; }
    bool HasStoredMasks() const { return m_storedMasks != nullptr && m_storedMaskCount > 0; }
    const char* Name() const { return m_name; }
    int32_t Index() const { return m_index; }
    void SetName(const char* name) { m_name = name; }
    void SetIndex(int32_t index) { m_index = index; }
    void SetOrigin(int32_t x, int32_t y);
    const CBitmap32* FrameImage(int32_t frame) const;

private:
    void LoadSkeletonRecord(const void* reader, size_t body, size_t size);
    // CreateTextures, CreateEntries, the box and the masks: the end of every change of frame images.
    void Refresh();
    void DropEntries();
    bool DecodeImageData(const uint8_t* data, size_t size, const SpriteFileLoad& load);
    void ComputeRadius();
    // The vector kind's body of an SPRT record from `body` on (its page entries, then the data).
    bool LoadVectorRecord(const DataImage& image, size_t record, size_t limit, size_t body, std::string* error);
    bool FrameHasAlphaAt(int32_t frame, int32_t x, int32_t y, uint32_t tolerance) const;
    // Fits each owned frame entry to the pixels of its frame that are not fully transparent (an
    // automatic collision box asks for it); a frame with none gets a 1 x 1 crop at 0, 0.
    void TrimOwnedEntries();
    uint8_t MaskAt(int32_t frame, int32_t column, int32_t row) const;
    bool HitRotated(int32_t frame, double dx, double dy, float xscale, float yscale, float angle) const;

    // Vector data, and whether it is being read from an SPRT record.
    std::unique_ptr<VectorSprite> m_vector;
    bool m_fromDataFile = false;
    // Frames.
    std::vector<CBitmap32*> m_bitmaps;          // owned frame images (run-time sprites)
    std::vector<int32_t> m_textures;            // owned texture ids, -1 once freed
    std::vector<const uint8_t*> m_entryRecords; // the data file's page records, null for none
    mutable std::vector<CTPageEntry> m_decodedEntries;
    mutable bool m_entriesDecoded = false;
    std::vector<CTPageEntry> m_ownedEntries;
    CSkeletonSprite* m_skeleton = nullptr;  // owned; released (poses may still borrow it)
    std::string m_skeletonError;             // why the record's skeleton data is unusable
    // Masks.
    mutable std::vector<SpriteMask> m_masks;
    mutable bool m_masksDecoded = false;
    const uint8_t* m_storedMasks = nullptr;
    int32_t m_storedMaskCount = 0;
    const char* m_name = nullptr;
    int32_t m_bboxMode = SPRITE_BBOX_AUTOMATIC;
    SpriteRect m_bbox;
    int32_t m_frameCount = 0;
    int32_t m_width = 1, m_height = 1;
    int32_t m_xorigin = 0, m_yorigin = 0;
    int32_t m_radius = 0;
    int32_t m_index = 0;
    float m_speed = 30.0f;
    int32_t m_speedType = 0;
    int32_t m_kind = SPRITE_KIND_BITMAP;
    bool m_precise = true;
    bool m_rotatedBox = false;
    bool m_transparent = true;
    bool m_smooth = true;
    bool m_preload = true;
    mutable bool m_oneMaskPerFrame = true;
    bool m_ownsEntries = false;
};
