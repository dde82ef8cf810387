#pragma once
// A sharing kit with a screen to present from: the fresh kit and catalogue
// of SharingStoreFixture, virtual time for animations, a visible key window
// whose root controller the kit presents from, the sharing pages pointed at
// a loopback server that records what the kit asks of it, a recording URL
// opener, and a device that reads as a tablet unless a test says otherwise.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/UIAlertView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"
#include "sharing/SYCoreController.h"
#include "tests/sharing/SharingStoreFixture.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/VirtualClock.h"

class SYNavigationController;

// Hears the shares that start.
class RecordingCoreDelegate final : public SYCoreControllerDelegate {
public:
    std::vector<std::string> services;
    void didInitiateShareForService(const std::string& serviceCode) override { services.push_back(serviceCode); }
};

class SharingUIFixture : public SharingStoreFixture {
protected:
    SharingUIFixture();
    ~SharingUIFixture() override;

    // Lets animations and queued blocks finish.
    void settle();
    // Turns the run loop and moves the clock until `done` holds.
    bool waitFor(const std::function<bool()>& done, double seconds = 10);
    // The controller presented over the root now, or nullptr.
    std::shared_ptr<UIViewController> presented() const;
    std::shared_ptr<SYNavigationController> presentedMenu() const;
    // The alerts on screen, front-most last; and taking them all down.
    static std::vector<std::shared_ptr<UIAlertView>> shownAlerts();
    static void dismissAlerts();
    // The forward page the kit should build for a URL item.
    std::string sharingPage(const std::string& pathAndQuery) const;

    VirtualClock clock_;
    LoopbackHTTPServer server_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIViewController> root_;
    std::shared_ptr<RecordingCoreDelegate> delegate_;
    std::vector<std::string> openedURLs_;
};
