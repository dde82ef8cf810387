#include "tests/sharing/SharingUIFixture.h"

#include <functional>

#include "platform/foundation/NSRunLoop.h"
#include "platform/ui/UIAlertOverlay.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIView.h"
#include "sharing/SYNavigationController.h"
#include "tests/support/LoadsInFlight.h"
#include "tests/support/RunLoopSpinning.h"

SharingUIFixture::SharingUIFixture() {
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiomPad);
    // Replies with a small HTML page, so a share that opens this forward offer gets a 200 from the
    // loopback server.
    server_.reply("/oexchange/0.8/forward/stumbleupon/offer", {200, "OK", {{"Content-Type", "text/html"}}, "<p>share</p>"});
    core()->setSharingServiceBaseURL("http://127.0.0.1:" + std::to_string(server_.port()));
    delegate_ = std::make_shared<RecordingCoreDelegate>();
    core()->setDelegate(delegate_);
    // Every opened URL is recorded and reported as opened. The lambda captures this, so the
    // destructor clears the opener.
    UIApplication::sharedApplication()->setURLOpener([this](const std::string& url) {
        openedURLs_.push_back(url);
        return true;
    });
    window_ = std::make_shared<UIWindow>(CGRectMake(0, 0, 768, 1024));
    root_ = std::make_shared<UIViewController>();
    window_->setRootViewController(root_);
    window_->makeKeyAndVisible();
    settle();
}

SharingUIFixture::~SharingUIFixture() {
    dismissAlerts();
    if (auto popover = core()->popoverController()) popover->dismissPopoverAnimated(false);
    if (root_->presentedViewController()) root_->dismissViewControllerAnimated(false);
    // Lets the dismissals finish before the wait for outstanding loads.
    settle();
    // The kit's requests (a share's tracking ping among them) end while the
    // loopback server still answers, not in the next test.
    EXPECT_TRUE(spinMainRunLoopUntilLoadsEnd()) << "loads still on their way";
    // The window is hidden and the opener removed before the fixture's members go away.
    window_->setHidden(true);
    UIApplication::sharedApplication()->setURLOpener(nullptr);
    settle();
}

void SharingUIFixture::settle() {
    // 120 steps of 1/60 s move virtual time on by two seconds. Each step runs the loop once with
    // distantPast, which handles what is ready and does not wait.
    for (int i = 0; i < 120; ++i) {
        clock_.advance(1.0 / 60);
        NSRunLoop::mainRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::distantPast());
    }
}

bool SharingUIFixture::waitFor(const std::function<bool()>& done, double seconds) {
    // Network replies come in real time; each round waits for input briefly.
    for (int round = 0; round < seconds * 100; ++round) {
        if (done()) return true;
        spinMainRunLoopUntil(done, 0.01);
        clock_.advance(1.0 / 60);
    }
    // One last check after the final round, so a condition that became true during it still
    // counts.
    return done();
}

std::shared_ptr<UIViewController> SharingUIFixture::presented() const { return root_->presentedViewController(); }

std::shared_ptr<SYNavigationController> SharingUIFixture::presentedMenu() const {
    return std::dynamic_pointer_cast<SYNavigationController>(presented());
}

std::vector<std::shared_ptr<UIAlertView>> SharingUIFixture::shownAlerts() {
    std::vector<std::shared_ptr<UIAlertView>> alerts;
    std::function<void(const std::shared_ptr<UIView>&)> collect = [&](const std::shared_ptr<UIView>& view) {
        // The walk does not descend into an alert's own subviews, and an alert that is not visible
        // is skipped.
        if (auto alert = std::dynamic_pointer_cast<UIAlertView>(view)) {
            if (alert->isVisible()) alerts.push_back(alert);
            return;
        }
        for (const auto& subview : view->subviews()) collect(subview);
    };
    // Only the alert overlay window is searched; with no overlay window the list stays empty.
    if (const auto& overlay = UIAlertOverlay::shared().window()) collect(overlay);
    return alerts;
}

void SharingUIFixture::dismissAlerts() {
    // Button 0 without animation, for each visible alert.
    for (const auto& alert : shownAlerts()) alert->dismissWithClickedButtonIndex(0, false);
}

std::string SharingUIFixture::sharingPage(const std::string& pathAndQuery) const { return server_.URL(pathAndQuery); }
