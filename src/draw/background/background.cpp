// background.cpp - the background record: loading from the data file, images made while the game
// runs (colours, gradients, decoded files, grabbed bitmaps), duplicates, and drawing through the
// page entry or the own texture.
#include "draw/background/background.h"

#include <cstring>
#include <memory>
#include <vector>

#include "data/file/file_names.h"
#include "draw/image/bitmap.h"
#include "draw/image/bitmap32.h"
#include "draw/image/bitmap_texture.h"
#include "draw/image/image_decode.h"
#include "draw/image/png_codec.h"
#include "gfx/batch/quads.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"
#include "runtime/code/data_image.h"
#include "runtime/support/console.h"

namespace {

// Gives a background its pixels, texture and page entry, and draws it. A record from the data file
// keeps only a pointer to its shared entry, decoded on first use; an image made at run time keeps
// a bitmap. CreateTexture turns the bitmap into a texture and MakeOwnEntry then wraps that texture
// in an owned entry, so the two run in that order. hasEntry and ownsEntry together tell a shared
// entry from an owned one. The draw methods ask Entry() first and fall back to the texture id.
constexpr float kDegToRad = 3.1415927f / 180.0f;

// Copies the bytes instead of casting the pointer, because a table inside the file image need not
// be aligned to four bytes.
uint32_t ReadWord(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A bitmap that could not be made (out of memory, no pixels) is dropped.
CBitmap32* Valid(CBitmap32* b) {
    if (b && !b->IsValid()) {
        delete b;
        return nullptr;
    }
    return b;
}

}  // namespace

CBackground::CBackground() { Clear(); }

CBackground::~CBackground() { Clear(); }

// Also run by the constructor, where the member defaults (null bitmap, texture -1) make the delete
// and FreeTexture do nothing. The methods that refill a background call it first, so their flags
// must be set after it.
void CBackground::Clear() {
    delete bitmap;
    bitmap = nullptr;
    entryRecord = nullptr;
    entry = CTPageEntry{};
    entryDecoded = false;
    hasEntry = false;
    ownsEntry = 0;
    width = height = 0;
    transparent = smooth = preload = 0;
    FreeTexture();
    tileWidth = tileHeight = borderX = borderY = columns = 0;
}

// Reads six words, then the tile-set fields if the record has them. A failure can leave the flags
// and entry already set, so the caller must drop the object; Background_Load does.
bool CBackground::LoadFromChunk(const DataImage& image, uint32_t record, size_t limit, bool version2,
                                std::string* error) {
    Clear();
    if (limit > image.Size()) limit = image.Size();
    // Comparing the remaining length, not record + 24, keeps the test from overflowing on a huge
    // offset.
    if (size_t(record) > limit || limit - record < 24) {
        *error = "a background record runs past the chunk";
        return false;
    }
    uint32_t w[6];
    for (int i = 0; i < 6; ++i)
        if (!image.ReadU32(record + 4u * uint32_t(i), &w[i])) {
            *error = "a background record runs past the file";
            return false;
        }
    transparent = w[1] != 0;
    smooth = w[2] != 0;
    preload = w[3] != 0;
    if (w[4] != 0) {
        if (!image.InRange(w[4], TPAGE_ENTRY_BYTES)) {
            *error = "a background's texture-page entry lies outside the file";
            return false;
        }
        entryRecord = image.Data() + w[4];
        hasEntry = true;
        // Decoded into a local just for the frame size. entryDecoded stays false, so Entry()
        // decodes again later and picks up the texture id written into the record in the meantime.
        const CTPageEntry e = TPageEntry_Decode(entryRecord);
        width = e.frameWidth;
        height = e.frameHeight;
    }
    if (version2 && w[5] > 1) {
        int32_t f[7];
        for (int i = 0; i < 7; ++i)
            if (!image.ReadI32(record + 24u + 4u * uint32_t(i), &f[i])) {
                *error = "a background record runs past the file";
                return false;
            }
        uint32_t lo = 0, hi = 0;
        // The length test comes first and also protects the subtraction of 64 below, which is
        // unsigned and would wrap on a shorter record.
        if (limit - record < 64 || !image.ReadU32(record + 56, &lo) || !image.ReadU32(record + 60, &hi)) {
            *error = "a background record runs past the file";
            return false;
        }
        if (f[0] < 0 || f[1] < 0 || f[2] < 0 || f[3] < 0 || f[4] < 0 || f[5] < 0 || f[6] < 0) {
            *error = "a tile set's size fields are negative";
            return false;
        }
        // Multiplied in 64 bits, where two non-negative 32-bit values cannot overflow. With 104
        // bytes left from the record's start, (104 - 64) / 4 allows 10 words, so 3 tiles of 4
        // frames (12) are refused.
        const int64_t count = int64_t(f[6]) * int64_t(f[5]);
        if (count > int64_t((limit - record - 64) / 4)) {
            *error = "a tile set's frame table runs past the chunk";
            return false;
        }
        tileWidth = f[0];
        tileHeight = f[1];
        borderX = f[2];
        borderY = f[3];
        columns = f[4];
        framesPerTile = f[5];
        tileCount = f[6];
        frameTime = int64_t(uint64_t(lo) | (uint64_t(hi) << 32));
        // Points into the file image and copies nothing, so the image must outlive this
        // background.
        frameData = image.Data() + record + 64;
        frameDataCount = count;
    }
    return true;
}

uint32_t CBackground::FrameAt(int64_t i) const {
    if (!frameData || i < 0 || i >= frameDataCount) return 0;
    return ReadWord(frameData + i * 4);
}

// Caches the decoded entry, so a change to the record after the first call is not seen. The
// pointer is to this object's own member and lasts as long as the background does.
CTPageEntry* CBackground::Entry() const {
    if (!hasEntry) return nullptr;
    if (entryRecord && !entryDecoded) {
        entry = TPageEntry_Decode(entryRecord);
        entryDecoded = true;
    }
    return &entry;
}

void CBackground::SetEntry(const CTPageEntry& e, int32_t w, int32_t h) {
    entry = e;
    // Dropping the record and marking the entry decoded stops Entry() from decoding file data over
    // the given values.
    entryRecord = nullptr;
    entryDecoded = true;
    hasEntry = true;
    ownsEntry = 1;
    width = w;
    height = h;
}

// Replaces the current texture with one made from the bitmap. Without a bitmap the id becomes -1,
// which is normal for a background drawn through a shared entry.
void CBackground::CreateTexture() {
    FreeTexture();
    texture = bitmap ? GR_Texture_CreateFromBitmap(bitmap) : -1;
    if (texture >= 0 && preload) GR_Texture_Preload(texture);
}

void CBackground::FreeTexture() {
    if (texture >= 0) GR_Texture_Free(texture);
    // The id is reset so that a second call, such as Clear after CreateTexture failed, does not
    // free it twice.
    texture = -1;
}

void CBackground::MakeOwnEntry() {
    // A shared entry stays in place; ReadFromTexture has to clear hasEntry before it can get past
    // this test.
    if (hasEntry && !ownsEntry) return;
    if (!bitmap) return;
    const int16_t w = int16_t(bitmap->GetWidth()), h = int16_t(bitmap->GetHeight());
    // The entry covers the whole bitmap with no trimmed margin: for 64x32 pixels the source,
    // target and frame sizes are all 64x32. The texture id is copied in, so this must run again
    // whenever CreateTexture makes a new one.
    entry = CTPageEntry{0, 0, w, h, 0, 0, w, h, w, h, int16_t(texture)};
    entryRecord = nullptr;
    entryDecoded = true;
    hasEntry = true;
    ownsEntry = 1;
}

void CBackground::CreateColour(int32_t w, int32_t h, uint32_t colour, bool preloadFlag) {
    Clear();
    preload = preloadFlag;
    bitmap = Valid(new CBitmap32(w, h, colour));
    // The size comes from the bitmap, not the arguments, so a bitmap that could not be made leaves
    // 0x0, no texture and no entry, and DrawStretched then draws nothing.
    width = bitmap ? bitmap->GetWidth() : 0;
    height = bitmap ? bitmap->GetHeight() : 0;
    CreateTexture();
    MakeOwnEntry();
}

void CBackground::CreateGradient(int32_t w, int32_t h, uint32_t c1, uint32_t c2, int32_t kind, bool preloadFlag) {
    Clear();
    preload = preloadFlag;
    bitmap = Valid(new CBitmap32(w, h, c1, c2, kind));
    width = bitmap ? bitmap->GetWidth() : 0;
    height = bitmap ? bitmap->GetHeight() : 0;
    CreateTexture();
    MakeOwnEntry();
}

// The source must not be this background's own bitmap, since Clear deletes that before the source
// is read.
void CBackground::CreateFromBitmap(const IBitmap* source, bool removeBackground, bool smoothFlag, bool preloadFlag,
                                   bool keepAlpha) {
    Clear();
    transparent = removeBackground;
    smooth = smoothFlag;
    preload = preloadFlag;
    width = source->GetWidth();
    height = source->GetHeight();
    // Declared outside the block below because source may point at it until the bitmap has been
    // built.
    std::unique_ptr<TBitmap> replacement;
    const int32_t maxSize = GR_D3D_GetMaxTextureSize();
    if (maxSize > 0 && (width > maxSize || height > maxSize)) {
        MainConsole->Output("Error creating background: image width or height exceeds maximum texture size of %d\n",
                            maxSize);
        // Each side is cut separately: with a limit of 4096, a 5000x300 image becomes a 4096x300
        // block of one colour, not a scaled picture.
        if (width > maxSize) width = maxSize;
        if (height > maxSize) height = maxSize;
        CBitmap32 filled(width, height, 0xff0000ffu);
        replacement.reset(filled.ToTBitmap());
        if (replacement) source = replacement.get();
    }
    bitmap = Valid(new CBitmap32(source, removeBackground, smoothFlag, keepAlpha));
    CreateTexture();
    MakeOwnEntry();
}

// Tries the general decoder, then the PNG decoder directly if the data has a PNG signature. The
// background is changed only once an image has been decoded. The failure text is a printf format
// that receives the name.
bool CBackground::Decode(const char* name, const uint8_t* data, size_t size, bool removeBackground, bool smoothFlag,
                         bool preloadFlag, bool keepAlpha, const char* failure) {
    std::unique_ptr<TBitmap> decoded(Image_Decode(data, size));
    if (!decoded && Image_HasSignature(data, size, IMAGE_KIND_PNG)) {
        int32_t w = 0, h = 0;
        if (uint8_t* px = PNG_Decode(data, size, &w, &h, false)) {
            CBitmap32 b(w, h, 0);
            if (b.IsValid()) std::memcpy(b.GetPixels(), px, size_t(w) * size_t(h) * 4);
            // Runs even if the bitmap is invalid, and only after the pixels have been copied out
            // of the decoder's buffer.
            PNG_Release();
            if (b.IsValid()) decoded.reset(b.ToTBitmap());
        }
    }
    if (!decoded) {
        MainConsole->Output(failure, name ? name : "");
        return false;
    }
    CreateFromBitmap(decoded.get(), removeBackground, smoothFlag, preloadFlag, keepAlpha);
    return true;
}

bool CBackground::LoadFromFile(const char* name, bool removeBackground, bool smoothFlag, bool preloadFlag,
                               bool keepAlpha) {
    std::string path;
    bool found = false;
    // A file in the save area wins over a bundled one of the same name. If the save name exists
    // but does not resolve, the bundle is not tried.
    if (LoadSave_SaveFileExists(name)) found = LoadSave_ResolveSaveName(&path, name) == 0;
    else if (LoadSave_BundleFileExists(name)) found = LoadSave_ResolveReadName(&path, name) == 0;
    FreeTexture();
    std::vector<uint8_t> bytes;
    if (!found || !LoadSave_ReadWholeFileInto(path.c_str(), &bytes)) return false;
    return Decode(name, bytes.data(), bytes.size(), removeBackground, smoothFlag, preloadFlag, keepAlpha);
}

// The source must be another background, because Clear would empty it first; Background_Assign
// checks for this.
void CBackground::Assign(const CBackground* source) {
    Clear();
    width = source->width;
    height = source->height;
    transparent = source->transparent;
    smooth = source->smooth;
    preload = source->preload;
    // Only a shared entry is copied. An owned one names the source's texture, which the source
    // will free, so the copy builds its own from its own bitmap.
    if (!source->ownsEntry) {
        entryRecord = source->entryRecord;
        entry = source->entry;
        entryDecoded = source->entryDecoded;
        hasEntry = source->hasEntry;
    }
    if (source->bitmap) bitmap = Valid(new CBitmap32(source->bitmap));
    CreateTexture();
    if (source->hasEntry && !source->ownsEntry) return;
    MakeOwnEntry();
}

// Reads the stored pixels back from the texture page and rebuilds the untrimmed image as a bitmap.
// Answers false, leaving the background as it was, if it already has a bitmap or has no readable
// entry.
bool CBackground::ReadFromTexture() {
    if (bitmap) return false;
    CTPageEntry* e = Entry();
    if (!e) return false;
    // A copy is needed because MakeOwnEntry overwrites the entry this pointer refers to.
    const CTPageEntry before = *e;
    CTexture* page = GR_Texture_GetTexture(before.texture);
    if (!page || before.sourceWidth <= 0 || before.sourceHeight <= 0 || before.targetWidth <= 0) return false;
    std::vector<uint32_t> read(size_t(before.sourceWidth) * size_t(before.sourceHeight));
    if (!GR_D3D_ReadTexturePixels(page, before.sourceX, before.sourceY, before.sourceWidth, before.sourceHeight,
                                  read.data()))
        return false;
    // How many frame pixels one stored texel covers: 2 on a page stored at half scale.
    const float scale = float(before.targetWidth) / float(before.sourceWidth);
    // Frame pixels are turned into stored texels. A 64-wide source drawn 128 wide gives scale 2,
    // so a 200x100 frame needs a 100x50 bitmap and a target offset of 10 becomes 5.
    const int32_t fullW = int32_t(float(before.frameWidth) / scale), fullH = int32_t(float(before.frameHeight) / scale);
    const int32_t ox = int32_t(float(before.targetX) / scale), oy = int32_t(float(before.targetY) / scale);
    CBitmap32 full(fullW, fullH, 0);
    if (!full.IsValid()) return false;
    std::memset(full.GetPixels(), 0, size_t(fullW) * size_t(fullH) * 4);
    // The stored image goes back inside its frame, its trimmed margins left clear.
    for (int32_t y = 0; y < before.sourceHeight; ++y) {
        const int32_t ty = oy + y;
        // Rows and columns that fall outside the frame are skipped, which keeps the writes inside
        // the bitmap.
        if (ty < 0 || ty >= fullH) continue;
        for (int32_t x = 0; x < before.sourceWidth; ++x) {
            const int32_t tx = ox + x;
            if (tx < 0 || tx >= fullW) continue;
            full.GetPixels()[size_t(ty) * size_t(fullW) + size_t(tx)] = read[size_t(y) * size_t(before.sourceWidth) + size_t(x)];
        }
    }
    bitmap = Valid(new CBitmap32(&full));
    if (!bitmap) return false;
    // The shared entry is let go so that MakeOwnEntry does not return early and leave the
    // background tied to the page.
    if (!ownsEntry) {
        hasEntry = false;
        entryRecord = nullptr;
    }
    CreateTexture();
    MakeOwnEntry();
    const int32_t factor = int32_t(scale);
    // Brings the entry back to frame pixels: the 100x50 bitmap of the example gets a target and
    // frame of 200x100 while its source stays 100x50.
    entry.targetWidth = int16_t(entry.targetWidth * factor);
    entry.targetHeight = int16_t(entry.targetHeight * factor);
    entry.frameWidth = entry.targetWidth;
    entry.frameHeight = entry.targetHeight;
    // The size stays the source's (Assign gave it): the copy draws as large as the source.
    return true;
}

// Both backgrounds need a bitmap, which one that still shares a data-file entry lacks until
// ReadFromTexture succeeds. The texture is rebuilt because changing the bitmap does not change the
// uploaded copy.
void CBackground::SetAlphaFrom(CBackground* other) {
    if (!bitmap || !other || !other->bitmap) {
        MainConsole->Output("Both bitmaps need to be duplicated first\n");
        return;
    }
    bitmap->AlphaFromBrightness(other->bitmap);
    CreateTexture();
    MakeOwnEntry();
}

void CBackground::Draw(float x, float y) {
    if (CTPageEntry* e = Entry()) GR_TPageEntry_Draw(e, x, y);
    else GR_Texture_Draw(texture, x, y);
}

// Takes the angle in degrees and passes radians on, so 90 becomes about 1.5708.
void CBackground::DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    if (CTPageEntry* e = Entry()) GR_TPageEntry_DrawExt(e, 0, 0, x, y, xscale, yscale, angle * kDegToRad, colour, alpha);
    else GR_Texture_DrawExt(texture, 0, 0, x, y, xscale, yscale, angle * kDegToRad, colour, alpha);
}

void CBackground::DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                           uint32_t colour, float alpha) {
    if (CTPageEntry* e = Entry()) GR_TPageEntry_DrawPart(e, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
    else GR_Texture_DrawPart(texture, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
}

void CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                              float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    if (CTPageEntry* e = Entry())
        GR_TPageEntry_DrawGeneral(e, left, top, w, h, x, y, xscale, yscale, angle * kDegToRad, c1, c2, c3, c4, alpha);
    else GR_Texture_DrawGeneral(texture, left, top, w, h, x, y, xscale, yscale, angle * kDegToRad, c1, c2, c3, c4, alpha);
}

void CBackground::DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha) {
    // Keeps the divisions below from dividing by zero; an empty or negative target size draws
    // nothing.
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return;
    // The scale is the wanted size over the background's size: a 64x32 background stretched to
    // 128x128 is drawn at 2 by 4.
    DrawExt(x, y, w / float(width), h / float(height), 0, colour, alpha);
}

void CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool tileH, bool tileV, float left,
                            float top, float w, float h, uint32_t colour, float alpha) {
    // The left, top, w and h area is passed on only for a plain texture; the page-entry path does
    // not use it.
    if (CTPageEntry* e = Entry()) GR_TPageEntry_DrawTiled(e, 0, 0, x, y, xscale, yscale, tileH, tileV, colour, alpha);
    else GR_Texture_DrawTiled(texture, 0, 0, x, y, xscale, yscale, tileH, tileV, left, top, w, h, colour, alpha);
}
