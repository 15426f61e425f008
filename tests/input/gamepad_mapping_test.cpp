// Controller mapping strings: what parses, what prints back (slot order, no signs), what is
// reported instead of guessed, the list's newest-first lookup and the lines a list text skips.
#include <gtest/gtest.h>

#include <string>

#include "input/gamepad/gamepad_mapping.h"

namespace {

class GamepadMappingTest : public ::testing::Test {
protected:
    void TearDown() override { GamepadMapping_Clear(); }
};

const uint8_t kAcme[16] = {0x8f, 0x0e, 0x12, 0, 0, 0, 0, 0, 0, 0, 'P', 'I', 'D', 'V', 'I', 'D'};

TEST_F(GamepadMappingTest, ParsesAndPrintsInSlotOrder) {
    struct Case {
        const char* text;
        const char* printed;  // null: the parse fails
    };
    const Case cases[] = {
        // Elements come back in slot order (a, b, x, y, ... righty, back), unset ones left out.
        {"g,Pad,platform:Windows,back:b8,x:b2,a:b0,dpup:h0.1,leftx:a0,",
         "g,Pad,platform:Windows,a:b0,x:b2,dpup:h0.1,leftx:a0,back:b8,"},
        // Signs and "~" are kept in the record but never written.
        {"g,Pad,-leftx:-a0,lefty:+a1~,righty:a12~,", "g,Pad,platform:Windows,lefty:a1,righty:a12,"},
        // Platforms by name, without regard to case; unknown ones are Windows.
        {"g,Pad,platform:LINUX,a:b1", "g,Pad,platform:linux,a:b1,"},
        {"g,Pad,platform:mac os x,", "g,Pad,platform:Mac OS X,"},
        {"g,Pad,platform:Android,", "g,Pad,platform:android,"},
        {"g,Pad,platform:Amiga,", "g,Pad,platform:Windows,"},
        // Element names without regard to case; unknown keys and empty values are skipped.
        {"g,Pad,A:b3,crc:33d7,b:,START:b9,", "g,Pad,platform:Windows,a:b3,start:b9,"},
        // Just a GUID and a name.
        {"g,Pad,", "g,Pad,platform:Windows,"},
        {"g,Pad", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        GamepadMapping* m = GamepadMapping_Parse(c.text);
        if (!c.printed) {
            EXPECT_EQ(m, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(m, nullptr) << c.text;
        EXPECT_EQ(GamepadMapping_ToString(*m), c.printed) << c.text;
        GamepadMapping_Release(m);
    }
}

TEST_F(GamepadMappingTest, ValuesAndBadTokens) {
    struct Case {
        const char* value;
        bool ok;
        int32_t kind, index, hatMask, flags;
    };
    const Case cases[] = {
        {"b3", true, ELEMENT_BUTTON, 3, -1, 0},
        {"a2", true, ELEMENT_AXIS, 2, -1, 0},
        {"-a2", true, ELEMENT_AXIS, 2, -1, ELEMENT_MINUS},
        {"+a5~", true, ELEMENT_AXIS, 5, -1, ELEMENT_PLUS | ELEMENT_INVERTED},
        {"h0.4", true, ELEMENT_HAT, 0, 4, 0},
        {"h1.12", true, ELEMENT_HAT, 1, 12, 0},
        // Reported and left unset, never read as the control the first characters name.
        {"q3", false, ELEMENT_UNSET, -1, -1, 0},
        {"b", false, ELEMENT_UNSET, -1, -1, 0},
        {"bx", false, ELEMENT_UNSET, -1, -1, 0},
        {"b3x", false, ELEMENT_UNSET, -1, -1, 0},
        {"h0", false, ELEMENT_UNSET, -1, -1, 0},
        {"h0.", false, ELEMENT_UNSET, -1, -1, 0},
        {"b99999999999", false, ELEMENT_UNSET, -1, -1, 0},
        {"", false, ELEMENT_UNSET, -1, -1, 0},
    };
    for (const Case& c : cases) {
        GamepadElement e;
        e.kind = 99;
        EXPECT_EQ(GamepadMapping_ParseValue(c.value, &e), c.ok) << c.value;
        EXPECT_EQ(e.kind, c.kind) << c.value;
        EXPECT_EQ(e.index, c.index) << c.value;
        EXPECT_EQ(e.hatMask, c.hatMask) << c.value;
        EXPECT_EQ(e.flags, c.flags) << c.value;
    }

    // In a whole string a bad value is reported and its element stays unset; the rest stands.
    std::string error;
    GamepadMapping* m = GamepadMapping_Parse("g,Pad,a:q3,b:b1,", &error);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(error.find("q3"), std::string::npos);
    EXPECT_EQ(m->elements[0].kind, ELEMENT_UNSET);
    EXPECT_EQ(GamepadMapping_ToString(*m), "g,Pad,platform:Windows,b:b1,");
    GamepadMapping_Release(m);
    // A part without ":" ends the text and is reported; what follows it is not read.
    m = GamepadMapping_Parse("g,Pad,a:b0,junk,b:b1,", &error);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(error.find("junk"), std::string::npos);
    EXPECT_EQ(GamepadMapping_ToString(*m), "g,Pad,platform:Windows,a:b0,");
    GamepadMapping_Release(m);
}

TEST_F(GamepadMappingTest, ListTextAndLookup) {
    // Comment lines and empty lines are skipped, CR, LF and runs of them end lines, bad lines
    // add nothing.
    EXPECT_EQ(GamepadMapping_ParseList("# comment\r\n\r\nA,One,a:b0,\r\nnot a mapping\n\nB,Two,\rC,Three,"), 3);
    std::string names;
    for (const GamepadMapping* m = GamepadMapping_First(); m; m = m->next) names += m->name + ";";
    EXPECT_EQ(names, "Three;Two;One;");

    // The newest mapping for a GUID wins (a user's file over the built-in list), compared
    // without regard to case; "Windows" and "Linux" lines are read, another platform's never.
    EXPECT_GT(GamepadMapping_ParseList(GamepadMapping_BuiltinText()), 40);
    const GamepadMapping* builtIn = GamepadMapping_FindByGuid(kAcme);
    ASSERT_NE(builtIn, nullptr);
    EXPECT_EQ(builtIn->name, "Acme");
    EXPECT_EQ(GamepadMapping_ParseList("8F0E1200000000000000504944564944,Mac,platform:Mac OS X,a:b5,\n"), 1);
    EXPECT_EQ(GamepadMapping_FindByGuid(kAcme), builtIn);
    EXPECT_EQ(GamepadMapping_ParseList("8F0E1200000000000000504944564944,Penguin,platform:Linux,a:b4,\n"), 1);
    EXPECT_EQ(GamepadMapping_FindByGuid(kAcme)->name, "Penguin");
    EXPECT_EQ(GamepadMapping_ParseList("8F0E1200000000000000504944564944,Mine,platform:Windows,a:b5,\n"), 1);
    EXPECT_EQ(GamepadMapping_FindByGuid(kAcme)->name, "Mine");
    EXPECT_EQ(GamepadMapping_GuidText(kAcme), "8f0e1200000000000000504944564944");
}

TEST_F(GamepadMappingTest, AListParsedWhenUsedKeepsItsPlaceBehindLaterMappings) {
    std::string names;
    auto list = [&names] {
        names.clear();
        for (const GamepadMapping* m = GamepadMapping_First(); m; m = m->next) names += m->name + ";";
        return names;
    };
    // Mappings added after it (a user's file, the environment's) still come first.
    GamepadMapping_ParseListWhenUsed("A,One,a:b0,\nB,Two,a:b1,\n");
    EXPECT_EQ(GamepadMapping_ParseList("C,Three,a:b2,\n"), 1);
    EXPECT_EQ(list(), "Three;Two;One;");
    GamepadMapping_Clear();

    // A look-up reaches it; a second deferred list goes in front of the first.
    GamepadMapping_ParseListWhenUsed("8F0E1200000000000000504944564944,Old,platform:Windows,a:b5,\n");
    GamepadMapping_ParseListWhenUsed("8F0E1200000000000000504944564944,New,platform:Windows,a:b6,\n");
    ASSERT_NE(GamepadMapping_FindByGuid(kAcme), nullptr);
    EXPECT_EQ(GamepadMapping_FindByGuid(kAcme)->name, "New");
    EXPECT_EQ(list(), "New;Old;");

    // Emptying the list drops a list not parsed yet.
    GamepadMapping_ParseListWhenUsed("A,One,a:b0,\n");
    GamepadMapping_Clear();
    EXPECT_EQ(list(), "");
}

TEST_F(GamepadMappingTest, BuiltinListParsesWhole) {
    // Every line of the built-in text parses with every value understood.
    const std::string text = GamepadMapping_BuiltinText();
    size_t at = 0;
    int lines = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line[0] == '#') continue;
        std::string error;
        GamepadMapping* m = GamepadMapping_Parse(line.c_str(), &error);
        ASSERT_NE(m, nullptr) << line;
        EXPECT_EQ(error, "") << line;
        EXPECT_EQ(m->platform, MAPPING_WINDOWS) << line;
        EXPECT_EQ(m->guid.size(), 32u) << line;
        GamepadMapping_Release(m);
        ++lines;
    }
    EXPECT_EQ(lines, 47);
}

}  // namespace
