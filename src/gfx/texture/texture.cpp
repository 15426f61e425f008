// texture.cpp - CTexture records, their GL resources, stage binding, render-target levels and clears.
#include "gfx/texture/texture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "datafile/game_data.h"
#include "gfx/device/device.h"
#include "gfx/device/device_links.h"
#include "gfx/texture/embedded_images.h"
#include "gfx/gl/gl_device.h"
#include "gfx/state/state_manager.h"
#include "gfx/state/state_objects.h"
#include "gfx/texture/texture_texels.h"
#include "gfx/batch/vertex_builder.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/seam_registry.h"

namespace {

// Keeps texture records on one linked list and moves each from CPU-side data to GL resources when
// it is first needed. Creation fills a record with a texel block, a borrowed encoded block or just
// a target size. Binding, target setup, prefetch and readback then go through
// GR_D3D_EnsureTexture, which builds, rebuilds or resolves the device side. The list, the stage
// slots and the stack of target levels all live in g_tex, so freeing a texture has to clear it
// from each of them. Batched vertices are flushed before the targets change, are cleared or are
// read, so that they land where they were meant to.
constexpr int32_t kLargestDimension = 16384;
constexpr size_t kRawHeader = 16;
constexpr uint8_t kRawMagic[4] = {0x52, 0x41, 0x57, 0x20};
constexpr uint8_t kPngMagic[4] = {0x89, 'P', 'N', 'G'};

// One entry of the target stack. Setting colour slot 0 also writes depth, so both usually name the
// same record.
struct TargetLevel {
    CTexture* colour[GR_TARGET_SLOTS];
    CTexture* depth;
};

struct TextureModule {
    CTexture* list = nullptr;
    // What each stage was last given. Null means the default texture is bound there, or that
    // nothing has been bound yet.
    CTexture* stages[GR_TEXTURE_STAGES] = {};
    TargetLevel levels[GR_TARGET_LEVELS] = {};
    // Index of the current entry in levels. Entries above it may hold stale copies from levels
    // already popped.
    int32_t level = 0;
    // Caps the rounded size of textures with a CPU block. Render targets keep the size asked for.
    int32_t maxTextureSize = 2048;
    CTexture* defaultTexture = nullptr;
    CTexture* backBuffer = nullptr;
    const GfxPngCodec* png = nullptr;
};

TextureModule g_tex;

// Doubles from 1 until the value or the cap is reached: 100 gives 128, and 5000 with a cap of 2048
// gives 2048, smaller than asked. Zero and negative values give 1.
int32_t TextureNextPowerOfTwo(int32_t value, int32_t cap) {
    int32_t result = 1;
    while (result < value && result < cap) result *= 2;
    return result;
}

void TextureFlushBatch() { VertexBuilder_Flush(); }

void ForgetInBatch(CTexture* texture) { VertexBuilder_ForgetTexture(texture); }

// Takes the texture out of every target slot of every level.
void LeaveAllTargets(CTexture* texture) {
    // Goes through all levels and not just those up to the current one, because popping leaves old
    // pointers behind in the upper entries.
    for (TargetLevel& level : g_tex.levels) {
        for (CTexture*& slot : level.colour) {
            if (slot == texture) slot = nullptr;
        }
        if (level.depth == texture) level.depth = nullptr;
    }
}

void Unlist(CTexture* texture) {
    // Walks the links rather than the records, so removing the head needs no case of its own. A
    // texture that is not listed changes nothing.
    for (CTexture** link = &g_tex.list; *link; link = &(*link)->next) {
        if (*link == texture) {
            *link = texture->next;
            return;
        }
    }
}

// The order matters: releasing the device side reports to a listener that is handed the record,
// and unlisting reads the record's next pointer, so the record itself is freed last.
void DeleteTexture(CTexture* texture) {
    GR_D3D_ReleaseTextureResources(texture);
    if (texture->encoded && texture->ownsEncoded) MemoryManager::Free(const_cast<uint8_t*>(texture->encoded));
    MemoryManager::Free(texture->cpuBlock);
    Unlist(texture);
    MemoryManager::Free(texture);
}

}  // namespace

void GR_Texture_InitModule() {
    // The codec pointer is carried over the reset, since nothing here would install it again. The
    // reset frees no textures; that is the shutdown's work.
    const GfxPngCodec* png = g_tex.png;
    g_tex = TextureModule{};
    g_tex.png = png;  // installed once by the image codecs
}

// Each DeleteTexture unlinks the current head, which is what ends the loop. It bypasses
// GR_D3D_FreeTexture, so a texture still set as a target is freed as well.
void GR_Texture_ShutdownModule() {
    while (g_tex.list) DeleteTexture(g_tex.list);
    const GfxPngCodec* png = g_tex.png;
    g_tex = TextureModule{};
    g_tex.png = png;
}

void GR_D3D_SetPngCodec(const GfxPngCodec* codec) { g_tex.png = codec; }
const SeamCheck kPngCodecSeam("GR_D3D_SetPngCodec", SeamNeed::kAlways, [] { return g_tex.png != nullptr; });

// Relies on the allocation coming back zeroed: flags is OR-ed into and device is tested later
// without being set here. The record joins the list last, so a failed texel allocation can free it
// without unlinking.
CTexture* CTexture_Create(int32_t width, int32_t height, int32_t mipLimit, uint32_t createFlags, int32_t format) {
    auto* texture = static_cast<CTexture*>(MemoryManager::Alloc(sizeof(CTexture), __FILE__, __LINE__, true));
    if (!texture) return nullptr;  // refused: the failure callback has reported it
    texture->format = format;
    texture->textureId = -1;
    // A zero width or height asks for a bare record. GR_D3D_CreateTexture uses this and fills in
    // the size and the encoded block itself.
    if (width != 0 && height != 0) {
        if (createFlags & TEXCREATE_RENDER_TARGET) {
            texture->width = width;
            texture->height = height;
            texture->mipLimit = 0;
            // The depth request has an effect just for render targets; the other branch ignores
            // it.
            if (createFlags & TEXCREATE_DEPTH) texture->flags |= TEXFLAG_DEPTH;
        } else {
            texture->width = TextureNextPowerOfTwo(width, g_tex.maxTextureSize);
            texture->height = TextureNextPowerOfTwo(height, g_tex.maxTextureSize);
            texture->mipLimit = mipLimit;
            // The size_t cast comes first so that the product is not computed in 32 bits. A 100 x
            // 60 request becomes 128 x 64, which takes 128 * 64 * 4 + 16 = 32784 bytes.
            size_t bytes = static_cast<size_t>(texture->width) * texture->height * 4 + 16;
            texture->cpuBlock = static_cast<uint8_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
            if (!texture->cpuBlock) {  // no texels to keep: no texture either
                MemoryManager::Free(texture);
                return nullptr;
            }
            texture->texels = reinterpret_cast<uint32_t*>(texture->cpuBlock);
        }
        if (createFlags & TEXCREATE_MIPS) texture->flags |= TEXFLAG_MIPS;
        if (createFlags & TEXCREATE_KEEP) texture->flags |= TEXFLAG_KEEP;
    }
    texture->next = g_tex.list;
    g_tex.list = texture;
    return texture;
}

// Judged by the lack of CPU-side data, not by a flag. A bare record therefore also counts as a
// target until its encoded pointer is set.
bool CTexture_IsRenderTarget(const CTexture* texture) { return !texture->cpuBlock && !texture->encoded; }

namespace {

bool HasMagic(const uint8_t* block, size_t size, const uint8_t (&magic)[4]) {
    return block && size >= 4 && std::memcmp(block, magic, 4) == 0;
}

// Assembles the value from single bytes, low byte first, so the block needs no alignment and the
// host's byte order does not matter. Bytes 00 01 00 00 give 256.
uint32_t TextureReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// A "RAW " block's header, checked against the bytes it came with.
struct RawHeader {
    int32_t width, height, format;
    const uint8_t* texels;
};

// The header is 16 bytes: the magic, then width, height and kind as 32-bit words at offsets 4, 8
// and 12. Kind 1 means two bytes per texel, and other values mean four.
bool ReadRawHeader(const uint8_t* block, size_t size, RawHeader* out) {
    if (!HasMagic(block, size, kRawMagic) || size < kRawHeader) return false;
    const uint32_t width = TextureReadU32(block + 4), height = TextureReadU32(block + 8), kind = TextureReadU32(block + 12);
    // Besides making the signed casts below valid, this bound keeps the byte count from
    // overflowing: two factors below 2^31 times 4 stay under 2^64.
    if (width > static_cast<uint32_t>(INT32_MAX) || height > static_cast<uint32_t>(INT32_MAX)) return false;
    const uint64_t bytes = static_cast<uint64_t>(width) * height * (kind == 1 ? 2u : 4u);
    // The subtraction cannot wrap, because a size under 16 was refused above. A 64 x 32 block of
    // kind 1 needs 4096 texel bytes, so at least 4112 in all. Extra bytes at the end are accepted.
    if (bytes > size - kRawHeader) return false;
    *out = {static_cast<int32_t>(width), static_cast<int32_t>(height),
            kind == 1 ? TEXTURE_FORMAT_BGRA4 : TEXTURE_FORMAT_RGBA8, block + kRawHeader};
    return true;
}

// The texel form of a texture format code; false for codes with no device format here. The
// block-compressed codes (1 to 5) have no form in a GL 3.3 core context: their texels, which the
// CPU block holds as 32-bit R, G, B, A like every other, are held uncompressed.
bool TexelForm(int32_t format, GfxTexelFormat* out) {
    switch (format) {
        case 1: case 2: case 3: case 4: case 5:
        case TEXTURE_FORMAT_RGBA8: *out = GFXGL_TEXELS_RGBA8; return true;
        case 9: *out = GFXGL_TEXELS_R16F; return true;
        case 10: *out = GFXGL_TEXELS_R32F; return true;
        case TEXTURE_FORMAT_BGRA4: *out = GFXGL_TEXELS_BGRA4; return true;
        default: return false;
    }
}

}  // namespace

// Tests against the fixed limit that SetupD3DTexture also applies, not against the adjustable
// g_tex.maxTextureSize.
bool GR_D3D_CanHoldTexture(int32_t width, int32_t height, int32_t format) {
    GfxTexelFormat form;
    return width > 0 && height > 0 && width <= kLargestDimension && height <= kLargestDimension &&
           TexelForm(format, &form);
}

namespace {

// Where the texels of a device texture come from.
struct TextureSource {
    const uint32_t* texels = nullptr;  // 32-bit forms; 16-bit forms use `raw`
    const void* raw = nullptr;
    int32_t width = 0, height = 0;
    bool decodedPng = false;
    std::vector<uint32_t> aligned;  // a copy of texels that do not start on a 4-byte boundary
};

// Encoded data is tried before the CPU block. A source whose texels stay null means there was
// nothing usable, which callers must check. A source that came from the PNG codec has to be handed
// to ReleaseSource after use.
TextureSource FindSource(const CTexture* texture) {
    TextureSource source;
    if (texture->encoded) {
        RawHeader raw;
        if (ReadRawHeader(texture->encoded, texture->encodedSize, &raw)) {
            source.raw = raw.texels;
            source.width = raw.width;
            source.height = raw.height;
            // Four-byte texels are read as uint32_t when mips are built, so a misaligned block is
            // copied first. raw and texels then point into the vector's buffer: moving the struct
            // keeps them valid, while copying it would leave them pointing into the original.
            if (raw.format == TEXTURE_FORMAT_RGBA8 && reinterpret_cast<uintptr_t>(raw.texels) % 4 != 0) {
                source.aligned.resize(static_cast<size_t>(raw.width) * static_cast<size_t>(raw.height));
                std::memcpy(source.aligned.data(), raw.texels, source.aligned.size() * 4);
                source.raw = source.aligned.data();
            }
            // Set for two-byte texels too, so that the null test in SetupD3DTexture covers every
            // form. Those texels are not read through this pointer, as their form gets no mip
            // chain.
            source.texels = static_cast<const uint32_t*>(source.raw);
        } else if (HasMagic(texture->encoded, texture->encodedSize, kPngMagic) && g_tex.png) {
            // Pages that may be reduced follow the global texture scale (the decoder halves them).
            int32_t width = 0, height = 0;
            // The decoder may return a smaller image than the record's width and height. The
            // source therefore carries its own size, and the upload uses that one.
            uint8_t* pixels = g_tex.png->decode(texture->encoded, texture->encodedSize, &width, &height,
                                                !(texture->flags & TEXFLAG_NO_SCALE));
            if (pixels) {
                source.raw = pixels;
                source.texels = reinterpret_cast<const uint32_t*>(pixels);
                source.width = width;
                source.height = height;
                source.decodedPng = true;
            }
        }
    } else if (texture->cpuBlock) {
        source.raw = texture->texels;
        source.texels = texture->texels;
        source.width = texture->width;
        source.height = texture->height;
    }
    return source;
}

// Must run after the upload, because decoded pixels belong to the codec until this call. For other
// sources it does nothing.
void ReleaseSource(const TextureSource& source) {
    if (source.decodedPng && g_tex.png) g_tex.png->release();
}

// The device resources of a texture with texels: level 0 and, when asked, its CPU-built mip chain.
bool CreateSampled(GfxGLTexture* device, const TextureSource& source, GfxTexelFormat form, int32_t levels) {
    // Holds the levels below level 0, so 4 levels need 3 entries. The vector is not resized
    // afterwards, so the data pointers collected below stay valid until the upload.
    std::vector<std::vector<uint32_t>> chain(static_cast<size_t>(levels > 1 ? levels - 1 : 0));
    std::vector<const void*> pointers{source.raw};
    int32_t width = source.width, height = source.height;
    const uint32_t* previous = source.texels;
    for (std::vector<uint32_t>& level : chain) {
        // Stops at 1 x 1 even if more levels were asked for, and the count passed on is that of
        // the pointers really collected. An 8 x 2 image goes 4 x 1, 2 x 1, 1 x 1, giving four
        // pointers with level 0.
        if (width == 1 && height == 1) break;
        Texels_HalveLevel(previous, width, height, &level);
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        previous = level.data();
        pointers.push_back(level.data());
    }
    return GfxGL_CreateTextureLevels(device, source.width, source.height, form, static_cast<int32_t>(pointers.size()),
                                     pointers.data());
}

}  // namespace

// Reads just the header here; texels are unpacked or decoded when the device resources are made.
// The block is referred to, not copied, so it must stay in place as long as the texture can be
// rebuilt from it.
CTexture* GR_D3D_CreateTexture(const uint8_t* block, size_t size, GfxTextureInfo* info, int32_t /*formatHint*/,
                               bool scalable) {
    RawHeader raw;
    CTexture* texture = nullptr;
    if (ReadRawHeader(block, size, &raw)) {
        texture = CTexture_Create(0, 0, 0, 0, raw.format);
        if (!texture) return nullptr;
        texture->width = raw.width;
        texture->height = raw.height;
        if (info) *info = {raw.width, raw.height, raw.format == TEXTURE_FORMAT_BGRA4 ? 16 : 32, raw.format};
    } else if (HasMagic(block, size, kPngMagic)) {
        texture = CTexture_Create(0, 0, 0, 0, TEXTURE_FORMAT_RGBA8);
        if (!texture) return nullptr;
        if (!scalable) texture->flags |= TEXFLAG_NO_SCALE;
        int32_t width = 0, height = 0;
        // If no codec is installed or the size cannot be read, the caller still gets a record, 1 x
        // 1 in size, and not null.
        if (g_tex.png && g_tex.png->size(block, size, &width, &height)) {
            texture->width = width;
            texture->height = height;
        } else {
            MainConsole->Output("an error occured");
            texture->width = texture->height = 1;
        }
        if (info) *info = {texture->width, texture->height, 32, TEXTURE_FORMAT_RGBA8};
    } else {
        return nullptr;
    }
    texture->encoded = block;
    // The field is 32 bits wide, so a larger size is clamped instead of being cut to its low bits.
    texture->encodedSize = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
    // Decided now rather than when freed: the data file may be gone by then.
    texture->ownsEncoded = !GameData_Contains(block) && !GR_IsEmbeddedImageData(block);
    return texture;
}

// info reports the padded size, not the one passed in: 100 x 60 pixels are reported as 128 x 64
// under the default cap.
CTexture* GR_D3D_CreateTextureFromPixels(const uint32_t* pixels, int32_t width, int32_t height, GfxTextureInfo* info) {
    CTexture* texture = CTexture_Create(width, height, 0, 0, TEXTURE_FORMAT_RGBA8);
    if (!texture) return nullptr;
    GR_D3D_UploadPixels(texture, width, height, pixels);
    if (info) *info = {texture->width, texture->height, 32, TEXTURE_FORMAT_RGBA8};
    return texture;
}

bool GR_D3D_UploadPixels(CTexture* texture, int32_t width, int32_t height, const uint32_t* pixels) {
    if (!texture || !texture->cpuBlock) return false;
    // Pixels arrive as 32-bit words, so they are not copied into a BGRA4 texture. With null pixels
    // the copy is skipped as well, and the block is uploaded again as it stands.
    if (texture->format != TEXTURE_FORMAT_BGRA4 && pixels) {
        Texels_CopyPadded(texture->texels, texture->width, texture->height, pixels, width, height);
    }
    // Without device resources nothing is lost: the block is read when they are made.
    if (texture->device && texture->device->texture && GR_D3D_IsReady()) {
        GfxGL_UpdateTexture(texture->device, 0, 0, texture->width, texture->height, texture->width, texture->texels);
    }
    return true;
}

// The caller changes the texels in the CPU block first; this sends the changed part to an existing
// device texture.
bool GR_D3D_UpdateTextureRect(CTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!texture || !texture->cpuBlock) return false;
    const int32_t left = std::max(x, 0), top = std::max(y, 0);
    // The sum is taken in 64 bits so that a large x plus width cannot overflow. With x = -4, width
    // 10 and a texture 128 wide, left is 0 and right is 6, so six columns are sent.
    const int64_t right = std::min<int64_t>(static_cast<int64_t>(x) + width, texture->width);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + height, texture->height);
    // A rectangle wholly outside the texture, or an empty one, counts as success with nothing to
    // send.
    if (right <= left || bottom <= top) return true;
    if (texture->device && texture->device->texture && GR_D3D_IsReady()) {
        // Points at the first texel of the clipped rectangle. The full texture width goes along as
        // the row length, so the rows are stepped through in place.
        const uint32_t* from = texture->texels + static_cast<size_t>(top) * texture->width + left;
        GfxGL_UpdateTexture(texture->device, left, top, static_cast<int32_t>(right - left),
                            static_cast<int32_t>(bottom - top), texture->width, from);
    }
    return true;
}

// Expects a texture without device resources, since it overwrites the pointer. Failures are not
// returned: device simply stays null, and callers have to test it.
void SetupD3DTexture(CTexture* texture, int32_t mipMode) {
    const bool target = CTexture_IsRenderTarget(texture);
    TextureSource source;
    if (!target) {
        source = FindSource(texture);
        if (!source.texels) return;  // encoded data that gives no texels
    }
    if (texture->width > kLargestDimension || texture->height > kLargestDimension) {
        GR_D3D_MessageBox("Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than the "
                          "maximum allowable dimension (%d)\n",
                          texture->width, texture->height, kLargestDimension);
        ReleaseSource(source);
        return;
    }
    if (texture->width <= 0 || texture->height <= 0) return;
    GfxTexelFormat form;
    if (!TexelForm(texture->format, &form)) {
        ReleaseSource(source);
        GR_D3D_CheckResult(0x80070057u, "GR_D3D_Device->CreateTexture2D", __FILE__, __LINE__);
        return;
    }
    uint32_t deviceFlags = 0;
    // Mips are built on the CPU from 32-bit texels, which rules out the float and 16-bit forms.
    // Targets have no CPU texels to build from.
    if (form == GFXGL_TEXELS_RGBA8 && !target) deviceFlags |= TEXDEV_MIP_CAPABLE;
    int32_t levels = 1;
    if ((deviceFlags & TEXDEV_MIP_CAPABLE) && (mipMode == 1 || (mipMode == 2 && (texture->flags & TEXFLAG_MIPS)))) {
        // Counts from the source's size, since a decoded PNG may be smaller than the record says.
        levels = Texels_MipLevelCount(source.width, source.height, texture->mipLimit);
    }
    auto* device = static_cast<GfxGLTexture*>(MemoryManager::Alloc(sizeof(GfxGLTexture), __FILE__, __LINE__, true));
    if (!device) {  // refused: the texture stays without device resources, as when the device fails
        ReleaseSource(source);
        return;
    }
    bool made;
    if (target) {
        // TEXFLAG_DEPTH is two bits (0x9), so the result is compared with the whole mask. A plain
        // nonzero test would also pass with just one of them set.
        made = GfxGL_CreateTarget(device, texture->width, texture->height, GR_D3D_GetMultisample(),
                                  (texture->flags & TEXFLAG_DEPTH) == TEXFLAG_DEPTH);
        // Taken from what the GL layer really made, not from the sample count asked for.
        // GR_D3D_ApplyTargets uses the flag to know which targets need a resolve.
        if (made && device->msaaColour) deviceFlags |= TEXDEV_MULTISAMPLED;
    } else {
        made = CreateSampled(device, source, form, levels);
        if (made && device->levels > 1) deviceFlags |= TEXDEV_HAS_MIPS;
    }
    ReleaseSource(source);
    if (!made) {
        MemoryManager::Free(device);
        return;
    }
    // The record is touched only once creation has succeeded, and the listener is called last,
    // when it can see the finished device texture.
    texture->device = device;
    texture->deviceFlags = deviceFlags;
    texture->flags |= TEXFLAG_UNPACKED;
    if (g_GfxLinks.textureResources) g_GfxLinks.textureResources(texture, true);
}

namespace {

// Whether existing device resources were made for another mip mode.
bool MipsMismatch(const CTexture* texture, int32_t mipMode) {
    const uint32_t f = texture->deviceFlags;
    const bool hasMips = (f & TEXDEV_HAS_MIPS) != 0;
    // This also protects drawn content: a target has no CPU copy, so rebuilding it for another mip
    // mode would lose what was drawn.
    if (!(f & TEXDEV_MIP_CAPABLE)) return false;  // targets and 16-bit textures never get mips
    // Mode -1 takes the texture as it is. In mode 2 a marked texture without mips is a mismatch,
    // and so is an unmarked one that has them. Modes not listed, such as 0, want a single level.
    switch (mipMode) {
        case -1: return false;
        case 1: return !hasMips;
        case 2: return ((texture->flags & TEXFLAG_MIPS) != 0) != hasMips;
        default: return hasMips;
    }
}

}  // namespace

// Releases before creating, so that a mip mismatch ends in a rebuild within the same call. The
// device pointer can still be null afterwards. Callers about to draw into the texture pass resolve
// as false.
void GR_D3D_EnsureTexture(CTexture* texture, bool resolve, int32_t mipMode) {
    if (!texture) return;
    if (texture->device && MipsMismatch(texture, mipMode)) GR_D3D_ReleaseTextureResources(texture);
    if (!texture->device) SetupD3DTexture(texture, mipMode);
    // GR_D3D_ApplyTargets sets the flag when it binds a multisampled target. Clearing it here
    // means that repeated sampling costs one resolve.
    if (resolve && texture->device && (texture->deviceFlags & TEXDEV_NEEDS_RESOLVE)) {
        GfxGL_Resolve(texture->device);
        texture->deviceFlags &= ~TEXDEV_NEEDS_RESOLVE;
    }
}

void GR_D3D_PrefetchTexture(CTexture* texture) {
    // Without a device (a headless run) there is nothing to upload to.
    if (texture && GR_D3D_IsReady()) GR_D3D_EnsureTexture(texture, true, static_cast<int32_t>(CStateManager::GetSamplerState(0, SS_MIPENABLE)));
}

// The listener is told first, while the device texture still exists. Encoded data and the CPU
// block stay, so the next GR_D3D_EnsureTexture can rebuild from them; a render target comes back
// without its former contents.
void GR_D3D_ReleaseTextureResources(CTexture* texture) {
    if (!texture->device) return;
    if (g_GfxLinks.textureResources) g_GfxLinks.textureResources(texture, false);
    texture->flags &= ~TEXFLAG_UNPACKED;
    GfxGL_ReleaseTexture(texture->device);
    MemoryManager::Free(texture->device);
    texture->device = nullptr;
    texture->deviceFlags = 0;
}

// Drops the device side but keeps the record listed and usable. The texture must not be null,
// unlike in GR_D3D_FreeTexture.
void GR_D3D_FlushTexture(CTexture* texture) {
    ForgetInBatch(texture);
    LeaveAllTargets(texture);
    GR_D3D_ReleaseTextureResources(texture);
}

// Refuses, with an error and the texture left alive, while it is a colour target at any level from
// 0 to the current one. The back buffer is exempt, because it has to be replaceable while it is in
// use.
void GR_D3D_FreeTexture(CTexture* texture) {
    if (!texture) return;
    ForgetInBatch(texture);
    if (texture != g_tex.backBuffer) {
        for (int32_t level = 0; level <= g_tex.level; ++level) {
            for (CTexture* slot : g_tex.levels[level].colour) {
                if (slot == texture) {
                    Error_Runtime("Cannot free this surface - call surface_reset_target before calling surface_free\n");
                    return;
                }
            }
        }
    }
    LeaveAllTargets(texture);
    // A slot left pointing at freed memory would be handed out by GR_D3D_GetStageTexture, and
    // could match a new texture allocated at the same address, whose binding would then be
    // skipped.
    for (CTexture*& stage : g_tex.stages) {
        if (stage == texture) stage = nullptr;
    }
    if (texture == g_tex.backBuffer) g_tex.backBuffer = nullptr;
    if (texture == g_tex.defaultTexture) g_tex.defaultTexture = nullptr;
    DeleteTexture(texture);
}

void GR_D3D_FlushAllTextures(bool all) {
    // Reading next after the flush is fine, because flushing does not unlink or free the record.
    for (CTexture* texture = g_tex.list; texture; texture = texture->next) {
        if (all || !(texture->flags & TEXFLAG_KEEP)) GR_D3D_FlushTexture(texture);
    }
}

namespace {

// Binds the default texture's view, made or resolved as needed; nothing without one.
void BindDefault(int32_t stage) {
    CTexture* fallback = g_tex.defaultTexture;
    if (fallback) GR_D3D_EnsureTexture(fallback, true, -1);
    GfxGL_BindTexture(stage, fallback ? fallback->device : nullptr);
}

void BindTexture(int32_t stage, CTexture* texture, bool checked) {
    if (stage < 0 || stage >= GR_TEXTURE_STAGES) return;
    if (checked) {
        // Relies on the slots matching what GL has bound. A null request for a stage that is
        // already null ends here too.
        if (g_tex.stages[stage] == texture) return;
        if (g_tex.level > 0 && texture) {
            // Slot 0 fills the depth slot with the same texture, so a surface is named as a surface
            // first; the depth message is for a texture that only supplies the depth buffer.
            const TargetLevel& level = g_tex.levels[g_tex.level];
            for (CTexture* slot : level.colour) {
                if (slot == texture) {
                    MainConsole->Output("Trying to set texture that is also bound as surface - bailing...\n");
                    return;
                }
            }
            if (level.depth == texture) {
                MainConsole->Output("Trying to set texture that is also bound as depth buffer - bailing...\n");
                return;
            }
        }
    }
    if (!GR_D3D_IsReady()) return;
    // Must come before the slot is updated, as it looks for the change from no texture to some
    // texture. Each stage has its own bit: stage 0 marks 0x10 and stage 3 marks 0x80.
    if (!g_tex.stages[stage] && texture) StateManagerM::MarkDirty(0x10u << stage);
    if (texture) {
        GR_D3D_EnsureTexture(texture, true, static_cast<int32_t>(CStateManager::GetSentSamplerState(stage, SS_MIPENABLE)));
        // When no device texture could be made, the default is bound and the slot stays null, so
        // setting the same texture again makes a new attempt.
        if (texture->device) {
            GfxGL_BindTexture(stage, texture->device);
            g_tex.stages[stage] = texture;
        } else {
            BindDefault(stage);
            g_tex.stages[stage] = nullptr;
        }
    } else {
        BindDefault(stage);
        g_tex.stages[stage] = nullptr;
    }
}

}  // namespace

void GR_D3D_SetTexture(int32_t stage, CTexture* texture) { BindTexture(stage, texture, true); }
// Skips both the same-texture shortcut and the check against the current targets, so the stage is
// bound again even if its slot already holds this texture.
void GR_D3D_SetTextureForced(int32_t stage, CTexture* texture) { BindTexture(stage, texture, false); }

CTexture* GR_D3D_GetStageTexture(int32_t stage) {
    return (stage >= 0 && stage < GR_TEXTURE_STAGES) ? g_tex.stages[stage] : nullptr;
}

void GR_D3D_UnbindAllStages() {
    for (int32_t stage = 0; stage < GR_TEXTURE_STAGES; ++stage) {
        BindDefault(stage);
        g_tex.stages[stage] = nullptr;
    }
}

// The new level starts as a copy of the current one, so drawing goes on into the same targets and
// nothing has to be bound here. With 9 levels the highest index is 8, and a push from there is
// refused.
bool GR_D3D_PushTarget() {
    if (g_tex.level >= GR_TARGET_LEVELS - 1) return false;
    g_tex.levels[g_tex.level + 1] = g_tex.levels[g_tex.level];
    ++g_tex.level;
    return true;
}

void GR_D3D_PopTarget() {
    // Flushed while the old targets are still bound. At level 0 there is nothing to pop, and the
    // current targets are just applied again.
    TextureFlushBatch();
    if (g_tex.level > 0) --g_tex.level;
    GR_D3D_ApplyTargets();
}

bool GR_D3D_SetTarget(int32_t slot, CTexture* texture) {
    TextureFlushBatch();
    if (slot < 0 || slot >= GR_TARGET_SLOTS) return false;
    TargetLevel& level = g_tex.levels[g_tex.level];
    level.colour[slot] = texture;
    // Slot 0 decides the depth buffer as well, so setting it to null also removes the depth. The
    // other slots leave depth alone.
    if (slot == 0) level.depth = texture;
    GR_D3D_ApplyTargets();
    return true;
}

CTexture* GR_D3D_GetTarget(int32_t slot) {
    return (slot >= 0 && slot < GR_TARGET_SLOTS) ? g_tex.levels[g_tex.level].colour[slot] : nullptr;
}

int32_t GR_D3D_GetTargetLevel() { return g_tex.level; }

void GR_D3D_ApplyTargets() {
    if (!GR_D3D_IsReady()) return;
    TargetLevel& level = g_tex.levels[g_tex.level];
    GfxGLTargetSet set;
    bool any = false;
    for (int32_t slot = 0; slot < GR_TARGET_SLOTS; ++slot) {
        CTexture* texture = level.colour[slot];
        if (!texture) continue;
        // No resolve, as the texture is about to be drawn into, and mode -1 so that its mips are
        // taken as they are.
        GR_D3D_EnsureTexture(texture, false, -1);
        if (!texture->device) continue;
        // Marked at binding time, before anything is drawn, so the next use that asks for a
        // resolve copies the samples first.
        if (texture->deviceFlags & TEXDEV_MULTISAMPLED) texture->deviceFlags |= TEXDEV_NEEDS_RESOLVE;
        set.colour[slot] = texture->device;
        any = true;
        // A texture being drawn into may not be sampled at the same time.
        for (int32_t stage = 0; stage < GR_TEXTURE_STAGES; ++stage) {
            if (g_tex.stages[stage] == texture) GR_D3D_SetTextureForced(stage, nullptr);
        }
    }
    if (level.depth) {
        GR_D3D_EnsureTexture(level.depth, false, -1);
        // Having a device texture is not enough: slot 0 puts its texture here whether or not it
        // was made with a depth buffer.
        if (level.depth->device && level.depth->device->depth) {
            set.depth = level.depth->device;
            any = true;
        }
    }
    // Reached when the level is empty, and also when none of its textures could get device
    // resources. Drawing then goes to the swap chain.
    if (!any) set.colour[0] = GR_D3D_GetSwapChain();
    GfxGL_BindTargets(set);
}

void GR_D3D_GetTargetSize(int32_t* width, int32_t* height) {
    // Takes the lowest filled slot, using the size in the record, so this works before device
    // resources exist.
    for (CTexture* texture : g_tex.levels[g_tex.level].colour) {
        if (texture) {
            *width = texture->width;
            *height = texture->height;
            return;
        }
    }
    GR_D3D_GetWindowSize(width, height);
}

void GR_D3D_Clear(uint32_t colour, float depth, uint32_t /*stencil*/, uint32_t flags) {
    if (!GR_D3D_IsReady() || flags == 0) return;
    // What the batch holds was drawn before the clear.
    TextureFlushBatch();
    int32_t targetWidth = 0, targetHeight = 0;
    GR_D3D_GetTargetSize(&targetWidth, &targetHeight);
    int32_t viewport[4];
    GR_D3D_GetViewport(&viewport[0], &viewport[1], &viewport[2], &viewport[3]);
    // Red is the lowest byte: 0x80FF0000 gives red 0, green 0, blue 1 and alpha 128 / 255, about
    // 0.5.
    const float rgba[4] = {static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                           static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                           static_cast<float>((colour >> 24) & 0xFF) / 255.0f};
    bool whole = viewport[0] == 0 && viewport[1] == 0 && viewport[2] == targetWidth && viewport[3] == targetHeight;
    if (whole) {
        // The whole target: colour, and depth to 1.0 with stencil 0.
        GfxGL_Clear((flags & 1) != 0, rgba, (flags & 2) != 0, 1.0f, (flags & 2) != 0, 0, nullptr);
    } else {
        // Only the viewport's area: colour, and depth to the given value; stencil is left alone.
        GfxGL_Clear((flags & 1) != 0, rgba, (flags & 2) != 0, depth, false, 0, viewport);
    }
}

// Affects textures created from now on; existing ones keep their size.
void GR_D3D_SetMaxTextureSize(int32_t size) { g_tex.maxTextureSize = size; }
int32_t GR_D3D_GetMaxTextureSize() { return g_tex.maxTextureSize; }

void GR_D3D_FreeDefaultTextures() {
    if (g_tex.defaultTexture) GR_D3D_FreeTexture(g_tex.defaultTexture);
    if (g_tex.backBuffer) GR_D3D_FreeTexture(g_tex.backBuffer);
    g_tex.defaultTexture = nullptr;
    g_tex.backBuffer = nullptr;
}

void GR_D3D_RecreateBackBufferTexture() {
    if (g_tex.backBuffer) GR_D3D_FreeTexture(g_tex.backBuffer);
    int32_t width = 0, height = 0;
    GR_D3D_GetScreenSize(&width, &height);
    // A size of 0 is raised to 1, because CTexture_Create would take it as a request for a bare
    // record with no size.
    g_tex.backBuffer = CTexture_Create(width > 0 ? width : 1, height > 0 ? height : 1, 1,
                                       TEXCREATE_RENDER_TARGET | TEXCREATE_KEEP, TEXTURE_FORMAT_RGBA8);
    GR_D3D_EnsureTexture(g_tex.backBuffer, true, -1);
}

void GR_D3D_CreateDefaultTextures() {
    GR_D3D_FreeDefaultTextures();
    // 15 rounds up to 16 unless the cap is lower. CTexture_Create leaves a power of two as it is,
    // so size matches the real texture and the fill below covers its texels: 16 * 16 * 4 = 1024
    // bytes.
    int32_t size = TextureNextPowerOfTwo(15, g_tex.maxTextureSize);
    g_tex.defaultTexture = CTexture_Create(size, size, 1, 0, TEXTURE_FORMAT_RGBA8);
    // Filled before the first bind, so the device texture is built from white, opaque texels.
    if (g_tex.defaultTexture) std::memset(g_tex.defaultTexture->cpuBlock, 0xFF, static_cast<size_t>(size) * size * 4);
    GR_D3D_RecreateBackBufferTexture();
}

CTexture* GR_D3D_GetBackBufferTexture() { return g_tex.backBuffer; }
CTexture* GR_D3D_GetDefaultTexture() { return g_tex.defaultTexture; }

bool GR_D3D_ReadTexturePixels(CTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                              uint32_t* out) {
    if (!GR_D3D_IsReady() || !texture) return false;
    // Batched drawing may still be meant for this texture, so it is flushed first. The resolve
    // that follows then brings multisampled content into the readable texture.
    TextureFlushBatch();
    GR_D3D_EnsureTexture(texture, true, -1);
    if (!texture->device) return false;
    GfxGL_ReadPixels(texture->device, x, y, width, height, out);
    return true;
}
