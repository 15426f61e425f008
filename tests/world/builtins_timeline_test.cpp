// The time-line resource built-ins as scripts call them: adding, names, moments from scripts,
// sizes and the last moment, deleting, and what they answer for a missing time line.
#include <gtest/gtest.h>

#include <string>

#include "support/builtin_call_fixture.h"
#include "world/builtins_timeline.h"
#include "world/timeline.h"

namespace {

// Drives the time-line built-ins by name through the call fixture, so each check sees what a
// script would get. Every test starts from a fresh TimeLine_Init and registration, and one test
// follows a single time line from adding to deletion while the other uses indices that were never
// added.
class BuiltinsTimeline : public BuiltinCallFixture {
protected:
    void SetUp() override {
        BuiltinCallFixture::SetUp();
        TimeLine_Init();
        Builtins_RegisterTimelines();
    }
    void TearDown() override {
        TimeLine_Shutdown();
        BuiltinCallFixture::TearDown();
    }
    // The text is copied into a std::string before Value_Free releases the result; a result of
    // another kind gives "<not text>", so a comparison fails readably.
    static std::string Text(const char* name, const std::vector<ValueDesc>& args) {
        RValue r = Call(name, args);
        std::string s = r.Kind() == KIND_STRING ? Value_StringTextOrNull(&r) : "<not text>";
        Value_Free(&r);
        return s;
    }
};

TEST_F(BuiltinsTimeline, MomentsFromScriptsSizesAndTheLastMoment) {
    const double t = Number("timeline_add", {});
    ASSERT_GE(t, 0);
    // The cast matters: std::to_string on the double would give "0.000000" for index 0, not "0".
    EXPECT_EQ(Text("timeline_get_name", {N(t)}), "__newtimeline" + std::to_string(static_cast<int>(t)));
    EXPECT_EQ(Text("timeline_name", {N(t)}), Text("timeline_get_name", {N(t)}));
    EXPECT_EQ(Number("timeline_exists", {N(t)}), 1);
    // An existing but empty time line answers 0, while a missing one answers -1.
    EXPECT_EQ(Number("timeline_max_moment", {N(t)}), 0);
    Call("timeline_moment_add_script", {N(t), N(30), N(4)});
    Call("timeline_moment_add_script", {N(t), N(10), N(5)});
    // Step 30 was added before step 10, so the answer is the highest step, not the latest added.
    EXPECT_EQ(Number("timeline_max_moment", {N(t)}), 30);
    EXPECT_EQ(Number("timeline_size", {N(t)}), 2);
    Call("timeline_moment_add_script", {N(t), N(10), N(6)});  // the same step: still one moment
    EXPECT_EQ(Number("timeline_size", {N(t)}), 2);
    Call("timeline_moment_clear", {N(t), N(30)});
    EXPECT_EQ(Number("timeline_max_moment", {N(t)}), 10);
    Call("timeline_clear", {N(t)});
    EXPECT_EQ(Number("timeline_size", {N(t)}), 0);
    EXPECT_EQ(Number("timeline_delete", {N(t)}), 1);
    EXPECT_EQ(Number("timeline_exists", {N(t)}), 0);
}

TEST_F(BuiltinsTimeline, MissingTimeLines) {
    EXPECT_EQ(Text("timeline_get_name", {N(7)}), "<undefined>");
    EXPECT_EQ(Number("timeline_size", {N(7)}), -1);
    EXPECT_EQ(Number("timeline_max_moment", {N(-1)}), -1);
    Call("timeline_clear", {N(7)});  // changers on a missing time line do nothing
    Call("timeline_moment_add_script", {N(7), N(1), N(1)});
    // Drops anything the calls above reported, so the message checked below comes from
    // timeline_delete.
    ClearErrors();
    EXPECT_EQ(Number("timeline_delete", {N(7)}), 0);
    EXPECT_NE(LastMessage().find("Trying to delete non-existing timeline."), std::string::npos);
}

}  // namespace
