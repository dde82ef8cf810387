/*
 * Checks progress objects: pause, resume and cancel handlers run only when the state actually
 * changes, and fractionCompleted follows the unit counts and is announced to observers.
 */
#include "platform/foundation/NSProgress.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/NSKeyValueObserving.h"

TEST(NSProgress, HandlersRunOncePerChangeOfState) {
    auto progress = NSProgress::progressWithTotalUnitCount(2048);
    std::vector<std::string> calls;
    progress->setPausable(true);
    progress->setPausingHandler([&] { calls.push_back("pause"); });
    progress->setResumingHandler([&] { calls.push_back("resume"); });
    progress->setCancellationHandler([&] { calls.push_back("cancel"); });
    // The second pause finds it already paused and calls no handler.
    progress->pause();
    progress->pause();
    progress->resume();
    progress->cancel();
    // Once cancelled, neither another cancel nor a later pause runs a handler.
    progress->cancel();
    progress->pause();
    EXPECT_EQ(calls, (std::vector<std::string>{"pause", "resume", "cancel"}));
    EXPECT_TRUE(progress->isCancelled());
}

TEST(NSProgress, FractionFollowsTheCountsAndIsObservable) {
    auto progress = NSProgress::progressWithTotalUnitCount(0);
    // A total of zero gives 0.0 rather than a division by zero.
    EXPECT_EQ(progress->fractionCompleted(), 0.0);
    std::vector<double> fractions;
    KVOToken token = progress->addObserver("fractionCompleted", NSKeyValueObservingOptionNew,
                                           [&](const KVOChange& change) { fractions.push_back(change.newValue.doubleValue()); });
    // Setting the total to 4 is announced even though the fraction stays 0.0; then 1/4 gives 0.25
    // and 4/4 gives 1.0.
    progress->setTotalUnitCount(4);
    progress->setCompletedUnitCount(1);
    progress->setCompletedUnitCount(4);
    EXPECT_EQ(fractions, (std::vector<double>{0.0, 0.25, 1.0}));
}
