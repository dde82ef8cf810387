#pragma once
// Internal to reachability: where flags come from and who tells of changes.
// The machine's back end reads interfaces and routes; a test's fake answers
// from what the test set. Both are safe from any thread.

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/SCNetworkReachability.h"

struct ReachabilityTarget {
    bool isName = false;
    std::string name;
    sockaddr_storage address{};
};

// Stops its watch when destroyed.
class ReachabilityWatch {
public:
    virtual ~ReachabilityWatch() = default;
};

class ReachabilityBackend {
public:
    virtual ~ReachabilityBackend() = default;

    virtual bool flagsFor(const ReachabilityTarget& target, SCNetworkReachabilityFlags* flags) = 0;
    // Calls `changed` on `loop`'s thread, in `modes`, when the network set-up
    // may have changed; nullptr when changes cannot be watched.
    virtual std::unique_ptr<ReachabilityWatch> watch(const std::shared_ptr<NSRunLoop>& loop,
                                                     const std::vector<std::string>& modes,
                                                     std::function<void()> changed) = 0;

    // The fake when a test installed one, else the machine's.
    static std::shared_ptr<ReachabilityBackend> current();
    static void installFake(std::shared_ptr<ReachabilityBackend> fake);
};

// The machine's back end (Linux).
std::shared_ptr<ReachabilityBackend> LinuxReachabilityBackend();
