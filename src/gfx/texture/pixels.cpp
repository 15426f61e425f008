// pixels.cpp - read-back, upload, screen grab and the 1:1 texture copy.
#include "gfx/texture/pixels.h"

#include <algorithm>
#include <cstring>

#include "gfx/device/device.h"
#include "gfx/gl/gl_device.h"
#include "gfx/device/matrix.h"
#include "gfx/batch/quads.h"
#include "gfx/texture/texture.h"
#include "gfx/batch/vertex_builder.h"
#include "gfx/device/view.h"
#include "runtime/support/console.h"

namespace {

// A rectangle cut to a texture: the part on it, and where that part sits in the block asked for.
struct Clip {
    // Right and bottom edges stay inside the texture, since ClipToTexture only fills this in when
    // width and height come out above 0.
    int32_t x, y, width, height;  // on the texture
    // Columns and rows of the block lost to the left and above the texture; both are 0 when the
    // rectangle starts on it.
    int32_t skipColumns, skipRows;  // in the block
};

// False when nothing of the rectangle lies on a texture of textureWidth x textureHeight.
bool ClipToTexture(int32_t x, int32_t y, int32_t width, int32_t height, int32_t textureWidth, int32_t textureHeight,
                   Clip* clip) {
    // 64-bit sums: a rectangle near the integer limits must not wrap round onto the texture.
    int64_t left = x, top = y, w = width, h = height;
    int64_t skipColumns = 0, skipRows = 0;
    // A start left of the texture moves to 0 and the width shrinks by the same amount. With x = -3
    // and width 10 on a texture 8 wide, skipColumns is 3, w is 7 and left is 0.
    if (left < 0) { skipColumns = -left; w += left; left = 0; }
    if (top < 0) { skipRows = -top; h += top; top = 0; }
    // The room left goes to 0 or below when the rectangle starts at or past the right edge, so the
    // test below turns it down as well.
    w = std::min<int64_t>(w, textureWidth - left);
    h = std::min<int64_t>(h, textureHeight - top);
    if (w <= 0 || h <= 0) return false;
    *clip = Clip{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(w),
                 static_cast<int32_t>(h), static_cast<int32_t>(skipColumns), static_cast<int32_t>(skipRows)};
    return true;
}

}  // namespace

bool GR_PixelBlockBytes(int32_t width, int32_t height, size_t* bytes) {
    // Signs are tested before the casts, because a negative size would turn into a huge unsigned
    // one.
    if (width <= 0 || height <= 0) return false;
    uint64_t texels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // The limit itself is still allowed: 16384 x 16384 is exactly 2^28 texels and passes, one more
    // column does not.
    if (texels > GR_PIXEL_BLOCK_MAX_TEXELS) return false;
    *bytes = static_cast<size_t>(texels) * 4;
    return true;
}

bool GR_D3D_ReadPixels(CTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                       std::vector<uint32_t>* out) {
    // Cleared before the first test, so every false answer leaves the block empty.
    out->clear();
    if (!texture || !GR_D3D_IsReady()) return false;
    // Drawing still waiting in the vertex builder has to reach the texture before it is read.
    VertexBuilder_Flush();
    Clip clip{};
    if (!ClipToTexture(x, y, width, height, texture->width, texture->height, &clip)) return false;
    size_t bytes = 0;
    // The limit applies to the size asked for, not to the clipped part, because `out` gets the
    // full size: 20000 x 20000 is refused even on a 64 x 64 texture.
    if (!GR_PixelBlockBytes(width, height, &bytes)) {
        MainConsole->Output("Pixel read-back of %d x %d pixels is too large\n", width, height);
        return false;
    }
    std::vector<uint32_t> part(static_cast<size_t>(clip.width) * static_cast<size_t>(clip.height));
    if (!GR_D3D_ReadTexturePixels(texture, clip.x, clip.y, clip.width, clip.height, part.data())) return false;
    // The zero fill supplies every texel that lies outside the texture; the loop then copies only
    // the clipped rows over it.
    out->assign(bytes / 4, 0u);
    for (int32_t row = 0; row < clip.height; ++row) {
        // Reading (-1, -1, 3, 3) skips one row and one column, so the 2 x 2 part lands at indices
        // 4 and 7 of the 3 x 3 block.
        uint32_t* dest = out->data() + (static_cast<size_t>(clip.skipRows) + row) * static_cast<size_t>(width) +
                         clip.skipColumns;
        std::memcpy(dest, part.data() + static_cast<size_t>(row) * clip.width, static_cast<size_t>(clip.width) * 4);
    }
    return true;
}

bool GR_D3D_WritePixels(const uint32_t* block, CTexture* texture, int32_t x, int32_t y, int32_t width,
                        int32_t height) {
    if (!block || !texture || !GR_D3D_IsReady()) return false;
    // Queued drawing that uses this texture must go out with the old texels before they are
    // replaced.
    VertexBuilder_Flush();
    Clip clip{};
    if (!ClipToTexture(x, y, width, height, texture->width, texture->height, &clip)) return false;
    GR_D3D_EnsureTexture(texture, true, -1);
    if (!texture->device) return false;
    // The first texel that lands on the texture. The upload gets the full block width as its row
    // length, so it steps over the columns cut off at either side.
    const uint32_t* first = block + static_cast<size_t>(clip.skipRows) * static_cast<size_t>(width) + clip.skipColumns;
    GfxGL_UpdateTexture(texture->device, clip.x, clip.y, clip.width, clip.height, width, first);
    return true;
}

bool GR_D3D_ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, std::vector<uint32_t>* out) {
    // A missing back-buffer texture is caught by the null test in GR_D3D_ReadPixels.
    return GR_D3D_ReadPixels(GR_D3D_GetBackBufferTexture(), x, y, width, height, out);
}

uint32_t GR_GetPixel(int32_t x, int32_t y) {
    std::vector<uint32_t> block;
    // A failed read and a texel that holds 0 give the same answer, so callers cannot tell them
    // apart.
    return GR_D3D_ReadBackBuffer(x, y, 1, 1, &block) ? block[0] : 0u;
}

bool GR_GrabScreen(int32_t x, int32_t y, int32_t width, int32_t height, std::vector<uint32_t>* out,
                   int32_t* outWidth, int32_t* outHeight) {
    out->clear();
    // Unlike ClipToTexture, a negative start moves to 0 without shortening the size: x = -5 with
    // width 10 grabs columns 0 to 9.
    x = std::max(x, 0);
    y = std::max(y, 0);
    GfxViewBounds bounds = GR_GetViewBounds();
    // Only the extent of the bounds counts, not their position. With bounds 320 wide, x = 300 and
    // width 50, 20 columns are left.
    int64_t w = std::min<int64_t>(width, static_cast<int64_t>(bounds.right) - bounds.left - x);
    int64_t h = std::min<int64_t>(height, static_cast<int64_t>(bounds.bottom) - bounds.top - y);
    if (w < 1 || h < 1) return false;
    if (!GR_D3D_ReadBackBuffer(x, y, static_cast<int32_t>(w), static_cast<int32_t>(h), out)) return false;
    *outWidth = static_cast<int32_t>(w);
    *outHeight = static_cast<int32_t>(h);
    return true;
}

void GR_Surface_CopyRect(int32_t targetWidth, int32_t targetHeight, int32_t x, int32_t y, CTexture* source,
                         int32_t left, int32_t top, int32_t width, int32_t height) {
    if (!source) return;
    // Vertices queued so far belong to the old viewport and matrices, so they are drawn before
    // those change.
    VertexBuilder_Flush();
    CMatrix view, projection, world;
    GR_GetMatrix(MATRIX_VIEW, &view);
    GR_GetMatrix(MATRIX_PROJECTION, &projection);
    GR_GetMatrix(MATRIX_WORLD, &world);
    float area[5];
    GR_GetViewArea(&area[0], &area[1], &area[2], &area[3], &area[4]);
    int32_t viewport[4];
    GR_D3D_GetViewport(&viewport[0], &viewport[1], &viewport[2], &viewport[3]);

    GR_SetViewport(0, 0, targetWidth, targetHeight);
    GR_SetViewArea(0, 0, static_cast<float>(targetWidth), static_cast<float>(targetHeight), 0);
    // A world transform the game left set must not move or scale the copy: the rectangle lands
    // 1:1 at (x, y) whatever it holds, and it comes back afterwards.
    CMatrix identity;
    Matrix_SetIdentity(&identity);
    GR_SetMatrix(MATRIX_WORLD, &identity);
    GR_D3D_EnsureTexture(source, true, -1);
    // Texture coordinates are fractions of the device texture's size where there is one. On a
    // width of 128, left 16 and width 32 give 0.125 to 0.375.
    const float sw = static_cast<float>(source->device ? source->device->width : source->width);
    const float sh = static_cast<float>(source->device ? source->device->height : source->height);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float fw = static_cast<float>(width), fh = static_cast<float>(height);
    GR_Texture_AddQuad(source, fx, fy, fx + fw, fy, fx + fw, fy + fh, fx, fy + fh, static_cast<float>(left) / sw,
                       static_cast<float>(top) / sh, static_cast<float>(left + width) / sw,
                       static_cast<float>(top + height) / sh, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    // The quad must be drawn while the copy's own viewport and matrices are still set; left in the
    // queue it would use the restored ones.
    VertexBuilder_Flush();

    // The view area goes back before the matrices, so the saved matrices have the last word
    // whatever setting the area does to them.
    GR_SetViewArea(area[0], area[1], area[2], area[3], area[4]);
    GR_SetMatrix(MATRIX_VIEW, &view);
    GR_SetMatrix(MATRIX_PROJECTION, &projection);
    GR_SetMatrix(MATRIX_WORLD, &world);
    GR_SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}
