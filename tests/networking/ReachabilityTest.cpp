/*
 * Drives Reachability against a fake of the system reachability calls: the
 * SCNetworkReachabilityFake built first supplies the flag word each reachability object reads, and
 * setFlags or setReadable change it between reads. The tests cover the mapping from flags to a
 * status, the stderr trace written by each status read, the fallback when flags cannot be read,
 * and change notifications posted through the default notification center.
 */
#include "networking/foundation/Reachability.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/system/SCNetworkReachabilityFake.h"
#include "tests/support/RunLoopSpinning.h"

// Each row pairs a raw flag word with the status expected, and localWiFi picks which object reads
// it; the same word 0x2 gives ReachableViaWiFi for the internet object but NotReachable for the
// local Wi-Fi one.
TEST(Reachability, StatusTables) {
    SCNetworkReachabilityFake fake;
    auto internet = Reachability::reachabilityForInternetConnection();
    auto wifi = Reachability::reachabilityForLocalWiFi();
    ASSERT_TRUE(internet && wifi);
    struct Row {
        const char* name;
        bool localWiFi;
        SCNetworkReachabilityFlags flags;
        NetworkStatus status;
    };
    const std::array rows{
        Row{"reachable and WWAN", false, 0x40002, ReachableViaWWAN},
        Row{"reachable", false, 0x2, ReachableViaWiFi},
        Row{"connection required", false, 0x6, NotReachable},
        Row{"on demand without intervention", false, 0x2E, ReachableViaWiFi},
        Row{"intervention required", false, 0x3E, NotReachable},
        Row{"not reachable", false, 0x40000, NotReachable},
        Row{"local, reachable and direct", true, 0x20002, ReachableViaWiFi},
        Row{"local, reachable only", true, 0x2, NotReachable},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fake.setFlags(row.flags);
        EXPECT_EQ((row.localWiFi ? wifi : internet)->currentReachabilityStatus(), row.status);
    }
}

// Each read writes exactly one line to stderr, so the captured text pins both the flag rendering
// and the trailing newline.
TEST(Reachability, EveryStatusReadWritesOneFlagLine) {
    SCNetworkReachabilityFake fake(0x2);
    auto internet = Reachability::reachabilityForInternetConnection();
    testing::internal::CaptureStderr();
    internet->currentReachabilityStatus();
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_EQ(line, "Reachability Flag Status: -R ------- networkStatusForFlags\n");
    fake.setFlags(0x40002 | 0x20000);
    testing::internal::CaptureStderr();
    internet->currentReachabilityStatus();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Reachability Flag Status: WR ------d networkStatusForFlags\n");
}

// With flags 0x6 the host object reports that a connection is required. Once the fake refuses to
// give flags, the status falls back to NotReachable and connectionRequired to false. An empty host
// name yields no object at all.
TEST(Reachability, UnreadableFlagsReadAsNotReachable) {
    SCNetworkReachabilityFake fake(0x6);
    auto host = Reachability::reachabilityWithHostName("example.test");
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->connectionRequired());
    fake.setReadable(false);
    EXPECT_EQ(host->currentReachabilityStatus(), NotReachable);
    EXPECT_FALSE(host->connectionRequired());
    EXPECT_FALSE(Reachability::reachabilityWithHostName(""));
}

// The observer listens only for posts whose object is the internet object. After startNotifier, a
// flag change must reach it through the main run loop, which is why the test spins that loop, and
// the ASSERT fails the test if the post never arrives.
TEST(Reachability, NotifierPostsTheObjectOnChanges) {
    SCNetworkReachabilityFake fake(0x2);
    auto internet = Reachability::reachabilityForInternetConnection();
    int posted = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        kReachabilityChangedNotification, internet, nullptr, [&](const NSNotification&) { ++posted; });
    ASSERT_TRUE(internet->startNotifier());
    fake.setFlags(0x40002);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return posted >= 1; }));
    EXPECT_EQ(internet->currentReachabilityStatus(), ReachableViaWWAN);
    internet->stopNotifier();
}
