// The resource family's registration: every name with its argument count for each header
// version and run mode, the families in their order, aliases sharing one routine; and the two
// asset look-ups by name with their different search orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "datafile/game_header.h"
#include "room/builtins_resource.h"
#include "draw/sprite/sprite_table.h"
#include "room/room_table.h"
#include "runtime/code/constants.h"
#include "support/builtin_call_fixture.h"
#include "world/motion/path.h"
#include "world/objects/object_definition.h"

namespace {

// One expected row of the function table: the name a script calls and the argument count the table
// must report for it. The count is compared exactly, so -1 (on script_execute) is an expected
// value like the others, not a wildcard that matches whatever is registered.
struct Name {
    const char* name;
    int argc;
};
using Family = std::vector<Name>;

// The families as scripts see them, for a header version (700 or 800) and run mode.
std::vector<Family> ExpectedFamilies(bool v800, bool v2) {
    // The push order below is the expected order of registration: the test wants each family to
    // start after the one before it has ended. Within a family only the set of names and the size
    // of the block are checked, so names may be listed in an order that reads well, but a family
    // moved up or down changes what is tested.
    std::vector<Family> families;
    families.push_back({{"sprite_name", 1},           {"sprite_exists", 1},         {"sprite_get_name", 1},
                        {"sprite_get_number", 1},     {"sprite_get_width", 1},      {"sprite_get_height", 1},
                        {"sprite_get_transparent", 1}, {"sprite_get_smooth", 1},    {"sprite_get_preload", 1},
                        {"sprite_get_xoffset", 1},    {"sprite_get_yoffset", 1},    {"sprite_get_bbox_mode", 1},
                        {"sprite_get_bbox_left", 1},  {"sprite_get_bbox_right", 1}, {"sprite_get_bbox_top", 1},
                        {"sprite_get_bbox_bottom", 1}, {"sprite_get_precise", 1},   {"sprite_collision_mask", 9},
                        {"sprite_set_cache_size", 2}, {"sprite_set_cache_size_ext", 3}});
    // A family of one name, kept out of the font list further down because the table has it
    // between two blocks of sprite functions. In the font family it would stretch that family's
    // index span far beyond its number of names, and the block check would fail.
    families.push_back({{"font_set_cache_size", 2}});
    Family sprites = {{"sprite_get_tpe", 2},   {"sprite_set_offset", 3},  {"sprite_set_bbox_mode", 2},
                      {"sprite_set_bbox", 5},  {"sprite_set_precise", 2}, {"sprite_set_alpha_from_sprite", 2}};
    // The header version alone decides this part. It changes argument counts as well as names, so
    // one shared list could not serve both: sprite_add takes 6 arguments at 800 and 8 at 700.
    if (v800) {
        sprites.insert(sprites.end(), {{"sprite_add", 6}, {"sprite_create_from_screen", 8},
                                       {"sprite_add_from_screen", 7}, {"sprite_create_from_surface", 9},
                                       {"sprite_add_from_surface", 8}, {"sprite_replace", 7},
                                       {"sprite_add_sprite", 1}, {"sprite_replace_sprite", 2},
                                       {"sprite_save_strip", 2}});
    } else {
        // Of the six names both versions have, four take two arguments more here than at 800, but
        // sprite_add_from_screen (5 against 7) and sprite_add_from_surface (6 against 8) take two
        // fewer. The counts can't be derived from the other branch by a fixed offset.
        sprites.insert(sprites.end(), {{"sprite_add", 8}, {"sprite_create_from_screen", 10},
                                       {"sprite_add_from_screen", 5}, {"sprite_create_from_surface", 11},
                                       {"sprite_add_from_surface", 6}, {"sprite_replace", 9},
                                       {"sprite_add_alpha", 6}, {"sprite_replace_alpha", 7}});
    }
    sprites.insert(sprites.end(), {{"sprite_delete", 1}, {"sprite_duplicate", 1}, {"sprite_assign", 2},
                                   {"sprite_merge", 2}, {"sprite_save", 3}, {"sprite_prefetch", 1},
                                   {"sprite_prefetch_multi", 1}, {"sprite_flush", 1}, {"sprite_flush_multi", 1}});
    // These three end the same block and are no family of their own. With 800 and version-2 mode
    // the block has 6 + 9 + 9 + 3 = 27 names; with 700 and no version-2 mode it has 6 + 8 + 9 =
    // 23.
    if (v2) sprites.insert(sprites.end(), {{"sprite_set_speed", 3}, {"sprite_get_speed_type", 1}, {"sprite_get_speed", 1}});
    families.push_back(sprites);
    Family backgrounds = {{"background_name", 1},          {"background_exists", 1},
                          {"background_get_name", 1},      {"background_get_width", 1},
                          {"background_get_height", 1},    {"background_get_transparent", 1},
                          {"background_get_smooth", 1},    {"background_get_preload", 1},
                          {"background_set_alpha_from_background", 2}};
    // Nine names for either version. The seven that both lists share take exactly one argument
    // fewer here than at 700; the last two differ by name, the 800 pair working from a background
    // where the 700 pair has the alpha variants.
    const Family creators800 = {{"background_create_color", 3},       {"background_create_colour", 3},
                                {"background_replace", 4},            {"background_create_from_screen", 6},
                                {"background_create_from_surface", 7}, {"background_create_gradient", 5},
                                {"background_add", 3},                {"background_add_background", 1},
                                {"background_replace_background", 2}};
    const Family creators700 = {{"background_create_color", 4},       {"background_create_colour", 4},
                                {"background_replace", 5},            {"background_create_from_screen", 7},
                                {"background_create_from_surface", 8}, {"background_create_gradient", 6},
                                {"background_add", 4},                {"background_add_alpha", 2},
                                {"background_replace_alpha", 3}};
    // Both operands are const Family variables, so the conditional yields the chosen vector itself
    // and not a temporary copy. That makes it valid to write it twice: begin and end come from the
    // same container.
    backgrounds.insert(backgrounds.end(), (v800 ? creators800 : creators700).begin(),
                       (v800 ? creators800 : creators700).end());
    backgrounds.insert(backgrounds.end(), {{"background_delete", 1},
                                           {"background_duplicate", 1},
                                           {"background_assign", 2},
                                           {"background_save", 2},
                                           {"background_prefetch", 1},
                                           {"background_prefetch_multi", 1},
                                           {"background_flush", 1},
                                           {"background_flush_multi", 1}});
    families.push_back(backgrounds);
    // Outside version-2 mode the family is left out altogether, not pushed empty. The test's block
    // check can't hold for a family without names, and its failure message reads the family's
    // first name.
    if (v2) {
        families.push_back({{"texture_is_ready", 1},
                            {"texture_prefetch", 1},
                            {"texture_flush", 1},
                            {"texturegroup_get_textures", 1},
                            {"texturegroup_get_sprites", 1},
                            {"texturegroup_get_fonts", 1},
                            {"texturegroup_get_tilesets", 1},
                            {"texture_debug_messages", 1}});
    }
    families.push_back({{"sound_exists", 1}, {"sound_name", 1}, {"sound_get_name", 1}, {"sound_get_kind", 1},
                        {"sound_get_preload", 1}, {"sound_add", 3}, {"sound_replace", 4}, {"sound_delete", 1},
                        {"audio_delete", 1}, {"sound_discard", 1}, {"sound_restore", 1}});
    families.push_back({{"font_name", 1},          {"font_exists", 1},
                        {"font_get_name", 1},      {"font_get_fontname", 1},
                        {"font_get_size", 1},      {"font_get_bold", 1},
                        {"font_get_italic", 1},    {"font_get_first", 1},
                        {"font_get_last", 1},      {"font_add_enable_aa", 1},
                        {"font_add_get_enable_aa", 0}, {"font_add", 6},
                        {"font_add_sprite", 4},    {"font_add_sprite_ext", 4},
                        {"font_replace_sprite", 5}, {"font_replace_sprite_ext", 5},
                        {"font_delete", 1},        {"font_set_dynamic_texture_size", 1},
                        {"font_get_dynamic_texture_size", 0}});
    // The -1 is the count the table itself holds for script_execute; the other counts in these
    // lists are zero or more.
    families.push_back({{"script_exists", 1}, {"script_get_name", 1}, {"script_get_text", 1}, {"script_execute", -1}});
    families.push_back({{"path_exists", 1},         {"path_name", 1},          {"path_get_name", 1},
                        {"path_get_length", 1},     {"path_get_time", 2},      {"path_get_kind", 1},
                        {"path_get_closed", 1},     {"path_get_precision", 1}, {"path_get_number", 1},
                        {"path_get_point_x", 2},    {"path_get_point_y", 2},   {"path_get_point_speed", 2},
                        {"path_get_x", 2},          {"path_get_y", 2},         {"path_get_speed", 2},
                        {"path_add", 0},            {"path_duplicate", 1},     {"path_assign", 2},
                        {"path_append", 2},         {"path_delete", 1},        {"path_add_point", 4},
                        {"path_insert_point", 5},   {"path_change_point", 5},  {"path_delete_point", 2},
                        {"path_clear_points", 1},   {"path_set_kind", 2},      {"path_set_closed", 2},
                        {"path_set_precision", 2},  {"path_reverse", 1},       {"path_shift", 3},
                        {"path_rescale", 3},        {"path_rotate", 2},        {"path_mirror", 1},
                        {"path_flip", 1}});
    families.push_back({{"timeline_exists", 1}, {"timeline_name", 1}, {"timeline_get_name", 1},
                        {"timeline_add", 0}, {"timeline_delete", 1}, {"timeline_clear", 1},
                        {"timeline_moment_clear", 2}, {"timeline_moment_add_script", 3},
                        {"timeline_moment_add", 3}, {"timeline_size", 1}, {"timeline_max_moment", 1}});
    Family objects = {{"object_name", 1},         {"object_exists", 1},       {"object_get_name", 1},
                      {"object_get_sprite", 1},   {"object_get_solid", 1},    {"object_get_visible", 1},
                      {"object_get_persistent", 1}, {"object_get_mask", 1},   {"object_get_parent", 1},
                      {"object_get_physics", 1},  {"object_is_ancestor", 2},  {"object_add", 0},
                      {"object_delete", 1},       {"object_event_clear", 3},  {"object_event_add", 4},
                      {"object_set_sprite", 2},   {"object_set_solid", 2},    {"object_set_visible", 2},
                      {"object_set_persistent", 2}, {"object_set_collisions", 2}, {"object_set_mask", 2},
                      {"object_set_parent", 2}};
    // The one place where version-2 mode takes names away without putting others in their place:
    // the depth pair must then be missing from the table, which the test's last loop checks.
    if (!v2) objects.insert(objects.end(), {{"object_get_depth", 1}, {"object_set_depth", 2}});
    families.push_back(objects);
    Family rooms = {{"room_exists", 1},         {"room_name", 1},          {"room_get_name", 1},
                    {"room_add", 0},            {"room_duplicate", 1},     {"room_assign", 2},
                    {"room_set_width", 2},      {"room_set_height", 2},    {"room_set_caption", 2},
                    {"room_set_persistent", 2}, {"room_set_code", 2},      {"room_set_background_color", 3},
                    {"room_set_background_colour", 3}, {"room_set_background", 12},
                    {"room_set_view_enabled", 2}, {"room_instance_add", 4}, {"room_instance_clear", 1},
                    {"room_tile_add", 9},       {"room_tile_add_ext", 12}, {"room_tile_clear", 1}};
    // The mode swaps one name for four, so the room family has 20 + 4 = 24 names in version-2 mode
    // and 20 + 1 = 21 otherwise.
    if (v2) {
        rooms.insert(rooms.end(), {{"room_set_viewport", 7}, {"room_get_viewport", 2}, {"room_get_camera", 2},
                                   {"room_set_camera", 3}});
    } else {
        rooms.push_back({"room_set_view", 16});
    }
    families.push_back(rooms);
    families.push_back({{"asset_get_index", 1}, {"asset_get_type", 1}});
    return families;
}

// One slot of the function table as read back. The index is kept because order and adjacency are
// judged by it; it holds only until the next Register call, which empties and refills the table.
struct RegisteredEntry {
    int index;
    int argc;
    TRoutine routine;
};

// Fills the function table with the resource family alone, for a chosen header version and mode,
// and reads it back by name. Tests call Register first and Registered after it; the tear-down puts
// back the global state that Register changed.
class ResourceRegistration : public BuiltinCallFixture {
protected:
    void TearDown() override {
        // The registration installed the asset finders: later tests start without them.
        for (int32_t kind = 0; kind < ASSET_KIND_COUNT; ++kind)
            Code_Constant_SetAssetFinder(ConstantAssetKind(kind), nullptr);
        // Undoes the format generation and version-2 flag set by Register. They are global, so a
        // later test would otherwise start with this one's header.
        GameHeader_Reset();
        BuiltinCallFixture::TearDown();
    }
    // Can be called repeatedly in one test. Emptying the table first makes the indices start from
    // 0 again and keeps names of the previous combination out; the header fields have to be set
    // before the registration, since the names and counts it enters depend on them.
    static void Register(bool v800, bool v2) {
        Code_Function_Free();
        GameHeader_Reset();
        g_GameHeader.formatGeneration = v800 ? 800 : 700;
        g_GameHeader.version2 = v2;
        Function_Resource_Register();
    }
    // Keeps a list of entries for each name, where a plain map from name to entry would hide a
    // name registered twice. Every name in the result has at least one entry, so callers may read
    // element 0 once they have found the name.
    static std::map<std::string, std::vector<RegisteredEntry>> Registered() {
        std::map<std::string, std::vector<RegisteredEntry>> out;
        for (int i = 0; i < Code_Function_Count(); ++i) {
            RFunction* record = nullptr;
            TRoutine routine = nullptr;
            // Starts at -2 because -1 is a real count here: a count left unset by the call below
            // would then match no expected one.
            int argc = -2;
            Code_Function_Get(i, &record, &routine, &argc);
            out[record->Name()].push_back({i, argc, routine});
        }
        return out;
    }
};

// Checks the table in both directions for all four combinations: each expected name is there once
// with its count, in its family's block, and nothing else is there. The expectations don't stop
// the test, so one run reports every difference.
TEST_F(ResourceRegistration, EveryNameWithItsArgumentCountPerHeaderVersionAndMode) {
    for (const bool v800 : {false, true}) {
        for (const bool v2 : {false, true}) {
            SCOPED_TRACE(std::string(v800 ? "GEN8" : "GEN7") + (v2 ? ", version-2 mode" : ""));
            Register(v800, v2);
            const auto registered = Registered();
            std::map<std::string, int> expected;
            int previousLast = -1;
            for (const Family& family : ExpectedFamilies(v800, v2)) {
                for (const Name& n : family) expected[n.name] = n.argc;
                // Starting values that the first name found replaces. If no name of the family is
                // found, the span below comes out as minus the table's size, which can't equal the
                // number of names, so the block check fails too.
                int first = Code_Function_Count(), last = -1;
                for (const Name& n : family) {
                    auto it = registered.find(n.name);
                    if (it == registered.end()) {
                        ADD_FAILURE() << n.name << " is not registered";
                        // There is no entry to read for a missing name, but the rest of the family
                        // is still checked. The block check will normally report the same family
                        // again, as its span no longer fits its size.
                        continue;
                    }
                    EXPECT_EQ(it->second.size(), 1u) << n.name << " is registered more than once";
                    EXPECT_EQ(it->second[0].argc, n.argc) << n.name;
                    first = std::min(first, it->second[0].index);
                    last = std::max(last, it->second[0].index);
                }
                EXPECT_GT(first, previousLast) << "the family of " << family[0].name << " is out of order";
                // With each name registered once, a span equal to the number of names leaves no
                // room for a stranger in between. The first family's 20 names at indices 0 to 19
                // give 19 - 0 + 1 = 20; one foreign name among them would push the last to 20 and
                // the span to 21.
                EXPECT_EQ(last - first + 1, int(family.size())) << "the family of " << family[0].name
                                                                 << " is not registered in one block";
                previousLast = last;
            }
            // The reverse direction: catches a name that belongs to another version or mode, such
            // as sprite_add_alpha entered for an 800 header.
            for (const auto& [name, entries] : registered)
                EXPECT_TRUE(expected.count(name)) << name << " is registered but not part of the family";
        }
    }
}

TEST_F(ResourceRegistration, AliasesShareOneRoutine) {
    Register(true, true);
    const auto registered = Registered();
    const std::pair<const char*, const char*> aliases[] = {
        {"sprite_name", "sprite_get_name"},
        {"sound_name", "sound_get_name"},
        {"sound_delete", "audio_delete"},
        {"background_name", "background_get_name"},
        {"font_name", "font_get_name"},
        {"path_name", "path_get_name"},
        {"timeline_name", "timeline_get_name"},
        {"object_name", "object_get_name"},
        {"room_name", "room_get_name"},
        {"background_create_color", "background_create_colour"},
        {"room_set_background_color", "room_set_background_colour"},
    };
    for (const auto& [a, b] : aliases) {
        // Stops the test on a missing name, because the look-ups in the next line throw for a key
        // that isn't in the map.
        ASSERT_TRUE(registered.count(a) && registered.count(b)) << a;
        EXPECT_EQ(registered.at(a)[0].routine, registered.at(b)[0].routine) << a << " and " << b;
    }
}

// Objects are searched before sprites by asset_get_type and after them by asset_get_index.
class AssetLookups : public ResourceRegistration {
protected:
    // The asset tables are set up anew for each test, so the indices it creates are predictable,
    // the first sprite and object being 0. Register runs last and also brings in the asset finders
    // that the look-ups by name use.
    void SetUp() override {
        ResourceRegistration::SetUp();
        Object_Init();
        Sprite_Init();
        Room_Init();
        Path_Init();
        Code_Constant_InitBuiltIns({});
        Register(true, true);
    }
    // Frees in the reverse order of SetUp, constants first and objects last, and leaves the
    // finders and the header to the base class at the end.
    void TearDown() override {
        Code_Constant_Free();
        Path_FreeAll();
        Room_FreeAll();
        Sprite_Free();
        Object_FreeAll();
        ResourceRegistration::TearDown();
    }
    // For a call whose result should be text, which Number could not compare. The text is copied
    // into the string before the value is freed, and a result of another kind turns into a marker
    // that shows up in the failure message.
    static std::string TextOf(const char* fn, const char* arg) {
        RValue r = Call(fn, {S(arg)});
        std::string s = r.Kind() == KIND_STRING ? Value_StringTextOrNull(&r) : "<not text>";
        Value_Free(&r);
        return s;
    }
};

TEST_F(AssetLookups, TypeAndIndexSearchInTheirOwnOrders) {
    Sprite_Create();  // sprite 0
    const int32_t sprite = Sprite_Create();
    Object_Add();
    const int32_t object = Object_Add();
    // Gives one name to two assets, so that each look-up has to choose. The type expected for it
    // is 0, the same as for the name only an object bears, so asset_get_type must have stopped at
    // the object.
    Object_Get(object)->SetName(Sprite_GetName(sprite));
    const int32_t room = Room_Add();
    const int32_t path = Path_Add();
    RValue text;
    Value_InitUndefined(&text);
    Value_AssignString(&text, "kilnar");
    Code_Constant_Add("game_motto", &text);
    // The local value is released as soon as the constant is added, while the text is looked up
    // much later: the constant must still answer "kilnar" without it.
    Value_Free(&text);

    const std::string shared = Sprite_GetName(sprite);
    struct Case {
        std::string name;
        double type, index;
    };
    // Expected type and index side by side: 0 stands for an object, 3 for a room, 5 for a path,
    // and a name that nothing bears gives -1 from both functions. The numbers are doubles because
    // that is what scripts get back; such small whole numbers compare exactly.
    const Case cases[] = {
        {shared, 0, double(sprite)},  // an object and a sprite of one name
        {Object_GetName(0), 0, 0},
        {Room_GetName(room), 3, double(room)},
        {Path_GetName(path), 5, double(path)},
        {"no_such_asset", -1, -1},
        {"", -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Number("asset_get_type", {S(c.name.c_str())}), c.type) << c.name;
        EXPECT_EQ(Number("asset_get_index", {S(c.name.c_str())}), c.index) << c.name;
    }
    // A constant's value comes back as it is, a text too; constants are no asset kind.
    EXPECT_EQ(TextOf("asset_get_index", "game_motto"), "kilnar");
    // The same name that asset_get_index has just resolved: only that function looks among the
    // constants, so the type look-up answers as for an unknown name.
    EXPECT_EQ(Number("asset_get_type", {S("game_motto")}), -1);
}

}  // namespace
