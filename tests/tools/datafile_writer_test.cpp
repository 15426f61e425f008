// The data-file writer: frame and string layout, label fix-ups, and chunks in any order.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "datafile/game_data.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/variable_names.h"
#include "support/code_load_fixture.h"

using namespace datafile;

namespace {

TEST(DataFileWriterTest, FrameStringsAndFixups) {
    Writer w;
    w.BeginChunk("TEST");
    Label later = w.NewLabel();
    w.Offset({later, 4});
    w.String("hello");
    w.String("hello");  // pooled once
    w.Relative({later, 0});
    w.Bind(later);
    w.U32(0x11223344);
    w.U32(0x11223344);
    w.PatchValue({later, 4}, 0xAB, 0xff);
    w.EndChunk();
    const std::vector<uint8_t> file = w.Finish();

    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "FORM");
    EXPECT_EQ(GetU32(file, 4), file.size() - 8);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), "TEST");
    EXPECT_EQ(GetU32(file, 12), 24u);
    const size_t payload = 16;
    const uint32_t laterAt = static_cast<uint32_t>(payload + 16);
    EXPECT_EQ(GetU32(file, payload), laterAt + 4);
    const uint32_t text = GetU32(file, payload + 4);
    EXPECT_EQ(GetU32(file, payload + 8), text);
    EXPECT_EQ(GetU32(file, text - 4), 5u);
    EXPECT_EQ(std::memcmp(&file[text], "hello", 6), 0);  // with its NUL
    EXPECT_EQ(static_cast<int32_t>(GetU32(file, payload + 12)), 4);  // relative to the field itself
    EXPECT_EQ(GetU32(file, laterAt + 4), 0x112233ABu);
    // The pooled strings went into a STRG chunk at the end, listed by index.
    EXPECT_EQ(w.StringIndex("hello"), 0u);
}

TEST(DataFileWriterTest, BrokenVariantsAndMisuse) {
    Writer a;
    a.RawChunk("ABCD", {1, 2, 3, 4}, 3);
    const std::vector<uint8_t> file = a.Finish(FinishOptions{-1, 10});
    ASSERT_EQ(file.size(), 10u);
    EXPECT_EQ(GetU32(file, 4), 20u - 8u - 1u);
    Writer whole;
    whole.RawChunk("ABCD", {1, 2, 3, 4}, 3);
    EXPECT_EQ(GetU32(whole.Finish(), 12), 7u);  // a chunk claiming 3 bytes past the end

    Writer b;
    Label never = b.NewLabel();
    b.Offset({never, 0});
    EXPECT_THROW(b.Finish(), std::logic_error);
    Writer c;
    c.BeginChunk("OPEN");
    EXPECT_THROW(c.Finish(), std::logic_error);
}

// FUNC and VARI before CODE in the file: the loader reads CODE first where the chains need it.
TEST_F(CodeLoadFixture, ChunksInAnyOrder) {
    Writer w;
    CodeChunkWriter code(w, true);
    Program p;
    const int32_t call = p.Call();
    const int32_t push = p.PushVar(0x40000000u);
    code.DeclareCode(1);
    code.Func({{"fn_c", {{0, call}}}});
    code.Vari(1, 2, 0, {{"g0", -5, 0, {{0, push}}}});
    code.Code({{"zsl_Script_a", p.bytes}});
    WriteHeader(w, {});
    ASSERT_TRUE(Load(w.Finish()));
    EXPECT_EQ(WordAt(w.PositionOf(code.At({0, call})) + 4), 2u);
    EXPECT_EQ(WordAt(w.PositionOf(code.At({0, push})) + 4), 0x40000000u | 100000u);
}

}  // namespace
