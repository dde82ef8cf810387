#pragma once
// SCNetworkReachabilityFake: while one exists, every reachability target
// (SCNetworkReachability.h) reads its flags from it instead of the machine,
// so tests can set flags and see the callbacks they cause. One at a time;
// destroying it returns to the machine's back end.
//
// Flags are looked up by the target's host name, then by its address as
// text ("0.0.0.0", "169.254.0.0"), then the fake's default flags. Every
// change is announced to scheduled targets, which call back (on their run
// loops) only when their own flags changed. Safe from any thread.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/SCNetworkReachability.h"

class FakeReachabilityBackend;

class SCNetworkReachabilityFake {
public:
    explicit SCNetworkReachabilityFake(SCNetworkReachabilityFlags flags = kSCNetworkReachabilityFlagsReachable);
    ~SCNetworkReachabilityFake();
    SCNetworkReachabilityFake(const SCNetworkReachabilityFake&) = delete;
    SCNetworkReachabilityFake& operator=(const SCNetworkReachabilityFake&) = delete;

    void setFlags(SCNetworkReachabilityFlags flags);
    void setFlagsForName(const std::string& name, SCNetworkReachabilityFlags flags);
    void setFlagsForAddress(const std::string& address, SCNetworkReachabilityFlags flags);
    // While unreadable, reading flags fails (and reads as 0).
    void setReadable(bool readable);

private:
    std::shared_ptr<FakeReachabilityBackend> backend_;
};
