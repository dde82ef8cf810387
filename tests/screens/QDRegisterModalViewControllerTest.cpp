// The registration form over the card grid, against the demo site of the
// test program: mismatches shown as typed, the local checks and their
// messages, a registration that logs in, a refusal, and Return walking the fields.
#include "screens/QDRegisterModalViewController.h"

#include <gtest/gtest.h>

#include <array>

#include "common/QDAuthenticationManager.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/UIColor.h"
#include "screens/QDAlertView.h"
#include "screens/QDLoginModalViewController.h"
#include "tests/demo-site/RunningDemoSite.h"
#include "tests/screens/FormsTestSupport.h"
#include "tests/screens/QDCardGridViewControllerTestFixture.h"
#include "tests/screens/ScreensTestSupport.h"
#include "widgets/link_label/LLAttributedLabel.h"
#include "widgets/link_label/LLAttributedLabelDelegate.h"
#include "widgets/progress/PHProgressHUD.h"

namespace {

// Expected background colours as 0xRRGGBBAA words for colorIs; the two reds differ slightly, so a
// password mismatch and an e-mail mismatch are told apart by their exact value.
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kPasswordRed = 0xD80000FF;  // 216/255
constexpr uint32_t kEmailRed = 0xDB0000FF;     // 219/255

// Every test presents the register form from the card grid, so the grid is shown once in SetUp
// rather than in each test.
class QDRegisterModalViewControllerTest : public CardGridTest {
protected:
    void SetUp() override {
        CardGridTest::SetUp();
        showGrid();
    }
    // Asks the grid for the form, lets the grid settle so the presentation completes, then returns
    // whatever is presented cast to the register controller; callers assert it is non-null before
    // using it.
    std::shared_ptr<QDRegisterModalViewController> openRegister() {
        screen->showRegister();
        settleGrid();
        return presentedForm<QDRegisterModalViewController>(screen);
    }
    // Types the values in the order username, both passwords, both e-mails; an empty string skips
    // its field entirely, which is how the no-password and no-user-name cases leave those fields
    // blank.
    void fill(const std::shared_ptr<QDRegisterModalViewController>& form, const std::string& username,
              const std::string& password1, const std::string& password2, const std::string& email1,
              const std::string& email2) {
        const std::array<std::pair<std::shared_ptr<UITextField>, std::string>, 5> values{{
            {form->usernameField(), username},
            {form->password1Field(), password1},
            {form->password2Field(), password2},
            {form->email1Field(), email1},
            {form->email2Field(), email2},
        }};
        for (const auto& [field, text] : values)
            if (!text.empty()) typeInto(driver, field, text);
    }
    // A reply counts as arrived once either an alert is in front (a refusal or error) or the form
    // is no longer presented (a registration dismisses it); false if neither happens within
    // waitFor's limit.
    bool waitForReply() {
        return waitFor([&] { return frontAlert() || !screen->presentedViewController(); });
    }

    // The process id plus a per-process counter keeps names apart across reruns and within one run
    // on the shared demo site, where a taken name is refused; pid 4242 would give newcomer4242x1,
    // then newcomer4242x2.
    static std::string uniqueName() {
        static int serial = 0;
        return "newcomer" + std::to_string(::getpid()) + "x" + std::to_string(++serial);
    }
};

// The colouring is checked after each keystroke, not only on submit.
TEST_F(QDRegisterModalViewControllerTest, RepetitionsTurnRedAsTheyAreTyped) {
    auto form = openRegister();
    ASSERT_TRUE(form);
    EXPECT_EQ(tracker->views().back(), "/modal/register");
    EXPECT_TRUE(form->usernameField()->isFirstResponder());

    typeInto(driver, form->password1Field(), "abcd");
    // A first field alone already makes the second one differ.
    EXPECT_TRUE(colorIs(form->password2Field()->backgroundColor(), kPasswordRed));
    typeInto(driver, form->password2Field(), "abc");
    EXPECT_TRUE(colorIs(form->password2Field()->backgroundColor(), kPasswordRed));
    // "abcd" now matches the first field, so the second turns white; the next "e" makes "abcde"
    // and red again, so the check is equality, not a prefix match.
    driver.typeText("d");
    EXPECT_TRUE(colorIs(form->password2Field()->backgroundColor(), kWhite));
    driver.typeText("e");
    EXPECT_TRUE(colorIs(form->password2Field()->backgroundColor(), kPasswordRed));
    // The first field of the pair never changes colour.
    EXPECT_TRUE(colorIs(form->password1Field()->backgroundColor(), kWhite));

    // The second e-mail is filled first: it is red against the empty first field and turns white
    // once the first gets the same text, so typing in the first field recolours the second.
    typeInto(driver, form->email2Field(), "a@b.co");
    EXPECT_TRUE(colorIs(form->email2Field()->backgroundColor(), kEmailRed));
    typeInto(driver, form->email1Field(), "a@b.co");
    EXPECT_TRUE(colorIs(form->email2Field()->backgroundColor(), kWhite));
    EXPECT_TRUE(colorIs(form->email1Field()->backgroundColor(), kWhite));
}

// Every case is invalid; comparing the register POST count before and after all cases proves none
// of them reached the site.
TEST_F(QDRegisterModalViewControllerTest, LocalChecksSendNothingAndSayWhatIsMissing) {
    struct Case {
        const char* name;
        const char* username;
        const char* password1;
        const char* password2;
        const char* email1;
        const char* email2;
        std::optional<std::string> message;  // no message: nothing but the colours
    };
    // Mismatched or missing passwords and differing e-mails give no alert, while an invalid
    // address or a missing user name give an error alert with the listed text.
    const std::array<Case, 5> cases{{
        {"passwords differ in their last character", "ann", "secret1", "secret2", "ann@example.com",
         "ann@example.com", std::nullopt},
        {"no password", "ann", "", "", "ann@example.com", "ann@example.com", std::nullopt},
        {"e-mails differ", "ann", "secret", "secret", "ann@example.com", "ann@example.org", std::nullopt},
        {"same address, not valid", "ann", "secret", "secret", "ann@", "ann@", "please enter a valid email address"},
        {"no user name", "", "secret", "secret", "ann@example.com", "ann@example.com",
         "please enter a valid email username"},
    }};
    // Counted once before the loop, so a request sent by any case would raise the final count.
    const int registrations = siteReceived("POST", "register");
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto form = openRegister();
        ASSERT_TRUE(form);
        fill(form, row.username, row.password1, row.password2, row.email1, row.email2);
        form->tryRegister();
        settleGrid();
        auto alert = frontAlert();
        if (row.message) {
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->title(), "error");
            EXPECT_EQ(alert->message(), row.message);
        } else {
            EXPECT_EQ(alert, nullptr);
            // Without an alert, no progress overlay may be on the form either.
            EXPECT_FALSE(PHProgressHUD::HUDForView(form->view()));
        }
        // The form stays presented in every case.
        EXPECT_EQ(presentedForm<QDRegisterModalViewController>(screen), form);
        // Alerts are cleared and the form closed before the next case, so the next openRegister
        // gets a fresh form and frontAlert sees nothing left over.
        dismissAlerts();
        form->close();
        settleGrid();
    }
    EXPECT_EQ(siteReceived("POST", "register"), registrations);
    EXPECT_FALSE(QDAuthenticationManager::sharedInstance()->hasCredentials());
}

TEST_F(QDRegisterModalViewControllerTest, ReturnWalksTheFieldsAndARegistrationLogsIn) {
    std::vector<bool> credentialsAtLoginEvent;
    // Records, at the moment each "Login" tracking event is posted, whether credentials were
    // already stored.
    auto events = NSNotificationCenter::defaultCenter()->addObserverForName(
        "TrackEvent", nullptr, nullptr, [&](const NSNotification& note) {
            if (note.userInfo().stringValue() == "Login")
                credentialsAtLoginEvent.push_back(QDAuthenticationManager::sharedInstance()->hasCredentials());
        });
    auto form = openRegister();
    ASSERT_TRUE(form);
    const std::string name = uniqueName();
    const std::vector<std::pair<std::shared_ptr<UITextField>, std::string>> order{
        {form->usernameField(), name},
        {form->password1Field(), "a long secret"},
        {form->password2Field(), "a long secret"},
        {form->email1Field(), name + "@example.com"},
        {form->email2Field(), name + "@example.com"},
    };
    // Each Return must move focus to the next field; the Return on the second e-mail field is what
    // submits, as no tryRegister call follows.
    for (const auto& [field, text] : order) {
        ASSERT_TRUE(field->isFirstResponder());
        driver.typeText(text);
        ASSERT_TRUE(driver.pressReturn());
    }
    // Success reads as no alert and the form dismissed.
    ASSERT_TRUE(waitForReply());
    EXPECT_EQ(frontAlert(), nullptr);
    EXPECT_EQ(screen->presentedViewController(), nullptr);

    // The site recorded the clear password as a sealed field, while the plain form value it
    // received differs from it, so the password does not travel as typed.
    const auto request = lastSiteRequest("POST", "register");
    EXPECT_EQ(request.path, "/api/register");
    EXPECT_EQ(request.sealedFields, (std::map<std::string, std::string>{{"password", "a long secret"}}));
    EXPECT_EQ(request.form.at("username"), name);
    EXPECT_NE(request.form.at("password"), "a long secret");
    // A "Login" event (not a registration one), before the login was kept.
    EXPECT_EQ(credentialsAtLoginEvent, std::vector<bool>{false});
    // After the event, the login is kept under the new name.
    EXPECT_EQ(QDAuthenticationManager::sharedInstance()->username(), name);
    EXPECT_TRUE(QDAuthenticationManager::sharedInstance()->hasCredentials());
}

// "demo" is already taken on the site, so the refusal's alert carries the site's message, and the
// form stays up with the typed values so only the name needs changing.
TEST_F(QDRegisterModalViewControllerTest, ARefusalShowsTheSitesWordsAndKeepsTheInputs) {
    auto form = openRegister();
    ASSERT_TRUE(form);
    fill(form, "demo", "secret", "secret", "someone@example.com", "someone@example.com");
    form->tryRegister();
    ASSERT_TRUE(waitForReply());
    auto alert = frontAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "error");
    EXPECT_EQ(alert->message(), "that username is already taken.");
    EXPECT_EQ(presentedForm<QDRegisterModalViewController>(screen), form);
    EXPECT_EQ(form->usernameField()->text(), "demo");
    EXPECT_EQ(form->email2Field()->text(), "someone@example.com");
    EXPECT_FALSE(QDAuthenticationManager::sharedInstance()->hasCredentials());
}

TEST_F(QDRegisterModalViewControllerTest, TheLinksLeadToLoginHelpAndTerms) {
    auto form = openRegister();
    ASSERT_TRUE(form);
    // The delegate is called with a null URL: the form picks the destination from which label was
    // tapped, not from the URL.
    form->headerLabel()->delegate()->didSelectLinkWithURL(*form->headerLabel(), nullptr);
    settleGrid();
    auto login = presentedForm<QDLoginModalViewController>(screen);
    ASSERT_TRUE(login);
    // The header link opens the login form with initial focus 0.
    EXPECT_EQ(login->initialFocus(), 0);
    screen->dismissViewControllerAnimated(false);
    settleGrid();

    std::vector<std::string> opened;
    auto browser = NSNotificationCenter::defaultCenter()->addObserverForName(
        "OpenInEmbeddedWebView", nullptr, nullptr,
        [&](const NSNotification& note) { opened.push_back(note.userInfo().stringValue()); });
    // A fresh form is opened for each link, because following either one dismisses the form.
    for (bool terms : {false, true}) {
        form = openRegister();
        ASSERT_TRUE(form);
        auto label = terms ? form->termsLabel() : form->footerLabel();
        label->delegate()->didSelectLinkWithURL(*label, nullptr);
        settleGrid();
        EXPECT_EQ(screen->presentedViewController(), nullptr);
    }
    // The footer and terms links post their pages to the embedded browser, in tap order.
    EXPECT_EQ(opened, (std::vector<std::string>{"https://quindara.test/faqs", "https://quindara.test/terms"}));
}

}  // namespace
