// A script object held in a ds_map is written to JSON member by member; a member that leads back
// to an object already being written becomes null instead of recursing without end.
#include <gtest/gtest.h>

#include <string>

#include "data/ds/builtins_ds.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_map_json.h"
#include "data/ds/ds_tables.h"
#include "runtime/script/script_core.h"
#include "support/scriptlib_fixture.h"

namespace {

class DsMapJsonObjectTest : public ScriptLibFixture {
protected:
    void SetUp() override {
        ScriptLibFixture::SetUp();
        Ds_Init();
    }
    void TearDown() override {
        Ds_Shutdown();
        ScriptLibFixture::TearDown();
    }
    static void Put(JXObjectBase* object, const char* name, RValue value) {
        object->AddValue(name, &value, 7);
        Value_Free(&value);
    }
};

TEST_F(DsMapJsonObjectTest, ObjectMembersAreWrittenAndACycleBecomesNull) {
    RValue object;
    Value_InitUndefined(&object);
    JXObjectBase* o = JS_NewOrdinaryObject(&object);
    ASSERT_NE(o, nullptr);
    Put(o, "a", Lib_Num(1));
    Put(o, "b", Lib_Str("x"));
    Put(o, "self", Lib_Obj(o));

    const int32_t map = DsMap_Create();
    RValue key = Lib_Str("o");
    g_DsMaps.Get(map)->Add(&key, &object);
    Value_Free(&key);

    std::string json;
    ASSERT_TRUE(Json_MapToText(map, &json));
    EXPECT_EQ(json, "{ \"o\": { \"a\": 1.000000, \"b\": \"x\", \"self\": null } }");
}

}  // namespace
