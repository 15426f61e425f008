// shader_test.cpp - user shaders from writer-made SHDR chunks on a real device: the table (skipped
// entries, error texts, the extension block), the uniform packing into CPU copies (register
// arrays, the too-much/too-little texts, nothing past a uniform, transposed matrices of type-1
// shaders), drawing a tinted quad read back, a broken shader falling back to the default program,
// input layouts, and the shader built-ins.
#include <cstring>
#include <functional>

#include "datafile/shader_chunk.h"
#include "datafile/writer.h"
#include "gfx/shader/builtins_shader.h"
#include "gfx/draw_fixture.h"
#include "gfx/shader/shader.h"
#include "gfx/batch/vertex_format.h"
#include "runtime/code/data_image.h"
#include "runtime/code/function_registry.h"
#include "support/builtin_call.h"

using namespace datafile;

namespace {

// Locations 0 and 1 follow the order of the inputs in VertexBlob and of the attributes in Usable,
// so all three must change together. Five mat4 take 5 x 64 = 320 bytes, the size VertexBlob gives
// for this block. The text neither defines GfxClip nor names a GLSL version, so it compiles only
// with those put in front of it.
const char* const kVertexCode =
    "layout(std140) uniform VSConstants { mat4 zp_Matrices[5]; };\n"
    "layout(location = 0) in vec3 in_Position;\n"
    "layout(location = 1) in vec4 in_Colour;\n"
    "out vec4 v_colour;\n"
    "void main() { v_colour = in_Colour; gl_Position = GfxClip(zp_Matrices[4] * vec4(in_Position, 1.0)); }\n";

// The output is the vertex colour times the tint, channel by channel, so a white quad reads back
// as the tint itself and shows whether the uniform reached the device.
const char* const kPixelCode =
    "layout(std140) uniform PSConstants { vec4 tint; };\n"
    "in vec4 v_colour;\n"
    "out vec4 fragColour;\n"
    "void main() { fragColour = v_colour * tint; }\n";

// The second field, the buffer, is fixed at 0; a variable of another buffer has it changed
// afterwards, as VertexBlob does. The blobs here pass 0 elements for a variable that is not an
// array.
ShaderBlobInfo::Variable Var(const char* name, int32_t offset, int32_t size, int32_t classCode, int32_t columns,
                             int32_t rows, int32_t elements) {
    return {name, 0, offset, size, classCode, columns, rows, elements};
}

// Offsets are laid out by hand on 16-byte registers. arr3 has four elements of three floats, each
// starting a register, so it ends at 3 x 16 + 12 = 60 and not at 48. canary sits in the next
// register, at 64, to show a write that runs over; mat fills 80 to 144 and _scalar ends at 148,
// which rounds up to the buffer's 160.
ShaderBlobInfo VertexBlob() {
    ShaderBlobInfo b;
    b.buffers = {{"VSConstants", 0, 320}, {"Packing", 1, 160}};
    b.variables = {Var("zp_Matrices", 0, 320, 5, 4, 4, 5)};
    // A second buffer whose variables the GLSL does not use: only the CPU copies matter to them.
    for (auto v : {Var("arr3", 0, 60, 1, 3, 1, 4), Var("canary", 64, 16, 1, 4, 1, 0), Var("mat", 80, 64, 5, 4, 4, 0),
                   Var("_scalar", 144, 4, 0, 1, 1, 0)}) {
        // Var left these in buffer 0, where their offsets would overlap zp_Matrices.
        v.buffer = 1;
        b.variables.push_back(v);
    }
    // The position in this list is the input's location in the GLSL. The colour semantic is
    // deliberately in lower case and spelt differently from the attribute name in_Colour.
    b.inputs = {{"POSITION", 0}, {"color", 0}};
    b.code = kVertexCode;
    return b;
}

ShaderBlobInfo PixelBlob() {
    ShaderBlobInfo b;
    b.buffers = {{"PSConstants", 0, 16}};
    b.variables = {Var("tint", 0, 16, 1, 4, 1, 0)};
    // Slot 3 is known only from this record, as the GLSL declares no sampler. The tests look it up
    // as zp_BaseTexture, without the prefix.
    b.samplers = {{"sampler__zp_BaseTexture", 3}};
    b.code = kPixelCode;
    return b;
}

// The type matters to matrix writes: type 1 gets them transposed. Tests that need a faulty shader
// start from this one and spoil a single part.
ShaderInfo Usable(const char* name, int32_t type = 0) {
    ShaderInfo s;
    s.name = name;
    s.type = type;
    s.vertex = VertexBlob();
    s.pixel = PixelBlob();
    s.attributes = {"in_Position", "in_Colour"};
    return s;
}

class Shaders : public DrawFixture {
protected:
    // The table is emptied before each test, so the first shader loaded has index 0, which the
    // tests rely on. DebugConsole is a global, so the old pointer is kept for TearDown.
    void SetUp() override {
        DrawFixture::SetUp();
        Shader_FreeAll();
        VertexFormat_InitModule();
        savedDebug_ = DebugConsole;
        DebugConsole = &debug_;
    }
    // Shaders go before the base fixture is torn down, the reverse of the set-up order.
    // DebugConsole must be put back here, since debug_ dies with the fixture and the global would
    // be left pointing at it.
    void TearDown() override {
        Shader_FreeAll();
        Code_Function_Free();
        DebugConsole = savedDebug_;
        DrawFixture::TearDown();
    }

    // Loads the shaders of a writer-made file (kept for the test: names point into it).
    void Load(const std::vector<ShaderInfo>& shaders) {
        // A failed ASSERT in here returns from Load only; the calling test runs on with whatever
        // was loaded. Call it once per test: a second call destroys the first image, and the names
        // of the shaders loaded from it would point at freed memory.
        Writer w;
        WriteShdr(w, shaders);
        image_ = std::make_unique<DataImage>(w.Finish());
        std::vector<DataChunk> chunks;
        std::string error;
        ASSERT_TRUE(image_->ParseFrame(&chunks, &error)) << error;
        for (const DataChunk& c : chunks) {
            if (c.tag == DataTag("SHDR")) {
                ASSERT_TRUE(Shader_Load(*image_, c));
            }
        }
    }

    static CD3DShader* Object(int32_t index) { return GR_D3D_Shader_GetObject(Shader_Get(index)->deviceObject); }
    // Returns a reference to the live bytes, so a caller that keeps it sees later uniform writes.
    // Buffer 1 is Packing, from the vertex blob.
    static std::vector<uint8_t>& Copy(int32_t index, int32_t buffer) {
        return Object(index)->buffers[static_cast<size_t>(buffer)].copy;
    }
    // The start is in bytes but the count is in floats: (packing, 16, 3) reads bytes 16 to 27.
    static std::vector<float> Floats(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
        std::vector<float> out(count);
        std::memcpy(out.data(), bytes.data() + from, count * 4);
        return out;
    }

    // Two triangles over the whole canvas in the 16-byte layout.
    static void DrawCanvasQuad(uint32_t colour) {
        // 16 is the vertex size: three floats and a four-byte colour. The flush at the end draws
        // with the shader and uniforms then in force, so both must be set before this is called.
        auto* v = static_cast<Vertex16*>(VertexBuilder_AllocVerts(PRIM_TRIANGLELIST, nullptr, 16, 6));
        const float w = kWidth, h = kHeight;
        const Vertex16 quad[6] = {{0, 0, 0, colour}, {w, 0, 0, colour}, {0, h, 0, colour},
                                  {w, 0, 0, colour}, {w, h, 0, colour}, {0, h, 0, colour}};
        std::memcpy(v, quad, sizeof quad);
        VertexBuilder_Flush();
    }

    std::unique_ptr<DataImage> image_;
    CaptureConsole debug_;
    tagIConsole* savedDebug_ = nullptr;
};

TEST_F(Shaders, TableSkipsAbsentEntriesAndKeepsErrorTexts) {
    // Six entries go in and five come out: the absent one is first, so sh_a moves up to index 0
    // and sh_ext, the sixth, ends at 4. The entry with neither code nor error text still takes an
    // index.
    ShaderInfo absent;
    absent.absent = true;
    ShaderInfo failedVertex;
    failedVertex.name = "sh_broken";
    failedVertex.vertexError = "line 3: unexpected token";
    ShaderInfo failedPixel;
    failedPixel.name = "sh_pixel";
    failedPixel.pixelError = "no pixel stage";
    ShaderInfo empty;
    empty.name = "sh_empty";
    ShaderInfo extended = Usable("sh_ext");
    extended.extensionVersion = 2;
    Load({absent, Usable("sh_a"), failedVertex, failedPixel, empty, extended});

    ASSERT_EQ(Shader_Count(), 5);
    EXPECT_STREQ(Shader_Get(0)->name, "sh_a");  // the absent entry takes no index
    EXPECT_EQ(Shader_Find("sh_ext"), 4);
    // Names are matched with their case.
    EXPECT_EQ(Shader_Find("SH_A"), -1);
    EXPECT_FALSE(Shader_Get(0)->hasError);
    EXPECT_FALSE(Shader_Get(4)->hasError);
    ASSERT_EQ(Shader_Get(4)->attributes.size(), 2u);
    EXPECT_STREQ(Shader_Get(4)->attributes[1], "in_Colour");

    struct Want {
        int32_t index;
        const char* text;
        int stage;
    };
    // Stage 0 is the vertex stage and 1 the pixel stage. The empty shader has no text of its own,
    // so it gets a stock one and counts as a vertex failure.
    for (const Want& w : {Want{1, "line 3: unexpected token", 0}, Want{2, "no pixel stage", 1}, Want{3, "Invalid shader", 0}}) {
        EXPECT_TRUE(Shader_Get(w.index)->hasError) << w.index;
        EXPECT_EQ(Shader_Get(w.index)->errorText, w.text);
        EXPECT_EQ(Shader_Get(w.index)->errorStage, w.stage);
    }
    EXPECT_NE(console_.text.find("Invalid shader (is it marked as incompatible type for this target?) \"sh_empty\":\n"),
              std::string::npos);

    // Every application of a shader with an error reports it, headed by its stage and name.
    for (int round = 0; round < 2; ++round) {
        // Clearing before each round is what proves the second report: without it the first
        // round's text would satisfy the check again.
        ClearErrors();
        Shader_Set(1);
        EXPECT_NE(LastError().find("FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_broken\n\n\nline 3: "
                                   "unexpected token"),
                  std::string::npos)
            << LastError();
        Shader_Reset();
    }
    ClearErrors();
    Shader_Set(2);
    EXPECT_NE(LastError().find("FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_pixel"), std::string::npos);
}

TEST_F(Shaders, UniformWritesFollowThePackingRules) {
    Load({Usable("sh_plain"), Usable("sh_transposed", 1)});
    CShader* shader = Shader_Get(0);
    const int32_t arr3 = GR_D3D_Shader_GetUniformIndex(shader, "arr3");
    const int32_t canary = GR_D3D_Shader_GetUniformIndex(shader, "canary");
    const int32_t mat = GR_D3D_Shader_GetUniformIndex(shader, "mat");
    ASSERT_GE(arr3, 0);
    // A leading underscore in the stored name does not matter to the lookup: both spellings give
    // one index.
    EXPECT_EQ(GR_D3D_Shader_GetUniformIndex(shader, "scalar"), GR_D3D_Shader_GetUniformIndex(shader, "_scalar"));
    EXPECT_EQ(GR_D3D_Shader_GetUniformIndex(shader, "missing"), -1);
    EXPECT_EQ(GR_D3D_Shader_GetSamplerIndex(shader, "zp_BaseTexture"), 3);
    EXPECT_EQ(shader->baseTextureSampler, 3);
    EXPECT_EQ(shader->builtinUniforms[SHADER_U_MATRICES], 0);

    // The values 1 to 16 are all different, so a float stored in the wrong place shows up.
    std::vector<float> values(16);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i + 1);
    // Nothing current: nothing is written.
    EXPECT_FALSE(GR_D3D_Shader_SetUniformFloats(arr3, 12, values.data()));
    Shader_Set(0);
    // -1 is what a failed name lookup returns, and 99 is past the last uniform; both are refused
    // even with a shader current.
    EXPECT_FALSE(GR_D3D_Shader_SetUniformFloats(-1, 12, values.data()));
    EXPECT_FALSE(GR_D3D_Shader_SetUniformFloats(99, 12, values.data()));

    // Twelve floats fill four registers of three.
    ASSERT_TRUE(GR_D3D_Shader_SetUniformFloats(arr3, 12, values.data()));
    std::vector<uint8_t>& packing = Copy(0, 1);
    // Element e starts at byte 16 x e: element 1 holds 4, 5, 6 at byte 16. The fourth float of
    // each register is padding and is not compared.
    for (size_t e = 0; e < 4; ++e) {
        EXPECT_EQ(Floats(packing, 16 * e, 3), (std::vector<float>{values[3 * e], values[3 * e + 1], values[3 * e + 2]}));
    }
    // Thirteen: the element left over would lie past the uniform, and the canary after it stays.
    const std::vector<float> sentinel = {-1, -1, -1, -1};
    ASSERT_TRUE(GR_D3D_Shader_SetUniformFloats(canary, 4, sentinel.data()));
    // The call still succeeds: 13 floats are four whole elements and one float over, and only the
    // whole ones are stored.
    ASSERT_TRUE(GR_D3D_Shader_SetUniformFloats(arr3, 13, values.data()));
    EXPECT_EQ(Floats(packing, 64, 4), sentinel);

    const std::vector<uint8_t> before = packing;
    struct Misfit {
        int32_t count;
        const char* text;
    };
    // Fifteen floats would make five elements for an array of four, and two do not fill one.
    // Either way the call returns false and the copy stays as it was, with no partial write.
    for (const Misfit& m : {Misfit{15, "Trying to set too much data for shader uniform arr3...\n"},
                            Misfit{2, "Trying to set too little data for shader uniform arr3...\n"}}) {
        debug_.text.clear();
        EXPECT_FALSE(GR_D3D_Shader_SetUniformFloats(arr3, m.count, values.data()));
        EXPECT_EQ(debug_.text, m.text);
        EXPECT_EQ(packing, before);
    }

    // Matrices arrive as given, except in type-1 shaders, which get the transpose.
    ASSERT_TRUE(GR_D3D_Shader_SetUniformMatrices(mat, 1, values.data()));
    EXPECT_EQ(Floats(packing, 80, 16), values);
    Shader_Set(1);
    ASSERT_TRUE(GR_D3D_Shader_SetUniformMatrices(mat, 1, values.data()));
    // With the values 1 to 16 the first four floats become 1, 5, 9, 13.
    std::vector<float> transposed(16);
    for (int k = 0; k < 4; ++k)
        for (int m = 0; m < 4; ++m) transposed[4 * k + m] = values[4 * m + k];
    EXPECT_EQ(Floats(Copy(1, 1), 80, 16), transposed);
    // A plain copy is cut to the uniform's size.
    ASSERT_TRUE(GR_D3D_Shader_SetUniformFloats(canary, 16, values.data()));
    EXPECT_EQ(Floats(Copy(1, 1), 64, 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(Floats(Copy(1, 1), 80, 16), transposed);
}

TEST_F(Shaders, AUserShaderTintsAQuadAndABrokenOneFallsBack) {
    ShaderInfo broken = Usable("sh_bad_glsl");
    // The blob is well formed and only its GLSL is bad, so the failure comes from compiling it.
    // That happens during Load, and the shader before it in the table stays usable.
    broken.vertex->code = "void main() { this is not GLSL }\n";
    Load({Usable("sh_tint"), broken});
    EXPECT_FALSE(Shader_Get(0)->hasError);
    ASSERT_TRUE(Shader_Get(1)->hasError);
    EXPECT_EQ(Shader_Get(1)->errorText, "Vertex shader not compatible with this device");

    CTexture* canvas = StartCanvas();
    Shader_Set(0);
    // The tint is given as doubles and stored as floats. Half of 255 is 127.5, so the green check
    // allows one step either way.
    const double tint[4] = {1.0, 0.5, 0.0, 1.0};
    ASSERT_TRUE(GR_D3D_Shader_SetUniformF(GR_D3D_Shader_GetUniformIndex(Shader_Get(0), "tint"), 4, tint));
    DrawCanvasQuad(0xFFFFFFFFu);
    std::vector<uint32_t> pixels = Read(canvas);
    const uint32_t tinted = At(pixels, kWidth, 10, 10);
    EXPECT_EQ(tinted & 0xFFu, 0xFFu);
    EXPECT_NEAR(static_cast<int>((tinted >> 8) & 0xFF), 128, 1);
    EXPECT_EQ((tinted >> 16) & 0xFFu, 0u);

    // The broken shader reports its compile failure and drawing goes on with the default program.
    ClearErrors();
    Shader_Set(1);
    EXPECT_NE(LastError().find("FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_bad_glsl"), std::string::npos);
    // Pure green tells the programs apart: the default one passes it through unchanged, while the
    // tint set above would have halved it.
    DrawCanvasQuad(0xFF00FF00u);
    pixels = Read(canvas);
    EXPECT_EQ(At(pixels, kWidth, 30, 20), 0xFF00FF00u);
    Shader_Reset();
    EXPECT_EQ(Shader_Current(), nullptr);
}

TEST_F(Shaders, InputLayoutsAreMadeOncePerKeyAndMismatchesAreRefusedOnce) {
    Load({Usable("sh_a")});
    Shader_Set(0);
    CD3DShader* object = Object(0);
    ASSERT_NE(object->GetInputLayout(16), nullptr);
    // The same pointer twice and a single stored layout show that the second request was answered
    // from the first.
    EXPECT_EQ(object->GetInputLayout(16), object->GetInputLayout(16));
    EXPECT_EQ(object->layouts.size(), 1u);

    auto* noColour = new CVertexFormat();
    noColour->AddElement(VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION, 1);
    const int32_t id = VertexFormat_Register(noColour);
    const std::string notice = "Could not generate input layout (is there a mismatch between your shader and vertex format?)\n";
    console_.text.clear();
    // The shader reads a colour that this format lacks. Both calls return null, but the text must
    // equal one notice exactly, so the refusal is remembered for that key.
    EXPECT_EQ(object->GetInputLayout(static_cast<uint32_t>(id)), nullptr);
    EXPECT_EQ(object->GetInputLayout(static_cast<uint32_t>(id)), nullptr);
    EXPECT_EQ(console_.text, notice);

    auto* both = new CVertexFormat();
    // The elements are added in the opposite order to the shader's inputs. Colour takes bytes 0 to
    // 3 and position 4 to 15, giving the stride of 16, while the layout's attributes stay in the
    // shader's input order.
    both->AddElement(VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR, 1);
    both->AddElement(VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION, 2);
    GfxGLLayout* layout = object->GetInputLayout(static_cast<uint32_t>(VertexFormat_Register(both)));
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->stride, 16);
    EXPECT_EQ(layout->attributes[0].offset, 4);  // input 0 (position) after the colour
    EXPECT_EQ(layout->attributes[1].offset, 0);
}

class ShaderBuiltins : public Shaders {
protected:
    void SetUp() override {
        Shaders::SetUp();
        // Registered after the base set-up; Shaders::TearDown calls Code_Function_Free, so no
        // TearDown is needed here.
        Function_Shader_Register();
    }
    static RValue Call(const char* name, std::vector<RValue> args) {
        return Builtin_CallTaking(name, std::move(args));
    }
    static double Number(const char* name, std::vector<RValue> args) {
        return Builtin_NumberTaking(name, std::move(args));
    }
    // An empty list still yields a real array with no elements, which the array count checks below
    // depend on.
    static RValue Array(const std::vector<double>& values) {
        RValue a = Undefined();
        a.kind = KIND_ARRAY;
        a.arr = Array_NewRecord(&a);
        for (size_t i = 0; i < values.size(); ++i) {
            RValue v = Real(values[i]);
            Array_SetElement(&a, &v, static_cast<int32_t>(i));
        }
        return a;
    }
    // The message a call reports ("" when none).
    std::string Reported(const std::function<void()>& call) {
        // Old messages are cleared first, so the text returned belongs to this call. An error may
        // leave the call as ProcessExited, which is swallowed here; another exception would fail
        // the test.
        ClearErrors();
        try {
            call();
        } catch (const ProcessExited&) {
        }
        return LastMessage();
    }
};

TEST_F(ShaderBuiltins, SelectionQueriesAndUniforms) {
    // Three shaders make 0 to 2 the valid handles; the bad ones used below are 3, -2 and 5.
    Load({Usable("sh_a"), Usable("sh_b"), Usable("sh_c")});
    EXPECT_EQ(Number("shader_current", {}), -1);
    Number("shader_set", {Real(2)});
    EXPECT_EQ(Number("shader_current", {}), 2);
    EXPECT_EQ(Number("shader_is_compiled", {Real(2)}), 1);
    EXPECT_EQ(Number("shaders_are_supported", {}), 1);
    RValue name = Call("shader_get_name", {Real(1)});
    EXPECT_STREQ(Value_StringTextOrNull(&name), "sh_b");
    Value_Free(&name);
    EXPECT_EQ(Number("shader_get_uniform", {Real(2), Str("nothing")}), -1);
    EXPECT_EQ(Number("shader_get_sampler_index", {Real(2), Str("zp_BaseTexture")}), 3);

    const double canary = Number("shader_get_uniform", {Real(2), Str("canary")});
    const double mat = Number("shader_get_uniform", {Real(2), Str("mat")});
    // Five values for a uniform of four floats are accepted and the fifth is dropped.
    Call("shader_set_uniform_f", {Real(canary), Real(1), Real(2), Real(3), Real(4), Real(5)});
    EXPECT_EQ(Floats(Copy(2, 1), 64, 4), (std::vector<float>{1, 2, 3, 4}));
    Call("shader_set_uniform_f", {Real(-1), Real(9)});  // no uniform: nothing
    // Numbers are cut towards zero: rounding would turn 7.9 into 8, and flooring would turn -2.5
    // into -3.
    Call("shader_set_uniform_i", {Real(canary), Real(7.9), Real(-2.5)});
    int32_t ints[2];
    std::memcpy(ints, Copy(2, 1).data() + 64, 8);
    EXPECT_EQ(ints[0], 7);
    EXPECT_EQ(ints[1], -2);

    // A matrix needs 16 numbers, and a longer array is accepted: number 15 lands in the matrix's
    // last float, at byte 80 + 60 = 140.
    std::vector<double> twenty(20);
    for (size_t i = 0; i < twenty.size(); ++i) twenty[i] = static_cast<double>(i);
    Call("shader_set_uniform_matrix_array", {Real(mat), Array(twenty)});
    EXPECT_EQ(Floats(Copy(2, 1), 80, 16)[15], 15.0f);

    struct Bad {
        const char* builtin;
        std::vector<double> values;
        bool number;
        const char* message;
    };
    // Fifteen numbers are one short of a matrix, a plain number is not an array, and an empty
    // array has nothing to set. All three pass canary's handle, so what differs is the builtin and
    // its value argument.
    for (const Bad& b : {Bad{"shader_set_uniform_matrix_array", std::vector<double>(15, 1.0), false, "Illegal array count"},
                         Bad{"shader_set_uniform_f_array", {}, true, "Illegal argument type"},
                         Bad{"shader_set_uniform_i_array", {}, false, "Illegal array count"}}) {
        EXPECT_EQ(Reported([&] {
                      Call(b.builtin, {Real(canary), b.number ? Real(3) : Array(b.values)});
                  }),
                  b.message)
            << b.builtin;
    }
    EXPECT_EQ(Reported([&] { Call("shader_set", {Real(3)}); }), "Illegal shader handle");
    EXPECT_EQ(Reported([&] { Call("shader_is_compiled", {Real(-2)}); }), "Illegal shader handle");
    // The name query has its own wording, with the index in it, unlike the two handle checks
    // before it.
    EXPECT_EQ(Reported([&] { Call("shader_get_name", {Real(5)}); }), "Illegal shader index 5");
    EXPECT_EQ(Number("shader_current", {}), 2);  // a bad handle leaves the selection alone

    Call("shader_reset", {});
    EXPECT_EQ(Number("shader_current", {}), -1);
    // An id that names no texture gives 1, not an error. A real one gives one over its size: 1/8
    // across and 1/4 down for 8 x 4.
    EXPECT_EQ(Number("texture_get_texel_width", {Real(-1)}), 1);
    const int32_t texture = MakeTexture(8, 4);
    EXPECT_EQ(Number("texture_get_texel_width", {Real(texture)}), 0.125);
    EXPECT_EQ(Number("texture_get_texel_height", {Real(texture)}), 0.25);
}

}  // namespace
