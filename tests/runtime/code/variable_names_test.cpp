// The variable name tables and the built-in variable table: binding loaded names, slots for members,
// reverse lookups for messages, and the table's fixed size.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/code/code_format.h"
#include "runtime/code/variable_builtins.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables.h"
#include "runtime/object/hash_map.h"

namespace {

bool Getter(CInstance*, int32_t, RValue*) { return true; }
bool Setter(CInstance*, int32_t, RValue*) { return true; }

class VariableNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        CodeFormat_Reset();
        Variable_BuiltIn_Init();
        Variable_BuiltIn_Add("x", Getter, Setter);
        Variable_BuiltIn_Add("room", Getter, nullptr);
        Code_Variable_Init(3, 4, 0);
    }
    void TearDown() override {
        Code_Variable_Free();
        Variable_BuiltIn_Free();
        Variable_SetMessageBox(nullptr);
        Variable_SetGlobalObject(nullptr);
        CodeFormat_Reset();
    }
};

TEST_F(VariableNamesTest, DefineBindsByScope) {
    struct Case {
        const char* name;
        int32_t scope, slot, id;
    };
    const Case cases[] = {
        {"g1", -5, 1, 100001},
        {"i2", -1, 2, 100002},
        {"arguments", -1, 10000000, 10100000},
        {"loc", -7, 4, 100004},
        {"g1", -6, -6, 100001},   // a looked-up global
        {"i2", -6, -6, 100002},   // a looked-up instance name
        {"room", -6, -6, 1},      // a built-in
        {"nowhere", -6, -6, -1},  // unknown
        {"neg_local", -7, -3, 99997},   // other scopes store nothing: the id is slot + 100000
        {"neg_inst", -1, -2, 99998},    // only the map takes a negative instance slot
        {"neg_global", -5, -1, -1},     // no global entry to store it in
    };
    for (const Case& c : cases) EXPECT_EQ(Code_Variable_Define(c.name, c.scope, c.slot), c.id) << c.name;
    // "arguments" lies beyond the instance list: only the map knows it.
    EXPECT_EQ(Code_Variable_MapFind("arguments"), 10000000);
    EXPECT_EQ(Code_Variable_InstanceCount(), 3);
    EXPECT_STREQ(Code_Variable_InstanceName(2), "i2");
    EXPECT_EQ(Code_Variable_GlobalCount(), 2);
    EXPECT_EQ(Code_Variable_GlobalName(0), nullptr);
}

TEST_F(VariableNamesTest, FindOrAddKeepsBuiltInsAndAppendsNewNames) {
    EXPECT_EQ(Code_Variable_FindOrAdd("x"), 0);
    EXPECT_EQ(Code_Variable_FindOrAdd("first"), 100000);
    EXPECT_EQ(Code_Variable_FindOrAdd("second"), 100001);
    EXPECT_EQ(Code_Variable_FindOrAdd("first"), 100000);
    EXPECT_EQ(Code_Variable_FindOrAdd("room"), 1);
}

TEST_F(VariableNamesTest, SlotForReusesEmptyGlobalEntriesAndSharesMemberSlots) {
    auto* global = reinterpret_cast<JXObjectBase*>(0x4000);
    auto* other = reinterpret_cast<JXObjectBase*>(0x8000);
    Variable_SetGlobalObject(global);
    Code_Variable_Define("g0", -5, 0);
    Code_Variable_Define("g2", -5, 2);
    EXPECT_EQ(Code_Variable_SlotFor(global, "g2"), 2);
    EXPECT_EQ(Code_Variable_SlotFor(global, "fresh"), 1);   // the empty entry below the count
    EXPECT_EQ(Code_Variable_SlotFor(global, "later"), 3);   // appended
    EXPECT_EQ(Code_Variable_Find(global, "later"), 3);
    EXPECT_EQ(Code_Variable_FindGlobal("fresh"), 1);
    // Members of every other object share one slot per name.
    const int32_t s = Code_Variable_SlotFor(other, "member");
    EXPECT_EQ(Code_Variable_SlotFor(reinterpret_cast<JXObjectBase*>(0x9000), "member"), s);
    EXPECT_EQ(Code_Variable_Find(other, "member"), s);
    EXPECT_EQ(Code_Variable_Find(other, "absent"), -1);
    // With the generational header bit, the global object uses the member names too.
    g_CodeFormat.generational = true;
    EXPECT_EQ(Code_Variable_SlotFor(global, "member"), s);
}

TEST_F(VariableNamesTest, GetNameForMessages) {
    Code_Variable_Define("g0", -5, 0);
    Code_Variable_Define("g1", -5, 1);
    Code_Variable_Define("g2", -5, 2);
    Code_Variable_Define("i0", -1, 0);
    Code_Variable_Define("far", -1, 40);  // only in the map
    const char* localNames[] = {"a", "b"};
    Code_Variable_AddLocals("zsl_Script_s", 2, localNames);
    struct Case {
        const char* code;
        int32_t scope, id;
        const char* name;
    };
    const Case cases[] = {
        {nullptr, -5, 100001, "g1"},
        {nullptr, -5, 100005, "<unknown variable>"},
        {nullptr, -1, 100000, "i0"},
        {nullptr, -1, 100040, "far"},
        {nullptr, 100001, 100040, "far"},
        {nullptr, -1, 100041, "<unknown variable>"},
        {"zsl_Script_s", -7, 100001, "b"},
        {"zsl_Script_s", -7, 100002, "<unknown variable>"},
        {"zsl_Script_t", -7, 100000, "<unknown variable>"},
        {nullptr, -3, 100000, "<unknown variable>"},
        {nullptr, -1, 1, "room"},
        {nullptr, -1, 7, "<unknown built-in variable>"},
    };
    for (const Case& c : cases) EXPECT_STREQ(Code_Variable_GetName(c.code, c.scope, c.id), c.name) << c.scope << " " << c.id;
    EXPECT_EQ(Code_Variable_Lookup("g2", 0), 100002);
    EXPECT_EQ(Code_Variable_Lookup("g2", 1), -1);
    EXPECT_EQ(Code_Variable_Lookup("far", 3), 100040);
    EXPECT_EQ(Code_Variable_Lookup("x", 2), 0);
}

TEST_F(VariableNamesTest, BuiltInTableHoldsFiveHundred) {
    static std::vector<std::string> s_boxes;
    s_boxes.clear();
    Variable_SetMessageBox([](const char* text) { s_boxes.emplace_back(text); });
    // A name registered again takes a record of its own; lookups keep finding the first.
    Variable_BuiltIn_Add(std::string("room").c_str(), Getter, Setter);
    for (int i = Variable_BuiltIn_Count(); i < VARIABLE_BUILTIN_MAX; ++i)
        Variable_BuiltIn_Add(("v" + std::to_string(i)).c_str(), Getter, i % 2 ? Setter : nullptr);
    EXPECT_TRUE(s_boxes.empty());
    EXPECT_EQ(Variable_BuiltIn_Find("room"), 1);
    EXPECT_STREQ(Variable_BuiltIn_GetName(2), "room");
    Variable_BuiltIn_Add("one_too_many", Getter, Setter);
    EXPECT_EQ(s_boxes, std::vector<std::string>{"INTERNAL ERROR: Adding too many variables"});
    EXPECT_EQ(Variable_BuiltIn_Count(), 500);
    EXPECT_EQ(Variable_BuiltIn_Find("one_too_many"), -1);
    EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
    EXPECT_EQ(Variable_BuiltIn_Find("v499"), 499);
    EXPECT_EQ(Variable_BuiltIn_Get(1)->settable, 0);
    EXPECT_EQ(Variable_BuiltIn_Get(3)->settable, 1);
    EXPECT_STREQ(Variable_BuiltIn_GetName(500), "<unknown built-in variable>");
}

}  // namespace

namespace {

// The instance name map walked by position: every name once with its slot, in the order of the
// map's entries (which a name that lands in a lower entry precedes, whatever its insertion order).
TEST_F(VariableNamesTest, InstanceNameMapGetNthWalksEveryNameOnce) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("member_" + std::to_string(i));
    for (const std::string& n : names) Code_Variable_SlotFor(nullptr, n.c_str());
    std::vector<std::string> seen;
    const char* name = nullptr;
    int32_t slot = -1;
    for (int32_t n = 0; Code_Variable_MapGetNth(n, &name, &slot); ++n) {
        seen.push_back(name);
        EXPECT_EQ(slot, Code_Variable_MapFind(name)) << name;
    }
    ASSERT_EQ(seen.size(), names.size());
    EXPECT_NE(seen, names) << "insertion order is not the map's slot order";
    std::sort(seen.begin(), seen.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(seen, names);
    EXPECT_FALSE(Code_Variable_MapGetNth(-1, &name, &slot));
    EXPECT_FALSE(Code_Variable_MapGetNth(static_cast<int32_t>(names.size()), &name, &slot));
}

// Start-up registers thousands of names: the tables keep their own copies (the caller's buffer is
// reused here), a name longer than any block of kept texts included, and every name stays
// findable both ways while the map grows many times over.
TEST_F(VariableNamesTest, ThousandsOfNamesKeepTheirTextsAndSlots) {
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) names.push_back("builtin_function_name_" + std::to_string(i));
    names.insert(names.begin() + 1500, std::string(40000, 'n'));
    std::vector<int32_t> slots;
    std::string buffer;
    for (const std::string& n : names) {
        buffer = n;
        slots.push_back(Code_Variable_SlotFor(nullptr, buffer.c_str()));
        buffer.assign(buffer.size(), '#');
    }
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_EQ(Code_Variable_MapFind(names[i].c_str()), slots[i]) << i;
        const char* kept = Code_Variable_InstanceName(slots[i]);
        ASSERT_NE(kept, nullptr) << i;
        ASSERT_EQ(kept, names[i]) << i;
    }
    int32_t walked = 0;
    for (const char* name = nullptr; Code_Variable_MapGetNth(walked, &name, nullptr);) ++walked;
    EXPECT_EQ(walked, static_cast<int32_t>(names.size()));
}

}  // namespace

namespace {

// The list form gives every name the slot one call per name gives, in a table that already knows
// some of them and with names listed twice; the texts are the tables' own copies. The names come
// unhashed, or with their hashes (every other one 0: hashed by the call), as the built-ins do.
TEST_F(VariableNamesTest, MemberSlotsForMatchesOneCallPerName) {
    for (const bool withHashes : {false, true}) {
        SCOPED_TRACE(withHashes ? "hashes given" : "no hashes");
        Code_Variable_Free();
        Code_Variable_Init(3, 4, 0);
        std::vector<std::string> names = {"known_b", "fresh_0", "known_a", "fresh_0", "room"};
        for (int i = 1; i < 2500; ++i) names.push_back("fresh_" + std::to_string(i));
        names.push_back("fresh_7");
        auto prepare = [] {
            Code_Variable_SlotFor(nullptr, "known_a");
            Code_Variable_SlotFor(nullptr, "known_b");
        };
        prepare();
        std::vector<int32_t> expected;
        for (const std::string& n : names) expected.push_back(Code_Variable_SlotFor(nullptr, n.c_str()));
        // The map holds the same entries either way (its walk order may differ among names that
        // share a home entry: growing re-files them in table order).
        auto contents = [] {
            std::vector<std::pair<std::string, int32_t>> entries;
            const char* name = nullptr;
            int32_t slot = -1;
            for (int32_t n = 0; Code_Variable_MapGetNth(n, &name, &slot); ++n) entries.emplace_back(name, slot);
            std::sort(entries.begin(), entries.end());
            return entries;
        };
        const auto expectedContents = contents();

        Code_Variable_Free();
        Code_Variable_Init(3, 4, 0);
        prepare();
        std::vector<std::string> buffers = names;
        std::vector<const char*> pointers;
        for (const std::string& b : buffers) pointers.push_back(b.c_str());
        std::vector<int32_t> hashes;
        for (size_t i = 0; i < names.size(); ++i)
            hashes.push_back(i % 2 ? 0 : HashMap_StoredHash(Text_MurmurHash3(names[i].c_str())));
        std::vector<int32_t> slots(names.size(), -9);
        Code_Variable_MemberSlotsFor(pointers.data(), static_cast<int32_t>(pointers.size()), slots.data(),
                                     withHashes ? hashes.data() : nullptr);
        for (std::string& b : buffers) b.assign(b.size(), '#');
        EXPECT_EQ(slots, expected);
        EXPECT_EQ(contents(), expectedContents);
        for (size_t i = 0; i < names.size(); ++i) {
            ASSERT_EQ(Code_Variable_MapFind(names[i].c_str()), slots[i]) << names[i];
            ASSERT_STREQ(Code_Variable_InstanceName(slots[i]), names[i].c_str());
        }
        int32_t walked = 0;
        for (const char* name = nullptr; Code_Variable_MapGetNth(walked, &name, nullptr);) ++walked;
        EXPECT_EQ(walked, 3 + 2500);  // known_a, known_b, room and fresh_0 .. fresh_2499, each once
        // An empty list and a list of known names change nothing.
        const char* known[] = {"fresh_9", "known_a"};
        int32_t knownSlots[2] = {-9, -9};
        Code_Variable_MemberSlotsFor(known, 0, knownSlots);
        EXPECT_EQ(knownSlots[0], -9);
        Code_Variable_MemberSlotsFor(known, 2, knownSlots);
        EXPECT_EQ(knownSlots[0], Code_Variable_MapFind("fresh_9"));
        EXPECT_EQ(knownSlots[1], Code_Variable_MapFind("known_a"));
        walked = 0;
        for (const char* name = nullptr; Code_Variable_MapGetNth(walked, &name, nullptr);) ++walked;
        EXPECT_EQ(walked, 3 + 2500);
    }
}

}  // namespace
