// bitmap.cpp - TBitmap and BitmapLoader: the BMP-like image block, its header, the BMP reader and
// the loader that turns a decoder's pixels into bitmaps.
#include "draw/image/bitmap.h"

#include <cstring>

#include "data/file/stream.h"
#include "draw/image/image_size.h"
#include "runtime/memory/memory_manager.h"

namespace {

// Header fields, as offsets into the block (the file's offsets less its two signature bytes).
constexpr int32_t HDR_DATA_OFFSET = 8;
// The info header starts at file offset 14, which is 12 here, and its first field is its own
// length. ExpandPalette adds that length to this offset to find the palette.
constexpr int32_t HDR_INFO_SIZE = 12;
constexpr int32_t HDR_WIDTH = 16;
constexpr int32_t HDR_HEIGHT = 20;
constexpr int32_t HDR_LAYERS = 24;
constexpr int32_t HDR_BITS = 26;
// The file's offsets count the signature, the block's do not.
constexpr int32_t BMP_SIGNATURE_SIZE = 2;
constexpr uint16_t BMP_SIGNATURE = 0x4D42;  // "BM"

// The bytes are joined lowest first, so neither the machine's byte order nor the alignment of p
// matters. Each byte is widened to unsigned before its shift, because a top byte of 0x80 or more
// shifted by 24 would not fit a signed int.
int32_t ReadI32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void WriteI32(uint8_t* p, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void WriteU16(uint8_t* p, uint16_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

// The full header of a format-7 block built in memory.
void WriteFullHeader(uint8_t* block, int32_t width, int32_t height) {
    // Clearing first leaves every field not set below at zero. The block must already hold
    // BITMAP_HEADER_SIZE bytes, and the pixels behind them are left alone.
    std::memset(block, 0, BITMAP_HEADER_SIZE);
    // This offset counts from the start of the block, without the two signature bytes, which is
    // how Attach reads it back.
    WriteI32(block + HDR_DATA_OFFSET, BITMAP_HEADER_SIZE);
    WriteI32(block + HDR_INFO_SIZE, 40);
    WriteI32(block + HDR_WIDTH, width);
    WriteI32(block + HDR_HEIGHT, height);
    WriteU16(block + HDR_LAYERS, 1);
    WriteU16(block + HDR_BITS, 32);
}

}  // namespace

// The sum is done in 64 bits so that a huge width cannot wrap. A width of 600,000,000 at 4 bytes
// gives 2,400,000,000, which is past INT32_MAX, so the result is 0; HasPixels and LoadFromStream
// both treat that as unusable.
int32_t Bitmap_Stride(int32_t format, int32_t width) {
    int64_t w = width;
    int64_t stride;
    switch (format) {
        case BITMAP_FORMAT_1BIT: stride = w / 8; break;
        case BITMAP_FORMAT_4BIT: stride = w / 2; break;
        case BITMAP_FORMAT_8BIT: stride = w; break;
        case BITMAP_FORMAT_15BIT:
        case BITMAP_FORMAT_16BIT: stride = w * 2; break;
        case BITMAP_FORMAT_24BIT: stride = w * 3; break;
        default: stride = w * 4; break;
    }
    // A row too long for the 32-bit fields has no usable stride.
    return stride > INT32_MAX || stride < INT32_MIN ? 0 : int32_t(stride);
}

int32_t Bitmap_FormatFromBits(int32_t bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1: return BITMAP_FORMAT_1BIT;
        case 4: return BITMAP_FORMAT_4BIT;
        case 8: return BITMAP_FORMAT_8BIT;
        case 15: return BITMAP_FORMAT_15BIT;
        case 16: return BITMAP_FORMAT_16BIT;
        case 24: return BITMAP_FORMAT_24BIT;
        // Any other count, 0 and 32 among them, is read as 32 bits a pixel.
        default: return BITMAP_FORMAT_32BIT;
    }
}

// ---- TBitmap ----

void* TBitmap::operator new(std::size_t size) noexcept { return MM_ALLOC(size, true); }
void TBitmap::operator delete(void* p) noexcept { MM_FREE(p); }

// The class's operator new is noexcept, so a failed allocation makes this null instead of
// throwing, and callers have to test for it.
TBitmap* TBitmap::Create() {
    return new TBitmap();
}

TBitmap::~TBitmap() {
    MM_FREE(m_block);
    m_block = nullptr;
    Changed();
}

// Only the field and the stride change. A block already held is neither resized nor rearranged, so
// its rows may no longer match the new shape; HasPixels tells whether they still fit. The same
// goes for SetHeight and SetFormat.
int32_t TBitmap::SetWidth(int32_t width) {
    m_width = width;
    Changed();
    m_stride = Bitmap_Stride(m_format, m_width);
    return m_stride;
}

int32_t TBitmap::SetHeight(int32_t height) {
    m_height = height;
    Changed();
    m_stride = Bitmap_Stride(m_format, m_width);
    return m_stride;
}

int32_t TBitmap::SetFormat(int32_t format) {
    m_format = format;
    Changed();
    m_stride = Bitmap_Stride(m_format, m_width);
    return m_stride;
}

// True when every row lies inside the block. At 32 bits a 10 x 10 image has a stride of 40 and
// needs 400 bytes after the pixel offset. The product is taken in 64 bits, as stride times height
// can pass the 32-bit range.
bool TBitmap::HasPixels() const {
    if (!m_block || !m_pixels || m_width <= 0 || m_height <= 0 || m_stride <= 0) return false;
    int64_t offset = m_pixels - m_block;
    if (offset < 0 || offset > m_blockSize) return false;
    return int64_t(m_stride) * m_height <= m_blockSize - offset;
}

// The block is made at the first call, from the size and format set by then; later calls hand out
// the same block. On a refused size or a failed allocation the result is null and neither out
// parameter is written. The row is not checked here, so the caller keeps it within the height.
uint8_t* TBitmap::Lock(int32_t row, uint8_t** rowOut, int32_t* strideOut) {
    if (!m_block) {
        m_stride = Bitmap_Stride(m_format, m_width);
        int64_t size = 0;
        if (!Image_BlockSize(m_stride, m_height, 1, BITMAP_HEADER_SIZE, &size)) return nullptr;
        uint8_t* block = static_cast<uint8_t*>(MM_ALLOC(size_t(size), true));
        if (!block) return nullptr;
        WriteI32(block + HDR_DATA_OFFSET, BITMAP_HEADER_SIZE);
        m_block = block;
        m_blockSize = int32_t(size);
        m_pixels = block + BITMAP_HEADER_SIZE;
    }
    if (strideOut) *strideOut = m_stride;
    if (rowOut) *rowOut = m_pixels + int64_t(row) * m_stride;
    return m_pixels;
}

// Width, height, format and stride stay as they are, so a later Lock makes a new block of the same
// shape.
void TBitmap::Free() {
    MM_FREE(m_block);
    m_block = nullptr;
    m_pixels = nullptr;
    m_blockSize = 0;
    Changed();
}

// The other's block is copied whole. Its pixels keep their place in the block and its format
// comes from the other bitmap itself: a block made by Lock carries no bit count in its header,
// and a loaded BMP's data offset counts the file's signature while an in-memory block's does not.
void TBitmap::CopyFrom(const IBitmap* other) {
    Free();
    if (!other) return;
    m_width = other->GetWidth();
    m_height = other->GetHeight();
    // Another kind of IBitmap gives null here, and then only its width and height are taken.
    const TBitmap* source = dynamic_cast<const TBitmap*>(other);
    if (source && source->m_block && source->m_blockSize > 0) {
        uint8_t* block = static_cast<uint8_t*>(MM_ALLOC(size_t(source->m_blockSize), false));
        if (block) {
            std::memcpy(block, source->m_block, size_t(source->m_blockSize));
            m_block = block;
            m_blockSize = source->m_blockSize;
            m_pixels = block + (source->m_pixels - source->m_block);
            m_format = source->m_format;
            m_stride = Bitmap_Stride(m_format, m_width);
        }
    }
    Changed();
}

// Takes over a block whose header is already filled in; the pixels are taken as 32-bit whatever
// bit count the header gives. The checks return 0 before Take is reached, so a refused block still
// belongs to the caller, who must free it.
int32_t TBitmap::Attach(uint8_t* block, int32_t blockSize) {
    if (!block || blockSize < BITMAP_HEADER_SIZE) return 0;
    int32_t offset = ReadI32(block + HDR_DATA_OFFSET);
    int32_t width = ReadI32(block + HDR_WIDTH);
    int32_t height = ReadI32(block + HDR_HEIGHT);
    int64_t pixelBytes = 0;
    // The order matters: the offset is known to lie within the block before it is subtracted from
    // the block size.
    if (offset < BITMAP_HEADER_SIZE || offset > blockSize ||
        !Image_BlockSize(width, height, 4, 0, &pixelBytes) || pixelBytes > blockSize - offset) {
        return 0;
    }
    Take(block, blockSize, offset, width, height, BITMAP_FORMAT_32BIT);
    return m_stride;
}

void TBitmap::Take(uint8_t* block, int32_t blockSize, int32_t offset, int32_t width, int32_t height,
                   int32_t format) {
    // The block held before is freed here, unless it is the very one being passed in, which would
    // otherwise be lost while still in use. Nothing is checked: callers have already proved that
    // the offset and rows fit.
    if (block != m_block) MM_FREE(m_block);
    m_block = block;
    m_blockSize = blockSize;
    m_pixels = block + offset;
    m_width = width;
    m_height = height;
    m_format = format;
    m_stride = Bitmap_Stride(format, width);
}

// Every refusal comes before Take, so a stream that is not a usable BMP leaves the bitmap as it
// was. The stream should stand at its start: the signature is read from the current position, but
// the rest from absolute position 2.
void TBitmap::LoadFromStream(CStream* stream) {
    if (!stream || stream->GetPosition() >= stream->GetSize()) return;
    uint8_t signature[BMP_SIGNATURE_SIZE];
    if (stream->ReadBytes(signature, BMP_SIGNATURE_SIZE) != BMP_SIGNATURE_SIZE ||
        ReadU16(signature) != BMP_SIGNATURE) {
        return;
    }
    int32_t size = stream->GetSize() - BMP_SIGNATURE_SIZE;
    if (size < BITMAP_HEADER_SIZE) return;
    uint8_t* block = static_cast<uint8_t*>(MM_ALLOC(size_t(size), true));
    if (!block) return;
    stream->SetPosition(BMP_SIGNATURE_SIZE);
    if (stream->ReadBytes(block, size) != size) {
        MM_FREE(block);
        return;
    }

    // The header must describe rows that lie inside the file.
    int64_t offset = int64_t(ReadI32(block + HDR_DATA_OFFSET)) - BMP_SIGNATURE_SIZE;
    int32_t infoSize = ReadI32(block + HDR_INFO_SIZE);
    int32_t width = ReadI32(block + HDR_WIDTH);
    int32_t height = ReadI32(block + HDR_HEIGHT);
    int32_t format = Bitmap_FormatFromBits(ReadU16(block + HDR_BITS));
    // A width of zero or less gives 0 here and is refused below, as is a row too long for
    // Bitmap_Stride. For 24 bits, 100 x 50 gives rows of 300 bytes, so 15,000 bytes must follow
    // the offset.
    int64_t rowBytes = width > 0 ? Bitmap_Stride(format, width) : 0;
    int64_t pixelBytes = 0;
    if (offset < BITMAP_HEADER_SIZE || offset > size || infoSize < 0 || rowBytes <= 0 ||
        !Image_BlockSize(rowBytes, height, 1, 0, &pixelBytes) || pixelBytes > size - offset) {
        MM_FREE(block);
        return;
    }

    // From here the bitmap owns the block, so nothing below frees it directly.
    Take(block, size, int32_t(offset), width, height, format);

    // BMP rows run bottom first; ours top first.
    uint8_t* swap = static_cast<uint8_t*>(MM_ALLOC(size_t(m_stride), false));
    if (swap) {
        // Rows are swapped from the outside in. With a height of 5, row 0 trades with 4 and row 1
        // with 3, while row 2 stays in place.
        for (int32_t i = 0; i < m_height / 2; ++i) {
            uint8_t* a = m_pixels + int64_t(i) * m_stride;
            uint8_t* b = m_pixels + int64_t(m_height - 1 - i) * m_stride;
            std::memcpy(swap, a, size_t(m_stride));
            std::memcpy(a, b, size_t(m_stride));
            std::memcpy(b, swap, size_t(m_stride));
        }
        MM_FREE(swap);
    }
    // This follows the flip, so the expanded copy is made from rows that are already top first.
    if (m_format == BITMAP_FORMAT_8BIT) ExpandPalette(infoSize);
}

// An 8-bit image becomes format 7: each index is looked up in the palette after the info header
// (4-byte entries blue, green, red, unused; indexes unsigned) and made opaque. An entry that
// lies outside the file gives opaque black.
void TBitmap::ExpandPalette(int32_t infoSize) {
    int64_t size = 0;
    // If the size is refused or the memory is missing, the bitmap simply stays 8-bit.
    if (!Image_BlockSize(m_width, m_height, 4, BITMAP_HEADER_SIZE, &size)) return;
    uint8_t* block = static_cast<uint8_t*>(MM_ALLOC(size_t(size), true));
    if (!block) return;
    std::memcpy(block, m_block, BITMAP_HEADER_SIZE);
    WriteU16(block + HDR_BITS, 32);
    WriteI32(block + HDR_DATA_OFFSET, BITMAP_HEADER_SIZE);

    // With a 40-byte info header the palette starts at 12 + 40 = 52, so index 5 has its entry at
    // 72.
    int64_t palette = int64_t(HDR_INFO_SIZE) + infoSize;
    uint8_t* out = block + BITMAP_HEADER_SIZE;
    for (int32_t y = 0; y < m_height; ++y) {
        const uint8_t* row = m_pixels + int64_t(y) * m_stride;
        for (int32_t x = 0; x < m_width; ++x, out += 4) {
            int64_t entry = palette + int64_t(row[x]) * 4;
            // Only the three colour bytes must lie inside the block, not the unused fourth: an
            // entry at 72 needs a block of at least 75 bytes.
            if (entry + 3 <= m_blockSize) {
                // The palette holds blue first, the output red first, hence the crossed indexes.
                out[0] = m_block[entry + 2];
                out[1] = m_block[entry + 1];
                out[2] = m_block[entry];
            }
            out[3] = 0xFF;
        }
    }
    // Take frees the 8-bit block, which the loop was still reading for both indexes and palette,
    // so it has to come last.
    Take(block, int32_t(size), BITMAP_HEADER_SIZE, m_width, m_height, BITMAP_FORMAT_32BIT);
}

// ---- BitmapLoader ----

TBitmap* Bitmap_AdoptDecoded(uint8_t* block, int32_t width, int32_t height) {
    // The block is used up either way: the returned bitmap owns it, or it is freed before null is
    // returned. The decoder must have left BITMAP_HEADER_SIZE bytes free ahead of its pixels,
    // since the header is written there.
    int64_t size = 0;
    TBitmap* bitmap = nullptr;
    if (block && Image_BlockSize(width, height, 4, BITMAP_HEADER_SIZE, &size)) {
        WriteFullHeader(block, width, height);
        bitmap = TBitmap::Create();
        if (bitmap && bitmap->Attach(block, int32_t(size)) != 0) return bitmap;
    }
    delete bitmap;
    MM_FREE(block);
    return nullptr;
}

void* BitmapLoader::operator new(std::size_t size) noexcept { return MM_ALLOC(size, true); }
void BitmapLoader::operator delete(void* p) noexcept { MM_FREE(p); }

BitmapLoader* BitmapLoader::FromPixels(const void* pixels, int32_t width, int32_t height) {
    return new BitmapLoader(pixels, width, height);
}

// The pixels are copied, so the caller keeps its own. They must be 4 bytes each with no gaps
// between rows: 64 x 64 reads 16,384 bytes.
BitmapLoader::BitmapLoader(const void* pixels, int32_t width, int32_t height) {
    int64_t size = 0;
    if (!pixels || !Image_BlockSize(width, height, 4, BITMAP_HEADER_SIZE, &size)) return;
    m_block = static_cast<uint8_t*>(MM_ALLOC(size_t(size), false));
    if (!m_block) return;
    WriteFullHeader(m_block, width, height);
    std::memcpy(m_block + BITMAP_HEADER_SIZE, pixels, size_t(size - BITMAP_HEADER_SIZE));
    m_blockSize = int32_t(size);
    // Set last, once the block is complete, because GetBitmap checks its index against this count.
    m_count = 1;
}

BitmapLoader::~BitmapLoader() {
    MM_FREE(m_block);
}

// Each call returns a new bitmap with its own copy of the block, which the caller deletes and
// which does not depend on the loader staying alive.
TBitmap* BitmapLoader::GetBitmap(int32_t index) {
    if (index < 0 || index >= m_count) return nullptr;
    uint8_t* copy = static_cast<uint8_t*>(MM_ALLOC(size_t(m_blockSize), false));
    if (!copy) return nullptr;
    std::memcpy(copy, m_block, size_t(m_blockSize));
    TBitmap* bitmap = TBitmap::Create();
    // When no bitmap was made or Attach refused, the copy has no owner yet and is freed here.
    if (!bitmap || bitmap->Attach(copy, m_blockSize) == 0) {
        MM_FREE(copy);
        delete bitmap;
        return nullptr;
    }
    return bitmap;
}
