/*
 * Tests CWTracer against a temporary home, a virtual clock and a capture of the debug log. It
 * checks how the tracer opens its trace file, samples once per interval as the clock moves, logs
 * each notification it observes, and falls silent once released. CapturedLines turns debug mode on
 * and diverts log lines into a locked list for as long as it lives, then restores both when
 * destroyed.
 */
#include "crash/CWTracer.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "crash/CWLog.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSLog.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "tests/support/RunLoopSpinning.h"
#include "tests/support/TemporaryHome.h"
#include "tests/support/VirtualClock.h"

namespace {

// Collects the debug lines written meanwhile, from any thread.
class CapturedLines {
public:
    CapturedLines() : wasDebugging_(CWDebugMode()) {
        CWSetDebugMode(true);
        // The sink may be called from the tracer's queue, so every access to the list goes through
        // the mutex, which is mutable so that the const count can lock it.
        previous_ = NSLogSetSink([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    // Puts back the sink and debug mode found at construction, so later tests log as before.
    ~CapturedLines() {
        NSLogSetSink(previous_);
        CWSetDebugMode(wasDebugging_);
    }
    std::size_t count(const std::string& line) const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    NSLogSink previous_;
    bool wasDebugging_;
};

}  // namespace

TEST(CWTracer, OpensItsFileFreshOrFailsWithoutIt) {
    TemporaryHome home;
    const std::string path = home.path() + "/trace";
    {
        std::ofstream old(path);
        old << "an older trace";
    }
    // Opening truncates the older trace to zero bytes instead of appending to it.
    auto tracer = CWTracer::initWithPath(path);
    ASSERT_NE(tracer, nullptr);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Permission bits beyond 0644 must be clear: the owner may read and write, and others may only
    // read.
    EXPECT_EQ(info.st_mode & 0777 & ~0644, 0u);

    // A path whose folders do not exist yields no tracer.
    EXPECT_EQ(CWTracer::initWithPath(home.path() + "/missing/folder/trace"), nullptr);
}

TEST(CWTracer, SamplesEverySixtySecondsAndLogsTheNotificationsItHears) {
    TemporaryHome home;
    VirtualClock clock;
    CapturedLines lines;
    auto tracer = CWTracer::initWithPath(home.path() + "/trace");
    ASSERT_NE(tracer, nullptr);

    // Each advance by one interval should add exactly one sampling line.
    clock.advance(CWTracer::kSampleInterval);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return lines.count("[Crashwatch] Tracer: sampling") == 1; }));
    clock.advance(CWTracer::kSampleInterval);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return lines.count("[Crashwatch] Tracer: sampling") == 2; }));

    auto center = NSNotificationCenter::defaultCenter();
    for (const std::string& name : CWTracer::observedNotificationNames()) {
        SCOPED_TRACE(name);
        center->postNotificationName(name);
        EXPECT_TRUE(spinMainRunLoopUntil([&] { return lines.count("[Crashwatch] Tracer: " + name) == 1; }));
    }
    center->postNotificationName("SomethingElseHappened");

    // Gone: it hears nothing more. Whatever reached its queue before this
    // marker would have run by the time the marker has.
    const dispatch_queue_t queue = tracer->queue();
    tracer.reset();
    const std::string& last = CWTracer::observedNotificationNames().back();
    center->postNotificationName(last);
    dispatch_sync(queue, [] {});
    EXPECT_EQ(lines.count("[Crashwatch] Tracer: " + last), 1u);
    // A name outside the observed list is never logged, even while the tracer was alive.
    EXPECT_EQ(lines.count("[Crashwatch] Tracer: SomethingElseHappened"), 0u);
}
