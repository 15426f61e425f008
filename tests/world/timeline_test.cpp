// Time lines: moment search, the table, and the pass with positive, fractional, zero and negative
// speeds, looping, a moment that moves the position, instances made during the pass and a
// pending room change.
#include <gtest/gtest.h>

#include "datafile/timeline_chunk.h"
#include "runtime/code/code.h"
#include "support/world_fixture.h"
#include "world/run_command.h"
#include "world/timeline.h"

namespace {

class TimeLineTest : public WorldFixture {
protected:
    CRoomInstanceList active;

    void SetUp() override {
        WorldFixture::SetUp();
        TimeLine_Init();
        g_World.activeList = &active;
        LoadObjects({ObjectNamed("obj_runner")});
    }
    void TearDown() override {
        active = CRoomInstanceList{};
        TimeLine_Shutdown();
        WorldFixture::TearDown();
    }

    // A new time line whose moment at each step runs fixture routine `code`.
    int32_t MakeTimeLine(const std::vector<std::pair<int32_t, int>>& moments) {
        const int32_t index = TimeLine_Add();
        for (auto [step, code] : moments) {
            auto* ev = new CEvent;
            ev->code = Code_Get(Code_Add(code, 0));
            ev->owner = index;
            TimeLine_Get(index)->InsertEventMoment(step, ev);
        }
        return index;
    }

    CInstance* Runner(int32_t timeline, float speed, bool loop = false) {
        CInstance* inst = NewInstance(0);
        active.InsertByDepth(inst);
        CInstancePathState* ps = inst->PathState();
        ps->timeline_index = timeline;
        ps->timeline_speed = speed;
        inst->instanceFlags |= INSTANCE_FLAG_TIMELINE_RUNNING;
        if (loop) inst->instanceFlags |= INSTANCE_FLAG_TIMELINE_LOOP;
        return inst;
    }

    // The routine codes run by one pass.
    std::vector<int> Pass() {
        calls.clear();
        Run_TimeLines();
        std::vector<int> out;
        for (const EventCall& c : calls) out.push_back(c.code);
        return out;
    }
};

TEST_F(TimeLineTest, MomentSearchFollowsTheStepsAscending) {
    CTimeLine t;
    EXPECT_EQ(t.FirstMomentAtOrAfter(3), 0);
    EXPECT_EQ(t.LastMomentAtOrBefore(3), -1);
    for (int32_t step : {10, 0, 5}) t.InsertMoment(step, step);
    t.InsertMoment(5, 99);  // joins the moment at 5
    ASSERT_EQ(t.GetMomentCount(), 3);
    EXPECT_EQ(t.GetMomentActionCount(1), 2);
    EXPECT_EQ(t.GetMomentTime(0), 0);
    EXPECT_EQ(t.GetMomentTime(1), 5);
    EXPECT_EQ(t.GetMomentTime(2), 10);
    EXPECT_EQ(t.GetMomentTime(3), 0);
    struct Case {
        double t;
        int32_t first, last;
    };
    for (const Case& c : {Case{-1, 0, -1}, Case{0, 0, 0}, Case{0.5, 1, 0}, Case{5, 1, 1}, Case{9.99, 2, 1},
                          Case{10, 2, 2}, Case{10.01, 3, 2}}) {
        EXPECT_EQ(t.FirstMomentAtOrAfter(c.t), c.first) << c.t;
        EXPECT_EQ(t.LastMomentAtOrBefore(c.t), c.last) << c.t;
    }
    t.ClearMoment(5);
    EXPECT_EQ(t.FindMoment(5), -1);
    EXPECT_EQ(t.FindMoment(10), 1);
}

TEST_F(TimeLineTest, TheTableNamesNewTimeLinesAndKeepsDeletedEntriesAbsent) {
    for (int i = 0; i < 3; ++i) TimeLine_Add();
    EXPECT_EQ(TimeLine_Add(), 3);
    EXPECT_STREQ(TimeLine_GetName(3), "__newtimeline3");
    EXPECT_EQ(TimeLine_Find("__newtimeline3"), 3);
    EXPECT_TRUE(TimeLine_Delete(1));
    EXPECT_FALSE(TimeLine_Delete(1));
    EXPECT_FALSE(TimeLine_Exists(1));
    EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
    EXPECT_EQ(TimeLine_Get(-1), nullptr);
    EXPECT_EQ(TimeLine_SlotCount(), 4);
    EXPECT_EQ(TimeLine_Count(), 3);
    EXPECT_EQ(TimeLine_Find("__newtimeline1"), -1);
}

TEST_F(TimeLineTest, TheDataFilesTimeLinesLoadWithTheirMoments) {
    datafile::Writer w;
    datafile::WriteTimeLines(w, {datafile::TimeLineRecord{"tl_intro", {{10, 3}, {0, 2}, {5, -1}}}, std::nullopt,
                                 datafile::TimeLineRecord{"tl_outro", {}}});
    DataImage file(w.Finish());
    std::vector<DataChunk> chunks;
    std::string error;
    ASSERT_TRUE(file.ParseFrame(&chunks, &error)) << error;
    ASSERT_TRUE(TimeLine_Load(file, chunks[0]));
    EXPECT_EQ(TimeLine_SlotCount(), 3);
    EXPECT_EQ(TimeLine_Count(), 2);
    EXPECT_EQ(TimeLine_Find("tl_outro"), 2);
    EXPECT_FALSE(TimeLine_Exists(1));
    const CTimeLine* t = TimeLine_Get(0);
    ASSERT_EQ(t->GetMomentCount(), 3);
    EXPECT_EQ(t->GetMomentTime(0), 0);
    EXPECT_EQ(t->GetMomentTime(2), 10);
    // The moments run their code entries with the time line's context.
    Runner(0, 20);
    EXPECT_EQ(Pass(), (std::vector<int>{2, 3}));
    EXPECT_EQ(calls[1].object, 0);
}

TEST_F(TimeLineTest, ADamagedTimeLineChunkFailsToLoad) {
    datafile::Writer w;
    datafile::WriteTimeLines(w, {datafile::TimeLineRecord{"tl", {{0, 1}}}});
    std::vector<uint8_t> bytes = w.Finish();
    // The moment count of the only record, whose offset follows the slot count (file header 8
    // bytes, chunk header 8).
    const size_t record = size_t(bytes[20]) | size_t(bytes[21]) << 8 | size_t(bytes[22]) << 16;
    bytes[record + 4] = 0xff;
    bytes[record + 5] = 0xff;
    DataImage file(std::move(bytes));
    std::vector<DataChunk> chunks;
    std::string error;
    ASSERT_TRUE(file.ParseFrame(&chunks, &error)) << error;
    EXPECT_THROW(TimeLine_Load(file, chunks[0]), ProcessExited);
    EXPECT_NE(LastError().find("time line moments outside the chunk"), std::string::npos) << LastError();
}

TEST_F(TimeLineTest, SpeedOneRunsEachMomentOnceAndLoopsPastTheLast) {
    CInstance* inst = Runner(MakeTimeLine({{0, 0}, {5, 1}, {10, 2}}), 1, true);
    std::vector<std::vector<int>> passes;
    for (int i = 0; i < 12; ++i) passes.push_back(Pass());
    EXPECT_EQ(passes[0], std::vector<int>{0});
    EXPECT_EQ(passes[5], std::vector<int>{1});
    EXPECT_EQ(passes[10], std::vector<int>{2});
    EXPECT_EQ(passes[11], std::vector<int>{0});  // back at 0 after passing 10
    for (int i : {1, 2, 3, 4, 6, 9}) EXPECT_TRUE(passes[i].empty()) << i;
    EXPECT_EQ(inst->PathStateIfAny()->timeline_position, 1);
    EXPECT_EQ(inst->PathStateIfAny()->timeline_spare, 0);
    // The moment ran with the time line's context.
    EXPECT_EQ(Event_CurrentType(), 0);
}

TEST_F(TimeLineTest, MomentsRunInTheTimeLineContext) {
    const int32_t t = MakeTimeLine({{0, 0}, {3, 1}});
    Runner(t, 4);
    Pass();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].type, EVENT_TIMELINE_MOMENT);
    EXPECT_EQ(calls[0].sub, 0);
    EXPECT_EQ(calls[1].sub, 3);
    EXPECT_EQ(calls[1].object, t);
}

TEST_F(TimeLineTest, FractionalSpeedReachesAMomentInTheThirdPass) {
    Runner(MakeTimeLine({{1, 0}}), 0.5f);
    EXPECT_TRUE(Pass().empty());
    EXPECT_TRUE(Pass().empty());
    EXPECT_EQ(Pass(), std::vector<int>{0});
}

TEST_F(TimeLineTest, NegativeSpeedRunsDownwardDownToStepZero) {
    CInstance* inst = Runner(MakeTimeLine({{0, 0}, {5, 1}, {10, 2}}), -5);
    inst->PathStateIfAny()->timeline_position = 10;
    EXPECT_EQ(Pass(), std::vector<int>{2});
    EXPECT_EQ(Pass(), std::vector<int>{1});
    EXPECT_EQ(Pass(), std::vector<int>{0});
    EXPECT_TRUE(Pass().empty());
    EXPECT_EQ(inst->PathStateIfAny()->timeline_position, -10);
}

// Moments at steps 0, 1 and 3 (codes 0, 1, 2), eight passes at each speed: the moments each pass
// performs. Backwards, a moment runs when p + speed < step <= p, the mirror of p <= step < p + speed.
TEST_F(TimeLineTest, PassLogsAtSpeedsOneHalfAndMinusOne) {
    using Log = std::vector<std::vector<int>>;
    struct Case {
        float speed, start;
        bool loop;
        Log log;
    };
    const Case cases[] = {
        {1, 0, true, {{0}, {1}, {}, {2}, {0}, {1}, {}, {2}}},
        {1, 0, false, {{0}, {1}, {}, {2}, {}, {}, {}, {}}},
        {0.5f, 0, false, {{0}, {}, {1}, {}, {}, {}, {2}, {}}},
        {-1, 3, true, {{2}, {}, {1}, {0}, {2}, {}, {1}, {0}}},
        {-1, 3, false, {{2}, {}, {1}, {0}, {}, {}, {}, {}}},
        {-2, 3, false, {{2}, {1, 0}, {}, {}, {}, {}, {}, {}}},
    };
    for (const Case& c : cases) {
        active = CRoomInstanceList{};
        CInstance* inst = Runner(MakeTimeLine({{0, 0}, {1, 1}, {3, 2}}), c.speed, c.loop);
        inst->PathStateIfAny()->timeline_position = c.start;
        Log log;
        for (int i = 0; i < 8; ++i) log.push_back(Pass());
        EXPECT_EQ(log, c.log) << "speed " << c.speed << (c.loop ? " looping" : "");
    }
}

// A moment that clears or adds moments of its own time line during a pass over several moments:
// every moment in the pass's range as it stands when the pass reaches it runs once, none twice.
// Each moment's code is its step.
TEST_F(TimeLineTest, AMomentThatChangesItsOwnTimeLineLeavesTheOthersRunningOnce) {
    using Log = std::vector<std::vector<int>>;
    enum Change { kClear, kAdd };
    struct Case {
        const char* what;
        std::vector<int32_t> steps;
        float speed, start;
        int trigger;  // the moment whose code makes the change
        Change change;
        int32_t step;  // the moment cleared or added
        Log log;
    };
    const Case cases[] = {
        {"clear ahead", {0, 1, 2, 3, 4, 5}, 4, 0, 0, kClear, 1, {{0, 2, 3}, {4, 5}}},
        {"add ahead", {0, 2, 3, 5}, 4, 0, 0, kAdd, 1, {{0, 1, 2, 3}, {5}}},
        {"clear itself", {0, 1, 2, 3}, 4, 0, 1, kClear, 1, {{0, 1, 2, 3}, {}}},
        {"add behind", {0, 2, 3}, 4, 0, 2, kAdd, 1, {{0, 2, 3}, {}}},
        {"clear below", {0, 1, 2, 3, 4}, -5, 4, 4, kClear, 3, {{4, 2, 1, 0}, {}}},
        {"add below", {0, 2, 4}, -5, 4, 4, kAdd, 3, {{4, 3, 2, 0}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        active = CRoomInstanceList{};
        std::vector<std::pair<int32_t, int>> moments;
        for (int32_t step : c.steps) moments.push_back({step, step});
        const int32_t t = MakeTimeLine(moments);
        CInstance* inst = Runner(t, c.speed);
        inst->PathStateIfAny()->timeline_position = c.start;
        bool done = false;
        behaviour = [&](int code, CInstance*, CInstance*) {
            if (code != c.trigger || done) return;
            done = true;
            if (c.change == kClear) {
                TimeLine_Get(t)->ClearMoment(c.step);
                return;
            }
            auto* ev = new CEvent;
            ev->code = Code_Get(Code_Add(c.step, 0));
            ev->owner = t;
            TimeLine_Get(t)->InsertEventMoment(c.step, ev);
        };
        Log log;
        for (int i = 0; i < 2; ++i) log.push_back(Pass());
        EXPECT_EQ(log, c.log);
        behaviour = nullptr;
    }
}

TEST_F(TimeLineTest, AddingAScriptAtAStepThatHasAMomentReplacesWhatItRan) {
    const int32_t t = MakeTimeLine({{5, 0}, {5, 1}, {2, 2}});
    CTimeLine* line = TimeLine_Get(t);
    ASSERT_EQ(line->GetMomentCount(), 2);
    EXPECT_EQ(line->GetMomentActionCount(1), 2);
    TimeLine_MomentAddScript(t, 5, 7);  // the moment at 5 now runs the script alone
    TimeLine_MomentAddScript(t, 3, 7);  // a new moment between 2 and 5
    TimeLine_MomentAddScript(42, 3, 7);  // no such time line: nothing
    ASSERT_EQ(line->GetMomentCount(), 3);
    EXPECT_EQ(line->GetMomentTime(1), 3);
    EXPECT_EQ(line->GetMomentActionCount(2), 1);
    EXPECT_EQ(line->GetMomentActionCount(1), 1);
    line->SetMomentScript(9, 7);  // no moment at 9: nothing
    EXPECT_EQ(line->FindMoment(9), -1);
    line->ClearMoment(5);  // every action of the moment goes
    EXPECT_EQ(line->FindMoment(5), -1);
    EXPECT_EQ(line->GetMomentCount(), 2);
}

TEST_F(TimeLineTest, AMomentCodesRunInTheOrderAdded) {
    Runner(MakeTimeLine({{0, 3}, {0, 1}, {0, 2}}), 1);
    EXPECT_EQ(Pass(), (std::vector<int>{3, 1, 2}));
}

// A moment may delete or clear the very time line it belongs to, also while other instances run
// it in the same pass: the code stays alive until the moment is over, later instances find the
// time line gone.
TEST_F(TimeLineTest, DeletingOrClearingARunningTimeLineIsSafe) {
    for (bool deleteIt : {true, false}) {
        active = CRoomInstanceList{};
        const int32_t t = MakeTimeLine({{0, 0}, {0, 1}, {1, 2}});
        CInstance* first = Runner(t, 2);
        Runner(t, 2);
        behaviour = [t, deleteIt](int code, CInstance*, CInstance*) {
            if (code != 0) return;
            if (deleteIt) TimeLine_Delete(t);
            else TimeLine_Get(t)->Clear();
        };
        // The first instance's moment finishes (both codes of step 0), the rest is gone.
        EXPECT_EQ(Pass(), (std::vector<int>{0, 1})) << deleteIt;
        EXPECT_EQ(TimeLine_Exists(t), !deleteIt);
        EXPECT_EQ(first->PathStateIfAny()->timeline_position, 2);
        EXPECT_TRUE(Pass().empty());
        behaviour = nullptr;
    }
}

TEST_F(TimeLineTest, NegativeSpeedWithLoopWrapsToTheLastStep) {
    CInstance* inst = Runner(MakeTimeLine({{0, 0}, {4, 1}}), -3, true);
    inst->PathStateIfAny()->timeline_position = 2;
    Pass();
    EXPECT_EQ(inst->PathStateIfAny()->timeline_position, 4);
}

TEST_F(TimeLineTest, AMomentThatSetsThePositionKeepsIt) {
    CInstance* inst = Runner(MakeTimeLine({{0, 0}, {1, 1}}), 1);
    behaviour = [](int code, CInstance* self, CInstance*) {
        if (code == 0) Instance_SetTimeLinePosition(self, 7);
    };
    Pass();
    EXPECT_EQ(inst->PathStateIfAny()->timeline_position, 7);
    EXPECT_EQ(inst->PathStateIfAny()->timeline_spare, 0);
}

TEST_F(TimeLineTest, SpeedZeroCatchesUpFromThePreviousPosition) {
    CInstance* inst = Runner(MakeTimeLine({{0, 0}, {2, 1}, {4, 2}, {6, 3}}), 0);
    inst->PathStateIfAny()->timeline_spare = 1;
    inst->PathStateIfAny()->timeline_position = 5;  // a script moved it from 1 to 5
    EXPECT_EQ(Pass(), (std::vector<int>{1, 2}));
    EXPECT_EQ(inst->PathStateIfAny()->timeline_spare, 5);
    EXPECT_TRUE(Pass().empty());
}

TEST_F(TimeLineTest, TheStateAccessorsAnswerMinusOneWithoutAState) {
    CInstance* inst = NewInstance(0);
    EXPECT_EQ(Instance_GetTimeLinePosition(inst), -1);
    EXPECT_EQ(Instance_GetTimeLineSpeed(inst), -1);
    Instance_SetTimeLinePrevious(inst, 3);
    EXPECT_EQ(Instance_GetTimeLineSpeed(inst), 1);
    EXPECT_EQ(inst->PathStateIfAny()->timeline_spare, 3);
}

TEST_F(TimeLineTest, InstancesThatCannotRunAreSkipped) {
    const int32_t t = MakeTimeLine({{0, 0}});
    Runner(t, 1)->instanceFlags &= ~INSTANCE_FLAG_TIMELINE_RUNNING;  // stopped
    Runner(TimeLine_Add(), 1);                                        // no moments
    Runner(42, 1);                                                    // no such time line
    Runner(t, 1)->instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    EXPECT_TRUE(Pass().empty());
}

TEST_F(TimeLineTest, AnInstanceMadeByAMomentWaitsForTheNextPass) {
    const int32_t t = MakeTimeLine({{0, 0}});
    Runner(t, 1);
    Runner(MakeTimeLine({{100, 5}}), 1);  // the new instance is filed after this one
    static CInstance* made;
    made = nullptr;
    behaviour = [this, t](int, CInstance*, CInstance*) {
        if (!made) made = Runner(t, 1);
    };
    EXPECT_EQ(Pass(), std::vector<int>{0});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->PathStateIfAny()->timeline_position, 0);
    EXPECT_EQ(Pass(), std::vector<int>{0});  // the new one's first moment
}

TEST_F(TimeLineTest, NoMomentRunsWhileARoomChangeIsPending) {
    CInstance* inst = Runner(MakeTimeLine({{0, 0}}), 1);
    g_World.pendingRoomCode = 1;
    EXPECT_TRUE(Pass().empty());
    EXPECT_EQ(inst->PathStateIfAny()->timeline_position, 1);
}

}  // namespace
