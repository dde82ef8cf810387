/*
 * Drives CWAlertViewPresenter in a real key window. It shows the crash-report permission alert,
 * checks the button indices reported (cancel at 0, the others after it), clicks a button through
 * to the click callback, and checks that a system cancel reaches the cancel callback and not the
 * click callback. A PNG snapshot of the alert overlay is written into a temporary home for
 * inspection.
 */
#include "crash/CWAlertViewPresenter.h"

#include <gtest/gtest.h>

#include "platform/graphics/UIImage.h"
#include "platform/ui/UIAlertOverlay.h"
#include "platform/ui/UIAlertView.h"
#include "tests/platform/ui/UITestFixture.h"
#include "tests/support/TemporaryHome.h"

namespace {

class AlertViewPresenter : public UITestFixture {
protected:
    // Each test gets its own key window for the alert to appear over.
    void SetUp() override { window = makeKeyWindow(); }

    CWPermissionAlert permissionAlert() const {
        return CWPermissionAlert{"Send Crash Report?",
                                 "Looks like we crashed! Please help us fix the problem by sending a crash report.",
                                 "Don't Send",
                                 {"Send", "Always Send"}};
    }

    TemporaryHome home;
    std::shared_ptr<UIWindow> window;
    CWAlertViewPresenter presenter;
    std::vector<long> clicks;
    int cancels = 0;
};

}  // namespace

TEST_F(AlertViewPresenter, ButtonsAreReportedByIndexAndTheAlertGoes) {
    auto indices = presenter.presentAlert(
        permissionAlert(), [this](long index) { clicks.push_back(index); }, [this] { ++cancels; });
    // "Don't Send" is the cancel button at index 0, and the two other titles follow at 1 and 2, as
    // the title checks below confirm.
    EXPECT_EQ(indices.cancelButtonIndex, 0);
    EXPECT_EQ(indices.otherButtonIndices, (std::vector<long>{1, 2}));
    auto alert = presenter.currentAlert();
    ASSERT_NE(alert, nullptr);
    settle();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Don't Send");
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "Always Send");

    // A picture to look at when the alert's look is in question.
    const std::string shot = home.path() + "/crash-permission-alert.png";
    auto image = UIAlertOverlay::shared().window()->snapshotImage();
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(UIImagePNGRepresentation(image)->writeToFile(shot, true));

    // Clicking index 2 reports exactly 2 to the click callback and clears currentAlert.
    alert->clickButtonAtIndex(2);
    settle();
    EXPECT_EQ(clicks, std::vector<long>{2});
    EXPECT_EQ(presenter.currentAlert(), nullptr);
}

TEST_F(AlertViewPresenter, SystemCancelIsNoTapOnDontSend) {
    presenter.presentAlert(permissionAlert(), [this](long index) { clicks.push_back(index); }, [this] { ++cancels; });
    settle();
    // A cancel from the system reaches only the cancel callback, so it is not counted as a tap on
    // Don't Send.
    presenter.currentAlert()->cancel();
    settle();
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(clicks.empty());
}
