// Damaged data files made by the writer: each ends the load with a clear message and exit code 1
// and never reads or patches outside the file; unknown and empty chunks are not damage.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "datafile/game_data.h"
#include "datafile/game_header.h"
#include "datafile/header_chunks.h"
#include "support/code_load_fixture.h"

using namespace datafile;

namespace {

class DataFileDamageTest : public CodeLoadFixture {
protected:
    void TearDown() override {
        GameHeader_Reset();
        CodeLoadFixture::TearDown();
    }
};

std::vector<uint8_t> Raw(uint32_t v) {
    std::vector<uint8_t> out;
    PutU32(out, v);
    return out;
}

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words) PutU32(out, w);
    return out;
}

struct DamageCase {
    const char* name;
    std::function<void(Writer&)> body;  // after a good header (unless it writes its own)
    FinishOptions finish;
    const char* expect;                 // part of the message
    bool ownHeader = false;
};

TEST_F(DataFileDamageTest, EveryDamagedFileEndsTheLoadWithItsMessage) {
    FinishOptions cut;
    cut.truncateTo = 100;
    FinishOptions shortForm;
    shortForm.formLengthDelta = -1;
    const std::vector<DamageCase> cases = {
        {"FORM one byte short", [](Writer&) {}, shortForm, "FORM: the length"},
        {"file cut short", [](Writer& w) { w.RawChunk("PATH", std::vector<uint8_t>(64, 1)); }, cut, "does not match the file size 100"},
        {"chunk length past the end", [](Writer& w) { w.RawChunk("SOND", Raw(0), 1000); }, {}, "SOND: the chunk runs past"},
        {"header cut short",
         [](Writer& w) {
             Gen8Info h;
             h.cutPayloadTo = 100;
             WriteGen8(w, h);
         },
         {}, "GEN8: the header is too short", true},
        {"header of version 9 cut before its room count",
         [](Writer& w) {
             Gen8Info h;
             h.formatVersion = 9;
             h.cutPayloadTo = 101;
             WriteGen8(w, h);
         },
         {}, "GEN8: the header is too short", true},
        {"header room count past the end",
         [](Writer& w) {
             Gen8Info h;
             h.roomCountOverride = 0x3fffffff;
             WriteGen8(w, h);
         },
         {}, "GEN8: the room order runs past", true},
        {"header with one byte", [](Writer& w) { w.RawChunk("GEN8", {1}); }, {}, "GEN8: the header is too short", true},
        {"header name outside the file",
         [](Writer& w) {
             std::vector<uint8_t> p(176, 0);
             p[1] = 15;
             p[40] = 0xff, p[41] = 0xff, p[42] = 0xff;
             w.RawChunk("GEN8", p);
         },
         {}, "GEN8: the project name", true},
        {"options cut short", [](Writer& w) { w.RawChunk("OPTN", Words({0xffffffffu, 2})); }, {}, "OPTN: the options are too short"},
        {"older options cut short", [](Writer& w) { w.RawChunk("OPTN", Words({1, 2, 3})); }, {}, "OPTN: the options are too short"},
        {"options constants past the end",
         [](Writer& w) {
             OptnInfo o;
             o.constantCountOverride = 1000;
             WriteOptn(w, o);
         },
         {}, "OPTN: the constants run past"},
        {"options constant name outside the file",
         [](Writer& w) {
             std::vector<uint8_t> p = Words({0xffffffffu, 2});
             p.resize(60, 0);
             const std::vector<uint8_t> tail = Words({1, 0x7fffffff, 0});
             p.insert(p.end(), tail.begin(), tail.end());
             w.RawChunk("OPTN", p);
         },
         {}, "OPTN: a constant's name"},
        {"languages cut short", [](Writer& w) { w.RawChunk("LANG", Words({1, 1})); }, {}, "LANG: the language counts"},
        {"languages past the end",
         [](Writer& w) {
             LangInfo l;
             l.keys = {"k"};
             l.languages = {{"en", "GB", {"v"}}};
             l.languageCountOverride = 0x40000000;
             WriteLang(w, l);
         },
         {}, "LANG: the language table runs past"},
        {"language text outside the file", [](Writer& w) { w.RawChunk("LANG", Words({1, 1, 1, 0xfffffff0u, 0, 0, 0})); }, {},
         "LANG: a key"},
        {"strings past the end", [](Writer& w) { w.RawChunk("STRG", Words({100, 8})); }, {}, "STRG: the string list"},
        {"string outside the file", [](Writer& w) { w.RawChunk("STRG", Words({1, 0x7ffffff0u})); }, {}, "STRG: bad string"},
        {"texture list past the end", [](Writer& w) { WriteTxtr(w, {{0, 0, {1, 2, 3}}}, true, 5000); }, {},
         "TXTR: the texture list"},
        {"texture data outside the chunk",
         [](Writer& w) {
             TexturePage p{0, 0, {1, 2, 3}};
             p.dataOffsetOverride = 8;  // inside the header, not the TXTR chunk
             WriteTxtr(w, {p}, true);
         },
         {}, "TXTR: texture page 0 lies outside"},
        {"texture record past the end",
         [](Writer& w) {
             TexturePage p{0, 0, {1}};
             p.recordOffsetOverride = 0x7ffffff0u;
             WriteTxtr(w, {p}, true);
         },
         {}, "TXTR: texture page 0 lies outside"},
        {"item list past the end", [](Writer& w) { WriteTpag(w, {{}}, 1000); }, {}, "TPAG: the item list"},
        {"item outside the chunk",
         [](Writer& w) {
             TexturePageItem item;
             item.offsetOverride = 12;  // would patch the header
             WriteTpag(w, {item});
         },
         {}, "TPAG: item 0 lies outside"},
        {"items after the pages",
         [](Writer& w) {
             WriteTxtr(w, {{0, 0, {1}}}, true);
             WriteTpag(w, {{{}, 0}});
         },
         {}, "TPAG: the texture-page items come after"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        Writer w;
        if (!c.ownHeader) WriteGen8(w, Gen8Info{});
        c.body(w);
        const std::vector<uint8_t> bytes = w.Finish(c.finish);
        const std::string message = LoadExpectingExit(bytes);
        EXPECT_NE(message.find("Data file is damaged: "), std::string::npos) << message;
        EXPECT_NE(message.find(c.expect), std::string::npos) << message;
        TearDown();
        SetUp();
    }
}

// Unknown chunks fail the preparation after the whole walk, also when they are empty (the tag is
// judged before the length); empty chunks of assets are logged and skipped.
TEST_F(DataFileDamageTest, UnknownChunksFailTheWalkAndEmptyAssetChunksAreSkipped) {
    Writer w;
    WriteGen8(w, Gen8Info{});
    w.RawChunk("ABCD", Raw(7));
    w.RawChunk("WXYZ", {});
    w.RawChunk("TXTR", {});
    w.RawChunk("LANG", {});
    const std::vector<uint8_t> bytes = w.Finish();
    EXPECT_FALSE(Load(bytes));
    const auto has = [&](const std::string& line) {
        return std::find(LogLines().begin(), LogLines().end(), line) != LogLines().end();
    };
    EXPECT_TRUE(has("unknown Chunk ABCD:1145258561\n"));
    EXPECT_TRUE(has("unknown Chunk WXYZ:1515804759\n"));
    EXPECT_TRUE(has("Process Chunk: TXTR   0\n"));
    EXPECT_TRUE(has("Process Chunk: LANG   0\n"));
}

// Files that frame correctly but lack what every game needs, whose code chunks are empty, or
// with a chunk covering the chunks after it: the load ends naming the chunk instead of running a game
// with nothing (or part of it) loaded.
TEST_F(DataFileDamageTest, MissingEmptyAndSwallowingChunksEndTheLoad) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* expect;
    };
    std::vector<Case> cases;
    cases.push_back({"no chunks at all", Words({0x4d524f46u, 0}), "GEN8: the file has no game header chunk"});
    {
        Writer w;
        w.RawChunk("CODE", Raw(0));
        cases.push_back({"no header", w.Finish(), "GEN8: the file has no game header chunk"});
    }
    for (const char* tag : {"GEN8", "GLOB", "ZPEN", "CODE", "SCPT", "FUNC", "VARI", "STRG"}) {
        Writer w;
        if (std::string(tag) != "GEN8") WriteGen8(w, Gen8Info{});
        else w.RawChunk("GEN7", {1});  // the empty GEN8 is met before the later header is read
        w.RawChunk(tag, {});
        cases.push_back({tag, w.Finish(), "the chunk is empty"});
    }
    {
        // PATH's length grew by the 12 bytes of the SOND chunk after it.
        Writer w;
        WriteGen8(w, Gen8Info{});
        w.StringChunk();
        w.RawChunk("PATH", Raw(0), 12);
        w.RawChunk("SOND", Raw(0));
        cases.push_back({"a chunk covering the next", w.Finish(), "PATH: its length covers the chunks after it (SOND"});
    }
    {
        // The same at an odd offset, right behind tag-like bytes the scan must look through.
        Writer w;
        WriteGen8(w, Gen8Info{});
        w.StringChunk();
        w.RawChunk("PATH", {'Q', 'Z', '9'}, 12);
        w.RawChunk("SOND", Raw(0));
        cases.push_back({"a chunk covering the next behind tag-like bytes", w.Finish(),
                         "PATH: its length covers the chunks after it (SOND"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = LoadExpectingExit(c.bytes);
        EXPECT_NE(message.find("Data file is damaged: "), std::string::npos) << message;
        EXPECT_NE(message.find(c.expect), std::string::npos) << message;
        TearDown();
        SetUp();
    }
}

}  // namespace
