// The background task: work inline and on a worker thread, its outcome applied by the main
// thread only when asked, cancellation, progress and the wake-up of a waiting event loop.
#include "shell/background_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

namespace pixveil {
namespace {

TEST(BackgroundTask, InlineWorkEndsAtOnceButIsAppliedOnlyWhenAsked) {
    BackgroundTask task;
    int applied = 0;
    task.start("label", [&](TaskControl& control) -> TaskFinish {
        control.report_progress(0.5f);
        return [&] { ++applied; };
    });
    EXPECT_TRUE(task.busy());
    EXPECT_EQ(task.label(), "label");
    EXPECT_EQ(task.progress(), 0.5f);
    EXPECT_EQ(applied, 0);  // the frame after the work applies it, not the work
    EXPECT_TRUE(task.apply_finished());
    EXPECT_EQ(applied, 1);
    EXPECT_FALSE(task.busy());
    EXPECT_EQ(task.label(), "");
    EXPECT_FALSE(task.progress().has_value());
    EXPECT_FALSE(task.apply_finished());  // once only
    EXPECT_EQ(applied, 1);
}

TEST(BackgroundTask, WorkerThreadWorkIsAppliedOnTheCallingThreadAfterItEnds) {
    BackgroundTask task;
    std::atomic<int> wakes = 0;
    task.run_on_worker_thread([&] { ++wakes; });
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread::id worked_on;
    std::thread::id applied_on;
    task.start("work", [&](TaskControl& control) -> TaskFinish {
        worked_on = std::this_thread::get_id();
        control.report_progress(2.0f);  // clamped
        released.wait();
        return [&] { applied_on = std::this_thread::get_id(); };
    });
    // Nothing is applied while the work runs, however often the frame asks.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(task.apply_finished());
    EXPECT_TRUE(task.busy());
    release.set_value();
    task.wait();
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_EQ(task.progress(), 1.0f);
    EXPECT_TRUE(task.apply_finished());
    EXPECT_NE(worked_on, std::this_thread::get_id());
    EXPECT_EQ(applied_on, std::this_thread::get_id());
    EXPECT_FALSE(task.busy());
}

TEST(BackgroundTask, ApplyingMayStartTheNextWork) {
    BackgroundTask task;
    task.run_on_worker_thread(nullptr);
    int second = 0;
    task.start("first", [&](TaskControl&) -> TaskFinish {
        return [&] {
            task.start("second", [&](TaskControl&) -> TaskFinish { return [&] { ++second; }; });
        };
    });
    task.wait();
    ASSERT_TRUE(task.apply_finished());
    EXPECT_TRUE(task.busy());
    EXPECT_EQ(task.label(), "second");
    task.wait();
    EXPECT_TRUE(task.apply_finished());
    EXPECT_EQ(second, 1);
}

TEST(BackgroundTask, CancellingIsSeenByTheWorkAndItsOutcomeStillApplied) {
    BackgroundTask task;
    task.run_on_worker_thread(nullptr);
    std::atomic<bool> started = false;
    bool saw_cancel = false;
    task.start("long", [&](TaskControl& control) -> TaskFinish {
        started = true;
        while (!control.cancel_requested())
            std::this_thread::yield();
        return [&] { saw_cancel = true; };
    });
    while (!started)
        std::this_thread::yield();
    task.request_cancel();
    task.wait();
    EXPECT_TRUE(task.apply_finished());
    EXPECT_TRUE(saw_cancel);
}

TEST(BackgroundTask, DestroyingATaskStopsAndWaitsForItsWork) {
    std::atomic<bool> ended = false;
    {
        BackgroundTask task;
        task.run_on_worker_thread(nullptr);
        task.start("long", [&](TaskControl& control) -> TaskFinish {
            while (!control.cancel_requested())
                std::this_thread::yield();
            ended = true;
            return nullptr;
        });
    }
    EXPECT_TRUE(ended.load());
}

// A task that waits for what the main thread brings (the clipboard's answer) is busy from its
// start, applies nothing until its work has been given and has ended, and can be dropped while
// it still waits.
TEST(BackgroundTask, AWaitingTaskIsBusyUntilTheWorkGivenLaterIsApplied) {
    for (const bool worker : {false, true}) {
        BackgroundTask task;
        if (worker) task.run_on_worker_thread(nullptr);
        task.start_waiting("waits");
        EXPECT_TRUE(task.busy()) << worker;
        EXPECT_TRUE(task.waiting()) << worker;
        EXPECT_EQ(task.label(), "waits") << worker;
        task.wait();  // nothing runs yet: returns at once
        EXPECT_FALSE(task.apply_finished()) << worker;
        int applied = 0;
        task.continue_with([&](TaskControl& control) -> TaskFinish {
            control.report_progress(0.25f);
            return [&] { ++applied; };
        });
        EXPECT_FALSE(task.waiting()) << worker;
        EXPECT_TRUE(task.busy()) << worker;
        task.wait();
        EXPECT_EQ(task.progress(), 0.25f) << worker;
        EXPECT_EQ(applied, 0) << worker;
        EXPECT_TRUE(task.apply_finished()) << worker;
        EXPECT_EQ(applied, 1) << worker;
        EXPECT_FALSE(task.busy()) << worker;
    }
    BackgroundTask dropped;
    dropped.run_on_worker_thread(nullptr);
    dropped.start_waiting("never answered");
}  // destroyed while waiting: nothing to wait for

TEST(BackgroundTask, AnExceptionOfTheWorkIsThrownWhereItIsApplied) {
    for (const bool worker : {false, true}) {
        BackgroundTask task;
        if (worker) task.run_on_worker_thread(nullptr);
        task.start("fails", [](TaskControl&) -> TaskFinish { throw std::runtime_error("broken"); });
        task.wait();
        EXPECT_THROW(task.apply_finished(), std::runtime_error) << worker;
        EXPECT_FALSE(task.busy()) << worker;
    }
}

}  // namespace
}  // namespace pixveil
