/*
 * Checks the error handler that turns a failure into an alert. It hides a given progress overlay
 * and shows a QDAlertView on the shared BlockBackground with a title, a message and a single "ok"
 * button, then returns that alert. The fixture gives each test a key window with a screen view and
 * closes any alert still up. The message is the error's own words if it has any, else the caller's
 * plain sentence, else QDErrorHandlerGeneralMessage.
 */
#include "screens/QDErrorHandler.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "common/QDError.h"
#include "platform/foundation/NSError.h"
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
        // QDAlertView::shownAlerts is reached through the class, and a test expects it empty, so
        // an alert left showing here could be seen by later tests.
        if (alert && alert->isShown()) alert->dismissWithClickedButtonIndex(0, false);
        window->setHidden(true);
        UITestFixture::TearDown();
    }

    void expectAlert(const std::string& title, const std::string& message) {
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->isShown());
        ASSERT_NE(alert->view(), nullptr);
        // The alert's view hangs on the shared BlockBackground, not on the window or the screen
        // view.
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
    // settle lets the overlay's hiding run before its alpha is read.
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

    // A null error with an empty title: the title stays "" and the general message fills in.
    alert = QDErrorHandler::handleError(nullptr, "", nullptr);
    expectAlert("", QDErrorHandlerGeneralMessage);
}

// What a person reads: the error's own words when it has any, else a plain
// sentence (the caller's, or a general one), never a domain and a code.
TEST_F(QDErrorHandlerTest, AnErrorWithoutWordsForAPersonShowsAPlainSentence) {
    struct Row {
        const char* name;
        std::shared_ptr<NSError> error;
        std::optional<std::string> plainMessage;
        std::string shown;
    };
    // Whitespace-only words count as none, so the plain sentence shows. A bare error of a named
    // domain with no plain sentence gives the general message, never the domain's text. An error's
    // localized description wins over the plain sentence.
    const std::array rows = {
        Row{"a refusal in the site's words", QDError::errorWithMessage("that name is taken"), "not saved.",
            "that name is taken"},
        Row{"a refusal without words", QDError::errorWithMessage(""), "not saved.", "not saved."},
        Row{"a refusal of blanks", QDError::errorWithMessage(" \n "), "not saved.", "not saved."},
        Row{"a bare error of the empty domain", NSError::errorWithDomain("", 0), "not saved.", "not saved."},
        Row{"a bare error of a named domain", NSError::errorWithDomain("bad email", 0), std::nullopt,
            QDErrorHandlerGeneralMessage},
        Row{"an error that describes itself",
            NSError::errorWithDomain("NSURLErrorDomain", -1001,
                                     Value::dictionary({{NSLocalizedDescriptionKey, Value("The request timed out.")}})),
            "not saved.", "The request timed out."},
        Row{"no error at all", nullptr, "not saved.", "not saved."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // No title (nullopt) and no overlay; only the error and the plain sentence vary. The title
        // comes back as nullopt, unlike the "" passed in the test above.
        alert = QDErrorHandler::handleError(row.error, std::nullopt, nullptr, row.plainMessage);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), std::nullopt);
        EXPECT_EQ(alert->message(), row.shown);
        alert->dismissWithClickedButtonIndex(0, false);
    }
}

}  // namespace
