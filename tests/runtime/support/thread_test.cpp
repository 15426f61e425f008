// thread_test.cpp - CThread start, join, stop request and the main-thread marker.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "runtime/support/mutex.h"
#include "runtime/support/thread.h"

namespace {
struct RunRecord {
    std::atomic<int> runs{0};
    // Starts as true so that the later check for false passes only if the routine really ran and
    // stored its own reading.
    std::atomic<bool> sawMainMarker{true};
    void* seenArgument = nullptr;
};

uint32_t RecordRun(CThread* thread) {
    // The routine receives the CThread itself and reaches the caller's data through Argument().
    auto* rec = static_cast<RunRecord*>(thread->Argument());
    rec->seenArgument = thread->Argument();
    rec->sawMainMarker = Thread_IsMainThread();
    rec->runs.fetch_add(1);
    return 42;
}

uint32_t LoopUntilStopped(CThread* thread) {
    auto* rounds = static_cast<std::atomic<int>*>(thread->Argument());
    while (!thread->StopRequested()) {
        rounds->fetch_add(1);
        // Waits up to 1000 ms but returns early on a stop request, so the loop condition sees the
        // request without a full second's delay.
        thread->WaitForStop(1000);
    }
    return 0;
}

// Polls without joining, so that a test can call Join on a thread that has already ended.
void WaitUntilEnded(const CThread& t) {
    while (t.IsRunning()) Thread_Sleep(1);
}
}  // namespace

TEST(Thread, StartRunsRoutineAtEveryPriority) {
    // Marks the test's own thread. The started thread must still read false, which shows that the
    // marker belongs to one thread and is not shared by the process.
    Thread_SetMainThreadMarker(true);
    // 7 and -1 must start and run just as 0, 1 and 2 do.
    for (int32_t priority : {0, 1, 2, 7, -1}) {
        SCOPED_TRACE(priority);
        // The record is declared before the thread and so destroyed after it, which keeps the
        // routine's argument alive for as long as the thread can use it.
        RunRecord rec;
        CThread t;
        ASSERT_NE(t.StopLock(), nullptr);
        ASSERT_TRUE(t.Start(&RecordRun, &rec, "Test thread", priority));
        t.Join();
        EXPECT_EQ(rec.runs.load(), 1);
        EXPECT_EQ(rec.seenArgument, &rec);
        EXPECT_FALSE(rec.sawMainMarker.load()) << "started threads must not look like the main thread";
        EXPECT_FALSE(t.IsRunning());
        EXPECT_EQ(t.LastError(), 0);
    }
    EXPECT_TRUE(Thread_IsMainThread());
    Thread_SetMainThreadMarker(false);
    EXPECT_FALSE(Thread_IsMainThread());
}

TEST(Thread, JoinAfterEndAndRepeatedJoinReturn) {
    RunRecord rec;
    CThread t;
    t.Join();  // never started
    ASSERT_TRUE(t.Start(&RecordRun, &rec, "Test thread", 1));
    WaitUntilEnded(t);
    t.Join();
    t.Join();
    EXPECT_EQ(rec.runs.load(), 1);
}

TEST(Thread, SameObjectStartsAgainAfterARun) {
    RunRecord rec;
    CThread t;
    ASSERT_TRUE(t.Start(&RecordRun, &rec, "Audio group load thread", 1));
    // Started again with no Join in between. The first run must not be lost, as the count of 2
    // after the single Join shows.
    ASSERT_TRUE(t.Start(&RecordRun, &rec, "Audio group load thread", 1));
    t.Join();
    EXPECT_EQ(rec.runs.load(), 2);
}

TEST(Thread, StopRequestEndsLoopingRoutine) {
    std::atomic<int> rounds{0};
    CThread t;
    ASSERT_TRUE(t.Start(&LoopUntilStopped, &rounds, "GC Thread", 1));
    while (rounds.load() == 0) Thread_Sleep(1);
    EXPECT_TRUE(t.IsRunning());
    EXPECT_FALSE(t.StopRequested());
    t.RequestStop();
    t.Join();  // the routine waits up to a second per round; the request wakes it at once
    // Joining does not clear the request; it can still be read once the routine has ended.
    EXPECT_TRUE(t.StopRequested());
    EXPECT_FALSE(t.IsRunning());
    // The stop lock is re-entrant and free again.
    ASSERT_TRUE(t.StopLock()->Lock());
    // A second Lock on the same thread must succeed too, and each Lock is paired with an Unlock
    // below.
    ASSERT_TRUE(t.StopLock()->Lock());
    t.StopLock()->Unlock();
    t.StopLock()->Unlock();
}

TEST(Thread, DestroyingARunningThreadStopsAndCollectsIt) {
    // Lives outside the inner block because the routine goes on using it until the CThread's
    // destructor has finished at the block's end.
    std::atomic<int> rounds{0};
    {
        auto t = std::make_unique<CThread>();
        ASSERT_TRUE(t->Start(&LoopUntilStopped, &rounds, "Ogg Sync Thread", 0));
        while (rounds.load() == 0) Thread_Sleep(1);
    }
    EXPECT_GE(rounds.load(), 1);
}

TEST(Thread, WaitForStopTimesOutWithoutRequest) {
    CThread t;
    // No Start is needed: on an idle object the wait returns false once its time is up, and true
    // after a request.
    EXPECT_FALSE(t.WaitForStop(0));
    EXPECT_FALSE(t.WaitForStop(2));
    t.RequestStop();
    EXPECT_TRUE(t.WaitForStop(1000));
}
