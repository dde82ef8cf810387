/*
 * Tests how reachability flags map to a status and how a reachability manager delivers status
 * changes. SCNetworkReachabilityFake supplies the flags, per host name, that monitoring reports.
 * The table test calls the flag-to-status function directly. The monitoring tests start a manager,
 * spin the main run loop until the expected status arrives, and then check the change block, the
 * change notification and the localized string. A manager made for a domain posts a notification
 * for its first status, while one made for an address does not.
 */
#include "networking/http/NKNetworkReachabilityManager.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/system/SCNetworkReachabilityFake.h"
#include "tests/support/RunLoopSpinning.h"

namespace {
// One-letter aliases of the flag constants keep the table rows short.
constexpr SCNetworkReachabilityFlags R = kSCNetworkReachabilityFlagsReachable;
constexpr SCNetworkReachabilityFlags C = kSCNetworkReachabilityFlagsConnectionRequired;
constexpr SCNetworkReachabilityFlags T = kSCNetworkReachabilityFlagsConnectionOnTraffic;
constexpr SCNetworkReachabilityFlags D = kSCNetworkReachabilityFlagsConnectionOnDemand;
constexpr SCNetworkReachabilityFlags I = kSCNetworkReachabilityFlagsInterventionRequired;
constexpr SCNetworkReachabilityFlags W = kSCNetworkReachabilityFlagsIsWWAN;
}  // namespace

TEST(NKNetworkReachabilityManager, StatusForFlags) {
    struct Row {
        const char* name;
        SCNetworkReachabilityFlags flags;
        NKNetworkReachabilityStatus status;
    };
    // Reachable with no connection requirement counts as Wi-Fi unless the WWAN flag is set. A
    // required connection counts as reachable only if it comes up on demand or on traffic and
    // needs no intervention. Without the reachable flag, no other flag helps.
    const std::array rows{
        Row{"reachable only", R, NKNetworkReachabilityStatusReachableViaWiFi},
        Row{"reachable over WWAN", R | W, NKNetworkReachabilityStatusReachableViaWWAN},
        Row{"connection required", R | C, NKNetworkReachabilityStatusNotReachable},
        Row{"required, on demand", R | C | D, NKNetworkReachabilityStatusReachableViaWiFi},
        Row{"required, on traffic", R | C | T, NKNetworkReachabilityStatusReachableViaWiFi},
        Row{"required, on demand, intervention", R | C | D | I, NKNetworkReachabilityStatusNotReachable},
        Row{"not reachable whatever else", W | C | T | D, NKNetworkReachabilityStatusNotReachable},
        Row{"nothing", 0, NKNetworkReachabilityStatusNotReachable},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NKNetworkReachabilityStatusForFlags(row.flags), row.status);
    }
}

TEST(NKNetworkReachabilityManager, MonitoringDeliversStatusesBlocksAndNotifications) {
    SCNetworkReachabilityFake fake(R);
    auto manager = NKNetworkReachabilityManager::managerForDomain("example.test");
    // Before monitoring starts the status is Unknown, not NotReachable.
    EXPECT_EQ(manager->networkReachabilityStatus(), NKNetworkReachabilityStatusUnknown);
    EXPECT_EQ(manager->localizedNetworkReachabilityStatusString(), "Unknown");
    std::vector<NKNetworkReachabilityStatus> delivered;
    std::vector<long> posted;
    manager->setReachabilityStatusChangeBlock([&](NKNetworkReachabilityStatus status) { delivered.push_back(status); });
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        NKNetworkingReachabilityDidChangeNotification, nullptr, nullptr, [&](const NSNotification& note) {
            // The status travels in the notification's user info as an integer.
            posted.push_back(note.userInfo()[NKNetworkingReachabilityNotificationStatusItem].integerValue());
        });
    manager->startMonitoring();
    manager->startMonitoring();  // again: scheduled once
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return manager->isReachableViaWiFi(); }));
    fake.setFlagsForName("example.test", R | W);
    // Two posts are expected, one for the first Wi-Fi status and one for the WWAN change, so a
    // domain manager notifies on its first status too.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return manager->isReachableViaWWAN() && posted.size() >= 2; }));
    EXPECT_TRUE(manager->isReachable());
    EXPECT_EQ(manager->localizedNetworkReachabilityStatusString(), "Reachable via WWAN");
    EXPECT_EQ(delivered.back(), NKNetworkReachabilityStatusReachableViaWWAN);
    EXPECT_EQ(posted.back(), NKNetworkReachabilityStatusReachableViaWWAN);
    manager->stopMonitoring();
}

TEST(NKNetworkReachabilityManager, AnAddressGetsItsFirstStatusWithoutANotification) {
    SCNetworkReachabilityFake fake(0);
    // The shared manager watches an address rather than a domain.
    auto manager = NKNetworkReachabilityManager::sharedManager();
    EXPECT_EQ(manager->networkReachabilityAssociation(), NKNetworkReachabilityManager::ForAddress);
    int posted = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        NKNetworkingReachabilityDidChangeNotification, nullptr, nullptr, [&](const NSNotification&) { ++posted; });
    manager->startMonitoring();
    ASSERT_TRUE(spinMainRunLoopUntil(
        [&] { return manager->networkReachabilityStatus() == NKNetworkReachabilityStatusNotReachable; }));
    EXPECT_EQ(manager->localizedNetworkReachabilityStatusString(), "Not Reachable");
    // For an address manager, the first status reaches the status property but posts nothing.
    EXPECT_EQ(posted, 0);
    manager->stopMonitoring();
}
