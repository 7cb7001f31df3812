// The wait between frames on a private Xvfb display: it lasts until something happens (an
// empty event posted by another thread, a GTK/GLib source that becomes ready) or until the
// limit that a frame asked for, and nothing else ends it. The limit itself comes from the
// frame's request and from a held key.
#include "shell/event_wait.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <imgui.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/headless_frame.h"
#include "x_test_processes.h"

namespace pixveil::test {
namespace {

TEST(IdleWaitLimit, OnlyARequestOrAHeldKeyLimitsTheWait) {
    HeadlessFrame frame;
    // nothing asked for: the wait has no limit
    EXPECT_EQ(idle_wait_limit(frame.platform), std::nullopt);
    // a delayed tooltip asks to be woken
    frame.platform.wake_after_seconds = 0.4;
    EXPECT_EQ(idle_wait_limit(frame.platform), 0.4);
    // a held key repeats by the toolkit's clock: the wait is no longer than one repeat
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[65] = true;
    EXPECT_EQ(idle_wait_limit(frame.platform), double(io.KeyRepeatRate));
    frame.platform.wake_after_seconds.reset();
    EXPECT_EQ(idle_wait_limit(frame.platform), double(io.KeyRepeatRate));
    io.KeysDown[65] = false;
}

TEST(FrameWait, InputDrawsAtOnceOtherFramesArePacedAndIdleSleeps) {
    constexpr double kPaced = kPacedFrameSeconds;
    struct Case {
        const char* name;
        bool input_recent;
        bool repaint_requested;
        double since_last_frame;
        std::optional<double> idle_limit;
        FrameWait expected;
    };
    const Case cases[] = {
        {"input draws at once", true, true, 0.0, std::nullopt, {false, {}}},
        {"input draws at once, nothing asked", true, false, 0.0, 0.4, {false, {}}},
        {"an asked-for frame waits out the rest of the pace",
         false,
         true,
         kPaced / 4,
         std::nullopt,
         {true, kPaced - kPaced / 4}},
        {"an asked-for frame after a long one draws at once",
         false,
         true,
         kPaced * 2,
         0.4,
         {false, {}}},
        {"idle sleeps without limit", false, false, 0.0, std::nullopt, {true, std::nullopt}},
        {"idle sleeps until the asked-for wake-up", false, false, 5.0, 0.4, {true, 0.4}},
    };
    for (const Case& c : cases) {
        const FrameWait got =
            frame_wait(c.input_recent, c.repaint_requested, c.since_last_frame, c.idle_limit);
        EXPECT_EQ(got.wait, c.expected.wait) << c.name;
        ASSERT_EQ(got.limit.has_value(), c.expected.limit.has_value()) << c.name;
        if (got.limit) {
            EXPECT_DOUBLE_EQ(*got.limit, *c.expected.limit) << c.name;
        }
    }
}

class EventWaitTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new VirtualDisplay();
        if (server_->name().empty()) return;
        setenv("DISPLAY", server_->name().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        glfw_ = glfwInit();
    }
    static void TearDownTestSuite() {
        if (glfw_) glfwTerminate();
        delete server_;
    }
    void SetUp() override {
        if (!glfw_) GTEST_SKIP() << "no X display for GLFW";
    }

    // Ends a wait without limit from another thread, the way a finished worker would.
    static void wake_from_worker() {
        std::thread worker([] {
            // The worker's work, which takes a while: the wake-up most likely comes once the
            // wait has begun, though one that comes first must end it as well.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            wake_event_wait();
        });
        wait_for_events(std::nullopt);
        worker.join();
    }

    static inline VirtualDisplay* server_ = nullptr;
    static inline bool glfw_ = false;
};

TEST_F(EventWaitTest, AWorkerEndsAWaitWithoutLimit) {
    // Before GTK has started and after: both waits end when the worker wakes them (a wait that
    // missed the wake-up would hang here until the test's timeout).
    wake_from_worker();
    EXPECT_TRUE(take_wake_up()) << "the loop learns that a worker woke it";
    EXPECT_FALSE(take_wake_up());
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    wake_from_worker();
    EXPECT_TRUE(take_wake_up());
    // A wake-up that comes before the wait ends it at once as well.
    wake_event_wait();
    wait_for_events(std::nullopt);
    EXPECT_TRUE(take_wake_up());
}

TEST_F(EventWaitTest, AReadyGlibSourceEndsTheWaitAndRuns) {
    // GTK serves the clipboard and its other requests through GLib sources, which must run
    // while the window sits idle.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    std::atomic<int> fired{0};
    g_timeout_add(
        30,
        [](gpointer data) -> gboolean {
            ++*static_cast<std::atomic<int>*>(data);
            return G_SOURCE_REMOVE;
        },
        &fired);
    while (fired.load() == 0)
        wait_for_events(std::nullopt);
    EXPECT_EQ(fired.load(), 1);
    EXPECT_FALSE(take_wake_up()) << "GLib's source is no worker's wake-up";
}

TEST_F(EventWaitTest, ALimitEndsAWaitWithNothingToDo) {
    wait_for_events(0.02);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    wait_for_events(0.02);
}

}  // namespace
}  // namespace pixveil::test
