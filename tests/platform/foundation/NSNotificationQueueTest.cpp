/*
 * Checks when NSNotificationQueue posts waiting notifications relative to the main run loop: ASAP
 * after the current work, when-idle after everything else queued, and only in the given modes. It
 * also checks merging by coalescing masks and replacement by a NSPostNow post. Recorder gives each
 * test its own centre and queue, plus an observer of every name that appends to log. Tests then
 * compare the order of names against markers pushed by main-queue blocks.
 */
#include "platform/foundation/NSNotificationQueue.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSRunLoop.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

class Sender : public NSObject {};

// A private centre and queue, recording what is posted and when.
struct Recorder {
    // Members initialise in declaration order, so center exists before queue and token use it.
    std::shared_ptr<NSNotificationCenter> center = std::make_shared<NSNotificationCenter>();
    std::shared_ptr<NSNotificationQueue> queue = NSNotificationQueue::create(center);
    std::vector<std::string> log;
    // The lambda captures this, so a Recorder must not be copied or moved while the observer can
    // still fire.
    NSNotificationToken token = center->addObserverForName(
        "", nullptr, nullptr, [this](const NSNotification& n) { log.push_back(n.name()); });
};

}  // namespace

// The notification is enqueued inside a main-queue block, yet the block's marker must be logged
// first: ASAP waits for that block to return.
TEST(NSNotificationQueue, PostAsSoonAsPossibleWaitsForTheWorkInHandToFinish) {
    Recorder recorder;
    dispatch_async(dispatch_get_main_queue(), [&] {
        recorder.queue->enqueueNotification(NSNotification("CardTextFieldEditorChanged"), NSPostASAP,
                                            NSNotificationNoCoalescing, {});
        recorder.log.push_back("block done");
    });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return recorder.log.size() == 2; }));
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"block done", "CardTextFieldEditorChanged"}));
}

TEST(NSNotificationQueue, PostWhenIdleComesAfterEverythingElseTheLoopHasToDo) {
    Recorder recorder;
    recorder.queue->enqueueNotification(NSNotification("Idle"), NSPostWhenIdle);
    recorder.queue->enqueueNotification(NSNotification("Soon"), NSPostASAP);
    dispatch_async(dispatch_get_main_queue(), [&] {
        recorder.log.push_back("main queue");
        dispatch_async(dispatch_get_main_queue(), [&] { recorder.log.push_back("main queue again"); });
    });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return recorder.log.size() == 4; }));
    // "Soon" precedes the main-queue blocks, and "Idle" follows both of them, including the block
    // queued from inside the first.
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"Soon", "main queue", "main queue again", "Idle"}));
}

// Four enqueues of one name alternate between two senders. Coalescing on name merges them to 1 and
// on sender to 2, one per sender; name and sender together also gives 2, since the name is shared.
TEST(NSNotificationQueue, CoalescingMergesWaitingNotificationsIntoOne) {
    struct Row {
        const char* name;
        unsigned mask;
        std::size_t postings;
    };
    const std::array<Row, 4> rows{{
        {"no coalescing", NSNotificationNoCoalescing, 4},
        {"on name", NSNotificationCoalescingOnName, 1},
        {"on sender", NSNotificationCoalescingOnSender, 2},
        {"on name and sender", NSNotificationCoalescingOnName | NSNotificationCoalescingOnSender, 2},
    }};
    auto first = std::make_shared<Sender>();
    auto second = std::make_shared<Sender>();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Recorder recorder;
        for (const auto& sender : {first, second, first, second})
            recorder.queue->enqueueNotification(NSNotification("CoalescedTextFieldEditorChanged", sender),
                                                NSPostWhenIdle, row.mask, {});
        // Everything still waiting is posted at the same pause.
        ASSERT_TRUE(spinMainRunLoopUntil([&] { return !recorder.log.empty(); }));
        EXPECT_EQ(recorder.log.size(), row.postings);
    }
}

TEST(NSNotificationQueue, WaitingNotificationIsPostedOnlyInItsModes) {
    Recorder recorder;
    recorder.queue->enqueueNotification(NSNotification("Modal"), NSPostASAP, NSNotificationNoCoalescing,
                                        {"test.notification-mode"});
    // The no-op block gives each one-pass runMode call work in that mode, and distantPast keeps
    // the pass from waiting. The notification must stay unposted in the default mode.
    NSRunLoop::mainRunLoop()->performBlock([] {}, {NSDefaultRunLoopMode});
    NSRunLoop::mainRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::distantPast());
    EXPECT_TRUE(recorder.log.empty());
    NSRunLoop::mainRunLoop()->performBlock([] {}, {"test.notification-mode"});
    NSRunLoop::mainRunLoop()->runMode("test.notification-mode", NSDate::distantPast());
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"Modal"}));
}

// The post with NSPostNow goes out at once, and the earlier waiting "Changed" must not be posted
// later when the loop runs.
TEST(NSNotificationQueue, PostNowPostsAtOnceInPlaceOfTheWaitingOnes) {
    Recorder recorder;
    recorder.queue->enqueueNotification(NSNotification("Changed"), NSPostWhenIdle);
    recorder.queue->enqueueNotification(NSNotification("Changed"), NSPostNow);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"Changed"}));
    NSRunLoop::mainRunLoop()->performBlock([] {});
    NSRunLoop::mainRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::distantPast());
    EXPECT_EQ(recorder.log.size(), 1u);
}
