// The 3D model text form: the exact lines of the file and buffer writers, round trips of every
// command kind through both, the reader's line rules, and texts that must be refused without
// touching the model.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "draw/legacy3d/model.h"

namespace {

namespace fs = std::filesystem;

ModelCommand Command(int32_t kind, std::vector<double> values) {
    ModelCommand c;
    c.kind = kind;
    for (size_t i = 0; i < values.size(); ++i) {
        if (ModelCommand_IsIntegerField(kind, int32_t(i))) c.SetI(int(i), int32_t(values[i]));
        else c.SetF(int(i), float(values[i]));
    }
    return c;
}

bool Same(const ModelCommand& a, const ModelCommand& b) {
    if (a.kind != b.kind) return false;
    for (int i = 0; i < MODEL_COMMAND_VALUES; ++i)
        if (a.bits[i] != b.bits[i]) return false;
    return true;
}

// One command of every kind, values with at most four decimals.
std::vector<ModelCommand> EveryKind() {
    return {
        Command(MODEL_PRIMITIVE_BEGIN, {4}),
        Command(MODEL_VERTEX, {1, 2, 3}),
        Command(MODEL_VERTEX_COLOUR, {1, 2, 3, 65280, 0.5}),
        Command(MODEL_VERTEX_TEXTURE, {1, 2, 3, 0.25, 0.75}),
        Command(MODEL_VERTEX_TEXTURE_COLOUR, {1, 2, 3, 0.25, 0.75, 255, 1}),
        Command(MODEL_VERTEX_NORMAL, {1, 2, 3, 0, 0, 1}),
        Command(MODEL_VERTEX_NORMAL_COLOUR, {1, 2, 3, 0, 0, -1, 16711680, 0.125}),
        Command(MODEL_VERTEX_NORMAL_TEXTURE, {1, 2, 3, 0, 1, 0, 0.5, 0.5}),
        Command(MODEL_VERTEX_NORMAL_TEXTURE_COLOUR, {-1.5, 2, 3, 1, 0, 0, 0.5, 0.5, 12345, 0.75}),
        Command(MODEL_PRIMITIVE_END, {}),
        Command(MODEL_BLOCK, {0, 0, 0, 32, 32, 16, 1, 1}),
        Command(MODEL_CYLINDER, {0, 0, 0, 10, 10, 20, 2, 1, 1, 24}),
        Command(MODEL_CONE, {0, 0, 0, 10, 10, 20, 1, 1, 0, 3}),
        Command(MODEL_ELLIPSOID, {-5, -5, -5, 5, 5, 5, 1, 1, 12}),
        Command(MODEL_WALL, {0, 0, 0, 10, 0, 10, 1, 1}),
        Command(MODEL_FLOOR, {0, 0, 0, 10, 10, 0, 4, 4}),
    };
}

class ModelText : public ::testing::Test {
protected:
    std::string dir;
    int32_t model = -1;
    void SetUp() override {
        dir = ::testing::TempDir() + "model_text_" + std::to_string(getpid()) + "/";
        fs::create_directories(dir);
        Buffer_Init();
        model = C3DModel_Create();
    }
    void TearDown() override {
        C3DModel_FreeAll();
        Buffer_FreeAll();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void Fill(const std::vector<ModelCommand>& commands) {
        C3DModel_Clear(model);
        for (const ModelCommand& c : commands) C3DModel_AddCommand(model, c);
    }
    void ExpectCommands(const std::vector<ModelCommand>& expected) {
        const C3DModel* m = C3DModel_Get(model);
        ASSERT_EQ(m->commands.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(Same(m->commands[i], expected[i])) << i;
    }
    bool Parse(const std::string& text) {
        return C3DModel_ParseText(C3DModel_Get(model), reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    static std::string FileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(ModelText, TheFileFormOfABlock) {
    Fill({Command(MODEL_BLOCK, {0, 0, 0, 32, 32, 16, 1, 1})});
    const std::string path = dir + "block.d3d";
    ASSERT_TRUE(C3DModel_SaveFile(model, path.c_str()));
    EXPECT_EQ(FileText(path),
              "100\r\n1\r\n10     0.0000     0.0000     0.0000    32.0000    32.0000    16.0000     1.0000     1.0000"
              "     0.0000     0.0000\r\n");
}

TEST_F(ModelText, TheBufferFormHoldsEachLineAsAString) {
    Fill({Command(MODEL_VERTEX_COLOUR, {1, 2, 3, 65280, 0.5})});
    const int32_t buffer = Buffer_Create(64, eBuffer_Grow, 1);
    ASSERT_TRUE(C3DModel_SaveBuffer(model, buffer));
    const IBuffer* b = Buffer_Get(buffer);
    EXPECT_EQ(b->m_cursor, 0);
    const std::string expected = std::string("100\n") + '\0' + "1\n" + '\0' +
                                 "3 1.0000 2.0000 3.0000 65280.0000 0.5000 0.0000 0.0000 0.0000 0.0000 0.0000\n" + '\0';
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->m_data), size_t(b->m_used)), expected);
}

TEST_F(ModelText, EveryKindSurvivesBothRoundTrips) {
    const std::vector<ModelCommand> all = EveryKind();
    Fill(all);
    const std::string path = dir + "all.d3d";
    ASSERT_TRUE(C3DModel_SaveFile(model, path.c_str()));
    Fill({});
    ASSERT_TRUE(C3DModel_LoadFile(model, path.c_str()));
    ExpectCommands(all);

    const int32_t buffer = Buffer_Create(16, eBuffer_Grow, 1);
    ASSERT_TRUE(C3DModel_SaveBuffer(model, buffer));
    Fill({});
    ASSERT_TRUE(C3DModel_LoadBuffer(model, buffer));
    ExpectCommands(all);
}

TEST_F(ModelText, LineRules) {
    // Blank lines and every line end are skipped; a last line without an end loses its last
    // character ("1.0000" reads as "1.000": the same value).
    ASSERT_TRUE(Parse("\n\n100\r\n\r\n2\n14 0 0 0 10 0 10 1 1.0000 0 0\n\n14 0 0 0 10 0 10 1 1.0000"));
    ExpectCommands({Command(MODEL_WALL, {0, 0, 0, 10, 0, 10, 1, 1}), Command(MODEL_WALL, {0, 0, 0, 10, 0, 10, 1, 1})});
    // Missing values keep what the line before put in their place; integer fields truncate.
    ASSERT_TRUE(Parse("100\n2\n11 1 2 3 4 5 6 7 8 1.9 24.7\n2 9 9\n"));
    ExpectCommands({Command(MODEL_CYLINDER, {1, 2, 3, 4, 5, 6, 7, 8, 1, 24}), Command(MODEL_VERTEX, {9, 9, 3, 4, 5, 6, 7, 8, 1.9, 24.7})});
}

// A count of 0 or below (or none at all) is a model without commands: it loads, empty.
TEST_F(ModelText, CountsOfNoneOrBelowLoadAnEmptyModel) {
    const char* const empty[] = {"100\n0\n", "100\n-3\n10 0 0 0 1 1 1 1 1 0 0\n", "100\n-99999999999999999999\n", "100\n"};
    for (const char* text : empty) {
        Fill({Command(MODEL_BLOCK, {0, 0, 0, 1, 1, 1, 1, 1})});
        EXPECT_TRUE(Parse(text)) << text;
        ExpectCommands({});
    }
}

TEST_F(ModelText, RefusedTextsLeaveTheModelAsItWas) {
    const std::vector<ModelCommand> kept = {Command(MODEL_BLOCK, {0, 0, 0, 1, 1, 1, 1, 1})};
    const char* const refused[] = {
        "100 \n1\n10 0 0 0 1 1 1 1 1 0 0\n",  // the version line must be "100" exactly
        "0100\n1\n10 0 0 0 1 1 1 1 1 0 0\n",
        "99\n0\n",
        "",
        "100\n3\n10 0 0 0 1 1 1 1 1 0 0\n",   // truncated: fewer commands than counted
        "100\n2147483647\n1\n",               // a count the text cannot hold
        "100\n99999999999999999999\n",        // a count past any integer
    };
    for (const char* text : refused) {
        Fill(kept);
        EXPECT_FALSE(Parse(text)) << text;
        ExpectCommands(kept);
    }
    // A buffer that already held data receives the text after it: loading from its start refuses.
    Fill(kept);
    const int32_t buffer = Buffer_Create(16, eBuffer_Grow, 1);
    Buffer_Get(buffer)->WriteString("other");
    ASSERT_TRUE(C3DModel_SaveBuffer(model, buffer));
    EXPECT_FALSE(C3DModel_LoadBuffer(model, buffer));
    ExpectCommands(kept);
    EXPECT_FALSE(C3DModel_LoadFile(model, (dir + "missing.d3d").c_str()));
    EXPECT_FALSE(C3DModel_SaveFile(model, (dir + "no/such/folder/x.d3d").c_str()));
}

}  // namespace
