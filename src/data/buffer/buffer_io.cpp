// buffer_io.cpp - what a buffer exchanges with the outside: files of the save area and the game's
// folder, Base64 texts, MD5 and SHA-1 digests, zlib streams and surface pixels.
#include <cstring>
#include "runtime/support/seam_registry.h"
#include <string>
#include "data/file/zlib_library.h"

#include "data/buffer/buffer.h"
#include "data/text/base64.h"
#include "data/buffer/buffer_digest.h"
#include "data/buffer/buffer_files.h"
#include "data/buffer/buffer_graphics.h"
#include "data/buffer/buffer_internal.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"

namespace {

// Both services are installed from outside through the setters below. Until then they read as
// null, which the surface methods at the end test before each use.
Seam<const BufferSurfaceService*> g_surfaces{"BufferGraphics_SetSurfaceService"};
Seam<const BufferVertexService*> g_vertices{"BufferGraphics_SetVertexService"};

// A stream inflates to at most this many bytes: deflate cannot expand a byte more than 1032
// times, and no buffer holds more than this anyway.
constexpr int64_t kInflateCeiling = int64_t(1) << 30;
constexpr int64_t kDeflateMaxRatio = 1032;

}  // namespace

void BufferGraphics_SetSurfaceService(const BufferSurfaceService* service) { g_surfaces = service; }
void BufferGraphics_SetVertexService(const BufferVertexService* service) { g_vertices = service; }
const BufferSurfaceService* BufferGraphics_Surfaces() { return g_surfaces; }
const BufferVertexService* BufferGraphics_Vertices() { return g_vertices; }

// Writes a copy of the range obtained from GetBytes. The copy belongs to this method and is freed
// whether or not the write succeeded.
bool IBuffer::Save(const char* name, int32_t offset, int32_t size) {
    int32_t n = 0;
    uint8_t* bytes = GetBytes(offset, size, &n);
    bool ok = BufferFiles_Get()->writeSaveFile(name, bytes, n);
    if (bytes) MM_FREE(bytes);
    return ok;
}

// Reads the whole file into a temporary block, then lets WriteMemory pick the wanted part:
// sourceOffset and size count within the file, destinationOffset within this buffer. Web addresses
// are refused before the file service is asked.
bool IBuffer::Load(const char* name, int32_t sourceOffset, int32_t size, int32_t destinationOffset) {
    if (!name || std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0) return false;
    const BufferFileService* files = BufferFiles_Get();
    int32_t length = 0;
    uint8_t* bytes = nullptr;
    // A saved copy hides the game's own file of the same name. If the saved copy exists but cannot
    // be read, the load fails without trying the bundle.
    if (files->saveFileExists(name)) bytes = files->loadSaveFile(name, &length);
    else if (files->bundleFileExists(name)) bytes = files->loadBundleFile(name, &length);
    if (!bytes) return false;
    WriteMemory(bytes, length, sourceOffset, size, destinationOffset);
    MM_FREE(bytes);
    return true;
}

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t size) {
    if (!out) return;
    int32_t n = 0;
    uint8_t* bytes = GetBytes(offset, size, &n);
    // Room for the padded text and its terminator: 4 bytes encode to 8 characters, and 4 * 4 / 3 +
    // 4 gives 9. The product is taken in 64 bits because 4 * n can pass the int32 range.
    char* text = static_cast<char*>(MM_ALLOC(static_cast<size_t>(4 * int64_t(n) / 3 + 4), false));
    if (text) {
        Base64_Encode(text, bytes, n);
        Value_AssignString(out, text);
        MM_FREE(text);
    }
    if (bytes) MM_FREE(bytes);
}

// Here offset is the place in this buffer where the decoded bytes go, and size limits how many of
// them are written; decoding itself always starts at the first character.
bool IBuffer::Base64Decode(const char* text, int32_t offset, int32_t size) {
    if (!text) return false;
    int32_t length = static_cast<int32_t>(Base64_DecodedLength(text));
    // A text that decodes to nothing counts as a failure and leaves the buffer untouched.
    if (length <= 0) return false;
    uint8_t* bytes = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(length), true));
    if (!bytes) return false;
    Base64_Decode(text, length, bytes, false);
    WriteMemory(bytes, length, 0, size, offset);
    MM_FREE(bytes);
    return true;
}

namespace {

// Feeds a range of the whole buffer: a wrap buffer's range goes round from offset 0 as often as
// it needs, the others' ranges end at the buffer's end.
void DigestRange(const IBuffer& b, BufferDigest::Kind kind, RValue* out, int32_t offset, int32_t size) {
    if (!out || b.m_size <= 0 || !b.m_data) return;
    int64_t n = size < 0 ? b.m_size : size;
    int64_t at = offset;
    if (b.m_type == eBuffer_Wrap) {
        at = Buffer_Wrap(offset, b.m_size);
    } else {
        // An offset outside the buffer is pulled to the nearest valid byte before the size is cut.
        // With 10 bytes, offset 12 and size 5 digest just the byte at 9.
        if (at < 0) at = 0;
        if (at > b.m_size - 1) at = b.m_size - 1;
        if (n > b.m_size - at) n = b.m_size - at;
    }
    BufferDigest digest(kind);
    while (n > 0) {
        // In a wrap buffer of 10 bytes, offset 7 and size 15 feed pieces of 3, 10 and 2 bytes. The
        // other types were cut to the end above, so they finish after one piece.
        int64_t piece = n < b.m_size - at ? n : b.m_size - at;
        digest.Update(b.m_data + at, static_cast<int32_t>(piece));
        n -= piece;
        at = 0;
    }
    Value_AssignString(out, digest.FinishHex().c_str());
}

}  // namespace

void IBuffer::MD5(RValue* out, int32_t offset, int32_t size) { DigestRange(*this, BufferDigest::kMD5, out, offset, size); }
void IBuffer::SHA1(RValue* out, int32_t offset, int32_t size) {
    DigestRange(*this, BufferDigest::kSHA1, out, offset, size);
}

// Returns a new memory-manager block holding a zlib stream, which the caller must free, or null
// with *outSize at 0. The block keeps its worst-case size; only the first *outSize bytes are
// meaningful.
uint8_t* IBuffer::Compress(int32_t offset, int32_t size, int32_t* outSize) {
    *outSize = 0;
    int32_t n = 0;
    uint8_t* bytes = GetBytes(offset, size, &n);
    if (!bytes) return nullptr;
    // compressBound gives the worst case, so compress cannot run out of room. The same variable
    // then receives the real length.
    uLongf capacity = compressBound(static_cast<uLong>(n));
    uint8_t* out = static_cast<uint8_t*>(MM_ALLOC(capacity, false));
    if (out && compress(out, &capacity, bytes, static_cast<uLong>(n)) == Z_OK && capacity <= INT32_MAX) {
        *outSize = static_cast<int32_t>(capacity);
    } else if (out) {
        MM_FREE(out);
        out = nullptr;
    }
    MM_FREE(bytes);
    return out;
}

// Inflates the used bytes, from offset 0 up to m_used, into a block that grows as output arrives.
// The buffer itself is not changed, and the caller frees the returned block.
uint8_t* IBuffer::Decompress(int32_t* outSize) {
    *outSize = 0;
    if (!m_data || m_used <= 0) return nullptr;
    z_stream z{};
    int rc = inflateInit(&z);
    if (rc != Z_OK) {
        MainConsole->Output("inflateInit failed with error:%d\n", rc);
        return nullptr;
    }
    int64_t step = int64_t(m_used) * 2 > 8192 ? int64_t(m_used) * 2 : 8192;
    // With 20 used bytes the step is 8192 and the ceiling 20 * 1032 + 8192 = 28832, so the
    // capacity goes 8192, 16384, 24576, 28832 and then stops.
    int64_t ceiling = int64_t(m_used) * kDeflateMaxRatio + 8192;
    if (ceiling > kInflateCeiling) ceiling = kInflateCeiling;
    if (step > ceiling) step = ceiling;
    int64_t capacity = step;
    uint8_t* out = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(capacity), false));
    z.next_in = m_data;
    z.avail_in = static_cast<uInt>(m_used);
    while (out) {
        // The output pointer is set anew each round because growing may have moved the block;
        // total_out tells how much of it is already filled.
        z.next_out = out + z.total_out;
        z.avail_out = static_cast<uInt>(capacity - int64_t(z.total_out));
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
        if (z.avail_out != 0) {  // no progress possible: the input ended before the stream did
            rc = Z_DATA_ERROR;
            break;
        }
        if (capacity >= ceiling) {  // more output than any sound stream of this length can give
            rc = Z_BUF_ERROR;
            break;
        }
        // Growth is by a fixed step, not by doubling, and the last step is cut to land exactly on
        // the ceiling.
        capacity = capacity + step < ceiling ? capacity + step : ceiling;
        uint8_t* grown = static_cast<uint8_t*>(MM_REALLOC(out, static_cast<size_t>(capacity)));
        if (!grown) {
            // The old block is freed here since the failed growth did not replace it; the null
            // then ends the loop.
            MM_FREE(out);
            out = nullptr;
        }
        out = grown;
    }
    // Only a complete stream is a success. The test of out is needed as well, because after a
    // failed allocation rc can still be Z_OK.
    if (rc != Z_STREAM_END || !out) {
        MainConsole->Output("inflate failed with error:%d %s\n", rc, z.msg ? z.msg : "");
        inflateEnd(&z);
        if (out) MM_FREE(out);
        return nullptr;
    }
    *outSize = static_cast<int32_t>(z.total_out);
    inflateEnd(&z);
    return out;
}

// Pixels are first read into a packed temporary block and then spread row by row, so a failed read
// leaves the buffer as it was. The modulo is the number of bytes added between the end of one row
// and the start of the next, and may be negative.
void IBuffer::GetSurface(int32_t surface, int32_t /*mode*/, int32_t offset, int32_t modulo) {
    int32_t w = 0, h = 0;
    if (!g_surfaces || !g_surfaces->size(surface, &w, &h) || w <= 0 || h <= 0 || offset < 0) return;
    int64_t row = int64_t(w) * 4;
    // Every row must lie inside the buffer, so a modulo that runs past the end copies nothing.
    int64_t lastStart = offset + (h - 1) * (row + modulo);
    // Row starts are evenly spaced, so checking the first and last rows covers those between. A 2
    // by 3 surface at offset 0 with modulo 4 has rows at 0, 12 and 24 and needs 32 bytes. A
    // negative modulo is why lastStart is also tested against 0.
    if (int64_t(offset) + row * h > m_size || lastStart < 0 || lastStart + row > m_size) return;
    uint8_t* pixels = static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(row * h), false));
    if (!pixels) return;
    if (g_surfaces->readPixels(surface, pixels)) {
        for (int64_t y = 0; y < h; ++y) {
            int64_t at = offset + y * (row + modulo);
            std::memcpy(m_data + at, pixels + y * row, static_cast<size_t>(row));
            RaiseUsed(at + row);
        }
    }
    MM_FREE(pixels);
}

// Hands the device a pointer straight into the buffer, so the rows must be packed there without
// gaps.
void IBuffer::SetSurface(int32_t surface, int32_t offset, int32_t /*modulo*/) {
    int32_t w = 0, h = 0;
    if (!g_surfaces || !g_surfaces->size(surface, &w, &h) || w <= 0 || h <= 0 || offset < 0) return;
    // Widening w first keeps the product in 64 bits. The limit is the buffer's size, not how much
    // of it has been used.
    if (int64_t(offset) + int64_t(w) * h * 4 > m_size) return;
    g_surfaces->writePixels(surface, m_data + offset);
}
