// sprite_images.cpp - sprites made while the game runs: one 32-bit image per frame, each with a
// texture and a page entry of its own. Loading from image files and pixels, frames from bitmaps,
// merging, copying, alpha from another sprite, and reading data-file frames back from their pages.
#include "draw/sprite/sprite.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "data/file/file_names.h"
#include "draw/image/bitmap.h"
#include "draw/image/bitmap32.h"
#include "draw/image/image_decode.h"
#include "draw/image/png_codec.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"

namespace {

// A frame image from a decoded bitmap: its own pixels as they are (alpha included), or made
// opaque and then passed through background removal and edge smoothing.
CBitmap32* FrameImageFrom(const IBitmap* bitmap, bool removeBackground, bool smooth, bool keepOwnAlpha) {
    // With keepOwnAlpha set, removeBackground and smooth are not looked at: the pixels go in as
    // they are. The two treatments exclude each other.
    auto* image = keepOwnAlpha ? new CBitmap32(bitmap, false, false, true) : new CBitmap32(bitmap, removeBackground, smooth);
    // An image that failed to build is deleted here, so callers get either a usable image, which
    // they then own, or null. Null goes into m_bitmaps as an empty slot.
    if (!image->IsValid()) {
        delete image;
        return nullptr;
    }
    return image;
}

// Null in gives null out, so an empty frame slot stays an empty slot in the copy and the frame
// numbers after it do not shift.
CBitmap32* CopyOf(const CBitmap32* image) {
    if (!image) return nullptr;
    auto* copy = new CBitmap32(image);
    if (!copy->IsValid()) {
        delete copy;
        return nullptr;
    }
    return copy;
}

}  // namespace

// An id of -1 marks a slot without a texture. Resetting each freed id makes a second call
// harmless; the vector itself keeps its length.
void CSprite::FreeTextures() {
    for (int32_t& id : m_textures)
        if (id >= 0) {
            GR_Texture_Free(id);
            id = -1;
        }
}

// Forgets the sprite's own entries as well as the records and decoded entries taken from the data
// file. AddFrame and TakeOwnFrames call it before CreateEntries, which returns at once while the
// sprite still borrows its entries.
void CSprite::DropEntries() {
    m_ownedEntries.clear();
    m_ownsEntries = false;
    m_entryRecords.clear();
    m_decodedEntries.clear();
    m_entriesDecoded = false;
}

// Builds one entry per slot in m_bitmaps, each covering its whole texture: a 64 by 32 frame gets a
// rectangle at 0, 0 of 64 by 32 both as stored and as drawn. An empty slot gets an entry of size
// zero, so entry and frame numbers stay equal.
void CSprite::CreateEntries() {
    if (BorrowsEntries()) return;
    if (m_kind != SPRITE_KIND_BITMAP || m_bitmaps.empty()) return;
    m_ownedEntries.clear();
    for (size_t f = 0; f < m_bitmaps.size(); ++f) {
        const CBitmap32* b = m_bitmaps[f];
        const int16_t w = static_cast<int16_t>(b ? b->GetWidth() : 0), h = static_cast<int16_t>(b ? b->GetHeight() : 0);
        // The entry stores the texture id itself, so CreateTextures has to run first. A frame
        // without a texture gets -1.
        const int16_t texture = static_cast<int16_t>(f < m_textures.size() ? m_textures[f] : -1);
        m_ownedEntries.push_back(CTPageEntry{0, 0, w, h, 0, 0, w, h, w, h, texture});
    }
    m_ownsEntries = true;
}

// The order matters: entries copy the ids that CreateTextures made, and GenerateMasks asks whether
// the sprite owns its entries, which CreateEntries settles.
void CSprite::Refresh() {
    CreateTextures();
    CreateEntries();
    ComputeBoundingBox();
    GenerateMasks();
}

bool CSprite::LoadFromFile(const SpriteFileLoad& load) {
    // Skeleton data: "<name>.json" with "<name>.atlas" beside it.
    const size_t length = load.path ? std::strlen(load.path) : 0;
    // The length test keeps the pointer from starting before the string when the path is shorter
    // than the extension. The comparison ignores case, so ".JSON" counts too.
    if (length >= 5 && strcasecmp(load.path + length - 5, ".json") == 0) {
        if (LoadSkeletonFromFile(load.path)) return true;
        // Not skeleton data the skeleton part can use: the file may still be an image.
        Clear();
    }
    std::vector<uint8_t> bytes;
    // Read as every other use of a resolved name is: never from out of the area it lies in.
    if (!load.path || !LoadSave_ReadWholeFileInto(load.path, &bytes) || bytes.empty()) return false;
    return LoadFromImageData(bytes.data(), bytes.size(), load);
}

bool CSprite::LoadFromImageData(const uint8_t* data, size_t size, const SpriteFileLoad& load) {
    // LoadFromPixels sets m_preload to true on its way, so the caller's flag can be put in only
    // after decoding. When decoding fails the flag is not touched.
    if (!DecodeImageData(data, size, load)) return false;
    // Loading from pixels marks the sprite preloaded; a sprite from a file or a download keeps the
    // caller's flag (sprite_add from version 800 on asks for none).
    m_preload = load.preload;
    return true;
}

// Picks the decoder by the leading bytes, not by a file name. JPEG and GIF data go to
// Image_Decode; anything else, and also a JPEG or GIF that gave no image, is tried as PNG, and a
// failure there is the failure of the whole load.
bool CSprite::DecodeImageData(const uint8_t* data, size_t size, const SpriteFileLoad& load) {
    if (Image_HasSignature(data, size, IMAGE_KIND_JPEG) || Image_HasSignature(data, size, IMAGE_KIND_GIF)) {
        std::unique_ptr<TBitmap> decoded(Image_Decode(data, size));
        // The decoded pixels as they are (rows top first), alpha included.
        const std::unique_ptr<CBitmap32> image(decoded ? FrameImageFrom(decoded.get(), false, false, true) : nullptr);
        // The image stays owned by this scope until LoadFromPixels returns, because that call
        // reads straight from its pixel memory.
        if (image)
            return LoadFromPixels(image->GetPixels(), image->GetWidth(), image->GetHeight(), load.count, load.precise,
                                  load.removeBackground, load.smooth, load.xorigin, load.yorigin, load.keepOwnAlpha);
    }
    int32_t w = 0, h = 0;
    uint8_t* pixels = PNG_Decode(data, size, &w, &h, false);
    if (!pixels) return false;
    // The pixels are copied into a buffer of our own at four bytes each, so a 100 by 50 image
    // takes 5000 texels and 20000 bytes. The copy must be finished before PNG_Release, after which
    // the decoder's buffer is not to be read.
    std::vector<uint32_t> texels(static_cast<size_t>(w) * static_cast<size_t>(h));
    std::memcpy(texels.data(), pixels, texels.size() * 4);
    PNG_Release();
    return LoadFromPixels(texels.data(), w, h, load.count, load.precise, load.removeBackground, load.smooth,
                          load.xorigin, load.yorigin, load.keepOwnAlpha);
}

// Chooses between the two ways to make frames, then sets the remaining properties and refreshes.
// The properties come after the loaders because both of them start with Clear().
bool CSprite::LoadFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t count, bool precise,
                             bool removeBackground, bool smooth, int32_t xorigin, int32_t yorigin, bool keepOwnAlpha) {
    std::unique_ptr<BitmapLoader> loader(BitmapLoader::FromPixels(pixels, width, height));
    // An animated source brings its own frames, so count and keepOwnAlpha have no effect on this
    // path. A null loader goes to LoadStrip, which reports it.
    if (loader && loader->IsAnimated()) LoadFrames(loader.get(), removeBackground, smooth);
    else LoadStrip(loader.get(), removeBackground, smooth, count, keepOwnAlpha);
    m_precise = precise;
    m_xorigin = xorigin;
    m_yorigin = yorigin;
    // Set before Refresh, since ComputeBoundingBox reads the mode to decide whether to measure the
    // frames. GenerateMasks reads m_precise in the same way.
    m_bboxMode = SPRITE_BBOX_AUTOMATIC;
    m_preload = true;
    Refresh();
    return true;
}

// Cuts one wide image into count frames lying side by side. Background removal and smoothing run
// once on the whole strip, before the cut.
void CSprite::LoadStrip(IBitmapLoader* loader, bool removeBackground, bool smooth, int32_t count, bool keepOwnAlpha) {
    std::unique_ptr<TBitmap> bitmap(loader && loader->GetCount() > 0 ? loader->GetBitmap(0) : nullptr);
    // The name and index belong to the sprite's place in the game rather than to its pixels, so
    // they are carried over Clear() by hand. The other loaders do the same.
    const char* name = m_name;
    const int32_t index = m_index;
    Clear();
    m_name = name;
    m_index = index;
    m_transparent = removeBackground;
    m_smooth = smooth;
    if (!bitmap) {
        MainConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return;
    }
    if (count < 1) count = 1;
    std::unique_ptr<CBitmap32> whole(FrameImageFrom(bitmap.get(), removeBackground, smooth, keepOwnAlpha));
    if (!whole) return;
    // The columns that do not fill a whole frame are dropped.
    const int32_t frameWidth = whole->GetWidth() / count, frameHeight = whole->GetHeight();
    // Fewer columns than frames leaves nothing to cut: 5 columns for 8 frames gives a width of 0,
    // and the sprite ends without frames.
    if (frameWidth < 1) return;
    m_width = frameWidth;
    m_height = frameHeight;
    for (int32_t i = 0; i < count; ++i) {
        // Frame i starts at column i * frameWidth. A strip of 100 columns with a count of 3 gives
        // a width of 33 and starts at 0, 33 and 66; column 99 is left over.
        auto* frame = new CBitmap32(whole.get(), i * frameWidth, 0, frameWidth, frameHeight);
        if (!frame->IsValid()) {
            delete frame;
            frame = nullptr;
        }
        // A failed frame is still pushed, as null, so that the slots agree with m_frameCount.
        m_bitmaps.push_back(frame);
    }
    m_frameCount = count;
}

// Makes one frame per bitmap of the loader. The first frame gives the sprite its size; later ones
// are not resized here, and GenerateMasks leaves the mask of a frame of another size blank.
void CSprite::LoadFrames(IBitmapLoader* loader, bool removeBackground, bool smooth) {
    const char* name = m_name;
    const int32_t index = m_index;
    Clear();
    m_name = name;
    m_index = index;
    m_transparent = removeBackground;
    m_smooth = smooth;
    const int32_t n = loader ? loader->GetCount() : 0;
    for (int32_t i = 0; i < n; ++i) {
        std::unique_ptr<TBitmap> bitmap(loader->GetBitmap(i));
        CBitmap32* image = bitmap ? FrameImageFrom(bitmap.get(), removeBackground, smooth, false) : nullptr;
        if (i == 0 && image) {
            m_width = image->GetWidth();
            m_height = image->GetHeight();
        }
        m_bitmaps.push_back(image);
    }
    m_frameCount = n;
}

// Makes a sprite of one frame. The bitmap must not be null, as its size is read without a test. If
// the frame image cannot be made, the slot holds null while the frame count is still 1.
void CSprite::CreateFromBitmap(const IBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload,
                               int32_t xorigin, int32_t yorigin, bool keepOwnAlpha) {
    const char* name = m_name;
    const int32_t index = m_index;
    Clear();
    m_name = name;
    m_index = index;
    m_frameCount = 1;
    m_width = bitmap->GetWidth();
    m_height = bitmap->GetHeight();
    m_transparent = transparent;
    m_smooth = smooth;
    m_preload = preload;
    m_precise = precise;
    m_xorigin = xorigin;
    m_yorigin = yorigin;
    m_bboxMode = SPRITE_BBOX_AUTOMATIC;
    m_bitmaps.push_back(FrameImageFrom(bitmap, transparent, smooth, keepOwnAlpha));
    Refresh();
}

void CSprite::AddFrame(const IBitmap* bitmap, bool removeBackground, bool smooth, bool keepOwnAlpha) {
    // The first frame decides the size of the sprite; each later one is resized to it below.
    if (m_frameCount == 0) {
        m_width = bitmap->GetWidth();
        m_height = bitmap->GetHeight();
    }
    CBitmap32* image = FrameImageFrom(bitmap, removeBackground, smooth, keepOwnAlpha);
    if (image) image->Resize(m_width, m_height);
    // Frames without images of their own (drawn from pages) stay empty slots.
    m_bitmaps.resize(static_cast<size_t>(std::max(m_frameCount, 0)), nullptr);
    m_bitmaps.push_back(image);
    ++m_frameCount;
    // A sprite that borrowed page entries gives them up here. Otherwise CreateEntries would return
    // early and the new frame would have no entry.
    DropEntries();
    Refresh();
}

void CSprite::Merge(const CSprite* source) {
    if (m_frameCount == 0) {
        m_width = source->m_width;
        m_height = source->m_height;
    }
    bool refused = false;
    // Empty m_bitmaps means the frames have no images to join. Both sprites are tested before
    // returning, so one call can report both errors.
    if (m_bitmaps.empty()) {
        Error_Report("sprite_merge() requires the destination sprite to have been duplicated", false);
        refused = true;
    }
    if (source->m_bitmaps.empty()) {
        Error_Report("sprite_merge() requires the source sprite to have been duplicated", false);
        refused = true;
    }
    if (refused) return;
    // Copied first: a sprite merged with itself reads its own frames while it grows.
    std::vector<CBitmap32*> added;
    for (int32_t i = 0; i < source->m_frameCount; ++i) {
        CBitmap32* copy = CopyOf(source->FrameImage(i));
        if (copy) copy->Resize(m_width, m_height);
        added.push_back(copy);
    }
    // Brings the slots to exactly m_frameCount, so the first added frame lands at that number. A
    // sprite of 3 frames merged with itself gets the copies at 3, 4 and 5 and ends with 6.
    m_bitmaps.resize(static_cast<size_t>(std::max(m_frameCount, 0)), nullptr);
    m_bitmaps.insert(m_bitmaps.end(), added.begin(), added.end());
    m_frameCount += static_cast<int32_t>(added.size());
    Refresh();
}

void CSprite::Copy(const CSprite* source) {
    // Copying a sprite onto itself has to stop here, because Clear() below would wipe the source
    // before it is read.
    if (!source || source == this || source->m_kind != SPRITE_KIND_BITMAP) return;
    const char* name = m_name;
    const int32_t index = m_index;
    Clear();
    m_name = name;
    m_index = index;
    m_width = source->m_width;
    m_height = source->m_height;
    m_bbox = source->m_bbox;
    m_transparent = source->m_transparent;
    m_smooth = source->m_smooth;
    m_preload = source->m_preload;
    m_bboxMode = source->m_bboxMode;
    m_precise = source->m_precise;
    m_xorigin = source->m_xorigin;
    m_yorigin = source->m_yorigin;
    m_frameCount = source->m_frameCount;
    m_radius = source->m_radius;
    if (source->BorrowsEntries()) {
        // The data file's pages and packed masks live for the run: both are shared.
        m_entryRecords = source->m_entryRecords;
        m_storedMasks = source->m_storedMasks;
        m_storedMaskCount = source->m_storedMaskCount;
        m_oneMaskPerFrame = source->m_oneMaskPerFrame;
    }
    // Frame images are copied in depth, so changing the pixels of one sprite leaves the other as
    // it was.
    for (const CBitmap32* b : source->m_bitmaps) m_bitmaps.push_back(CopyOf(b));
    // Refresh is not used: the bounding box was taken from the source, and a sprite with borrowed
    // entries must keep them. Masks are worked out from the copied pixels rather than copied.
    CreateTextures();
    if (!source->BorrowsEntries()) CreateEntries();
    GenerateMasks();
}

void CSprite::SetAlphaFromSprite(const CSprite* source) {
    if (!source || source->m_frameCount <= 0) return;
    if (BorrowsEntries()) {
        Error_Report("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated", false);
        return;
    }
    if (source->BorrowsEntries()) {
        Error_Report("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated", false);
        return;
    }
    for (int32_t i = 0; i < static_cast<int32_t>(m_bitmaps.size()); ++i) {
        CBitmap32* image = m_bitmaps[static_cast<size_t>(i)];
        // The source frames repeat when there are too few: 5 frames here and 2 there use 0, 1, 0,
        // 1, 0. The test for a positive frame count at the top keeps the remainder from dividing
        // by zero.
        const CBitmap32* from = source->FrameImage(i % source->m_frameCount);
        if (image && from) image->AlphaFromBrightness(from);
    }
    // The changed pixels need new textures, and the entries must then pick up the new ids. The
    // bounding box and masks stay as they were.
    CreateTextures();
    CreateEntries();
}

// Reads each frame back from its page into an image of its own. It is all or nothing: the new
// images gather in a local list, and m_bitmaps is replaced once the last frame has been read, so a
// failure leaves the sprite unchanged.
bool CSprite::ExtractBitmaps() {
    if (m_kind != SPRITE_KIND_BITMAP) return false;
    std::vector<CBitmap32*> images;
    auto fail = [&images] {
        for (CBitmap32* b : images) delete b;
        return false;
    };
    for (int32_t i = 0; i < m_frameCount; ++i) {
        const CTPageEntry* e = Entry(i);
        CTexture* page = e ? GR_Texture_GetTexture(e->texture) : nullptr;
        if (!page || e->sourceWidth <= 0 || e->sourceHeight <= 0) return fail();
        std::vector<uint32_t> read(static_cast<size_t>(e->sourceWidth) * static_cast<size_t>(e->sourceHeight));
        if (!GR_D3D_ReadTexturePixels(page, e->sourceX, e->sourceY, e->sourceWidth, e->sourceHeight, read.data()))
            return fail();
        // A page stored at a fraction of the frame's size: the frame image keeps the stored scale.
        // An entry drawn smaller than it is stored counts as scale 1 (never a division by zero).
        const int32_t ratio = std::max(1, e->targetWidth / e->sourceWidth);
        // With 32 columns stored and 64 drawn the ratio is 2: a frame of 128 by 96 becomes an
        // image of 64 by 48, and a target offset of 10 becomes 5. The ratio comes from the widths
        // and serves both axes.
        const int32_t w = std::max(1, e->frameWidth / ratio), h = std::max(1, e->frameHeight / ratio);
        const int32_t ox = e->targetX / ratio, oy = e->targetY / ratio;
        auto* image = new CBitmap32(w, h, 0);
        if (!image->IsValid()) {
            delete image;
            return fail();
        }
        std::memset(image->GetPixels(), 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        // The stored rectangle goes back inside its frame; the trimmed margins stay clear.
        for (int32_t y = 0; y < e->sourceHeight; ++y) {
            // A stored row or column that would land outside the frame image is skipped, which
            // keeps the write below inside its memory.
            const int32_t ty = oy + y;
            if (ty < 0 || ty >= h) continue;
            for (int32_t x = 0; x < e->sourceWidth; ++x) {
                const int32_t tx = ox + x;
                if (tx < 0 || tx >= w) continue;
                image->GetPixels()[static_cast<size_t>(ty) * w + tx] = read[static_cast<size_t>(y) * e->sourceWidth + x];
            }
        }
        images.push_back(image);
    }
    // The old images go only now that no step can fail any more.
    for (CBitmap32* b : m_bitmaps) delete b;
    m_bitmaps = std::move(images);
    return true;
}

// Returns copies, not pointers, so the list stays good after DropEntries. A missing entry becomes
// a blank one, which keeps the positions equal to the frame numbers.
std::vector<CTPageEntry> CSprite::CurrentEntries() const {
    std::vector<CTPageEntry> out;
    for (int32_t i = 0; i < m_frameCount && HasEntries(); ++i) {
        const CTPageEntry* e = Entry(i);
        out.push_back(e ? *e : CTPageEntry{});
    }
    return out;
}

// Moves the sprite from page entries to its own textures while keeping its drawn size. DropEntries
// comes first, or CreateEntries would refuse to build. The old entries are passed in because they
// tell how far each frame was scaled.
void CSprite::TakeOwnFrames(const std::vector<CTPageEntry>& old) {
    DropEntries();
    CreateTextures();
    CreateEntries();
    for (size_t i = 0; i < m_ownedEntries.size() && i < old.size(); ++i) {
        const CTPageEntry& was = old[i];
        CTPageEntry& e = m_ownedEntries[i];
        // The same ratio as in ExtractBitmaps, undone here: an image 64 wide that was stored at
        // half size is drawn 128 wide again. A blank old entry counts as ratio 1.
        const int32_t ratio = was.sourceWidth > 0 ? std::max(1, was.targetWidth / was.sourceWidth) : 1;
        e.targetWidth = e.frameWidth = static_cast<int16_t>(e.sourceWidth * ratio);
        e.targetHeight = e.frameHeight = static_cast<int16_t>(e.sourceHeight * ratio);
    }
}

TBitmap* CSprite::GetFrameBitmap(int32_t frame) const {
    if (m_kind != SPRITE_KIND_BITMAP) return nullptr;
    // Null also comes back for a frame that has no image of its own, so callers must test the
    // result.
    const CBitmap32* image = FrameImage(frame);
    return image ? image->ToTBitmap() : nullptr;
}
