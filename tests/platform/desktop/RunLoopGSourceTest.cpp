#include "platform/desktop/RunLoopGSource.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <thread>

#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSTimer.h"

namespace {

// GLib's loop in a context of its own, holding only the run loop's source,
// so that every iteration it makes is one the run loop asked for.
class RunLoopGSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = g_main_context_new();
        source = std::make_unique<RunLoopGSource>([this] { ++turns; }, context);
    }
    void TearDown() override {
        source.reset();
        g_main_context_unref(context);
    }
    // Blocking iterations until `done` holds; how many it took (at most `limit`).
    int iterateUntil(const std::function<bool()>& done, int limit = 50) {
        int iterations = 0;
        while (!done() && iterations < limit) {
            g_main_context_iteration(context, TRUE);
            ++iterations;
        }
        return iterations;
    }

    GMainContext* context = nullptr;
    std::unique_ptr<RunLoopGSource> source;
    int turns = 0;
};

TEST_F(RunLoopGSourceTest, ABlockPerformedFromAnotherThreadWakesTheSleepingLoop) {
    bool ran = false;
    // Queued while GLib is about to sleep with nothing due: the wake-up must reach poll().
    std::thread other([&] { NSRunLoop::mainRunLoop()->performBlock([&] { ran = true; }); });
    const int iterations = iterateUntil([&] { return ran; });
    other.join();
    EXPECT_TRUE(ran);
    EXPECT_LE(iterations, 2);
    EXPECT_GE(turns, 1);
}

TEST_F(RunLoopGSourceTest, ATimerFiresAfterOneSleepWithoutSpinning) {
    bool fired = false;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(0.05, false, [&](const std::shared_ptr<NSTimer>&) { fired = true; });
    // GLib sleeps until the timer is due: a loop that polled would need many iterations.
    const int iterations = iterateUntil([&] { return fired; });
    EXPECT_TRUE(fired);
    EXPECT_LE(iterations, 3);
}

}  // namespace
