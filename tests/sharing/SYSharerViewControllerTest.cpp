// The native sharer screen: the mail road, the screen's life around a
// share, and the system version test that picks roads.
#include "sharing/SYSharerViewController.h"

#include <array>

#include <gtest/gtest.h>

#include "platform/system/MailHandOff.h"
#include "sharing/SYNavigationController.h"
#include "sharing/SharelySDK.h"
#include "tests/sharing/SharingUIFixture.h"

namespace {

class SYSharerViewControllerTest : public SharingUIFixture {
protected:
    // Clears the fake launcher and turns the hand-off off again, so no test inherits the recorder
    // or the enabled state that another test set.
    ~SYSharerViewControllerTest() override {
        MailHandOff::setLauncher(nullptr);
        MailHandOff::setEnabled(false);
    }

    // Returns null either when no menu is presented or when the menu's top screen is not a
    // SYSharerViewController, so callers can use it as a plain "is the sharer showing" check.
    std::shared_ptr<SYSharerViewController> screen() const {
        auto menu = presentedMenu();
        return menu ? std::dynamic_pointer_cast<SYSharerViewController>(menu->topViewController()) : nullptr;
    }
};

}  // namespace

TEST_F(SYSharerViewControllerTest, TheMailRoadComposesTheItemAndClosesTheKitWhenDone) {
    std::vector<std::vector<std::string>> launches;
    MailHandOff::setEnabled(true);
    // Each launch is recorded and reported as successful; the mailto URL the checks below read is
    // the last argument of the first recorded launch.
    MailHandOff::setLauncher([&](const std::vector<std::string>& argv) {
        launches.push_back(argv);
        return true;
    });
    SharelySDK::shareURL("http://site.test/card/7?a=1&b=2", "mailto", "Pie <3", "Fresh & warm");
    std::shared_ptr<SYSharerViewController> shown;
    // The screen is caught inside the wait, while it is still showing, because once the mail is
    // handed over the kit's screen closes and screen() would return null from then on.
    ASSERT_TRUE(waitFor([&] {
        if (!shown) shown = screen();
        return !launches.empty();
    })) << "the composer opened and handed the mail over";
    ASSERT_TRUE(waitFor([&] { return presented() == nullptr; })) << "the kit's screen closes when the mail is done";
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->finishSharing());
    // Coming back does not compose the mail again.
    shown->viewDidAppear(false);
    settle();
    ASSERT_EQ(launches.size(), 1u);
    const std::string mailto = launches.front().back();
    // The subject arrives percent-encoded, with the space as %20 and "<" as %3C; the body check
    // below expects "&" as %26 and every reserved character of the URL encoded in the same way.
    EXPECT_NE(mailto.find("subject=Pie%20%3C3"), std::string::npos) << mailto;
    // The HTML body keeps the item's texts as text.
    EXPECT_NE(mailto.find("Fresh%20%26%20warm%3A%20http%3A%2F%2Fsite.test%2Fcard%2F7%3Fa%3D1%26b%3D2"), std::string::npos)
        << mailto;
    // The delegate is told about exactly one share, on the "mailto" service.
    EXPECT_EQ(delegate_->services, std::vector<std::string>{"mailto"});
}

// The mail hand-off is never enabled here, so composing fails; the screen stays, shows one error
// alert and reports that sharing has not finished.
TEST_F(SYSharerViewControllerTest, WithoutMailTheUserIsToldAndTheScreenStays) {
    SharelySDK::shareURL("http://site.test/card/7", "mailto", "Pie", "");
    settle();
    auto alerts = shownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front()->title(), "Error");
    EXPECT_EQ(alerts.front()->message(), "The device is not configured for sending email");
    ASSERT_TRUE(screen());
    EXPECT_FALSE(screen()->finishSharing());
}

// The device version, 7.1, is compared with each row one dotted number at a time. "7.10" is newer
// because 10 > 1. "10.0" is newer because 10 > 7, even though it would sort before "7.1" as text.
// "7" is not above 7.1, so that row is false.
TEST(SYSharerViewController, SystemVersionsCompareNumberByNumber) {
    // The device reports 7.1.
    struct Case {
        const char* version;
        bool below;
    };
    const std::array cases{Case{"5.0", false}, Case{"6.0", false}, Case{"7.1", false}, Case{"7.1.1", true},
                           Case{"7.10", true}, Case{"10.0", true},  Case{"7", false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.version);
        EXPECT_EQ(SYSharerViewController::systemVersionIsBelow(row.version), row.below);
    }
}
