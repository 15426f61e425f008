// vertex_buffer_test.cpp - vertex formats and vertex buffers through their built-ins on a real
// device: the format builders' checks, buffer sizes, slot reuse and growth, the checked writers'
// order rules and messages, the fast writers, submission (splits, refusals, pixels read back),
// freezing, and buffers made from byte buffers.
#include <cstring>
#include <functional>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "gfx/batch/builtins_vertex_format.h"
#include "gfx/draw_fixture.h"
#include "gfx/shader/shader.h"
#include "gfx/batch/vertex_buffer.h"
#include "gfx/batch/vertex_format.h"
#include "runtime/code/function_registry.h"
#include "support/builtin_call.h"

namespace {

// Drives the vertex built-ins by name, as a script call would, and checks their return values,
// messages, stored bytes, draws and pixels. A test makes a format with Format, opens a buffer with
// vertex_begin, writes whole vertices, closes it with vertex_end and then submits or freezes it.
// Call runs a built-in and hands back its number, while Reported runs a block and hands back the
// error text. Two things are shared beyond the test object: the DebugConsole pointer, aimed at
// debug_ for the length of a test, and the static request list that the submit observer fills.
class VertexBuffers : public DrawFixture {
protected:
    // The base fixture is set up first and torn down last, so the formats, buffers and built-ins
    // made here live entirely within its lifetime.
    void SetUp() override {
        DrawFixture::SetUp();
        VertexFormat_InitModule();
        VertexFormat_ResetBuild();
        VertexBuffer_InitModule();
        Shader_FreeAll();
        Buffer_Init();
        Function_VertexFormat_Register();
        Function_Vertex_Register();
        // The global console pointer is kept so that TearDown can put it back. Warnings written
        // during a test then collect in debug_.text.
        savedDebug_ = DebugConsole;
        DebugConsole = &debug_;
        // The list is static and outlives each fixture object, so entries from an earlier test
        // must be dropped here.
        Requests().clear();
        VertexBuffer_SetSubmitObserver([](int32_t n) { Requests().push_back(n); });
    }
    void TearDown() override {
        // The observer goes first, so nothing that happens in the rest of the teardown can add to
        // the request list.
        VertexBuffer_SetSubmitObserver(nullptr);
        VertexBuffer_FreeAll();
        Buffer_FreeAll();
        VertexFormat_ResetBuild();
        Code_Function_Free();
        // debug_ is a member and dies with the fixture. Without this the global pointer would be
        // left aimed at a destroyed object.
        DebugConsole = savedDebug_;
        DrawFixture::TearDown();
    }
    // Static because the observer lambda captures nothing and so has no fixture object to reach;
    // it finds the list through this function instead.
    static std::vector<int32_t>& Requests() {
        static std::vector<int32_t> requests;
        return requests;
    }

    // Takes the arguments by value, passes them on as an array and frees them and the result
    // afterwards. A result that is not a number comes back as -999, which cannot be mistaken for a
    // slot, size or count, as those are not negative here.
    static double Call(const char* name, std::vector<RValue> args) {
        RValue result = Builtin_Call(name, args.data(), static_cast<int>(args.size()));
        for (RValue& v : args) Value_Free(&v);
        const double d = result.Kind() == KIND_NUMBER ? result.val : -999;
        Value_Free(&result);
        return d;
    }
    // The message a call reports ("" when none).
    std::string Reported(const std::function<void()>& call) {
        // Clearing first means an empty answer says that this call reported nothing, not that an
        // older message was left over. A call that ends in ProcessExited is swallowed, so the test
        // goes on and can read the message.
        ClearErrors();
        try {
            call();
        } catch (const ProcessExited&) {
        }
        return LastMessage();
    }

    // A format from the named adders ("p" position, "3" position 3d, "c" colour, "t" texcoord,
    // "n" normal).
    int32_t Format(const char* adders) {
        // Elements are added in the order of the letters, which fixes their offsets in the vertex.
        // A letter outside the list adds nothing, and an empty string gives a format with no
        // elements and stride 0.
        Call("vertex_format_begin", {});
        for (const char* a = adders; *a; ++a) {
            switch (*a) {
                case 'p': Call("vertex_format_add_position", {}); break;
                case '3': Call("vertex_format_add_position_3d", {}); break;
                case 'c': Call("vertex_format_add_colour", {}); break;
                case 't': Call("vertex_format_add_texcoord", {}); break;
                case 'n': Call("vertex_format_add_normal", {}); break;
            }
        }
        return static_cast<int32_t>(Call("vertex_format_end", {}));
    }

    // A finished buffer of `n` vertices of a (position, colour) format, all at (x, y) in `colour`.
    int32_t Filled(int32_t format, int32_t n, float x = 0, float y = 0, uint32_t colour = 0xFFFFFF) {
        const int32_t vb = static_cast<int32_t>(Call("vertex_create_buffer", {}));
        Call("vertex_begin", {Real(vb), Real(format)});
        for (int32_t i = 0; i < n; ++i) {
            Call("vertex_position", {Real(vb), Real(x), Real(y)});
            Call("vertex_colour", {Real(vb), Real(colour), Real(1)});
        }
        Call("vertex_end", {Real(vb)});
        return vb;
    }

    CaptureConsole debug_;
    tagIConsole* savedDebug_ = nullptr;
};

TEST_F(VertexBuffers, FormatBuildersCheckTheirOrder) {
    EXPECT_EQ(Reported([&] { Call("vertex_format_end", {}); }), "vertex_format_end(): Can't end format, you haven't started one yet.");
    EXPECT_EQ(Reported([&] { Call("vertex_format_add_normal", {}); }), "vertex_format_add_normal(): haven't started a new format.");
    EXPECT_EQ(Reported([&] { Call("vertex_format_begin", {Real(1)}); }), "vertex_format_begin(): Illegal argument count");
    // Position takes 8 bytes (two floats), colour 4 and texture coordinates 8, which makes the
    // stride of 20. Ids run on from 0x1000000, so the empty format built next gets 0x1000001.
    const int32_t first = Format("pct");
    EXPECT_EQ(first, 0x1000000);
    EXPECT_EQ(VertexFormat_Find(first)->stride, 20);
    EXPECT_EQ(VertexFormat_Find(first)->usageMask, VERTEX_MASK_POSITION_COLOUR_TEXCOORD);
    EXPECT_EQ(Format(""), 0x1000001);
    EXPECT_EQ(VertexFormat_Find(0x1000001)->stride, 0);

    // This format stays open through the refusals below. None of them closes it or adds to it,
    // which the element count at the end confirms.
    Call("vertex_format_begin", {});
    EXPECT_EQ(Reported([&] { Call("vertex_format_begin", {}); }),
              "vertex_format_begin(): Can't start a new format, still creating another one.");
    Call("vertex_format_add_custom", {Real(VERTEX_TYPE_FLOAT4), Real(VERTEX_USAGE_BLENDWEIGHT)});
    EXPECT_EQ(Reported([&] { Call("vertex_format_add_custom", {Real(7), Real(1)}); }), "vertex_format_add_custom(): illegal types");
    EXPECT_EQ(Reported([&] { Call("vertex_format_add_custom", {Real(1), Real(15)}); }), "vertex_format_add_custom(): illegal usage");
    // The custom element plus 31 positions makes 32 elements, the most a format takes, so the next
    // position is refused.
    for (int i = 0; i < 31; ++i) Call("vertex_format_add_position", {});
    EXPECT_EQ(Reported([&] { Call("vertex_format_add_position", {}); }), "vertex_format_add_position(): Too many elements");
    const int32_t big = static_cast<int32_t>(Call("vertex_format_end", {}));
    const CVertexFormat* format = VertexFormat_Find(big);
    ASSERT_EQ(format->ElementCount(), 32);
    EXPECT_EQ(format->elements[0].usage, VERTEX_USAGE_TEXCOORD);  // blend weights are stored as texture coordinates
    // The four-float custom element is 16 bytes and each of the 31 positions 8, giving 16 + 248 =
    // 264.
    EXPECT_EQ(format->stride, 16 + 31 * 8);
    Call("vertex_format_delete", {Real(big)});
    EXPECT_EQ(VertexFormat_Find(big), nullptr);
    Call("vertex_format_delete", {Real(0x1234)});  // unknown: nothing
}

TEST_F(VertexBuffers, SizesSlotsAndGrowth) {
    const int32_t a = static_cast<int32_t>(Call("vertex_create_buffer", {}));
    // A request for 10 bytes still gives a buffer of 256.
    const int32_t b = static_cast<int32_t>(Call("vertex_create_buffer_ext", {Real(10)}));
    EXPECT_EQ(Call("vertex_get_buffer_size", {Real(a)}), 32768);
    EXPECT_EQ(Call("vertex_get_buffer_size", {Real(b)}), 256);
    Call("vertex_delete_buffer", {Real(a)});
    EXPECT_EQ(Call("vertex_create_buffer", {}), a);  // the free slot again
    // Slots a and b are in use, so 30 more buffers fill the table's 32 slots. The one after that
    // lands in slot 32 and doubles the table to 64.
    for (int i = 2; i < 32; ++i) Call("vertex_create_buffer_ext", {Real(0)});
    EXPECT_EQ(VertexBuffer_SlotCount(), 32);
    EXPECT_EQ(Call("vertex_create_buffer_ext", {Real(0)}), 32);
    EXPECT_EQ(VertexBuffer_SlotCount(), 64);
    // Slot 40 lies inside the grown table of 64 but holds no buffer, so being below the slot count
    // is not enough to be valid.
    EXPECT_EQ(Reported([&] { Call("vertex_delete_buffer", {Real(40)}); }), "vertex_delete_buffer: Invalid vertex buffer specified");
    EXPECT_EQ(Reported([&] { Call("vertex_get_buffer_size", {Real(40)}); }), "Vertex Buffer index is out of range");

    // Capacity 256 in a format of stride 20: the 13th vertex grows it by half plus one vertex.
    const int32_t format = Format("pct");
    Call("vertex_begin", {Real(b), Real(format)});
    for (int32_t i = 0; i < 13; ++i) {
        Call("vertex_position", {Real(b), Real(i), Real(0)});
        // Twelve vertices take 240 bytes and a thirteenth would need 260, so the buffer grows to
        // 256 + 128 + 20 = 404. The size is read straight after the position, which shows that
        // room for the whole vertex is made at its first element.
        EXPECT_EQ(Call("vertex_get_buffer_size", {Real(b)}), i < 12 ? 256 : 404) << i;
        Call("vertex_colour", {Real(b), Real(0), Real(1)});
        Call("vertex_texcoord", {Real(b), Real(0), Real(0)});
    }
    EXPECT_EQ(Call("vertex_get_number", {Real(b)}), 13);
    float x;
    // The record is fetched after the growth, and vertex 12 starts at byte 12 * 20 = 240.
    std::memcpy(&x, VertexBuffer_Get(b)->data + 12 * 20, 4);
    EXPECT_EQ(x, 12.0f);
}

TEST_F(VertexBuffers, CheckedWritersFollowTheFormat) {
    const int32_t pc = Format("pc");
    const int32_t pt = Format("pt");
    const int32_t vb = static_cast<int32_t>(Call("vertex_create_buffer", {}));
    EXPECT_EQ(Reported([&] { Call("vertex_position", {Real(vb), Real(1), Real(2)}); }),
              "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    Call("vertex_begin", {Real(vb), Real(pc)});
    Call("vertex_position", {Real(vb), Real(1), Real(2)});
    Call("vertex_colour", {Real(vb), Real(0x0000FF), Real(0.5)});
    CVertexBuffer* record = VertexBuffer_Get(vb);
    EXPECT_EQ(record->vertexCount, 1);
    EXPECT_EQ(record->writePosition, 12u);
    // The floats 1 and 2 in little-endian order, then the colour with red in its lowest byte.
    // Alpha 0.5 becomes 127, since 0.5 * 255 = 127.5 is truncated.
    const uint8_t inOrder[12] = {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0xFF, 0, 0, 127};
    EXPECT_EQ(std::memcmp(record->data, inOrder, 12), 0);
    EXPECT_EQ(debug_.text, "");

    // The colour first: one warning naming the writer, the same bytes.
    Call("vertex_color", {Real(vb), Real(0x0000FF), Real(0.5)});
    // The position completes the second vertex. Each element goes to its own offset in the format,
    // not to the next free byte, so the bytes match those of the vertex written in order.
    Call("vertex_position", {Real(vb), Real(1), Real(2)});
    EXPECT_EQ(std::memcmp(record->data + 12, inOrder, 12), 0);
    // Opens the third vertex with its colour, which gives a second warning. The first one names
    // vertex_colour although the call was spelled vertex_color.
    Call("vertex_argb", {Real(vb), Real(0x12345678)});
    EXPECT_EQ(debug_.text, "warning - vertex_colour - vertex buffer is being filled out of order, should be filled in same "
                           "order as format declaration\n"
                           "warning - vertex_argb - vertex buffer is being filled out of order, should be filled in same "
                           "order as format declaration\n");
    // The third vertex already has its colour and still lacks a position, so a second colour is
    // refused, and so is vertex_end until the position is written.
    EXPECT_EQ(Reported([&] { Call("vertex_argb", {Real(vb), Real(0)}); }),
              "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    EXPECT_EQ(Reported([&] { Call("vertex_end", {Real(vb)}); }), "Must finish writing vertex before end.");
    Call("vertex_position", {Real(vb), Real(0), Real(0)});
    uint32_t argb;
    // The third vertex starts at byte 24 and its colour lies 8 bytes in. The refused write of 0
    // has left the first value in place.
    std::memcpy(&argb, record->data + 24 + 8, 4);
    EXPECT_EQ(argb, 0x12345678u);

    EXPECT_EQ(Reported([&] { Call("vertex_float2", {Real(vb), Real(1), Real(2)}); }), "");  // the position is type 2
    Call("vertex_colour", {Real(vb), Real(0), Real(1)});
    // A type the format lacks is refused without starting a vertex, so the vertex_end below finds
    // no half-written one.
    EXPECT_EQ(Reported([&] { Call("vertex_float3", {Real(vb), Real(1), Real(2), Real(3)}); }),
              "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    EXPECT_EQ(Reported([&] { Call("vertex_position", {Real(vb), Real(1)}); }), "VERTEX BUILDER: Illegal argument count");
    EXPECT_EQ(Reported([&] { Call("vertex_position", {Real(99), Real(1), Real(2)}); }),
              "VERTEX BUILDER: Illegal vertex buffer specified.");
    Call("vertex_end", {Real(vb)});
    // One vertex written in order, one colour first, one with vertex_argb and one begun by
    // vertex_float2; the refused calls add none.
    EXPECT_EQ(record->vertexCount, 4);

    // vertex_float2 on (position, texture coordinates) fills the position, then the coordinates.
    Call("vertex_begin", {Real(vb), Real(pt)});
    Call("vertex_float2", {Real(vb), Real(1), Real(2)});
    Call("vertex_float2", {Real(vb), Real(3), Real(4)});
    float floats[4];
    std::memcpy(floats, record->data, 16);
    EXPECT_EQ(std::vector<float>(floats, floats + 4), (std::vector<float>{1, 2, 3, 4}));
    // A second vertex_begin starts the buffer over, in a new format too: the four earlier vertices
    // no longer count and writing begins again at byte 0.
    EXPECT_EQ(record->vertexCount, 1);
}

TEST_F(VertexBuffers, FastWritersStoreInCallOrder) {
    const int32_t pc = Format("pc");
    const int32_t vb = static_cast<int32_t>(Call("vertex_create_buffer_ext", {Real(0)}));
    // The same built-in names now lead to the fast writers. The checked forms must be selected
    // again before the test ends, as the last expectation here needs their message.
    Function_Vertex_SelectForms(false);
    Call("vertex_begin", {Real(vb), Real(pc)});
    for (int i = 0; i < 20; ++i) {
        Call("vertex_position", {Real(vb), Real(i), Real(2)});
        Call("vertex_colour", {Real(vb), Real(0x0000FF), Real(2.0)});  // alpha saturates at 255
    }
    Call("vertex_float4", {Real(99), Real(1), Real(2), Real(3), Real(4)});  // no such buffer: ignored
    Call("vertex_end", {Real(vb)});
    Function_Vertex_SelectForms(true);
    const CVertexBuffer* record = VertexBuffer_Get(vb);
    EXPECT_EQ(record->vertexCount, 20);
    EXPECT_EQ(record->writePosition, 240u);
    uint32_t colour;
    // The last vertex starts at 19 * 12 = 228 and its colour is at 236. An alpha of 2.0 is held at
    // 255, so the value reads as opaque red.
    std::memcpy(&colour, record->data + 19 * 12 + 8, 4);
    EXPECT_EQ(colour, 0xFF0000FFu);
    EXPECT_EQ(Reported([&] { Call("vertex_position", {Real(vb), Real(1), Real(2)}); }),
              "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
}

TEST_F(VertexBuffers, SubmissionsAreSplitIntoBatcherRequests) {
    struct Case {
        const char* adders;  // strides 20, 36 and 40 below
        int32_t extra;       // float1 custom elements to reach the stride
        int32_t kind, count;
        std::vector<int32_t> requests;
    };
    // The expected numbers fit a request limit of 16384 vertices or 589824 bytes (16384 * 36), cut
    // down to whole primitives. Triangles stop at 16383 = 3 * 5461. At stride 40 the bytes allow
    // 14745 vertices, which for lines becomes 14744. A strip over the limit sends no request at
    // all.
    const Case cases[] = {
        {"pct", 0, PRIM_TRIANGLELIST, 20000, {16383, 3617}},
        {"3cnt", 0, PRIM_POINTLIST, 17000, {16384, 616}},
        {"3cnt", 1, PRIM_LINELIST, 15000, {14744, 256}},
        {"pct", 0, PRIM_TRIANGLESTRIP, 20000, {}},
        {"pct", 0, PRIM_TRIANGLELIST, 100, {100}},
    };
    // The format is built here and not through Format because the extra elements must be added
    // before vertex_format_end. One float1 element adds 4 bytes and takes the stride from 36 to
    // 40.
    for (const Case& c : cases) {
        Call("vertex_format_begin", {});
        for (const char* a = c.adders; *a; ++a) {
            Call(*a == 'p' ? "vertex_format_add_position" : *a == '3' ? "vertex_format_add_position_3d"
                 : *a == 'c' ? "vertex_format_add_colour" : *a == 't' ? "vertex_format_add_texcoord"
                             : "vertex_format_add_normal",
                 {});
        }
        for (int32_t i = 0; i < c.extra; ++i) Call("vertex_format_add_custom", {Real(VERTEX_TYPE_FLOAT1), Real(9)});
        const int32_t format = static_cast<int32_t>(Call("vertex_format_end", {}));
        const int32_t stride = VertexFormat_Find(format)->stride;
        // A byte buffer of zeros holds the vertices.
        const int32_t bytes = static_cast<int32_t>(Buffer_Create(stride * c.count, eBuffer_Fixed, 1));
        // The bytes were not put in by buffer writes, so the used size is set by hand to cover all
        // the vertices.
        Buffer_Get(bytes)->m_used = stride * c.count;
        const int32_t vb = static_cast<int32_t>(Call("vertex_create_buffer_from_buffer", {Real(bytes), Real(format)}));
        // A failed call gives a negative number too, so the case stops here before anything is
        // submitted.
        ASSERT_GE(vb, 0);
        Requests().clear();
        Call("vertex_submit", {Real(vb), Real(c.kind), Real(-1)});
        EXPECT_EQ(Requests(), c.requests) << c.kind << " " << c.count << " stride " << stride;
        NewBatch();
    }
}

TEST_F(VertexBuffers, SubmitRefusalsAndPixelsDrawn) {
    const int32_t pc = Format("pc");
    const int32_t pt = Format("pt");
    CTexture* canvas = StartCanvas();
    // Two triangles over the canvas in red.
    const int32_t vb = static_cast<int32_t>(Call("vertex_create_buffer", {}));
    Call("vertex_begin", {Real(vb), Real(pc)});
    const float w = kWidth, h = kHeight;
    // The two triangles share the diagonal from (w, 0) to (0, h) and together cover the whole
    // canvas.
    for (auto [x, y] : std::vector<std::pair<float, float>>{{0, 0}, {w, 0}, {0, h}, {w, 0}, {w, h}, {0, h}}) {
        Call("vertex_position", {Real(vb), Real(x), Real(y)});
        Call("vertex_colour", {Real(vb), Real(0x0000FF), Real(1)});
    }
    // The vertices are complete, but the buffer is still open for writing, and that alone is
    // enough to refuse it.
    EXPECT_EQ(Reported([&] { Call("vertex_submit", {Real(vb), Real(4), Real(-1)}); }),
              "vertex_submit: Must finish with vertex_end() before submitting.");
    Call("vertex_end", {Real(vb)});
    for (int kind : {0, 7}) {
        EXPECT_EQ(Reported([&] { Call("vertex_submit", {Real(vb), Real(kind), Real(-1)}); }), "vertex_submit: Primitive type error.");
    }
    EXPECT_EQ(Reported([&] { Call("vertex_submit", {Real(vb), Real(4)}); }), "vertex_submit: Illegal argument count");
    Call("vertex_submit", {Real(vb), Real(PRIM_TRIANGLELIST), Real(-1)});
    // The submission only sits in the batcher until it is flushed, so reading the canvas before
    // this could miss the triangles.
    VertexBuilder_Flush();
    EXPECT_EQ(At(Read(canvas), kWidth, 5, 5), 0xFF0000FFu);

    // Without a user shader a format needs position and colour.
    const int32_t noColour = static_cast<int32_t>(Call("vertex_create_buffer", {}));
    // The buffer is finished but holds no vertices, so the refusal rests on its format alone.
    Call("vertex_begin", {Real(noColour), Real(pt)});
    Call("vertex_end", {Real(noColour)});
    EXPECT_EQ(Reported([&] { Call("vertex_submit", {Real(noColour), Real(4), Real(-1)}); }),
              "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need position and "
              "colour)");

    // Frozen: drawn from the device buffer, counts and capacity kept; no fans, no second freeze.
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
    // The canvas has just been cleared to black, so the red pixel read further down can only come
    // from the frozen draw.
    Call("vertex_freeze", {Real(vb)});
    const CVertexBuffer* record = VertexBuffer_Get(vb);
    ASSERT_EQ(record->frozen, 1);
    // Freezing gives up the bytes in main memory, so data must not be read through a frozen
    // record; only the counts and the capacity remain usable.
    EXPECT_EQ(record->data, nullptr);
    EXPECT_EQ(Call("vertex_get_number", {Real(vb)}), 6);
    EXPECT_EQ(Call("vertex_get_buffer_size", {Real(vb)}), 32768);
    EXPECT_EQ(Reported([&] { Call("vertex_freeze", {Real(vb)}); }), "vertex_freeze: Illegal vertex buffer specified.");
    EXPECT_EQ(Reported([&] { Call("vertex_submit", {Real(vb), Real(6), Real(-1)}); }), "vertex_submit: Primitive type error.");
    EXPECT_EQ(Reported([&] { Call("vertex_begin", {Real(vb), Real(pc)}); }), "Illegal vertex buffer specified");
    // Emptied so that exactly one draw of six vertices can be expected. The frozen submit issues
    // it at once, with no flush in between.
    Issued().clear();
    Call("vertex_submit", {Real(vb), Real(PRIM_TRIANGLELIST), Real(-1)});
    ASSERT_EQ(Issued().size(), 1u);
    EXPECT_EQ(Issued()[0].count, 6);
    EXPECT_EQ(At(Read(canvas), kWidth, 40, 30), 0xFF0000FFu);
    Call("vertex_delete_buffer", {Real(vb)});
}

TEST_F(VertexBuffers, BuffersFromByteBuffers) {
    const int32_t p3 = Format("3");  // stride 12
    const int32_t bytes = static_cast<int32_t>(Buffer_Create(100, eBuffer_Fixed, 1));
    IBuffer* source = Buffer_Get(bytes);
    // Each byte holds its own index, so a copied byte tells which source offset it came from.
    for (int32_t i = 0; i < 100; ++i) source->m_data[i] = static_cast<uint8_t>(i);
    source->m_used = 100;
    const int32_t vb = static_cast<int32_t>(Call("vertex_create_buffer_from_buffer", {Real(bytes), Real(p3)}));
    const CVertexBuffer* record = VertexBuffer_Get(vb);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->capacity, 256u);
    // 100 bytes hold 8 whole vertices of 12 (96 bytes). The 4 bytes left over are copied as well,
    // so the write position is 100 and not 96, but they do not count as a vertex.
    EXPECT_EQ(record->vertexCount, 8);
    EXPECT_EQ(record->writePosition, 100u);
    EXPECT_EQ(record->contentsFormat, p3);
    EXPECT_EQ(record->data[99], 99);

    const int32_t empty = Format("");
    EXPECT_EQ(Reported([&] { Call("vertex_create_buffer_from_buffer", {Real(bytes), Real(empty)}); }),
              "vertex_create_buffer_from_buffer: specified vertex format has no elements");
    EXPECT_EQ(Reported([&] { Call("vertex_create_buffer_from_buffer", {Real(77), Real(p3)}); }),
              "vertex_create_buffer_from_buffer: specified buffer doesn't exists");
    // The ext form names itself in its messages. An unknown format is refused first, and with a
    // good format a negative vertex count fails when the buffer is made.
    EXPECT_EQ(Reported([&] { Call("vertex_create_buffer_from_buffer_ext", {Real(bytes), Real(5), Real(0), Real(1)}); }),
              "vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist");
    EXPECT_EQ(Reported([&] { Call("vertex_create_buffer_from_buffer_ext", {Real(bytes), Real(p3), Real(0), Real(-1)}); }),
              "vertex_create_buffer_from_buffer_ext: could not create vertex buffer");

    // The ext form: exactly count x stride bytes from an offset; a wrap buffer wraps, others stop.
    const int32_t wrap = static_cast<int32_t>(Buffer_Create(16, eBuffer_Wrap, 1));
    for (int32_t i = 0; i < 16; ++i) Buffer_Get(wrap)->m_data[i] = static_cast<uint8_t>(i);
    const int32_t wrapped =
        static_cast<int32_t>(Call("vertex_create_buffer_from_buffer_ext", {Real(wrap), Real(p3), Real(-4), Real(2)}));
    const CVertexBuffer* w = VertexBuffer_Get(wrapped);
    ASSERT_NE(w, nullptr);
    // Two vertices of 12 bytes give exactly 24, without the rounding up to 256 seen in the plain
    // form.
    EXPECT_EQ(w->capacity, 24u);
    EXPECT_EQ(w->vertexCount, 2);
    // Offset -4 wraps to byte 12 of 16. The copy takes bytes 12 to 15, then 0 to 15, then 0 to 3,
    // so index 4 holds 0 and index 23 holds 3.
    EXPECT_EQ(w->data[0], 12);
    EXPECT_EQ(w->data[4], 0);
    EXPECT_EQ(w->data[23], 3);
    const int32_t cut =
        static_cast<int32_t>(Call("vertex_create_buffer_from_buffer_ext", {Real(bytes), Real(p3), Real(90), Real(2)}));
    // From offset 90 only 10 of the 24 bytes wanted exist. Index 9 gets the last source byte, 99,
    // and the copy stops there without wrapping, so index 10 reads as 0.
    EXPECT_EQ(VertexBuffer_Get(cut)->data[9], 99);
    EXPECT_EQ(VertexBuffer_Get(cut)->data[10], 0);
}

}  // namespace
