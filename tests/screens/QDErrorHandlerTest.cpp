#include "screens/QDErrorHandler.h"

#include <gtest/gtest.h>

#include "common/QDError.h"
#include "platform/ui/UIWindow.h"
#include "screens/BlockBackground.h"
#include "screens/QDAlertView.h"
#include "tests/platform/ui/UITestFixture.h"
#include "widgets/progress/PHProgressHUD.h"

namespace {

class QDErrorHandlerTest : public UITestFixture {
protected:
    void SetUp() override {
        window = makeKeyWindow();
        screen = std::make_shared<UIView>(window->bounds());
        window->addSubview(screen);
    }
    void TearDown() override {
        if (alert && alert->isShown()) alert->dismissWithClickedButtonIndex(0, false);
        window->setHidden(true);
        UITestFixture::TearDown();
    }

    void expectAlert(const std::string& title, const std::string& message) {
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->isShown());
        ASSERT_NE(alert->view(), nullptr);
        EXPECT_EQ(alert->view()->superview(), BlockBackground::sharedInstance());
        EXPECT_EQ(alert->title(), title);
        EXPECT_EQ(alert->message(), message);
        ASSERT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "ok");
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> screen;
    std::shared_ptr<QDAlertView> alert;
};

TEST_F(QDErrorHandlerTest, HidesTheProgressOverlayAndShowsTheErrorsTextWithOk) {
    auto hud = PHProgressHUD::showHUDAddedTo(screen, false);
    alert = QDErrorHandler::handleError(QDError::errorWithMessage("that name is taken"), "register failed", hud);
    expectAlert("register failed", "that name is taken");
    settle();
    // Hidden, it no longer shows (it stays in the view unless told to leave).
    EXPECT_EQ(hud->alpha(), 0);

    // The button only closes the alert.
    alert->dismissWithClickedButtonIndex(0, false);
    settle();
    EXPECT_FALSE(alert->isShown());
    EXPECT_TRUE(QDAlertView::shownAlerts().empty());
}

TEST_F(QDErrorHandlerTest, WithoutProgressOverlayOrErrorStillShowsTheAlert) {
    alert = QDErrorHandler::handleError(QDError::errorWithMessage("no connection"), "login failed", nullptr);
    expectAlert("login failed", "no connection");
    alert->dismissWithClickedButtonIndex(0, false);

    alert = QDErrorHandler::handleError(nullptr, "", nullptr);
    expectAlert("", "");
}

}  // namespace
