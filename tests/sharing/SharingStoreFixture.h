#pragma once
// A fresh sharing kit for each test: a temporary home (so a fresh caches
// folder and user defaults), the main bundle pointed at the seed bundle drawn
// at build time, the network reported reachable, and a new core controller.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/coredata/NSManagedObject.h"
#include "platform/system/SCNetworkReachabilityFake.h"
#include "sharing/SYCoreController.h"
#include "tests/support/TemporaryHome.h"

class SharingStoreFixture : public ::testing::Test {
protected:
    SharingStoreFixture();
    ~SharingStoreFixture() override;

    std::shared_ptr<SYCoreController> core() const { return SYCoreController::sharedInstance(); }
    // "code:Name" of every service by name, read from a fresh context.
    std::vector<std::string> storedServices() const;
    NSManagedObjectPtr service(const std::string& code) const;
    // The codes of the favourites in menu order.
    static std::vector<std::string> codesOf(const std::optional<std::vector<NSManagedObjectPtr>>& favourites);

    TemporaryHome home_;
    SCNetworkReachabilityFake reachability_;

private:
    std::optional<std::string> previousBundle_;
};
