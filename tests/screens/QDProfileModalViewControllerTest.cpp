// The profile form over the card grid, against the demo site of the test
// program, each test with an account of its own: loading, the colour rules
// as typed, updates that send only what changed, a new password kept for the
// next requests, and refusals and failures that keep the form open.
#include "screens/QDProfileModalViewController.h"

#include <gtest/gtest.h>

#include <array>

#include "common/QDAuthenticationManager.h"
#include "common/QDQuindaraAPIClient.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSOperationQueue.h"
#include "platform/graphics/CTStringAttributes.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "screens/QDAlertView.h"
#include "screens/QDCustomButton.h"
#include "screens/QDRoundSwitch.h"
#include "tests/demo-site/RunningDemoSite.h"
#include "tests/screens/FormsTestSupport.h"
#include "tests/screens/QDCardGridViewControllerTestFixture.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "widgets/link_label/LLAttributedLabel.h"
#include "widgets/progress/PHProgressHUD.h"

namespace {

// Colours are packed as 0xRRGGBBAA.
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xDB0000FF;  // 219/255

// Each test registers a fresh demo-site user, logs in and shows the card grid, so no test sees
// another's profile changes.
class QDProfileModalViewControllerTest : public CardGridTest {
protected:
    void SetUp() override {
        CardGridTest::SetUp();
        member = RunningDemoSite::shared().registerUser("profileform");
        logIn(member.username, member.password);
        showGrid();
        // Counts every AuthenticationChanged notification, so tests can tell whether the form
        // logged in again.
        loginChanges = NSNotificationCenter::defaultCenter()->addObserverForName(
            "AuthenticationChanged", nullptr, nullptr, [this](const NSNotification&) { ++authenticationChanges; });
    }

    // With waitForProfile false, the form is returned as soon as it is presented, before its
    // profile has loaded. Otherwise the call waits until the profile has loaded or an alert has
    // appeared.
    std::shared_ptr<QDProfileModalViewController> openProfile(bool waitForProfile = true) {
        screen->showProfile();
        settleGrid();
        auto form = presentedForm<QDProfileModalViewController>(screen);
        if (form && waitForProfile) {
            EXPECT_TRUE(waitFor([&] { return form->originalProfile() || frontAlert(); }));
            settleGrid();
        }
        return form;
    }
    // Until the update ended in an alert or in the form's dismissal.
    bool waitForUpdate() {
        // Returns false only if neither an alert nor the dismissal came before the wait timed out.
        const bool ended = waitFor([&] { return frontAlert() || !screen->presentedViewController(); });
        settleGrid();
        return ended;
    }
    // Whether the site takes the pair as a login now.
    bool siteAccepts(const Credentials& who) {
        // A missing reply counts as not accepted.
        auto reply = RunningDemoSite::shared().get("test_login", &who);
        return reply && firstText(reply->body, "valid_login") == "1";
    }

    Credentials member;
    NSNotificationToken loginChanges;
    int authenticationChanges = 0;
};

// The profile request is held by the site, so while it loads the update button is disabled and
// updateProfile posts nothing. The POST count taken before is unchanged after release.
TEST_F(QDProfileModalViewControllerTest, LoadsTheProfileAndOnlyThenAllowsAnUpdate) {
    auto& site = RunningDemoSite::shared().site();
    site.holdNextRequest("profile");
    auto form = openProfile(false);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->view()->superview()->bounds().size, CGSizeMake(510, 500));
    EXPECT_EQ(tracker->views().back(), "/modal/profile");
    ASSERT_TRUE(waitFor([&] { return site.isHolding("profile"); }));
    // Return in a field while loading sends nothing either.
    EXPECT_FALSE(form->updateButton()->isEnabled());
    const int updates = siteReceived("POST", "profile");
    form->updateProfile();
    site.release("profile");
    ASSERT_TRUE(waitFor([&] { return form->originalProfile() != nullptr; }));
    settleGrid();
    EXPECT_EQ(siteReceived("POST", "profile"), updates);
    EXPECT_TRUE(form->updateButton()->isEnabled());

    EXPECT_EQ(form->emailField()->text(), member.username + "@example.com");
    EXPECT_TRUE(colorIs(form->emailField()->backgroundColor(), kWhite));
    EXPECT_FALSE(form->emailMeSwitch()->isOn());
    EXPECT_FALSE(form->publicFavoritesSwitch()->isOn());
    EXPECT_EQ(form->emailMeSwitch()->frame().size, CGSizeMake(65, 27));
    // "username: " in bold, the name in regular type, both at 16 points.
    auto text = form->usernameLabel()->attributedText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), "username: " + member.username);
    // "username: " is 10 characters long, so index 9 is its last bold character and index 10 is
    // the first character of the name.
    auto fontAt = [&](CFIndex index) {
        return std::dynamic_pointer_cast<UIFont>(text->attributeAtIndex(kCTFontAttributeName, index).object());
    };
    ASSERT_TRUE(fontAt(0) && fontAt(10));
    EXPECT_EQ(fontAt(0)->fontName(), "Lato-Bold");
    EXPECT_EQ(fontAt(9)->fontName(), "Lato-Bold");
    EXPECT_EQ(fontAt(10)->fontName(), "Lato-Regular");
    EXPECT_EQ(fontAt(0)->pointSize(), 16);
    EXPECT_EQ(fontAt(10)->pointSize(), 16);
}

// The e-mail field is red while its text is not a full address, including when it is empty. The
// second password field is red while it differs from the first.
TEST_F(QDProfileModalViewControllerTest, ColoursFollowTheTyping) {
    auto form = openProfile();
    ASSERT_TRUE(form);
    form->emailField()->setText("");
    typeInto(driver, form->emailField(), "ann@exa");
    EXPECT_TRUE(colorIs(form->emailField()->backgroundColor(), kRed));
    driver.typeText("mple.com");
    EXPECT_TRUE(colorIs(form->emailField()->backgroundColor(), kWhite));
    ASSERT_TRUE(form->emailField()->clear());
    EXPECT_TRUE(colorIs(form->emailField()->backgroundColor(), kRed));

    EXPECT_TRUE(colorIs(form->passwordField2()->backgroundColor(), kWhite));
    typeInto(driver, form->passwordField1(), "n");
    EXPECT_TRUE(colorIs(form->passwordField2()->backgroundColor(), kRed));
    typeInto(driver, form->passwordField2(), "n");
    EXPECT_TRUE(colorIs(form->passwordField2()->backgroundColor(), kWhite));
    EXPECT_TRUE(colorIs(form->passwordField1()->backgroundColor(), kWhite));
}

// Toggling one switch sends only the two switch values, closes the form without an alert, and does
// not log in again.
TEST_F(QDProfileModalViewControllerTest, ASwitchAloneSendsTheChoicesOnlyAndClosesWithoutANewLogin) {
    auto form = openProfile();
    ASSERT_TRUE(form);
    form->publicFavoritesSwitch()->setOn(true);
    form->updateProfile();
    ASSERT_TRUE(waitForUpdate());
    EXPECT_EQ(frontAlert(), nullptr);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    const auto request = lastSiteRequest("POST", "profile");
    EXPECT_EQ(request.path, "/api/profile");
    EXPECT_EQ(request.form, (std::map<std::string, std::string>{{"public_favorites", "1"}, {"email_me", "0"}}));
    EXPECT_EQ(authenticationChanges, 0);
}

TEST_F(QDProfileModalViewControllerTest, ANewPasswordIsSentSealedAndKeptForTheNextRequests) {
    auto form = openProfile();
    ASSERT_TRUE(form);
    typeInto(driver, form->passwordField1(), "a new secret");
    // Return in the first password field moves to the second; return there submits the form.
    ASSERT_TRUE(driver.pressReturn());
    EXPECT_TRUE(form->passwordField2()->isFirstResponder());
    driver.typeText("a new secret");
    ASSERT_TRUE(driver.pressReturn());
    ASSERT_TRUE(waitForUpdate());
    EXPECT_EQ(frontAlert(), nullptr);
    EXPECT_EQ(screen->presentedViewController(), nullptr);

    const auto request = lastSiteRequest("POST", "profile");
    // The password travels only as a sealed field, and the unchanged e-mail is not sent.
    EXPECT_EQ(request.sealedFields, (std::map<std::string, std::string>{{"password", "a new secret"}}));
    EXPECT_EQ(request.form.count("email"), 0u);
    // Logged in again, under the same name, with the new password.
    EXPECT_EQ(authenticationChanges, 1);
    auto manager = QDAuthenticationManager::sharedInstance();
    EXPECT_TRUE(manager->hasCredentials());
    EXPECT_EQ(manager->username(), member.username);
    EXPECT_TRUE(siteAccepts({member.username, "a new secret"}));
    // The next request of the application is accepted with the kept password.
    screen->showProfile();
    settleGrid();
    auto again = presentedForm<QDProfileModalViewController>(screen);
    ASSERT_TRUE(again);
    ASSERT_TRUE(waitFor([&] { return again->originalProfile() || frontAlert(); }));
    EXPECT_EQ(frontAlert(), nullptr);
}

// Neither mismatched passwords nor an invalid address posts anything or raises an alert, and the
// same form stays presented.
TEST_F(QDProfileModalViewControllerTest, MismatchedOrInvalidInputSendsNothing) {
    auto form = openProfile();
    ASSERT_TRUE(form);
    const int updates = siteReceived("POST", "profile");
    typeInto(driver, form->passwordField1(), "one");
    typeInto(driver, form->passwordField2(), "two");
    form->updateProfile();
    settleGrid();
    form->passwordField1()->setText("");
    form->emailField()->setText("not an address");
    form->updateProfile();
    settleGrid();
    EXPECT_EQ(siteReceived("POST", "profile"), updates);
    EXPECT_EQ(frontAlert(), nullptr);
    EXPECT_EQ(presentedForm<QDProfileModalViewController>(screen), form);
}

// On refusal, the site's own message appears in an untitled alert. The form stays open with the
// typed address intact.
TEST_F(QDProfileModalViewControllerTest, ARefusedChangeShowsTheSitesWordsAndStaysOpen) {
    auto form = openProfile();
    ASSERT_TRUE(form);
    // The demo account's address belongs to another account.
    form->emailField()->setText("demo@demo.invalid");
    form->updateProfile();
    ASSERT_TRUE(waitForUpdate());
    auto alert = frontAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), std::nullopt);
    EXPECT_EQ(alert->message(), "that email address belongs to another account.");
    EXPECT_EQ(presentedForm<QDProfileModalViewController>(screen), form);
    EXPECT_EQ(form->emailField()->text(), "demo@demo.invalid");
    EXPECT_EQ(lastSiteRequest("POST", "profile").form.at("email"), "demo@demo.invalid");
}

TEST_F(QDProfileModalViewControllerTest, AProfileThatCannotLoadLeavesTheFormEmptyAndUnsendable) {
    // One profile load fails with status 500.
    RunningDemoSite::shared().site().failNextRequests("profile", 1, 500);
    auto form = openProfile();
    ASSERT_TRUE(form);
    auto alert = frontAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "could not load profile");
    EXPECT_EQ(form->emailField()->text(), "");
    EXPECT_FALSE(form->updateButton()->isEnabled());
    EXPECT_EQ(presentedForm<QDProfileModalViewController>(screen), form);
    // Still logged in: nothing the form did touched the login.
    EXPECT_TRUE(QDAuthenticationManager::sharedInstance()->hasCredentials());
    EXPECT_EQ(authenticationChanges, 0);
}

// The form is closed and released while the site holds its POST. After release, the refusal
// arrives, and the operation queue empties without any alert appearing.
TEST_F(QDProfileModalViewControllerTest, AnUpdateAnsweredAfterTheFormClosedRaisesNoAlert) {
    auto& site = RunningDemoSite::shared().site();
    auto form = openProfile();
    ASSERT_TRUE(form);
    form->emailField()->setText("demo@demo.invalid");
    site.holdNextRequest("profile");
    form->updateProfile();
    ASSERT_TRUE(waitFor([&] { return site.isHolding("profile"); }));
    form->close();
    settleGrid();
    form.reset();
    site.release("profile");
    ASSERT_TRUE(waitFor([&] { return QDQuindaraAPIClient::sharedClient()->operationQueue()->operations().empty(); }));
    settleGrid();
    // The site refused the address, but nobody is there to be told.
    EXPECT_EQ(lastSiteRequest("POST", "profile").form.at("email"), "demo@demo.invalid");
    EXPECT_EQ(frontAlert(), nullptr);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

// An answer that says only "failed" is told in plain words, never as an
// error domain and code, and never as an empty alert.
TEST_F(QDProfileModalViewControllerTest, AProfileTheSiteDoesNotGiveIsToldInPlainWords) {
    // The site answers, but its reply says it failed.
    RunningDemoSite::shared().site().failNextRequests("profile", 1, 200);
    auto form = openProfile();
    ASSERT_TRUE(form);
    auto alert = frontAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "could not load profile");
    EXPECT_EQ(alert->message(), "please try again later.");
    EXPECT_EQ(presentedForm<QDProfileModalViewController>(screen), form);
}

// A refusal with no message, or only a blank one, gets a fixed untitled message instead.
TEST_F(QDProfileModalViewControllerTest, ARefusalWithoutTheSitesWordsIsToldInPlainWords) {
    struct Row {
        const char* name;
        std::string reply;
    };
    const std::array rows = {
        Row{"no message", "<quindara_response><success>0</success></quindara_response>"},
        Row{"a blank message", "<quindara_response><success>0</success><message> </message></quindara_response>"},
    };
    auto form = openProfile();
    ASSERT_TRUE(form);
    LoopbackHTTPServer refusingSite;
    // The API client is pointed at a local server, and each row replaces its profile route with a
    // scripted refusal.
    useApi(refusingSite.URL("/api/"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        refusingSite.route("/api/profile", [reply = row.reply](const RecordedRequest&) {
            ScriptedReply refusal;
            refusal.headers.push_back({"Content-Type", "text/xml"});
            refusal.body = "<?xml version=\"1.0\"?>" + reply;
            return refusal;
        });
        // Each row flips the switch so the form has a change to send.
        form->publicFavoritesSwitch()->setOn(!form->publicFavoritesSwitch()->isOn());
        form->updateProfile();
        ASSERT_TRUE(waitForUpdate());
        auto alert = frontAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), std::nullopt);
        EXPECT_EQ(alert->message(), "your profile could not be saved.");
        EXPECT_EQ(presentedForm<QDProfileModalViewController>(screen), form);
        alert->dismissWithClickedButtonIndex(0, false);
        settleGrid();
    }
    // Waiting for the queue to empty keeps the server up until every request has been answered.
    ASSERT_TRUE(waitFor([&] { return QDQuindaraAPIClient::sharedClient()->operationQueue()->operations().empty(); }));
    refusingSite.stop();
}

}  // namespace
