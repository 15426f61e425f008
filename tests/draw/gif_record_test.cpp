// gif_record_test.cpp - GIF recordings from surfaces read back by giflib's own decoder: frame
// count, size, delays and the loop-forever block; the fixed palette's indexes, the background
// colour beyond the surface, quantised frames, and the slot rules.
#include <gif_lib.h>
#include <sys/resource.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "draw/gif_record.h"
#include "datafile/header_chunks.h"
#include "datafile/object_chunk.h"
#include "datafile/room_chunk.h"
#include "gamedata/asm_text.h"
#include "gfx/draw_fixture.h"
#include "gfx/texture/pixels.h"
#include "gfx/texture/surface.h"
#include "gfx/texture/texture_table.h"
#include "runtime/code/function_registry.h"
#include "support/builtin_call.h"
#include "support/bytecode_game_run.h"
#include "world/objects/object_definition.h"
#include "support/sanitized_build.h"

namespace {

class GifRecord : public DrawFixture {
protected:
    void SetUp() override {
        DrawFixture::SetUp();
        GR_Surface_InitModule();
        Gif_RegisterBuiltins();
    }
    void TearDown() override {
        Gif_FreeAll();
        Buffer_FreeAll();
        Code_Function_Free();
        DrawFixture::TearDown();
    }
    static double Number(const char* name, std::vector<RValue> args) {
        RValue result = Builtin_Call(name, args.data(), static_cast<int>(args.size()));
        for (RValue& v : args) Value_Free(&v);
        const double d = result.Kind() == KIND_NUMBER ? result.val : -999;
        Value_Free(&result);
        return d;
    }
    // A surface filled with one colour word (0xAABBGGRR).
    static int32_t FilledSurface(int32_t w, int32_t h, uint32_t colour) {
        const int32_t id = GR_Surface_Create(w, h, -1);
        std::vector<uint32_t> block(static_cast<size_t>(w) * h, colour);
        GR_D3D_WritePixels(block.data(), GR_Texture_GetTexture(GR_Surface_GetTexture(id)), 0, 0, w, h);
        return id;
    }
};

struct Decoded {
    GifFileType* gif = nullptr;
    ~Decoded() {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};

struct Reader {
    const uint8_t* bytes;
    size_t size, at = 0;
};

int ReadFrom(GifFileType* gif, GifByteType* out, int count) {
    Reader* r = static_cast<Reader*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(count), r->size - r->at);
    std::memcpy(out, r->bytes + r->at, n);
    r->at += n;
    return static_cast<int>(n);
}

TEST_F(GifRecord, ThirtyFramesReadBackWithSizeDelaysAndLoop) {
    const int32_t surface = FilledSurface(32, 24, 0xFF0000FFu);  // opaque red
    const double gif = Number("gif_open", {Real(32), Real(24)});
    EXPECT_EQ(gif, 0);
    for (int i = 0; i < 30; ++i) ASSERT_EQ(Number("gif_add_surface", {Real(gif), Real(surface), Real(i + 1)}), 0);
    const double buffer = Number("gif_save_buffer", {Real(gif)});
    ASSERT_GE(buffer, 0);
    IBuffer* b = Buffer_Get(static_cast<int32_t>(buffer));
    ASSERT_NE(b, nullptr);

    Reader reader{b->m_data, static_cast<size_t>(b->m_used)};
    int error = 0;
    Decoded d;
    d.gif = DGifOpen(&reader, ReadFrom, &error);
    ASSERT_NE(d.gif, nullptr);
    ASSERT_EQ(DGifSlurp(d.gif), GIF_OK);
    EXPECT_EQ(d.gif->ImageCount, 30);
    EXPECT_EQ(d.gif->SWidth, 32);
    EXPECT_EQ(d.gif->SHeight, 24);
    GraphicsControlBlock control{};
    ASSERT_EQ(DGifSavedExtensionToGCB(d.gif, 29, &control), GIF_OK);
    EXPECT_EQ(control.DelayTime, 30);
    const SavedImage& first = d.gif->SavedImages[0];
    ASSERT_GE(first.ExtensionBlockCount, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first.ExtensionBlocks[0].Bytes), 11), "NETSCAPE2.0");
    // Opaque red under the 3-3-2 palette is index 7 * 32 = 224 (quality 2 quantises: the map
    // entry it picks is red).
    const GifColorType c = first.ImageDesc.ColorMap->Colors[first.RasterBits[0]];
    EXPECT_GT(c.Red, 200);
    EXPECT_LT(c.Green, 40);
}

TEST_F(GifRecord, FixedPaletteAndTheBackgroundBeyondTheSurface) {
    const int32_t surface = FilledSurface(8, 4, 0xFF00FF00u);  // green
    const double gif = Number("gif_open", {Real(12), Real(4), Real(0xFF0000)});  // background blue
    ASSERT_EQ(Number("gif_add_surface", {Real(gif), Real(surface), Real(5), Real(4), Real(0), Real(0)}), 0);
    EXPECT_EQ(Number("gif_add_surface", {Real(gif), Real(99), Real(5)}), -1);
    const double buffer = Number("gif_save_buffer", {Real(gif)});
    IBuffer* b = Buffer_Get(static_cast<int32_t>(buffer));
    ASSERT_NE(b, nullptr);
    Reader reader{b->m_data, static_cast<size_t>(b->m_used)};
    int error = 0;
    Decoded d;
    d.gif = DGifOpen(&reader, ReadFrom, &error);
    ASSERT_EQ(DGifSlurp(d.gif), GIF_OK);
    ASSERT_EQ(d.gif->ImageCount, 1);
    const GifByteType* row = d.gif->SavedImages[0].RasterBits;
    EXPECT_EQ(row[0], 7 * 4);  // surface pixel (4, 0): green
    EXPECT_EQ(row[3], 7 * 4);
    EXPECT_EQ(row[4], 3);      // past the surface: the background's index (blue)
    EXPECT_EQ(row[11], 3);
}

TEST_F(GifRecord, SlotsAreReusedAndBadIdsAnswerMinusOne) {
    EXPECT_EQ(Number("gif_open", {Real(320), Real(240)}), 0);
    EXPECT_EQ(Number("gif_open", {Real(320), Real(240)}), 1);
    EXPECT_GE(Number("gif_save_buffer", {Real(0)}), 0);  // the script owns the buffer now
    EXPECT_GE(Number("gif_save_buffer", {Real(1)}), 0);
    EXPECT_EQ(Number("gif_open", {Real(10), Real(10)}), 0);
    EXPECT_EQ(Number("gif_save", {Real(7), Real(0)}), -1);
    EXPECT_EQ(Number("gif_save_buffer", {Real(-1)}), -1);
    EXPECT_EQ(Number("gif_open", {Real(10)}), -1);
}

// The file holds 16-bit sizes: larger ones are refused at the open (the header would say 4464
// for 70000), 65535 is taken.
TEST_F(GifRecord, SizesPastSixteenBitsAreRefused) {
    struct Case {
        double width, height, answer;
    } cases[] = {{70000, 10, -1}, {10, 70000, -1}, {2147483647, 2147483647, -1}, {65535, 1, 0}};
    for (const Case& c : cases) {
        const double gif = Number("gif_open", {Real(c.width), Real(c.height)});
        EXPECT_EQ(gif < 0 ? -1 : 0, c.answer) << c.width << " x " << c.height;
        if (gif >= 0) Number("gif_save_buffer", {Real(gif)});
    }
}

// A frame is held whole while it is made and kept until the save: sizes past 16,777,216 pixels
// a frame are refused at the open with an error, before anything is allocated for them.
TEST_F(GifRecord, FramesPastTheirPixelLimitAreRefusedAtTheOpen) {
    struct Case {
        double width, height, answer;
    } cases[] = {{4096, 4096, 0}, {65535, 256, 0}, {4097, 4096, -1}, {65535, 257, -1}, {40000, 40000, -1}};
    for (const Case& c : cases) {
        const double gif = Number("gif_open", {Real(c.width), Real(c.height)});
        EXPECT_EQ(gif < 0 ? -1 : 0, c.answer) << c.width << " x " << c.height;
        if (gif >= 0) Number("gif_save_buffer", {Real(gif)});
    }
}

// The frames one recording keeps are bounded: the frame that would pass the limit answers -1 and
// adds nothing; those before it are saved, a fixed-palette frame after a quantised one among them
// (the writer must not lose the quantised frame's colour map there). The limit is lowered to
// three frames' worth here.
TEST_F(GifRecord, AFramePastTheRecordingLimitIsRefused) {
    const int32_t surface = FilledSurface(32, 24, 0xFF0000FFu);
    const int64_t saved = Gif_SetRecordingLimit(3 * (32 * 24 + 1024));
    const double gif = Number("gif_open", {Real(32), Real(24)});
    std::vector<double> answers;
    for (int quality : {2, 0, 2, 0, 2}) answers.push_back(Number("gif_add_surface", {Real(gif), Real(surface), Real(1), Real(0), Real(0), Real(quality)}));
    Gif_SetRecordingLimit(saved);
    EXPECT_EQ(answers, (std::vector<double>{0, 0, 0, -1, -1}));
    const double buffer = Number("gif_save_buffer", {Real(gif)});
    IBuffer* b = Buffer_Get(static_cast<int32_t>(buffer));
    ASSERT_NE(b, nullptr);
    Reader reader{b->m_data, static_cast<size_t>(b->m_used)};
    int error = 0;
    Decoded d;
    d.gif = DGifOpen(&reader, ReadFrom, &error);
    ASSERT_NE(d.gif, nullptr);
    ASSERT_EQ(DGifSlurp(d.gif), GIF_OK);
    EXPECT_EQ(d.gif->ImageCount, 3);
}

// No memory for a frame's raster ends gif_add_surface with -1 and adds nothing; the recording
// stays usable. (The address-space limit that makes the allocation fail is not usable under the
// sanitizers, which reserve their shadow memory up front.)
TEST_F(GifRecord, AFrameWithoutMemoryAnswersMinusOne) {
    if (kSanitizedBuild) GTEST_SKIP() << "needs an address-space limit";
    const int32_t surface = FilledSurface(8, 8, 0xFF0000FFu);
    const double gif = Number("gif_open", {Real(4096), Real(4096)});
    ASSERT_GE(gif, 0);
    rlimit saved{};
    getrlimit(RLIMIT_AS, &saved);
    size_t used = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) used = size_t(std::stoull(line.substr(7))) * 1024;
    ASSERT_GT(used, 0u);
    // Room for 8 MiB more: the 16 MiB raster cannot be had.
    rlimit tight{used + (size_t(8) << 20), saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const double answer = Number("gif_add_surface", {Real(gif), Real(surface), Real(1), Real(0), Real(0), Real(0)});
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_EQ(answer, -1);
    const double buffer = Number("gif_save_buffer", {Real(gif)});
    EXPECT_GE(buffer, 0);
}

// In a run: a recording whose frames would pass the limit is refused with the error, at once and
// without the memory; one at the limit opens.
TEST(GifRecordRun, AnOversizedRecordingIsRefusedWithAnError) {
    namespace za = gamedata::zasm;
    const auto show = [](double w, double h) {
        return za::Do(za::Call("show_debug_message",
                               {za::Add(za::Str("gif:"), za::Call("string", {za::Call("gif_open", {za::Num(w), za::Num(h)})}))}));
    };
    const std::string create = show(40000, 40000) + show(4096, 4096) + za::Do(za::Call("game_end"));
    bytecode::GameParts parts;
    parts.header = [](datafile::Gen8Info& h) {
        h.roomOrder = {0};
        h.lastInstanceId = 100001;
    };
    parts.chunks = [](datafile::Writer& w) {
        datafile::ObjectRecord o;
        o.name = "obj_recorder";
        o.events = {{EVENT_CREATE, 0, 0}};
        datafile::WriteObjects(w, {o}, 17);
        datafile::RoomRecord room;
        room.name = "rm_only";
        datafile::RoomInstanceRecordInfo inst;
        inst.object = 0;
        inst.id = 100001;
        room.instances = {inst};
        datafile::WriteRooms(w, {room});
    };
    const BytecodeRun run = RunBytecodeGame(".code recorder_create\n" + create, parts, SealedHeadlessRun());
    // The error is not fatal: the game goes on to the second open (a headless run that reported
    // an error ends with 1).
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(LinesStartingWith(run.output, "gif:"), (std::vector<std::string>{"gif:-1", "gif:0"})) << run.output;
    EXPECT_NE(run.output.find("gif_open: a frame may hold at most 16777216 pixels"), std::string::npos) << run.output;
}

}  // namespace
