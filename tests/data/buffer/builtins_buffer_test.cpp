// The buffer table and the buffer_* built-ins called through the built-in registry: index reuse
// and growth, the runtime errors and reports with their exact texts, files saved and loaded
// through the save area, digests, Base64, compression and the vertex-buffer built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "data/buffer/buffer_graphics.h"
#include "support/buffer_fixture.h"

namespace fs = std::filesystem;

namespace {

class BuiltinsBufferTest : public BufferFixture {
protected:
    // The console text is static and outlives each test, so it is emptied before the hook starts
    // to collect. The base fixture is set up first.
    void SetUp() override {
        BufferFixture::SetUp();
        s_console.clear();
        Console_SetDebuggerHook([](const char* text) { s_console += text; });
    }
    void TearDown() override {
        // The hook is removed before the base fixture is torn down, so that output from the
        // teardown is not collected.
        Console_SetDebuggerHook(nullptr);
        BufferFixture::TearDown();
    }

    // Copies the text out before the result is freed, since the string belongs to the value.
    static std::string Text(const char* name, const std::vector<ValueDesc>& descs) {
        RValue r = Call(name, descs);
        std::string t = r.Kind() == KIND_STRING && r.str->text ? r.str->text : "<none>";
        Value_Free(&r);
        return t;
    }
    // Static because the hook is a lambda without captures and can reach nothing that belongs to
    // one test object.
    static inline std::string s_console;
};

TEST_F(BuiltinsBufferTest, EveryBuiltinIsRegisteredWithItsArgumentCount) {
    // The order of this table is part of the check. A new built-in has to be entered at the place
    // where it is registered, or the entries after it fail as well.
    const std::pair<const char*, int> names[] = {
        {"buffer_create", 3}, {"buffer_delete", 1}, {"buffer_write", 3}, {"buffer_read", 2},
        {"buffer_poke", 4}, {"buffer_peek", 3}, {"buffer_seek", 3}, {"buffer_tell", 1},
        {"buffer_get_size", 1}, {"buffer_get_type", 1}, {"buffer_get_alignment", 1}, {"buffer_exists", 1},
        {"buffer_get_address", 1}, {"buffer_sizeof", 1}, {"buffer_resize", 2}, {"buffer_fill", 5},
        {"buffer_copy", 5}, {"buffer_save", 2}, {"buffer_save_ext", 4}, {"buffer_load", 1},
        {"buffer_load_ext", 3}, {"buffer_load_partial", 5}, {"buffer_save_async", 4}, {"buffer_load_async", 4},
        {"buffer_async_group_begin", 1}, {"buffer_async_group_end", 0}, {"buffer_async_group_option", 2},
        {"buffer_md5", 3}, {"buffer_sha1", 3}, {"buffer_base64_encode", 3}, {"buffer_base64_decode", 1},
        {"buffer_base64_decode_ext", 3}, {"buffer_compress", 3}, {"buffer_decompress", 1},
        {"buffer_get_surface", 5}, {"buffer_set_surface", 5}, {"buffer_create_from_vertex_buffer", 3},
        {"buffer_create_from_vertex_buffer_ext", 5}, {"buffer_copy_from_vertex_buffer", 5},
    };
    // Starting from -1 requires buffer_create to have id 0, and each later name to follow without
    // a gap.
    int previous = -1;
    for (auto [name, argc] : names) {
        int id = -1;
        ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
        EXPECT_EQ(id, previous + 1) << name;  // registered in this order
        previous = id;
        RFunction* record = nullptr;
        // An impossible count, so a lookup that leaves it unset cannot pass as a match.
        int count = -9;
        Code_Function_Get(id, &record, nullptr, &count);
        EXPECT_EQ(count, argc) << name;
    }
}

TEST_F(BuiltinsBufferTest, IndexesAreReusedLowestFirstAndTheTableDoubles) {
    EXPECT_EQ(Number("buffer_create", {N(4), N(eBuffer_Fixed), N(1)}), 0);
    EXPECT_EQ(Number("buffer_create", {N(4), N(eBuffer_Fixed), N(1)}), 1);
    // Frees the lower of two slots, so the next creation must give 0 again and not 2.
    Number("buffer_delete", {N(0)});
    EXPECT_EQ(Number("buffer_create", {N(0), N(eBuffer_Grow), N(1)}), 0);  // size 0 is accepted
    // Fills slots 2 to 31. With 0 and 1 taken, the 32 slots of the table are now full, so index 32
    // is still outside it.
    for (int i = 2; i < 32; ++i) Number("buffer_create", {N(1), N(eBuffer_Fixed), N(1)});
    EXPECT_FALSE(Buffer_IndexInTable(32));
    // This creation finds no free slot and doubles the table to 64, which makes 63 the last index
    // inside.
    EXPECT_EQ(Number("buffer_create", {N(1), N(eBuffer_Fixed), N(1)}), 32);
    EXPECT_TRUE(Buffer_IndexInTable(63));
    EXPECT_FALSE(Buffer_IndexInTable(64));
    EXPECT_EQ(Buffer_Count(), 33);
    EXPECT_EQ(Number("buffer_create", {N(1), N(eBuffer_Fast), N(1024)}), 33);
    EXPECT_EQ(Number("buffer_get_alignment", {N(33)}), 1);  // 1024 is accepted and gives 1
    EXPECT_EQ(Number("buffer_get_type", {N(33)}), eBuffer_Fast);
    Buffer_FreeAll();
    EXPECT_EQ(Buffer_Count(), 0);
}

TEST_F(BuiltinsBufferTest, RuntimeErrorsHaveTheirTexts) {
    Number("buffer_create", {N(4), N(eBuffer_Fixed), N(1)});  // 0
    struct Case {
        const char* name;
        std::initializer_list<ValueDesc> args;
        const char* message;
    };
    // Buffer 0 exists with 4 bytes, so each row fails for the one reason that its text names.
    // Alignment is refused at 0 and 1025, while 1024 is accepted in the table test. In
    // buffer_copy, an index outside the table is named as source or destination. The U64 read
    // needs 8 bytes where 4 exist.
    const Case cases[] = {
        {"buffer_create", {N(-1), N(0), N(1)}, "buffer_create: Illegal size -1"},
        {"buffer_create", {N(4), N(0), N(0)}, "buffer_create: Illegal alignment size 0"},
        {"buffer_create", {N(4), N(0), N(1025)}, "buffer_create: Illegal alignment size 1025"},
        {"buffer_create", {N(4), N(5), N(1)},
         "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer"},
        {"buffer_get_size", {N(-5)}, "Illegal Buffer Index -5"},
        {"buffer_write", {N(9), N(1), N(1)}, "Illegal Buffer Index 9"},
        {"buffer_copy", {N(7), N(0), N(1), N(0), N(0)}, "Illegal Source Buffer Index 7"},
        {"buffer_copy", {N(0), N(0), N(1), N(7), N(0)}, "Illegal Destination Buffer Index 7"},
        {"buffer_copy", {N(0), N(0), N(1), N(0), N(0)}, "Source and Destination buffers can't be the same"},
        {"buffer_get_surface", {N(0), N(3), N(0), N(0), N(0)}, "surface does not exist 3"},
        {"buffer_read", {N(0), N(eBuffer_U64)}, "Attempting to read from outside the buffer, returning 0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf([&] { RValue r = Call(c.name, c.args); Value_Free(&r); }), c.message) << c.name;
    }
    EXPECT_EQ(Buffer_Count(), 1);  // the unknown type freed its reserved slot
    // The type and alignment queries answer -1 for a bad index, whereas buffer_get_size raises an
    // error.
    EXPECT_EQ(Number("buffer_get_type", {N(-5)}), -1);
    EXPECT_EQ(Number("buffer_get_alignment", {N(-5)}), -1);
    RValue exists = Call("buffer_exists", {A()});
    EXPECT_EQ(Mismatch(exists, B(0)), "");
    Value_Free(&exists);
    exists = Call("buffer_exists", {I(0)});
    EXPECT_EQ(Mismatch(exists, B(1)), "");
    Value_Free(&exists);
    EXPECT_EQ(Number("buffer_delete", {N(40)}), 0);  // nothing for an empty slot
}

TEST_F(BuiltinsBufferTest, WriteReadSeekPeekThroughTheBuiltins) {
    double b = Number("buffer_create", {N(16), N(eBuffer_Grow), N(4)});
    EXPECT_EQ(Number("buffer_write", {N(b), N(eBuffer_U8), N(1)}), 0);
    EXPECT_EQ(Number("buffer_write", {N(b), N(eBuffer_F32), N(2.5)}), 0);
    EXPECT_EQ(Number("buffer_write", {N(b), N(eBuffer_String), S("abc")}), 0);
    // With alignment 4 the U8 takes offset 0, the F32 skips to 4 and ends at 8, and the string
    // with its zero byte ends at 12.
    EXPECT_EQ(Number("buffer_tell", {N(b)}), 12);
    EXPECT_EQ(Number("buffer_seek", {N(b), N(0), N(4)}), 4);
    EXPECT_EQ(Number("buffer_read", {N(b), N(eBuffer_F32)}), 2.5);
    // The read of the F32 left the cursor at 8, exactly where the string starts, so no seek is
    // needed between the two.
    EXPECT_EQ(Text("buffer_read", {N(b), N(eBuffer_String)}), "abc");
    RValue peek = Call("buffer_peek", {N(b), N(0), N(eBuffer_U8)});
    EXPECT_EQ(Mismatch(peek, I(1)), "");
    Value_Free(&peek);
    peek = Call("buffer_peek", {N(b), N(100), N(eBuffer_U8)});
    // A peek past the end raises no error, unlike a read; the result is undefined.
    EXPECT_EQ(Mismatch(peek, U()), "");
    Number("buffer_poke", {N(b), N(0), N(eBuffer_U8), N(9)});
    // The built-in takes the value before the size: four bytes from offset 12 with the value 7.
    // Alignment 4 leaves room for one value, at 12.
    Number("buffer_fill", {N(b), N(12), N(eBuffer_U8), N(7), N(4)});
    IBuffer* buffer = Buffer_Get(static_cast<int32_t>(b));
    EXPECT_EQ(buffer->m_data[0], 9);
    EXPECT_EQ(buffer->m_data[12], 7);
    EXPECT_EQ(buffer->m_data[13], 0);  // gaps between aligned positions are zeroed
    Number("buffer_resize", {N(b), N(32)});
    EXPECT_EQ(Number("buffer_get_size", {N(b)}), 32);
    EXPECT_EQ(Number("buffer_sizeof", {N(eBuffer_F64)}), 8);
    EXPECT_EQ(Number("buffer_sizeof", {N(eBuffer_Text)}), 0);
    RValue address = Call("buffer_get_address", {N(b)});
    // m_data is read here, after the resize, and not kept from before it, since resizing may move
    // the bytes.
    EXPECT_EQ(Mismatch(address, P(reinterpret_cast<int64_t>(buffer->m_data))), "");
    Value_Free(&address);
    // A size of 0 is taken literally and gives the digest of empty input; -1 is what stands for
    // the rest of the buffer.
    EXPECT_EQ(Text("buffer_md5", {N(b), N(0), N(0)}), "d41d8cd98f00b204e9800998ecf8427e");
    // Offset 4 holds the float 2.5, 0x40200000, stored as 00 00 20 40.
    EXPECT_EQ(Text("buffer_base64_encode", {N(b), N(4), N(4)}), "AAAgQA==");
}

// The per-item built-ins take a shorter path for numbers in an unaligned fixed buffer; every type
// and the awkward numbers (fractions, negatives into unsigned items, out of range, NaN) must give
// the bytes and the read-back value of the buffer's own write and read, at the start, where the
// wider items no longer fit before the end, and at the end.
TEST_F(BuiltinsBufferTest, TypedWriteAndReadAgreeWithTheBuffersOwnForms) {
    const int32_t types[] = {eBuffer_U8,  eBuffer_S8,  eBuffer_U16, eBuffer_S16, eBuffer_U32,  eBuffer_S32,
                             eBuffer_F16, eBuffer_F32, eBuffer_F64, eBuffer_Bool, eBuffer_U64};
    // The values sit on both sides of the item limits: 256 is one above U8, 4294967296 one above
    // U32, -2147483649 one below S32, and 3.5e38 is beyond the largest F32.
    const double numbers[] = {0, 1.5, -1, -129.5, 255.7, 256, 65535, -70000, 4294967295.0, 4294967296.0,
                              -2147483649.0, 1e20, 3.5e38, std::nan(""), -INFINITY};
    // In 16 bytes, offset 13 leaves three, enough for items of one or two bytes but not for four
    // or eight. At 16 nothing fits.
    for (int32_t start : {0, 13, 16}) {
        for (int32_t type : types) {
            for (double d : numbers) {
                SCOPED_TRACE(testing::Message() << "at " << start << ", type " << type << ", number " << d);
                // Two equal buffers run side by side: one through the built-ins, the other through
                // IBuffer itself, which supplies the expected code, cursor, used count and bytes.
                double viaCall = Number("buffer_create", {N(16), N(eBuffer_Fixed), N(1)});
                int32_t own = Buffer_Create(16, eBuffer_Fixed, 1);
                IBuffer* called = Buffer_Get(static_cast<int32_t>(viaCall));
                IBuffer* direct = Buffer_Get(own);
                Number("buffer_seek", {N(viaCall), N(0), N(start)});
                direct->Seek(0, start);
                RValue number;
                Value_InitUndefined(&number);
                Value_SetReal(&number, d);
                EXPECT_EQ(Number("buffer_write", {N(viaCall), N(type), N(d)}), direct->Write(type, &number));
                EXPECT_EQ(called->m_cursor, direct->m_cursor);
                EXPECT_EQ(called->m_used, direct->m_used);
                EXPECT_EQ(std::memcmp(called->m_data, direct->m_data, 16), 0);
                // Both go back to the start offset, because a successful write moved them and a
                // refused one may not have.
                Number("buffer_seek", {N(viaCall), N(0), N(start)});
                direct->Seek(0, start);
                RValue expected;
                Value_InitUndefined(&expected);
                // The direct read decides whether an error is expected. It has to run before the
                // built-in so that the two outcomes can be compared.
                const bool inside = direct->Read(type, &expected) == 0;
                RValue read;
                Value_InitUndefined(&read);
                const std::string error = ErrorOf([&] { read = Call("buffer_read", {N(viaCall), N(type)}); });
                EXPECT_EQ(error.empty(), inside) << error;  // a read past the end is a runtime error
                if (inside) {
                    EXPECT_EQ(read.Kind(), expected.Kind());
                    // Comparing the stored 64 bits and not the numbers lets NaN match, as NaN
                    // never equals itself.
                    EXPECT_EQ(read.v64, expected.v64);
                }
                EXPECT_EQ(called->m_cursor, direct->m_cursor);
                Value_Free(&read);
                Value_Free(&expected);
                // Both buffers are released in each of the 495 rounds, so the table does not grow
                // with the number of combinations.
                Buffer_Free(own);
                Number("buffer_delete", {N(viaCall)});
            }
        }
    }
}

TEST_F(BuiltinsBufferTest, SaveWritesTheUsedPartThroughATemporaryFileAndLoadReadsItBack) {
    double b = Number("buffer_create", {N(100), N(eBuffer_Fixed), N(1)});
    for (int i = 0; i < 10; ++i) Number("buffer_write", {N(b), N(eBuffer_U8), N(i + 1)});
    // The old file has 12 bytes, more than the 10 to be saved, so a leftover tail would show in
    // the size.
    WriteFile(m_root / "save" / "data.bin", "old contents");
    EXPECT_EQ(Number("buffer_save", {N(b), S("data.bin")}), 0);
    EXPECT_EQ(fs::file_size(m_root / "save" / "data.bin"), 10u);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root / "save"), {}), 1);  // no temporary left behind
    // Offset 2 and size 3 pick the bytes 3, 4 and 5. The folder sub does not exist yet, so the
    // save has to create it.
    Number("buffer_save_ext", {N(b), S("sub\\part.bin"), N(2), N(3)});  // '\' is a separator
    EXPECT_EQ(ReadFile(m_root / "save" / "sub" / "part.bin"), std::string("\x03\x04\x05"));

    double loaded = Number("buffer_load", {S("data.bin")});
    ASSERT_GE(loaded, 0);
    IBuffer* l = Buffer_Get(static_cast<int32_t>(loaded));
    // A loaded file becomes a grow buffer of exactly the file's length, fully used, with its
    // cursor at the start, ready to be read.
    EXPECT_EQ(l->m_type, eBuffer_Grow);
    EXPECT_EQ(l->m_size, 10);
    EXPECT_EQ(l->m_used, 10);
    EXPECT_EQ(l->m_cursor, 0);
    EXPECT_EQ(l->m_data[9], 10);

    // The save area's copy is preferred over the game folder's.
    WriteFile(m_root / "game" / "data.bin", "game");
    WriteFile(m_root / "game" / "only.bin", "bundle");
    double fromGame = Number("buffer_load", {S("only.bin")});
    // Found in the game folder, since the save area has no file of that name.
    EXPECT_EQ(Buffer_Get(static_cast<int32_t>(fromGame))->m_size, 6);
    double again = Number("buffer_load", {S("data.bin")});
    // Ten bytes show that the saved file was taken; the game folder's copy has only four.
    EXPECT_EQ(Buffer_Get(static_cast<int32_t>(again))->m_size, 10);

    int32_t count = Buffer_Count();
    EXPECT_EQ(Number("buffer_load", {S("missing.bin")}), -1);
    // A failed load must not keep a slot, so the count is what it was before.
    EXPECT_EQ(Buffer_Count(), count);
    EXPECT_NE(s_console.find("ERROR!!! :: Failed to open file: missing.bin for buffer_load()\n"), std::string::npos);
    EXPECT_EQ(Number("buffer_load", {S("http://example.com/x")}), -1);

    double dst = Number("buffer_create", {N(8), N(eBuffer_Fixed), N(1)});
    // Six bytes from offset 4 of an 8-byte fixed buffer leave room for four.
    Number("buffer_load_ext", {N(dst), S("only.bin"), N(4)});  // cut at the end
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(int32_t(dst))->m_data) + 4, 4), "bund");
    // The arguments are file offset 3, size 2 and buffer offset 0: of the six letters, d and l.
    Number("buffer_load_partial", {N(dst), S("only.bin"), N(3), N(2), N(0)});
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer_Get(int32_t(dst))->m_data), 2), "dl");
}

TEST_F(BuiltinsBufferTest, FileNamesNeverLeaveTheirFolders) {
    double b = Number("buffer_create", {N(4), N(eBuffer_Fixed), N(1)});
    Number("buffer_write", {N(b), N(eBuffer_U32), N(1)});
    // These names climb out directly, climb out through a folder, start at the root, or are empty.
    // Save is called on the buffer itself because its bool shows the refusal.
    for (const char* name : {"../escape.bin", "a/../../escape.bin", "/tmp/escape_abs.bin", ""})
        EXPECT_FALSE(Buffer_Get(int32_t(b))->Save(name, 0, -1)) << name;
    EXPECT_FALSE(fs::exists(m_root / "escape.bin"));
    std::string inside = (m_root / "save" / "abs.bin").string();
    EXPECT_TRUE(Buffer_Get(int32_t(b))->Save(inside.c_str(), 0, -1));  // an absolute name inside the area
    // The file really exists one level up, so the -1 below comes from the name being refused and
    // not from a missing file.
    WriteFile(m_root / "outside.bin", "no");
    EXPECT_EQ(Number("buffer_load", {S("../outside.bin")}), -1);
}

TEST_F(BuiltinsBufferTest, AFailedSaveLeavesTheOldFileWhole) {
    double b = Number("buffer_create", {N(4), N(eBuffer_Fixed), N(1)});
    Number("buffer_write", {N(b), N(eBuffer_U32), N(1)});
    // A folder of the same name stops the file from taking its place, so the save fails and has to
    // remove what it wrote. The one entry counted below is the folder itself.
    fs::create_directories(m_root / "save" / "taken");  // a folder where the file should go
    EXPECT_FALSE(Buffer_Get(int32_t(b))->Save("taken", 0, -1));
    EXPECT_TRUE(fs::is_directory(m_root / "save" / "taken"));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root / "save"), {}), 1);
}

TEST_F(BuiltinsBufferTest, CompressionBuiltinsMakeNewFixedBuffers) {
    double b = Number("buffer_create", {N(0), N(eBuffer_Grow), N(1)});
    // Each string takes 7 bytes, six characters and the zero byte, so 200 of them make the 1400
    // checked below.
    for (int i = 0; i < 200; ++i) Number("buffer_write", {N(b), N(eBuffer_String), S("hello ")});
    double packed = Number("buffer_compress", {N(b), N(0), N(-1)});
    ASSERT_GE(packed, 0);
    EXPECT_EQ(Number("buffer_get_type", {N(packed)}), eBuffer_Fixed);
    double plain = Number("buffer_decompress", {N(packed)});
    ASSERT_GE(plain, 0);
    EXPECT_EQ(Number("buffer_get_size", {N(plain)}), 1400);
    // The grow buffer may be longer than its used part and a digest covers the whole size, so its
    // range is given as 1400. Compression with -1 takes only the used part.
    EXPECT_EQ(Text("buffer_md5", {N(plain), N(0), N(-1)}), Text("buffer_md5", {N(b), N(0), N(1400)}));
    EXPECT_EQ(Number("buffer_decompress", {N(b)}), -1);  // not a zlib stream

    // Errors are cleared before each call so that LastMessage can only come from the call just
    // made.
    ClearErrors();
    EXPECT_EQ(Number("buffer_compress", {N(99), N(0), N(-1)}), -1);
    EXPECT_EQ(LastMessage(), "Error in buffer_compress(): Illegal Buffer Index");
    ClearErrors();
    EXPECT_EQ(Number("buffer_decompress", {N(99)}), -1);
    EXPECT_EQ(LastMessage(), "Error in buffer_compress(): Illegal Buffer Index");

    double decoded = Number("buffer_base64_decode", {S("YWJj")});
    EXPECT_EQ(Text("buffer_sha1", {N(decoded), N(0), N(-1)}), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Number("buffer_base64_decode", {S("")}), -1);
    // The single letter d replaces the byte at offset 1, turning abc into adc.
    Number("buffer_base64_decode_ext", {N(decoded), S("ZA=="), N(1)});
    EXPECT_EQ(Text("buffer_base64_encode", {N(decoded), N(0), N(-1)}), "YWRj");
}

// Vertex buffer 1 holds three 4-byte vertices; 2 is frozen; 3 is empty; 4 has an unknown format.
bool FindVertices(int32_t index, BufferVertexSource* out) {
    // Static, because the caller receives a pointer to these bytes and uses it after this function
    // has returned.
    static const uint8_t bytes[12] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    if (index < 1 || index > 4) return false;
    out->bytes = bytes;
    out->vertexCount = index == 3 ? 0 : 3;
    out->frozen = index == 2;
    out->hasFormat = true;
    // A vertex size of 0 is what marks the unknown format; hasFormat stays true for all four.
    out->vertexSize = index == 4 ? 0 : 4;
    return true;
}

TEST_F(BuiltinsBufferTest, VertexBufferBuiltinsCheckInTheirOrder) {
    static const BufferVertexService service = {FindVertices};
    BufferGraphics_SetVertexService(&service);
    struct Case {
        const char* name;
        std::initializer_list<ValueDesc> args;
        const char* message;
    };
    // No buffer exists while these rows run. The copy rows for vertex buffers 9 and 2 name
    // destination 0, which is missing too, so their messages show that the vertex buffer is
    // checked before the destination. Start vertex 3 is out of range because three vertices are
    // numbered 0 to 2.
    const Case cases[] = {
        {"buffer_create_from_vertex_buffer", {N(9), N(0), N(1)},
         "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
        {"buffer_create_from_vertex_buffer", {N(2), N(0), N(1)},
         "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."},
        {"buffer_create_from_vertex_buffer", {N(3), N(0), N(1)},
         "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
        {"buffer_create_from_vertex_buffer", {N(1), N(0), N(2000)},
         "buffer_create_from_vertex_buffer: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer_ext", {N(1), N(0), N(1), N(0), N(0)},
         "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
        {"buffer_create_from_vertex_buffer_ext", {N(1), N(0), N(1), N(3), N(1)},
         "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
        {"buffer_create_from_vertex_buffer_ext", {N(4), N(0), N(1), N(0), N(1)},
         "buffer_create_from_vertex_buffer_ext: vertex format is invalid."},
        {"buffer_copy_from_vertex_buffer", {N(9), N(0), N(1), N(0), N(0)},
         "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
        {"buffer_copy_from_vertex_buffer", {N(2), N(0), N(1), N(0), N(0)},
         "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer."},
        {"buffer_copy_from_vertex_buffer", {N(1), N(0), N(1), N(50), N(0)},
         "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
    };
    for (const Case& c : cases) {
        ClearErrors();
        // The ninth character tells the two groups apart: buffer_copy has an o there and returns
        // 0, while buffer_create has an r and returns -1.
        EXPECT_EQ(Number(c.name, c.args), c.name[8] == 'o' ? 0 : -1) << c.message;
        EXPECT_EQ(LastMessage(), c.message);
    }
    EXPECT_EQ(Number("buffer_create_from_vertex_buffer", {N(4), N(0), N(1)}), -1);  // unknown format: no buffer
    // None of the refused creations may leave a buffer or a reserved slot behind.
    EXPECT_EQ(Buffer_Count(), 0);

    double whole = Number("buffer_create_from_vertex_buffer", {N(1), N(eBuffer_Fixed), N(1)});
    EXPECT_EQ(Number("buffer_get_size", {N(whole)}), 12);
    // Starting at vertex 1 leaves two of the three, so a count of 9 becomes 2, and 2 times 4 bytes
    // is 8. The first byte is then that of the second vertex.
    double part = Number("buffer_create_from_vertex_buffer_ext", {N(1), N(eBuffer_Grow), N(1), N(1), N(9)});
    EXPECT_EQ(Number("buffer_get_size", {N(part)}), 8);  // the count is cut to the vertices left
    EXPECT_EQ(Buffer_Get(int32_t(part))->m_data[0], 2);
    double dst = Number("buffer_create", {N(4), N(eBuffer_Wrap), N(1)});
    // Vertices 1 and 2 are written from offset 2. The four 2s fill offsets 2, 3, 0 and 1, and the
    // four 3s then overwrite them in the same order.
    Number("buffer_copy_from_vertex_buffer", {N(1), N(1), N(2), N(dst), N(2)});
    EXPECT_EQ(std::vector<uint8_t>(Buffer_Get(int32_t(dst))->m_data, Buffer_Get(int32_t(dst))->m_data + 4),
              (std::vector<uint8_t>{3, 3, 3, 3}));  // 8 bytes wrapped round a 4-byte buffer
    BufferGraphics_SetVertexService(nullptr);
}

}  // namespace
