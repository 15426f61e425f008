// bitmap.h - TBitmap, the small in-memory image every decoded, grabbed or built image passes
// through, and BitmapLoader, which wraps a decoder's pixels and hands out TBitmaps.
#pragma once

#include <cstddef>
#include <cstdint>

class CStream;

// Bitmaps, loaders and images live in the memory manager; `new` answers null when it is out of
// memory, and `delete` (through the virtual destructor) gives the block back.
#define IMAGE_MEMORY_MANAGED                                      \
    static void* operator new(std::size_t size) noexcept;         \
    static void operator delete(void* p) noexcept;

// The block header: a Windows BMP file without its two-byte signature.
constexpr int32_t BITMAP_HEADER_SIZE = 52;
// Pixel formats; 7 is the working format: bytes red, green, blue, alpha (word 0xAABBGGRR).
enum BitmapFormat : int32_t {
    BITMAP_FORMAT_1BIT = 1,
    BITMAP_FORMAT_4BIT = 2,
    BITMAP_FORMAT_8BIT = 3,
    BITMAP_FORMAT_15BIT = 4,
    BITMAP_FORMAT_16BIT = 5,
    BITMAP_FORMAT_24BIT = 6,  // bytes blue, green, red
    BITMAP_FORMAT_32BIT = 7,
};

// The bytes of one row of `width` pixels in `format` (rows are never padded); 0 when a row
// would not fit 32 bits.
int32_t Bitmap_Stride(int32_t format, int32_t width);
// The format a BMP header's bits per pixel stands for.
int32_t Bitmap_FormatFromBits(int32_t bitsPerPixel);

class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual void LoadFromStream(CStream* stream) = 0;
    virtual int32_t SetWidth(int32_t width) = 0;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t SetHeight(int32_t height) = 0;
    virtual int32_t GetHeight() const = 0;
    virtual int32_t SetFormat(int32_t format) = 0;
    virtual int32_t GetFormat() const = 0;
    virtual uint8_t* Lock(int32_t row, uint8_t** rowOut, int32_t* strideOut) = 0;
    virtual void Unlock(uint8_t* locked) = 0;
    virtual void CopyFrom(const IBitmap* other) = 0;
    virtual void Free() = 0;
    virtual int32_t GetSharedFlag() const = 0;
    virtual int32_t Attach(uint8_t* block, int32_t blockSize) = 0;
};

class TBitmap final : public IBitmap {
public:
    IMAGE_MEMORY_MANAGED
    // A new empty bitmap (format 7, 0 x 0, change count -1), or null when out of memory.
    static TBitmap* Create();

    ~TBitmap() override;
    // Reads a Windows BMP file; anything that is not a whole, consistent BMP leaves the bitmap as it was.
    void LoadFromStream(CStream* stream) override;
    int32_t SetWidth(int32_t width) override;
    int32_t GetWidth() const override { return m_width; }
    int32_t SetHeight(int32_t height) override;
    int32_t GetHeight() const override { return m_height; }
    int32_t SetFormat(int32_t format) override;
    int32_t GetFormat() const override { return m_format; }
    // Gives an empty bitmap a zero-filled block sized from its width, height and format; answers
    // the first row (null when no block can be made) and the address of `row`.
    uint8_t* Lock(int32_t row, uint8_t** rowOut, int32_t* strideOut) override;
    void Unlock(uint8_t*) override {}
    void CopyFrom(const IBitmap* other) override;
    void Free() override;
    int32_t GetSharedFlag() const override { return m_shared; }
    // Takes ownership of a block of `blockSize` bytes with a filled header; answers the stride.
    // A block whose header does not describe format-7 pixels inside it is not taken (answer 0).
    int32_t Attach(uint8_t* block, int32_t blockSize) override;

    int32_t GetStride() const { return m_stride; }
    int32_t GetChangeCount() const { return m_changes; }
    uint8_t* GetBlock() const { return m_block; }
    int32_t GetBlockSize() const { return m_blockSize; }
    // The first pixel row, or null when empty.
    uint8_t* GetPixels() const { return m_pixels; }
    // True when the block holds stride x height bytes of pixels from the first row on.
    bool HasPixels() const;

private:
    TBitmap() = default;
    void Changed() { ++m_changes; }
    // Owns `block` from now on (freeing the previous one), with the pixels at `offset`.
    void Take(uint8_t* block, int32_t blockSize, int32_t offset, int32_t width, int32_t height,
              int32_t format);
    void ExpandPalette(int32_t infoHeaderSize);

    uint8_t* m_block = nullptr;
    int32_t m_shared = 0;
    uint8_t* m_pixels = nullptr;
    int32_t m_blockSize = 0;
    int32_t m_format = BITMAP_FORMAT_32BIT;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
    int32_t m_changes = -1;
};

// A new format-7 TBitmap that takes over `block` (a memory-manager block of BITMAP_HEADER_SIZE
// bytes of room followed by width x height pixels), writing its header; the decoders' blocks
// become bitmaps without a copy. Null (and the block freed) when it cannot.
TBitmap* Bitmap_AdoptDecoded(uint8_t* block, int32_t width, int32_t height);

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool IsAnimated() const = 0;
    virtual int32_t GetCount() const = 0;
    virtual TBitmap* GetBitmap(int32_t index) = 0;
};

// Holds one still image: a copy of a decoder's format-7 pixels behind a full header.
class BitmapLoader final : public IBitmapLoader {
public:
    IMAGE_MEMORY_MANAGED
    // A loader holding a copy of `width` x `height` format-7 pixels, or null when out of memory.
    // The pixels stay the caller's.
    static BitmapLoader* FromPixels(const void* pixels, int32_t width, int32_t height);

    ~BitmapLoader() override;
    bool IsAnimated() const override { return false; }
    int32_t GetCount() const override { return m_count; }
    // A new TBitmap owning a copy of the image (the caller deletes it), null past the count.
    TBitmap* GetBitmap(int32_t index) override;

private:
    BitmapLoader(const void* pixels, int32_t width, int32_t height);

    uint8_t* m_block = nullptr;
    int32_t m_blockSize = 0;
    int32_t m_count = 0;
};
