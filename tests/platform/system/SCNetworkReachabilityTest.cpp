/*
 * Tests reachability targets made from a name or an IPv4 address. Tests that create an
 * SCNetworkReachabilityFake get flags they set themselves; the others see the machine's own back
 * end. A target receives a callback, is scheduled on a run loop in a mode, and reports flag
 * changes on that loop. The tests spin the main loop until callbacks arrive and use settle to show
 * that nothing more came. The last test moves a thread into a new network namespace and raises its
 * loopback link over netlink, to see the back end react to the kernel.
 */
#include "platform/system/SCNetworkReachability.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>

#include <vector>

#include "platform/foundation/NSRunLoop.h"
#include "platform/foundation/NSThread.h"
#include "platform/system/SCNetworkReachabilityFake.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// The port stays zero; callers pass literal dotted addresses.
sockaddr_in ipv4(const char* text) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, text, &address.sin_addr);
    return address;
}

SCNetworkReachabilityRef forAddress(const char* text) {
    sockaddr_in address = ipv4(text);
    return SCNetworkReachabilityCreateWithAddress(reinterpret_cast<sockaddr*>(&address));
}

// Collects the callbacks of one target and the threads they came on.
struct Calls {
    std::vector<SCNetworkReachabilityFlags> flags;
    std::vector<bool> onMainThread;

    void attach(const SCNetworkReachabilityRef& target) {
        // The lambda captures this, so a Calls object must outlive any callback on its target;
        // each call records the flags and whether it ran on the main thread.
        SCNetworkReachabilitySetCallback(target, [this](const SCNetworkReachabilityRef&, SCNetworkReachabilityFlags f) {
            flags.push_back(f);
            onMainThread.push_back(NSThread::isMainThread());
        });
    }
};

// Turns the main run loop long enough for anything already posted to run.
void settle() {
    bool ran = false;
    NSRunLoop::mainRunLoop()->performBlock([&] { ran = true; });
    spinMainRunLoopUntil([&] { return ran; });
}

// Brings the loopback link of the calling thread's network namespace up.
bool bringLoopbackUp() {
    // A NETLINK_ROUTE socket sends one RTM_NEWLINK request for the loopback index; setting IFF_UP
    // in both ifi_flags and the ifi_change mask changes only the up bit.
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return false;
    struct {
        nlmsghdr header;
        ifinfomsg link;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    request.header.nlmsg_type = RTM_NEWLINK;
    // NLM_F_ACK asks the kernel to reply, and the reply is read before the socket closes, so the
    // function returns only after an answer arrived.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    request.link.ifi_family = AF_UNSPEC;
    request.link.ifi_index = static_cast<int>(if_nametoindex("lo"));
    request.link.ifi_flags = IFF_UP;
    request.link.ifi_change = IFF_UP;
    bool sent = ::send(fd, &request, request.header.nlmsg_len, 0) >= 0;
    char answer[4096];
    bool acknowledged = sent && ::recv(fd, answer, sizeof answer, 0) > 0;
    ::close(fd);
    return acknowledged;
}

constexpr SCNetworkReachabilityFlags kReachable = kSCNetworkReachabilityFlagsReachable;
// What a loopback target is expected to report: reachable, a local address, and direct.
constexpr SCNetworkReachabilityFlags kLocal = kSCNetworkReachabilityFlagsReachable |
                                              kSCNetworkReachabilityFlagsIsLocalAddress |
                                              kSCNetworkReachabilityFlagsIsDirect;

}  // namespace

TEST(SCNetworkReachability, TargetsNeedANameOrAnInternetAddress) {
    EXPECT_FALSE(SCNetworkReachabilityCreateWithName(nullptr));
    EXPECT_FALSE(SCNetworkReachabilityCreateWithName(""));
    sockaddr unixAddress{};
    unixAddress.sa_family = AF_UNIX;
    EXPECT_FALSE(SCNetworkReachabilityCreateWithAddress(&unixAddress));
    EXPECT_TRUE(forAddress("0.0.0.0"));
}

TEST(SCNetworkReachability, FlagsComeFromTheFakeByNameThenAddressThenDefault) {
    // The fake answers with kReachable unless a name or address has flags of its own.
    SCNetworkReachabilityFake fake(kReachable);
    fake.setFlagsForName("api.example.test", 0);
    fake.setFlagsForAddress("169.254.0.0", kReachable | kSCNetworkReachabilityFlagsIsDirect);
    // Starts non-zero, so the zero answers below are ones GetFlags actually wrote.
    SCNetworkReachabilityFlags flags = 99;

    EXPECT_TRUE(SCNetworkReachabilityGetFlags(SCNetworkReachabilityCreateWithName("api.example.test"), &flags));
    EXPECT_EQ(0u, flags);
    EXPECT_TRUE(SCNetworkReachabilityGetFlags(forAddress("169.254.0.0"), &flags));
    EXPECT_EQ(kReachable | kSCNetworkReachabilityFlagsIsDirect, flags);
    EXPECT_TRUE(SCNetworkReachabilityGetFlags(forAddress("0.0.0.0"), &flags));
    EXPECT_EQ(kReachable, flags);

    // When the fake is unreadable, GetFlags fails and still sets flags to 0.
    fake.setReadable(false);
    EXPECT_FALSE(SCNetworkReachabilityGetFlags(forAddress("0.0.0.0"), &flags));
    EXPECT_EQ(0u, flags);
}

TEST(SCNetworkReachability, ScheduledTargetCallsBackOnItsLoopOnlyWhenItsFlagsChange) {
    SCNetworkReachabilityFake fake(kReachable);
    auto target = forAddress("0.0.0.0");
    Calls calls;
    calls.attach(target);
    ASSERT_TRUE(SCNetworkReachabilityScheduleWithRunLoop(target, NSRunLoop::mainRunLoop(), NSRunLoopCommonModes));
    settle();
    EXPECT_TRUE(calls.flags.empty()) << "an address target does not announce its first flags";

    fake.setFlags(0);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return calls.flags.size() == 1; }));
    EXPECT_EQ(0u, calls.flags[0]);
    EXPECT_TRUE(calls.onMainThread[0]);

    fake.setFlags(0);  // no change
    fake.setFlagsForName("other.example.test", kReachable);  // another target's change
    settle();
    EXPECT_EQ(1u, calls.flags.size());

    fake.setFlags(kReachable | kSCNetworkReachabilityFlagsConnectionRequired);
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return calls.flags.size() == 2; }));
    EXPECT_EQ(kReachable | kSCNetworkReachabilityFlagsConnectionRequired, calls.flags[1]);

    // After unscheduling, a further change brings no callback.
    ASSERT_TRUE(SCNetworkReachabilityUnscheduleFromRunLoop(target, NSRunLoop::mainRunLoop(), NSRunLoopCommonModes));
    fake.setFlags(kReachable);
    settle();
    EXPECT_EQ(2u, calls.flags.size());
}

TEST(SCNetworkReachability, NameTargetAnnouncesItsFirstFlagsAfterScheduling) {
    SCNetworkReachabilityFake fake(kReachable | kSCNetworkReachabilityFlagsIsDirect);
    auto target = SCNetworkReachabilityCreateWithName("api.example.test");
    Calls calls;
    calls.attach(target);
    ASSERT_TRUE(SCNetworkReachabilityScheduleWithRunLoop(target, NSRunLoop::mainRunLoop(), NSDefaultRunLoopMode));
    // Scheduling returns before the first flags are delivered; they arrive once, on a later turn
    // of the main loop.
    EXPECT_TRUE(calls.flags.empty()) << "not from inside scheduling";
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return calls.flags.size() == 1; }));
    EXPECT_EQ(kReachable | kSCNetworkReachabilityFlagsIsDirect, calls.flags[0]);
    settle();
    EXPECT_EQ(1u, calls.flags.size());
}

TEST(SCNetworkReachability, SchedulingTwiceInAModeWatchesOnceAndAnotherLoopIsRefused) {
    SCNetworkReachabilityFake fake(kReachable);
    auto target = forAddress("0.0.0.0");
    Calls calls;
    calls.attach(target);
    auto main = NSRunLoop::mainRunLoop();
    ASSERT_TRUE(SCNetworkReachabilityScheduleWithRunLoop(target, main, NSDefaultRunLoopMode));
    // A second schedule on the same loop and mode succeeds without adding a second watch, as the
    // single callback below shows.
    ASSERT_TRUE(SCNetworkReachabilityScheduleWithRunLoop(target, main, NSDefaultRunLoopMode));
    std::shared_ptr<NSRunLoop> other;
    // The other loop comes from a short-lived thread and only serves as a different loop to
    // schedule on, which is refused while the target is on the main one.
    auto thread = NSThread::detachNewThreadWithBlock([&] { other = NSRunLoop::currentRunLoop(); });
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return thread->isFinished(); }));
    EXPECT_FALSE(SCNetworkReachabilityScheduleWithRunLoop(target, other, NSDefaultRunLoopMode));

    fake.setFlags(0);
    // Waits for the first callback, then settles again to see that no second one follows.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return !calls.flags.empty(); }));
    settle();
    EXPECT_EQ(1u, calls.flags.size());
}

TEST(SCNetworkReachability, MachineSeesItsOwnLoopbackAddressAsLocalAndNeverWWAN) {
    SCNetworkReachabilityFlags flags = 0;
    // With no fake in place, the machine's back end answers.
    ASSERT_TRUE(SCNetworkReachabilityGetFlags(forAddress("127.0.0.1"), &flags));
    EXPECT_EQ(kLocal, flags);
    ASSERT_TRUE(SCNetworkReachabilityGetFlags(SCNetworkReachabilityCreateWithName("localhost"), &flags));
    EXPECT_EQ(kLocal, flags);

    // Whether this machine has a default route depends on where the test runs;
    // what it is never told is that the way out is a mobile link or this machine.
    ASSERT_TRUE(SCNetworkReachabilityGetFlags(forAddress("0.0.0.0"), &flags));
    EXPECT_EQ(0u, flags & (kSCNetworkReachabilityFlagsIsWWAN | kSCNetworkReachabilityFlagsIsLocalAddress));
    SCNetworkReachabilityFlags byName = 0;
    ASSERT_TRUE(SCNetworkReachabilityGetFlags(SCNetworkReachabilityCreateWithName("api.example.test"), &byName));
    // A name target outside this machine is expected to get the same flags as 0.0.0.0.
    EXPECT_EQ(flags, byName);
}

TEST(SCNetworkReachability, MachineBackEndCanBeScheduledAndUnscheduled) {
    auto target = forAddress("127.0.0.1");
    Calls calls;
    calls.attach(target);
    ASSERT_TRUE(SCNetworkReachabilityScheduleWithRunLoop(target, NSRunLoop::mainRunLoop(), NSDefaultRunLoopMode));
    settle();
    EXPECT_TRUE(SCNetworkReachabilityUnscheduleFromRunLoop(target, NSRunLoop::mainRunLoop(), NSDefaultRunLoopMode));
    // Unscheduling a target that is no longer scheduled returns false.
    EXPECT_FALSE(SCNetworkReachabilityUnscheduleFromRunLoop(target, NSRunLoop::mainRunLoop(), NSDefaultRunLoopMode));
    EXPECT_TRUE(calls.flags.empty());
}

TEST(SCNetworkReachability, MachineBackEndHearsTheKernelWhenALinkComesUp) {
    // A network namespace of its own lets the test change links without
    // touching the machine's; where namespaces are not allowed, it is skipped.
    std::atomic<bool> finished{false};
    // The thread writes these plain variables before storing finished; once the main thread loads
    // finished as true, those writes are visible to it, because both atomic operations are
    // sequentially consistent.
    bool skipped = false, before = true, heard = false;
    SCNetworkReachabilityFlags initial = 0, announced = 0;
    auto thread = NSThread::detachNewThreadWithBlock([&] {
        // unshare moves only this thread into a new network namespace, leaving the rest of the
        // process in the machine's.
        if (::unshare(CLONE_NEWNET) != 0) {
            skipped = true;
            finished = true;
            return;
        }
        auto target = forAddress("127.0.0.1");
        before = SCNetworkReachabilityGetFlags(target, &initial);
        SCNetworkReachabilitySetCallback(target, [&](const SCNetworkReachabilityRef&, SCNetworkReachabilityFlags f) {
            announced = f;
            heard = true;
        });
        auto loop = NSRunLoop::currentRunLoop();
        // Scheduled before the link goes up, so the watch is in place when the kernel reports the
        // change; the loop then waits up to 10 seconds for the callback.
        SCNetworkReachabilityScheduleWithRunLoop(target, loop, NSDefaultRunLoopMode);
        if (bringLoopbackUp()) loop->runUntil([&] { return heard; }, 10.0);
        SCNetworkReachabilityUnscheduleFromRunLoop(target, loop, NSDefaultRunLoopMode);
        finished = true;
    });
    // Twenty seconds covers the thread's own ten-second wait with room to spare.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return finished.load(); }, 20.0));
    if (skipped) GTEST_SKIP() << "network namespaces are not available here";
    EXPECT_TRUE(before);
    EXPECT_EQ(0u, initial & kSCNetworkReachabilityFlagsReachable) << "a new namespace's loopback is down";
    EXPECT_TRUE(heard);
    EXPECT_EQ(kLocal, announced);
}
