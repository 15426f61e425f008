// constants_test.cpp - the built-in constant list under each flag combination, lookups and Define.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/code/constants.h"

namespace {

// Messages received through the hook, in order. It outlives each fixture, so SetUp and the loop
// over the Define cases clear it before counting.
std::vector<std::string> g_shown;
// Copies the text into a string, so the tests can compare it after the call that reported it has
// returned.
void CaptureMessage(const char* text) { g_shown.emplace_back(text); }

// Scans from the end with an exact-case comparison, so a name registered twice gives its last
// index. Returns -1 when the name is absent.
int32_t IndexOf(const char* name) {
    for (int32_t i = Code_Constant_Count() - 1; i >= 0; --i)
        if (std::strcmp(Code_Constant_NameAt(i), name) == 0) return i;
    return -1;
}

// The fallback -12345.0 matches no value expected in these tests, so a missing name shows up as a
// failed comparison and not as a null dereference. A real 0 stays distinct from "not found".
double ValueOf(const char* name) {
    const RValue* v = Code_Constant_Find(name);
    return v ? v->val : -12345.0;
}

class ConstantsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_shown.clear();
        Code_Constant_SetMessageBox(CaptureMessage);
    }
    // The constant table, the finders and the hooks are shared by the whole process, so whatever a
    // test installs has to be undone here or the next test would start with it. The loop relies on
    // the asset kinds being numbered from 0 without gaps.
    void TearDown() override {
        Code_Constant_Free();
        for (int k = 0; k < ASSET_KIND_COUNT; ++k) Code_Constant_SetAssetFinder(ConstantAssetKind(k), nullptr);
        Code_Constant_SetMessageBox(nullptr);
        Code_Constant_SetPlatformRegistration(nullptr);
    }
};

// One flag combination with the total it must produce, names that must or must not be found, and
// neighbours that pin down where the optional groups are inserted.
struct FlagCase {
    bool format2, externalOff;
    int32_t count;
    std::vector<const char*> present, absent;
    // Pairs of names that must be registered one right after the other.
    std::vector<std::pair<const char*, const char*>> adjacent;
};

TEST_F(ConstantsTest, BuiltInListFollowsTheTwoFlags) {
    // The two flags act independently on the total: format2 adds a net 34 entries and externalOff
    // removes 2, the dll_ names. With both set that gives 497 + 34 - 2 = 529. Adding a built-in
    // therefore means updating each total whose combination includes it.
    const std::vector<FlagCase> cases = {
        {false, false, 497, {"os_psp", "dll_cdecl", "dll_stdcall", "ev_clean_up"},
         {"ev_cleanup", "tf_point", "mip_on", "ev_gesture_tap", "ev_pre_create"},
         {{"bm_src_alpha_sat", "audio_falloff_none"}, {"os_macosx", "os_psp"}, {"os_psp", "os_ios"},
          {"ev_trigger", "ev_left_button"}, {"ev_step_end", "ev_async"}, {"ty_string", "dll_cdecl"}}},
        {true, false, 531, {"ev_cleanup", "tf_point", "mip_markedonly", "ev_global_gesture_rotate_end", "dll_cdecl"},
         {"os_psp"},
         {{"bm_src_alpha_sat", "tf_point"}, {"tf_anisotropic", "mip_off"}, {"mip_markedonly", "audio_falloff_none"},
          {"ev_trigger", "ev_cleanup"}, {"ev_pre_create", "ev_left_button"}, {"ev_step_end", "ev_gesture_tap"},
          {"ev_global_gesture_rotate_end", "ev_async"}, {"os_macosx", "os_ios"}}},
        {false, true, 495, {"os_psp"}, {"dll_cdecl", "dll_stdcall", "ev_cleanup"}, {{"ty_string", "fa_readonly"}}},
        {true, true, 529, {"ev_gesture"}, {"dll_cdecl", "os_psp"}, {{"ty_string", "fa_readonly"}, {"os_macosx", "os_ios"}}},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "format2=" << c.format2 << " externalOff=" << c.externalOff);
        Code_Constant_InitBuiltIns({c.format2, c.externalOff});
        EXPECT_EQ(Code_Constant_Count(), c.count);
        // The first and last entries are the same under each combination, so the optional groups
        // all lie between them.
        EXPECT_STREQ(Code_Constant_NameAt(0), "self");
        EXPECT_STREQ(Code_Constant_NameAt(c.count - 1), "buffer_surface_copy");
        for (const char* n : c.present) EXPECT_NE(Code_Constant_Find(n), nullptr) << n;
        for (const char* n : c.absent) EXPECT_EQ(Code_Constant_Find(n), nullptr) << n;
        for (auto [a, b] : c.adjacent) {
            const int32_t ia = IndexOf(a);
            // Must stop the test on failure: with ia at -1 the next line would read entry 0 and
            // report a misleading neighbour.
            ASSERT_GE(ia, 0) << a;
            EXPECT_STREQ(Code_Constant_NameAt(ia + 1), b) << "after " << a;
        }
        for (int32_t i = 0; i < Code_Constant_Count(); ++i) EXPECT_EQ(Code_Constant_ValueAt(i)->Kind(), KIND_NUMBER);
        // Building appends to the table, so without this the next combination would be counted on
        // top of the current one.
        Code_Constant_Free();
        EXPECT_EQ(Code_Constant_Count(), 0);
    }
}

TEST_F(ConstantsTest, ValuesThatAreEasyToGetWrong) {
    Code_Constant_InitBuiltIns({});
    // Colours keep red in the lowest byte: c_orange is 255 + 160 * 256 + 64 * 65536 = 4235519. The
    // value of pi is the single-precision one widened to double, which is why its digits leave the
    // true value after the seventh.
    const std::vector<std::pair<const char*, double>> cases = {
        {"pi", 3.1415927410125732}, {"local", -7}, {"c_silver", 12632256}, {"c_ltgray", 12632256},
        {"c_orange", 4235519}, {"bm_inv_dest_colour", 10}, {"ev_clean_up", 12}, {"vk_ralt", 165},
        {"gp_axisrv", 32788}, {"mb_any", -1}, {"mb_middle", 3}, {"cr_size_all", -22}, {"os_tvos", 20},
        {"phy_joint_angle", 8}, {"phy_joint_motor_speed", 7}, {"buffer_text", 13}, {"ev_user15", 25},
        {"vertex_type_float1", 1}, {"vertex_type_colour", 5}, {"vertex_type_ubyte4", 6},
        {"vertex_usage_position", 1}, {"vertex_usage_binormal", 9}, {"vertex_usage_fog", 12},
        {"vertex_usage_sample", 14},
    };
    for (auto [name, value] : cases) EXPECT_EQ(ValueOf(name), value) << name;
    // Only the "colour" spelling of this name is registered.
    EXPECT_EQ(Code_Constant_Find("bm_inv_dest_color"), nullptr);
    EXPECT_EQ(static_cast<float>(ValueOf("pi")), 3.14159265358979f);
    // The audio group is registered twice with the same values.
    int32_t seen = 0;
    for (int32_t i = 0; i < Code_Constant_Count(); ++i) seen += std::strcmp(Code_Constant_NameAt(i), "audio_3d") == 0;
    EXPECT_EQ(seen, 2);
}

TEST_F(ConstantsTest, FindIsCaseInsensitiveAndLatestWins) {
    Code_Constant_InitBuiltIns({});
    EXPECT_EQ(ValueOf("C_RED"), 255);
    // The two spellings differ only in case. Looking up "twice" gives 2, so a later entry wins
    // even over an earlier one whose case matches exactly.
    Code_Constant_AddReal("twice", 1);
    Code_Constant_AddReal("TWICE", 2);
    EXPECT_EQ(ValueOf("twice"), 2);
    EXPECT_EQ(Code_Constant_Find("nothing_by_this_name"), nullptr);
    EXPECT_EQ(Code_Constant_Find(nullptr), nullptr);
}

int32_t FindSpriteNamedRed(const char* name) { return std::strcmp(name, "c_red") == 0 ? 7 : -1; }
int32_t FindScriptNamedRed(const char* name) { return std::strcmp(name, "c_red") == 0 ? 3 : -1; }
int32_t FindRoomNamedLevel(const char* name) { return std::strcmp(name, "rm_level") == 0 ? 2 : -1; }

TEST_F(ConstantsTest, FindAssetSearchesResourcesFirstThenExactConstants) {
    Code_Constant_InitBuiltIns({});
    RValue v;
    Value_InitUndefined(&v);
    struct Case { const char* name; bool found; double value; };
    // These cases need all finders unset. Unlike Find, the lookup is case-sensitive, so "C_RED"
    // misses; a miss also overwrites the result with the number -1, and the 255 left by the row
    // before must not survive.
    const Case withoutAssets[] = {{"c_red", true, 255}, {"C_RED", false, -1}, {"rm_level", false, -1}};
    for (const Case& c : withoutAssets) {
        EXPECT_EQ(Code_Constant_FindAsset(c.name, &v), c.found) << c.name;
        EXPECT_EQ(v.Kind(), KIND_NUMBER);
        EXPECT_EQ(v.val, c.value) << c.name;
    }
    // A sprite wins over a script of the same name, and both over the constant.
    Code_Constant_SetAssetFinder(ASSET_SCRIPT, FindScriptNamedRed);
    Code_Constant_SetAssetFinder(ASSET_SPRITE, FindSpriteNamedRed);
    Code_Constant_SetAssetFinder(ASSET_ROOM, FindRoomNamedLevel);
    // "c_blue" is refused by all three finders and so falls through to the constant, 255 * 65536 =
    // 16711680.
    const Case withAssets[] = {{"c_red", true, 7}, {"rm_level", true, 2}, {"c_blue", true, 16711680}};
    for (const Case& c : withAssets) {
        EXPECT_EQ(Code_Constant_FindAsset(c.name, &v), c.found) << c.name;
        EXPECT_EQ(v.val, c.value) << c.name;
    }
    Value_Free(&v);
}

TEST_F(ConstantsTest, DefineTrimsValidatesAndReports) {
    struct Case { const char* text; bool ok; const char* name; };
    // In the row with the escaped bytes, the escape before "wide" ends only because "w" is not a
    // hex digit. A name starting with a to f would be swallowed by it.
    const Case cases[] = {
        {"  my_const\t", true, "my_const"},
        {"_x9", true, "_x9"},
        {"\xC2\xA0wide\xC2\xA0", true, "wide"},  // bytes from 0x80 up are trimmed too
        {"9lives", false, "9lives"},
        {"   ", false, ""},
        {"has space", false, "has space"},
        {"minus-sign", false, "minus-sign"},
    };
    for (const Case& c : cases) {
        g_shown.clear();
        // The table is not emptied between cases, so the old count is also the index at which an
        // accepted name must appear.
        const int32_t before = Code_Constant_Count();
        EXPECT_EQ(Code_Constant_Define(c.text), c.ok) << c.text;
        if (c.ok) {
            EXPECT_TRUE(g_shown.empty());
            ASSERT_EQ(Code_Constant_Count(), before + 1);
            EXPECT_STREQ(Code_Constant_NameAt(before), c.name);
            EXPECT_EQ(Code_Constant_ValueAt(before)->val, 0.0);
        } else {
            EXPECT_EQ(Code_Constant_Count(), before);
            ASSERT_EQ(g_shown.size(), 1u);
            // The message quotes the trimmed name, followed by two spaces.
            EXPECT_EQ(g_shown[0], std::string("Constant name ") + c.name + "  is not valid.");
        }
    }
    const char* game[] = {"alpha", "beta", "3bad", "gamma"};
    // Prepare stops at the first bad name without undoing earlier ones: "beta" stays defined and
    // "gamma" is never reached.
    EXPECT_FALSE(Code_Constant_Prepare(game, 4));
    EXPECT_NE(Code_Constant_Find("beta"), nullptr);
    EXPECT_EQ(Code_Constant_Find("gamma"), nullptr);
}

TEST_F(ConstantsTest, TrimCopyKeepsNullAndReplacesTheHolder) {
    char* holder = nullptr;
    Text_TrimCopy(&holder, " a b ");
    EXPECT_STREQ(holder, "a b");
    // Ending on null also leaves the test with no copy of its own to release.
    Text_TrimCopy(&holder, nullptr);
    EXPECT_EQ(holder, nullptr);
}

void RegisterPlatformConstants() { Code_Constant_AddReal("os_linux", 6); }

TEST_F(ConstantsTest, PlatformRegistrationRunsLast) {
    // The hook has to be installed before the build, because the build is what calls it.
    Code_Constant_SetPlatformRegistration(RegisterPlatformConstants);
    Code_Constant_InitBuiltIns({});
    EXPECT_STREQ(Code_Constant_NameAt(Code_Constant_Count() - 1), "os_linux");
}

}  // namespace

// The built-in list, a second one on top of it, and thousands of the game's own constants after
// them: every entry keeps its place and name whatever the table grew through.
TEST_F(ConstantsTest, EntriesKeepTheirOrderAcrossBuildsAndGrowth) {
    Code_Constant_InitBuiltIns({});
    const int32_t builtIns = Code_Constant_Count();
    Code_Constant_InitBuiltIns({});
    // A second build adds a full copy and does not replace the first.
    ASSERT_EQ(Code_Constant_Count(), 2 * builtIns);
    for (int32_t i = 0; i < builtIns; ++i)
        ASSERT_STREQ(Code_Constant_NameAt(i), Code_Constant_NameAt(builtIns + i)) << i;
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) names.push_back("game_constant_" + std::to_string(i));
    // The pointers are taken only once names is complete, since a push_back that reallocates could
    // leave earlier c_str() results dangling.
    std::vector<const char*> texts;
    for (const std::string& n : names) texts.push_back(n.c_str());
    ASSERT_TRUE(Code_Constant_Prepare(texts.data(), int32_t(texts.size())));
    Code_Constant_AddReal("c_red", 7);
    ASSERT_EQ(Code_Constant_Count(), 2 * builtIns + 3001);
    EXPECT_STREQ(Code_Constant_NameAt(0), "self");
    // The game's names fill indexes 2 * builtIns to 2 * builtIns + 2999, and the extra "c_red"
    // follows them.
    EXPECT_STREQ(Code_Constant_NameAt(2 * builtIns + 2999), "game_constant_2999");
    EXPECT_EQ(ValueOf("GAME_CONSTANT_1234"), 0.0);
    // The latest "c_red" hides the 255 of both built-in copies, while "c_blue" below still
    // resolves to its built-in value.
    EXPECT_EQ(ValueOf("c_red"), 7.0);
    EXPECT_EQ(ValueOf("c_blue"), 16711680.0);
}
