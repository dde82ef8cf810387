// The system's sheets and services that this platform does not have: mail
// and message composers, social compose sheets, the accounts store, the
// store's product page and the advertising identifier.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/NSError.h"
#include "platform/system/ACAccountStore.h"
#include "platform/system/ASIdentifierManager.h"
#include "platform/system/MFMailComposeViewController.h"
#include "platform/system/MFMessageComposeViewController.h"
#include "platform/system/MailHandOff.h"
#include "platform/system/SKStoreProductViewController.h"
#include "platform/system/SLComposeViewController.h"
#include "tests/platform/ui/UITestFixture.h"
#include "tests/support/RunLoopSpinning.h"

namespace {

// Records each result and error it gets and dismisses the sheet at once, so a test can check both
// the reported outcome and that nothing stays presented on root.
class MailDelegate : public MFMailComposeViewControllerDelegate {
public:
    void mailComposeController(MFMailComposeViewController& controller, MFMailComposeResult result,
                               const std::shared_ptr<NSError>& error) override {
        results.push_back(result);
        lastError = error;
        controller.dismissViewControllerAnimated(false);
    }
    std::vector<MFMailComposeResult> results;
    std::shared_ptr<NSError> lastError;
};

// Every test gets a key window whose root view controller is root, so present() always has a
// presenting controller.
class SystemSheetsTest : public UITestFixture {
protected:
    void SetUp() override {
        window = makeKeyWindow();
        window->setRootViewController(root);
    }
    // MailHandOff is set through class-level calls, so its launcher and enabled flag would outlive
    // this test; clearing them keeps canSendMail false for the tests that follow.
    void TearDown() override {
        MailHandOff::setLauncher(nullptr);
        MailHandOff::setEnabled(false);
        UITestFixture::TearDown();
    }
    // Presents without animation and then settles, because the assertions right after present()
    // expect the delegate callbacks and dismissals it set off to have run already.
    void present(const std::shared_ptr<UIViewController>& controller) {
        root->presentViewController(controller, false);
        settle();
    }

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
};

}  // namespace

// With no mail hand-off enabled, presenting a composer must not leave a dead sheet: the delegate
// hears Failed exactly once, with an error in MFMailComposeErrorDomain.
TEST_F(SystemSheetsTest, ComposersCannotSendByDefaultAndSayWhenPresented) {
    EXPECT_FALSE(MFMailComposeViewController::canSendMail());
    EXPECT_FALSE(MFMessageComposeViewController::canSendText());

    auto mail = std::make_shared<MFMailComposeViewController>();
    auto mailDelegate = std::make_shared<MailDelegate>();
    mail->setMailComposeDelegate(mailDelegate);
    mail->setToRecipients({"help@example.com"});
    present(mail);
    ASSERT_EQ(mailDelegate->results, (std::vector<MFMailComposeResult>{MFMailComposeResultFailed}));
    ASSERT_NE(mailDelegate->lastError, nullptr);
    EXPECT_EQ(mailDelegate->lastError->domain(), MFMailComposeErrorDomain);
    // Null here proves the delegate's dismissViewControllerAnimated call took effect.
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // A local delegate is enough here because it only records the result and dismisses, like
    // MailDelegate.
    struct MessageDelegate : MFMessageComposeViewControllerDelegate {
        std::vector<MessageComposeResult> results;
        void messageComposeViewController(MFMessageComposeViewController& c, MessageComposeResult r) override {
            results.push_back(r);
            c.dismissViewControllerAnimated(false);
        }
    };
    auto message = std::make_shared<MFMessageComposeViewController>();
    auto messageDelegate = std::make_shared<MessageDelegate>();
    message->setMessageComposeDelegate(messageDelegate);
    present(message);
    EXPECT_EQ(messageDelegate->results, (std::vector<MessageComposeResult>{MessageComposeResultFailed}));
}

// With no delegate to dismiss it, the composer must remove itself, or root would be left
// presenting a sheet that cannot send.
TEST_F(SystemSheetsTest, AComposerWithoutADelegateDismissesItself) {
    auto mail = std::make_shared<MFMailComposeViewController>();
    present(mail);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(SystemSheetsTest, MailGoesToTheDesktopAsArgumentsNeverThroughAShell) {
    std::vector<std::vector<std::string>> launches;
    // The launcher records argv instead of starting a program; returning true makes the hand-off
    // count as done.
    MailHandOff::setLauncher([&](const std::vector<std::string>& argv) {
        launches.push_back(argv);
        return true;
    });
    EXPECT_FALSE(MFMailComposeViewController::canSendMail());  // not enabled: no mail, whatever is installed
    MailHandOff::setEnabled(true);
    ASSERT_TRUE(MFMailComposeViewController::canSendMail());

    auto mail = std::make_shared<MFMailComposeViewController>();
    auto delegate = std::make_shared<MailDelegate>();
    mail->setMailComposeDelegate(delegate);
    // A recipient shaped like an option and a subject full of shell characters check that they
    // reach the launcher only as percent-encoded text inside one argument.
    mail->setToRecipients({"--attach=/etc/passwd", "help@example.com"});
    mail->setSubject("Quindara post #12 $(rm -rf ~); `id` & more");
    // The "\n" line ends come out as %0D%0A in the expected body below, so newlines travel as CRLF
    // pairs.
    mail->setMessageBody("Hi,\nthis post.\n", false);
    // Seven bytes of data under a name that climbs out of its folder; the expected result below is
    // a plain file name inside the temporary folder.
    mail->addAttachmentData(NSData::fromString("picture"), "image/jpeg", "../../.profile");
    present(mail);

    // Exactly one launch: program, "--utf8", "--attach", the attachment path, then the mailto URI,
    // which is why argv has five entries.
    ASSERT_EQ(launches.size(), 1u);
    const auto& argv = launches[0];
    ASSERT_EQ(argv.size(), 5u);
    EXPECT_EQ(argv[0], "xdg-email");
    EXPECT_EQ(argv[1], "--utf8");
    EXPECT_EQ(argv[2], "--attach");
    // The message is one argument that no program reads as an option.
    EXPECT_EQ(argv[4],
              "mailto:--attach%3D%2Fetc%2Fpasswd,help@example.com?subject=Quindara%20post%20%2312%20%24%28rm%20-rf%20~%29%3B%20"
              "%60id%60%20%26%20more&body=Hi%2C%0D%0Athis%20post.%0D%0A");
    // The attachment lies under the temporary folder with a harmless name and its bytes.
    const std::filesystem::path attachment(argv[3]);
    EXPECT_EQ(attachment.filename().string(), "1-profile");
    // Seven is the length of "picture", so the written file holds exactly the attached bytes.
    EXPECT_EQ(NSData::dataWithContentsOfFile(argv[3])->length(), 7u);
    // Removes the folder created for the attachment so the test leaves nothing behind.
    std::filesystem::remove_all(attachment.parent_path());

    // A successful hand-off is reported as Saved, not Sent, and with no error.
    EXPECT_EQ(delegate->results, (std::vector<MFMailComposeResult>{MFMailComposeResultSaved}));
    EXPECT_EQ(delegate->lastError, nullptr);
}

// A launcher that returns false must surface as Failed with an error, never as Saved.
TEST_F(SystemSheetsTest, AFailedHandOffIsReportedAsAFailure) {
    MailHandOff::setLauncher([](const std::vector<std::string>&) { return false; });
    MailHandOff::setEnabled(true);
    auto mail = std::make_shared<MFMailComposeViewController>();
    auto delegate = std::make_shared<MailDelegate>();
    mail->setMailComposeDelegate(delegate);
    present(mail);
    EXPECT_EQ(delegate->results, (std::vector<MFMailComposeResult>{MFMailComposeResultFailed}));
    EXPECT_NE(delegate->lastError, nullptr);
}

TEST(MailHandOff, AnHTMLBodyTravelsAsItsText) {
    MailHandOff::Message message;
    message.toRecipients = {"a@example.com"};
    message.body = "Look: <a href=\"https://example.com/?a=1&amp;b=2\">this &amp; that</a><br/>Thanks<p>x</p>";
    message.bodyIsHTML = true;
    // Tags are dropped, &amp; becomes &, and both <br/> and the closing </p> become line ends; the
    // href never shows up in the text.
    EXPECT_EQ(MailHandOff::plainTextFromHTML(message.body), "Look: this & that\nThanks\nx\n");
    EXPECT_EQ(MailHandOff::mailtoURI(message), "mailto:a@example.com?body=Look%3A%20this%20%26%20that%0D%0AThanks%0D%0Ax%0D%0A");
    message.bodyIsHTML = false;
    // With bodyIsHTML false the same body keeps its markup, so the encoded "<a href" is still in
    // the URI.
    EXPECT_NE(MailHandOff::mailtoURI(message).find("%3Ca%20href"), std::string::npos);
}

TEST(MailHandOff, FileNamesCannotLeaveTheirFolder) {
    struct Case {
        const char* given;
        const char* safe;
    };
    // Each row pairs an input name with the expected output: path parts and leading dots or dashes
    // are removed, and each space, ";", "$", "(" and ")" becomes "_", so "a b;c$(d).png" gives
    // "a_b_c__d_.png"; an empty name falls back to "attachment".
    const std::array<Case, 6> cases{{{"image.jpg", "image.jpg"},
                                     {"../../etc/passwd", "passwd"},
                                     {"-rf", "rf"},
                                     {".hidden", "hidden"},
                                     {"a b;c$(d).png", "a_b_c__d_.png"},
                                     {"", "attachment"}}};
    for (const auto& row : cases) {
        // Labels a failing EXPECT with the input name, since all six rows share one assertion.
        SCOPED_TRACE(row.given);
        EXPECT_EQ(MailHandOff::safeFileName(row.given), row.safe);
    }
}

// Reports no service as available and hands out no compose sheet, so callers must handle a null
// controller.
TEST_F(SystemSheetsTest, SocialSheetsAreUnavailable) {
    EXPECT_FALSE(SLComposeViewController::isAvailableForServiceType(SLServiceTypeFacebook));
    EXPECT_FALSE(SLComposeViewController::isAvailableForServiceType(SLServiceTypeTwitter));
    EXPECT_EQ(SLComposeViewController::composeViewControllerForServiceType(SLServiceTypeFacebook), nullptr);
}

// The store finds no type for any identifier, lists no accounts, and answers both asynchronous
// requests negatively.
TEST_F(SystemSheetsTest, TheAccountsStoreKnowsNoAccountsAndGrantsNoAccess) {
    auto store = std::make_shared<ACAccountStore>();
    EXPECT_EQ(store->accountTypeWithAccountTypeIdentifier("any.social.network"), nullptr);
    EXPECT_TRUE(store->accountsWithAccountType(nullptr).empty());
    EXPECT_TRUE(store->accounts().empty());

    // granted starts true and renewal starts at -1, so the checks below prove the callbacks
    // overwrote them rather than seeing their starting values.
    std::atomic<int> answers{0};
    std::atomic<bool> granted{true};
    std::shared_ptr<NSError> accessError;
    const Value options = Value::dictionary({{ACFacebookAppIdKey, Value("123")}});
    store->requestAccessToAccountsWithType(nullptr, options, [&](bool g, std::shared_ptr<NSError> error) {
        granted = g;
        accessError = std::move(error);
        ++answers;
    });
    std::atomic<long> renewal{-1};
    store->renewCredentialsForAccount(nullptr, [&](ACAccountCredentialRenewResult result, std::shared_ptr<NSError>) {
        renewal = result;
        ++answers;
    });
    // Both answers may come later on the main run loop, so the test spins it until both counters
    // have arrived.
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return answers == 2; }));
    EXPECT_FALSE(granted);
    ASSERT_NE(accessError, nullptr);
    EXPECT_EQ(accessError->domain(), ACErrorDomain);
    EXPECT_EQ(renewal, ACAccountCredentialRenewResultFailed);
}

// No advertising identifier exists (an empty optional) and tracking reports off.
TEST_F(SystemSheetsTest, TheAdvertisingIdentifierIsNoneAndTrackingIsOff) {
    auto manager = ASIdentifierManager::sharedManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->advertisingIdentifier().has_value());
    EXPECT_FALSE(manager->isAdvertisingTrackingEnabled());
}

TEST_F(SystemSheetsTest, TheProductPageHandsTheStoreAddressToTheOpener) {
    std::vector<std::string> opened;
    // Records each URL handed to the application instead of opening it.
    application->setURLOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    SKStoreProductViewController::setStoreURLTemplate("https://store.example/app/id{id}");
    struct Finished : SKStoreProductViewControllerDelegate {
        int calls = 0;
        void productViewControllerDidFinish(SKStoreProductViewController& c) override {
            ++calls;
            c.dismissViewControllerAnimated(false);
        }
    };
    auto finished = std::make_shared<Finished>();
    auto page = std::make_shared<SKStoreProductViewController>();
    page->setDelegate(finished);
    bool loaded = false;
    // Loading only builds the address; the expectations after present() show that the opener gets
    // it and the delegate is told the page is finished.
    page->loadProductWithParameters(Value::dictionary({{SKStoreProductParameterITunesItemIdentifier, Value(284882215)}}),
                                    [&](bool result, std::shared_ptr<NSError>) { loaded = result; });
    present(page);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://store.example/app/id284882215"}));
    EXPECT_EQ(finished->calls, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // Only an item number reaches the address.
    auto odd = std::make_shared<SKStoreProductViewController>();
    // A string identifier with query and path characters is refused: the callback gets an error
    // and no product URL is built.
    std::shared_ptr<NSError> refusal;
    odd->loadProductWithParameters(Value::dictionary({{SKStoreProductParameterITunesItemIdentifier, Value("1?x=../evil")}}),
                                   [&](bool, std::shared_ptr<NSError> error) { refusal = std::move(error); });
    // Set after loading but before presenting, the delegate still receives the finish call.
    odd->setDelegate(finished);
    present(odd);
    // The refused page still finishes and dismisses through the delegate (calls becomes 2), yet
    // the opener is never called again.
    EXPECT_NE(refusal, nullptr);
    EXPECT_EQ(odd->productURL(), "");
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(finished->calls, 2);
    // The template is set through a class-level call and stays in force, so it is pointed at an
    // unused host for the tests that follow.
    SKStoreProductViewController::setStoreURLTemplate("https://store.invalid/app/id{id}");
}
