// The built-in table: growth by whole blocks keeping indexes, lookup order and replacement.
#include <gtest/gtest.h>

#include <string>

#include "runtime/code/function_registry.h"
#include "runtime/value/value.h"

namespace {

// Exercises the built-in function table: records are added in order, looked up by name, read back
// by index and replaced. The three routines do nothing, since the tests only compare their
// addresses to tell one record from another. The table and its two finders are shared by the whole
// process, so the fixture clears them after each test and indexes start from 0 again. A lookup
// gives script names priority over extension names, and those over the table, and the range of the
// returned id shows which one answered.
void RoutineA(RValue*, CInstance*, CInstance*, int, RValue*) {}
void RoutineB(RValue*, CInstance*, CInstance*, int, RValue*) {}
void RoutineC(RValue*, CInstance*, CInstance*, int, RValue*) {}

class FunctionRegistryTest : public ::testing::Test {
protected:
    // A finder left in place would go on shadowing table names in later tests.
    void TearDown() override {
        Code_Function_SetScriptFinder(nullptr);
        Code_Function_SetExtensionFinder(nullptr);
        Code_Function_Free();
    }
};

TEST_F(FunctionRegistryTest, GrowsByFiveHundredKeepingIndexes) {
    // The name's buffer dies with the statement, so the later lookups rely on the table keeping
    // its own text. The argument count i % 3 ties a record to its index: 250 and 499 must both
    // read 1.
    for (int i = 0; i < 500; ++i) Code_Function_Add(("fn_" + std::to_string(i)).c_str(), RoutineA, i % 3, 0);
    EXPECT_EQ(Code_Function_Capacity(), 500);
    // The first 500 records fill one block exactly, so the 501st brings a whole new block:
    // capacity 1000, count 501.
    Code_Function_Add("fn_500", RoutineB, -1, 1);
    EXPECT_EQ(Code_Function_Capacity(), 1000);
    EXPECT_EQ(Code_Function_Count(), 501);
    for (int i : {0, 1, 250, 499, 500}) {
        int id = -2;
        ASSERT_TRUE(Code_Function_Find(("fn_" + std::to_string(i)).c_str(), &id));
        EXPECT_EQ(id, i);
        RFunction* rec = nullptr;
        int argc = -9;
        Code_Function_Get(i, &rec, nullptr, &argc);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->spare, -1);
        EXPECT_EQ(argc, i == 500 ? -1 : i % 3);
    }
}

TEST_F(FunctionRegistryTest, FindsLongestNamesByFullText) {
    // The two names differ only by the 64th character. A copy or comparison cut at 63 would make
    // the longer name find record 0.
    const std::string longest = "switch_irsensor_moment_config_set_preprocess_intensity_threshold";
    ASSERT_EQ(longest.size(), 64u);
    const std::string prefix63 = longest.substr(0, 63);
    Code_Function_Add(prefix63.c_str(), RoutineA, 1, 0);
    Code_Function_Add(longest.c_str(), RoutineB, 1, 0);
    int id = -2;
    ASSERT_TRUE(Code_Function_Find(longest.c_str(), &id));
    EXPECT_EQ(id, 1);
    ASSERT_TRUE(Code_Function_Find(prefix63.c_str(), &id));
    EXPECT_EQ(id, 0);
    RFunction* rec = nullptr;
    Code_Function_Get(1, &rec, nullptr, nullptr);
    EXPECT_EQ(std::string(rec->Name()), longest);
}

TEST_F(FunctionRegistryTest, LookupOrderAndUnknownNames) {
    Code_Function_Add("show_message", RoutineA, 1, 0);
    Code_Function_Add("ext_only", RoutineA, 1, 0);
    Code_Function_Add("plain", RoutineA, 1, 0);
    // A finder answers its own index, or -1 for a name it does not know. The lookup adds a base to
    // it: script 4 becomes 100004, extension 2 becomes 500002, while "plain" keeps its table index
    // 2.
    Code_Function_SetScriptFinder([](const char* n) { return std::string(n) == "show_message" ? 4 : -1; });
    // Claims "show_message" too, so the id 100004 instead of 500002 proves that scripts win over
    // extensions.
    Code_Function_SetExtensionFinder([](const char* n) {
        return std::string(n) == "ext_only" || std::string(n) == "show_message" ? 2 : -1;
    });
    struct Case {
        const char* name;
        bool found;
        int id;
    } cases[] = {
        {"show_message", true, 100004},  // scripts shadow everything
        {"ext_only", true, 500002},      // extensions shadow built-ins
        {"plain", true, 2},
        {"", false, -1},
        {"nope", false, -1},
        {"Plain", false, -1},  // case-sensitive
    };
    for (const Case& c : cases) {
        // Starting from 77 shows that a miss writes -1 and does not merely leave the output alone.
        int id = 77;
        EXPECT_EQ(Code_Function_Find(c.name, &id), c.found) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
    int id = 77;
    // Both finders build a std::string from the name, which null does not allow, so the lookup
    // must answer before it reaches them.
    EXPECT_FALSE(Code_Function_Find(nullptr, &id));
    EXPECT_EQ(id, -1);
}

TEST_F(FunctionRegistryTest, GetOutsideTableLeavesOutputsAndReplaceChangesFirstRecordOnly) {
    Code_Function_Add("twice", RoutineA, 2, 0);
    Code_Function_Add("twice", RoutineB, 3, 0);
    for (int index : {-1, Code_Function_Count()}) {
        // A marker address that is compared but never dereferenced.
        RFunction* rec = reinterpret_cast<RFunction*>(0x10);
        TRoutine routine = RoutineC;
        int argc = 42;
        Code_Function_Get(index, &rec, &routine, &argc);
        EXPECT_EQ(rec, reinterpret_cast<RFunction*>(0x10));
        EXPECT_EQ(routine, RoutineC);
        EXPECT_EQ(argc, 42);
    }
    Code_Function_Replace("twice", RoutineC);
    Code_Function_Replace("absent", RoutineC);
    TRoutine first = nullptr, second = nullptr;
    Code_Function_Get(0, nullptr, &first, nullptr);
    Code_Function_Get(1, nullptr, &second, nullptr);
    EXPECT_EQ(first, RoutineC);
    EXPECT_EQ(second, RoutineB);
    int id = -2;
    ASSERT_TRUE(Code_Function_Find("twice", &id));
    EXPECT_EQ(id, 0);
}

TEST_F(FunctionRegistryTest, LookupsMadeWhileTheTableGrowsAnswerEachNamesFirstRecord) {
    // Lookups come early, and records keep coming after them (as start-up gives some built-ins
    // their number entries between registrations, and a game's code links its names): every name
    // still leads to its first record, a later record of the same name to none of its own.
    Code_Function_Add("early", RoutineA, 0, 0);
    int id = -2;
    for (int k = 0; k < 40; ++k) ASSERT_TRUE(Code_Function_Find("early", &id));
    for (int i = 0; i < 3000; ++i) {
        Code_Function_Add(("fn_" + std::to_string(i)).c_str(), RoutineA, 0, 0);
        if (i % 1000 == 0) Code_Function_Add("early", RoutineB, 0, 0);
    }
    ASSERT_TRUE(Code_Function_Find("early", &id));
    EXPECT_EQ(id, 0);
    // Record 0 is "early" and a repeat follows fn_0, fn_1000 and fn_2000. So fn_0 is 1, fn_1 is 3,
    // fn_1000 is 1002 and fn_2999 is 3003.
    int next = 1;
    for (int i = 0; i < 3000; ++i, ++next) {
        ASSERT_TRUE(Code_Function_Find(("fn_" + std::to_string(i)).c_str(), &id)) << i;
        ASSERT_EQ(id, next) << i;
        if (i % 1000 == 0) ++next;  // the repeated "early" after it
    }
    EXPECT_FALSE(Code_Function_Find("fn_3000", &id));
    Code_Function_SetNumberEntry("fn_2999", [](RValue*, const RValue*, int) { return false; });
    // The loop leaves next at 3004, so next - 1 is fn_2999, the record just given its entry.
    EXPECT_NE(Code_Function_NumberEntry(next - 1), nullptr);
    // A freed table starts its index afresh.
    Code_Function_Free();
    Code_Function_Add("fresh", RoutineC, 0, 0);
    EXPECT_FALSE(Code_Function_Find("early", &id));
    ASSERT_TRUE(Code_Function_Find("fresh", &id));
    EXPECT_EQ(id, 0);
}

}  // namespace
