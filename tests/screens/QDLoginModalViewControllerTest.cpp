// The login form over the card grid, against the demo site of the test
// program: a valid, an invalid and a failing login, the password reset, the
// links, Return walking the fields and a reply that comes after the form closed.
#include "screens/QDLoginModalViewController.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "common/QDAuthenticationManager.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/host/HeadlessHost.h"
#include "screens/QDAlertView.h"
#include "screens/QDCustomButton.h"
#include "screens/QDGridViewCell.h"
#include "screens/QDRegisterModalViewController.h"
#include "tests/demo-site/RunningDemoSite.h"
#include "tests/screens/FormsTestSupport.h"
#include "tests/screens/QDCardGridViewControllerTestFixture.h"
#include "tests/screens/ScreensTestSupport.h"
#include "widgets/link_label/LLAttributedLabel.h"
#include "widgets/link_label/LLAttributedLabelDelegate.h"
#include "widgets/progress/PHProgressHUD.h"

namespace {

// Every test starts with the card grid already shown, because the login form is always presented
// from the grid's screen.
class QDLoginModalViewControllerTest : public CardGridTest {
protected:
    void SetUp() override {
        CardGridTest::SetUp();
        showGrid();
        // Each login event, and whether the credentials were kept when it came.
        loginEvents = center->addObserverForName("TrackEvent", nullptr, nullptr, [this](const NSNotification& note) {
            if (note.userInfo().stringValue() == "Login")
                credentialsAtLoginEvent.push_back(QDAuthenticationManager::sharedInstance()->hasCredentials());
        });
    }

    // Opens the form the way the grid's own menu does, lets the presentation settle and returns
    // the presented login form. It can be null, so callers assert on it.
    std::shared_ptr<QDLoginModalViewController> openLogin(bool forgot = false) {
        if (forgot)
            screen->showForgotLogin();
        else
            screen->showLogin();
        settleGrid();
        return presentedForm<QDLoginModalViewController>(screen);
    }
    // Types through the driver into each field in turn, the way a user would, not by setting text.
    void typeCredentials(const std::shared_ptr<QDLoginModalViewController>& form, const Credentials& credentials) {
        typeInto(driver, form->usernameField(), credentials.username);
        typeInto(driver, form->passwordField(), credentials.password);
    }
    // Waits for the form's server call to end (its progress overlay gone).
    bool waitForReply(const std::shared_ptr<QDLoginModalViewController>& form) {
        // The wait ends when any of three things happens: the progress overlay is gone, an alert
        // is up, or nothing is presented any more.
        return waitFor([&] { return !PHProgressHUD::HUDForView(form->view()) || frontAlert() ||
                                    !screen->presentedViewController(); });
    }

    std::shared_ptr<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    NSNotificationToken loginEvents;
    std::vector<bool> credentialsAtLoginEvent;
};

TEST_F(QDLoginModalViewControllerTest, TheHeartAndTheFavouritesOverlayOfALoggedOutUserAskForIt) {
    // The favourite is tapped while logged out, so the form opens with its focus on the login
    // fields and the card's favourite state must not change.
    auto cell = visibleCellAt(0);
    ASSERT_TRUE(cell && cell->card());
    const bool wasFavourite = cell->card()->isFavorited();
    screen->favoriteTappedForCard(cell->card(), *cell);
    settleGrid();
    auto form = presentedForm<QDLoginModalViewController>(screen);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->initialFocus(), QDLoginModalViewController::kFocusLogin);
    EXPECT_EQ(cell->card()->isFavorited(), wasFavourite);
    form->close();
    settleGrid();

    // Favourites without a login: the overlay's link is "login".
    screen->showFavorites();
    // Waits until the grid's overlay is attached, visible and showing error type 3 before its link
    // is tapped.
    ASSERT_TRUE(waitFor([&] { return screen->overlay() && !screen->overlay()->isHidden() &&
                                     screen->overlay()->superview() && screen->overlay()->errorType() == 3; }));
    settleGrid();
    // The overlay's retry link is the one that reads "login" here, and tapping it must present the
    // same login form.
    driver.tapView(screen->overlay()->retryLink());
    settleGrid();
    EXPECT_TRUE(presentedForm<QDLoginModalViewController>(screen));
}

TEST_F(QDLoginModalViewControllerTest, ShowsItsFieldsAndFocusesTheOneAskedFor) {
    auto form = openLogin();
    ASSERT_TRUE(form);
    // The form's container is 350 × 448, and the frames below are measured inside it.
    EXPECT_EQ(form->view()->superview()->bounds().size, CGSizeMake(350, 448));
    // Opening the form logs one view named "/modal/login" with the tracker.
    EXPECT_EQ(tracker->views().back(), "/modal/login");
    EXPECT_TRUE(form->usernameField()->isFirstResponder());
    EXPECT_EQ(form->titleLabel()->text(), "login");

    struct Field {
        const char* name;
        std::shared_ptr<UITextField> field;
        const char* placeholder;
        UIKeyboardType keyboard;
        UIReturnKeyType returnKey;
        bool secure;
        CGRect frame;
    };
    // Every field starts at x 40 and is 270 wide, so its right edge is at 310. The buttons below,
    // at 160 + 150, end on that same edge, and the footer's 418 + 30 reaches the container's 448.
    const std::array<Field, 3> fields{{
        {"user name", form->usernameField(), "username", UIKeyboardTypeEmailAddress, UIReturnKeyNext, false,
         CGRectMake(40, 82, 270, 44)},
        {"password", form->passwordField(), "password", UIKeyboardTypeDefault, UIReturnKeyDone, true,
         CGRectMake(40, 134, 270, 44)},
        {"recovery", form->forgotField(), "username or email address", UIKeyboardTypeEmailAddress, UIReturnKeyDone,
         false, CGRectMake(40, 314, 270, 44)},
    }};
    for (const Field& row : fields) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.field->placeholder(), row.placeholder);
        EXPECT_EQ(row.field->keyboardType(), row.keyboard);
        EXPECT_EQ(row.field->returnKeyType(), row.returnKey);
        EXPECT_EQ(row.field->isSecureTextEntry(), row.secure);
        EXPECT_EQ(row.field->frame(), row.frame);
    }
    // The buttons stand right at the field margin; the footer fills the bottom.
    EXPECT_EQ(form->loginButton()->frame(), CGRectMake(160, 186, 150, 44));
    EXPECT_EQ(form->forgotButton()->frame(), CGRectMake(160, 366, 150, 44));
    EXPECT_EQ(form->footerLabel()->frame(), CGRectMake(0, 418, 350, 30));

    form->close();
    settleGrid();
    auto forgot = openLogin(true);
    ASSERT_TRUE(forgot);
    // Opened through "forgot login", the recovery field takes the focus instead of the user name.
    EXPECT_TRUE(forgot->forgotField()->isFirstResponder());
}

TEST_F(QDLoginModalViewControllerTest, ReturnWalksTheFieldsAndAValidLoginIsKeptAfterOneLoginEvent) {
    // A member whose password differs from the name, so it can be looked for.
    const Credentials member = RunningDemoSite::shared().registerUser("loginform");
    auto form = openLogin();
    ASSERT_TRUE(form);
    typeInto(driver, form->usernameField(), member.username);
    // Return on the user name field, whose key is "next", moves the focus to the password instead
    // of submitting.
    ASSERT_TRUE(driver.pressReturn());
    EXPECT_TRUE(form->passwordField()->isFirstResponder());
    driver.typeText(member.password);
    // A secure field never shows what was typed.
    EXPECT_EQ(form->passwordField()->displayedText().find(member.password), std::string::npos);
    // Return on the password field submits the form, and the form closes once the login succeeds.
    ASSERT_TRUE(driver.pressReturn());
    ASSERT_TRUE(waitFor([&] { return !screen->presentedViewController(); }));

    // One "Login" event, posted before the credentials were kept.
    EXPECT_EQ(credentialsAtLoginEvent, std::vector<bool>{false});
    auto manager = QDAuthenticationManager::sharedInstance();
    EXPECT_TRUE(manager->hasCredentials());
    EXPECT_EQ(manager->username(), member.username);
    EXPECT_EQ(frontAlert(), nullptr);
    // The password went to the keychain only, never to the user defaults.
    const std::string defaults = NSUserDefaults::standardUserDefaults()->dictionaryRepresentation().description();
    EXPECT_EQ(defaults.find(member.password), std::string::npos);
}

TEST_F(QDLoginModalViewControllerTest, AnInvalidLoginSaysSorryAndKeepsTheFormAndItsInputs) {
    auto form = openLogin();
    ASSERT_TRUE(form);
    // tryLogin is called directly, with no Return press, against the demo account with a wrong
    // password.
    typeCredentials(form, {"demo", "not the password"});
    form->tryLogin();
    ASSERT_TRUE(waitForReply(form));
    auto alert = frontAlert();
    ASSERT_TRUE(alert);
    // The site's refusal shows as a "sorry" alert with a single "ok" button. Both fields keep what
    // was typed, and neither credentials nor a "Login" event result.
    EXPECT_EQ(alert->title(), "sorry");
    EXPECT_EQ(alert->message(), "incorrect username and password combination");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "ok");
    EXPECT_EQ(presentedForm<QDLoginModalViewController>(screen), form);
    EXPECT_EQ(form->usernameField()->text(), "demo");
    EXPECT_EQ(form->passwordField()->text(), "not the password");
    EXPECT_FALSE(QDAuthenticationManager::sharedInstance()->hasCredentials());
    EXPECT_TRUE(credentialsAtLoginEvent.empty());
}

TEST_F(QDLoginModalViewControllerTest, AFailingLoginShowsTheErrorWithoutTitleAndStaysOpen) {
    // The next single "test_login" request fails with status 500.
    RunningDemoSite::shared().site().failNextRequests("test_login", 1, 500);
    auto form = openLogin();
    ASSERT_TRUE(form);
    typeCredentials(form, RunningDemoSite::demoAccount());
    form->tryLogin();
    ASSERT_TRUE(waitForReply(form));
    auto alert = frontAlert();
    ASSERT_TRUE(alert);
    // A failing request shows an alert with no title and some message, and it is counted once
    // among the tracker's exceptions, unlike the refusal in the test above.
    EXPECT_EQ(alert->title(), std::nullopt);
    EXPECT_FALSE(alert->message().value_or("").empty());
    EXPECT_EQ(tracker->exceptions().size(), 1u);
    EXPECT_EQ(presentedForm<QDLoginModalViewController>(screen), form);
    EXPECT_FALSE(QDAuthenticationManager::sharedInstance()->hasCredentials());
    EXPECT_TRUE(credentialsAtLoginEvent.empty());
}

TEST_F(QDLoginModalViewControllerTest, RecoveryAsksOnlyWithTextAndReportsTheSitesAnswer) {
    auto form = openLogin(true);
    ASSERT_TRUE(form);
    // Counts the recovery requests the site had before this test, so the check at the end is
    // relative to it.
    const int asked = siteReceived("POST", "forgot_password");
    // With an empty recovery field nothing is sent: no request, no progress overlay, no alert.
    form->recoverPassword();
    settleGrid();
    EXPECT_EQ(siteReceived("POST", "forgot_password"), asked);
    EXPECT_FALSE(PHProgressHUD::HUDForView(form->view()));
    EXPECT_EQ(frontAlert(), nullptr);

    // An address the site does not know: the site's words, the form stays.
    typeInto(driver, form->forgotField(), "nobody@example.net");
    // Return in the recovery field submits it, just as Return on the password field submits a
    // login.
    ASSERT_TRUE(driver.pressReturn());
    ASSERT_TRUE(waitForReply(form));
    auto refusal = frontAlert();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->title(), "sorry");
    EXPECT_EQ(refusal->message(), "we could not find an account with that email address.");
    EXPECT_EQ(presentedForm<QDLoginModalViewController>(screen), form);
    dismissAlerts();

    // A registered address: the site sends its mail and the form closes.
    form->forgotField()->setText("demo@demo.invalid");
    // The form closes first, and then the "check email" alert is shown over the grid.
    form->recoverPassword();
    ASSERT_TRUE(waitFor([&] { return !screen->presentedViewController(); }));
    auto sent = frontAlert();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->title(), "check email");
    EXPECT_EQ(sent->message(), "check email to reset password");
    // Two requests in all: the refused address and the accepted one. The empty attempt sent
    // nothing.
    EXPECT_EQ(siteReceived("POST", "forgot_password"), asked + 2);
}

TEST_F(QDLoginModalViewControllerTest, AReplyAfterTheFormClosedIsIgnored) {
    auto& site = RunningDemoSite::shared().site();
    // The site holds the next login reply until it is released, so the form can be closed while
    // the request is still open.
    site.holdNextRequest("test_login");
    auto form = openLogin();
    ASSERT_TRUE(form);
    typeCredentials(form, RunningDemoSite::demoAccount());
    form->tryLogin();
    // Waiting until the site holds the request makes sure it is already in flight before the form
    // closes.
    ASSERT_TRUE(waitFor([&] { return site.isHolding("test_login"); }));
    form->close();
    settleGrid();
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    std::weak_ptr<QDLoginModalViewController> closed = form;
    // Drops the test's own reference, so the reply finds no form still kept alive by the test.
    form.reset();

    // Waiting for the answer count to rise makes sure the held reply was sent before the checks
    // below run.
    const int answered = siteAnswered("GET", "test_login");
    site.release("test_login");
    ASSERT_TRUE(waitFor([&] { return siteAnswered("GET", "test_login") > answered; }));
    settleGrid();
    // The late reply leaves no trace: no alert, no stored credentials, no "Login" event and no
    // form presented again.
    EXPECT_EQ(frontAlert(), nullptr);
    EXPECT_FALSE(QDAuthenticationManager::sharedInstance()->hasCredentials());
    EXPECT_TRUE(credentialsAtLoginEvent.empty());
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    (void)closed;
}

TEST_F(QDLoginModalViewControllerTest, TheLinksLeadToRegistrationAndToTheHelpPage) {
    auto form = openLogin();
    ASSERT_TRUE(form);
    // The header carries a single link. Calling its delegate directly with a null URL still
    // presents the registration form, so the link does not depend on the URL it is given.
    ASSERT_EQ(form->headerLabel()->links().size(), 1u);
    form->headerLabel()->delegate()->didSelectLinkWithURL(*form->headerLabel(), nullptr);
    settleGrid();
    EXPECT_TRUE(presentedForm<QDRegisterModalViewController>(screen));
    // Closes the registration form so a fresh login form can be opened below.
    screen->dismissViewControllerAnimated(false);
    settleGrid();

    std::vector<std::string> opened;
    // The observer checks, at the very moment the page is opened, that the form has already gone.
    // It records the address from the notification's userInfo.
    auto browser = center->addObserverForName("OpenInEmbeddedWebView", nullptr, nullptr,
                                              [&](const NSNotification& note) {
                                                  // Only once the form has gone.
                                                  EXPECT_EQ(screen->presentedViewController(), nullptr);
                                                  opened.push_back(note.userInfo().stringValue());
                                              });
    form = openLogin();
    ASSERT_TRUE(form);
    // The footer's link opens only the help page, reported once.
    form->footerLabel()->delegate()->didSelectLinkWithURL(*form->footerLabel(), nullptr);
    settleGrid();
    EXPECT_EQ(opened, std::vector<std::string>{"https://quindara.test/faqs"});
}

// The form as it shows (login-form.png in the screenshot folder): the
// header's and the footer's link lines sit in the middle of their rows.
TEST_F(QDLoginModalViewControllerTest, TheLinkRowsShowTheirLineInTheMiddle) {
    auto form = openLogin();
    ASSERT_TRUE(form);
    const auto shot = HeadlessHost::screenshot(1);
    ASSERT_TRUE(shot);
    HeadlessHost::writeScreenshot(screenshotFolder() + "/login-form.png", 1);
    struct Row {
        const char* name;
        std::shared_ptr<LLAttributedLabel> label;
        bool (*isInk)(uint32_t);
    };
    // Each label is checked against its own background: dark ink on the light header, white ink on
    // the footer's band.
    const Row rows[] = {
        {"header: dark text on the light form", form->headerLabel(), isDarkInk},
        {"footer: white text on its band", form->footerLabel(), isWhiteInk},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CGRect band = row.label->convertRectToView(row.label->bounds(), nullptr);
        // Bands shorter than 30 points are refused before the ink is measured.
        ASSERT_GE(band.size.height, 30);
        const InkRows ink = inkRows(*shot, band, row.isInk);
        ASSERT_GT(ink.count, 0);
        // The text may sit at most 6 points off the band's middle. The message prints the text
        // rows and the band's edges.
        EXPECT_LE(std::abs(ink.imbalance(band)), 6) << "text rows " << ink.firstRow << " to " << ink.lastRow
                                                    << " in " << CGRectGetMinY(band) << " to " << CGRectGetMaxY(band);
    }
}

}  // namespace
