// js_resource_test.cpp - the "resource" object built from registered asset families: family
// order decides shared names, empty slots leave gaps, members are enumerable only, and the
// object is a snapshot taken once.
#include <string>
#include <vector>

#include "room/resource_families.h"
#include "room/room_table.h"
#include "runtime/script/property_iterator.h"
#include "world/timeline.h"
#include "scriptlib/library/js_resource.h"
#include "script_library_fixture.h"

namespace scriptlib_test {
namespace {

// Stand-ins for asset tables of subsystems that register themselves with the object.
std::vector<const char*> g_objects;
std::vector<const char*> g_rooms;

template <std::vector<const char*>* Table>
JSResourceFamily FamilyOf() {
    JSResourceFamily f;
    f.count = [] { return static_cast<int32_t>(Table->size()); };
    f.exists = [](int32_t i) { return (*Table)[static_cast<size_t>(i)] != nullptr; };
    f.name = [](int32_t i) { return (*Table)[static_cast<size_t>(i)]; };
    return f;
}

class ResourceTest : public ScriptLibraryTest {
protected:
    void SetUp() override {
        ScriptLibraryTest::SetUp();
        g_objects = {"obj_player", nullptr, "shared"};
        g_rooms = {"rm_start", "shared"};
        const JSResourceFamily objects = FamilyOf<&g_objects>(), rooms = FamilyOf<&g_rooms>();
        JS_Resource_SetFamily(JS_RESOURCE_ROOMS, &rooms);
        JS_Resource_SetFamily(JS_RESOURCE_OBJECTS, &objects);
    }
    void TearDown() override {
        JS_Resource_ResetFamilies();
        ScriptLibraryTest::TearDown();
    }
    JXObjectBase* Resource() {
        RValue v;
        JS_GetOwnProperty(JS_Prototypes().globalObject, &v, "resource");
        EXPECT_EQ(v.Kind(), static_cast<uint32_t>(KIND_OBJECT));
        EXPECT_EQ(v.flags, static_cast<uint32_t>(PROP_ENUMERABLE));
        return v.Kind() == KIND_OBJECT ? v.obj : nullptr;
    }
};

TEST_F(ResourceTest, NamesMapToIndicesFamilyAfterFamily) {
    JS_Resource_Setup();
    JXObjectBase* r = Resource();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Prototype(), JS_Prototypes().objectPrototype);
    std::string listed;
    CPropertyIterator it(r, true);
    RValue name;
    while (it.Next(&name)) {
        const char* text = Value_StringTextOrNull(&name);
        RValue own;
        JS_GetOwnProperty(r, &own, text);
        listed += std::string(text) + "=" + Show(own) + " ";
        EXPECT_EQ(own.flags, static_cast<uint32_t>(PROP_ENUMERABLE)) << text;
        Value_Free(&name);
    }
    // The empty object slot 1 adds nothing; the room named like an object wins with its index.
    EXPECT_EQ(listed, "obj_player=0 shared=1 rm_start=0 ");
    EXPECT_EQ(Prop(r, "shared"), "1");
}

TEST_F(ResourceTest, BuiltOnceFromWhatExistsThen) {
    JS_Resource_Setup();
    JXObjectBase* first = Resource();
    g_objects.push_back("obj_late");
    EXPECT_EQ(Prop(first, "obj_late"), "_");
    // Families without a reader contribute nothing; removing one drops its names from a rebuild.
    JS_Resource_SetFamily(JS_RESOURCE_ROOMS, nullptr);
    JS_Resource_Setup();
    JXObjectBase* again = Resource();
    EXPECT_NE(again, first);
    EXPECT_EQ(Prop(again, "shared"), "2");
    EXPECT_EQ(Prop(again, "obj_late"), "3");
    EXPECT_EQ(Prop(again, "rm_start"), "_");
}

// The runner's own registration: time lines and rooms made at run time appear beside objects and
// scripts (the object and script tables are empty here).
TEST_F(ResourceTest, RunnerFamiliesIncludeTimeLinesAndRooms) {
    JS_Resource_ResetFamilies();
    TimeLine_Init();
    const int32_t timeLine = TimeLine_Add();
    const int32_t room = Room_Add();
    ResourceFamilies_Register();
    JS_Resource_Setup();
    JXObjectBase* r = Resource();
    EXPECT_EQ(Prop(r, ("__newtimeline" + std::to_string(timeLine)).c_str()), std::to_string(timeLine));
    EXPECT_EQ(Prop(r, ("__newroom" + std::to_string(room)).c_str()), std::to_string(room));
    Room_FreeAll();
    TimeLine_Shutdown();
}

}  // namespace
}  // namespace scriptlib_test
