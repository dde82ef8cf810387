// The kit's own Tumblr sharer against a loopback fake of the service:
// sign-in with the password kept in the keychain, the photo post, sign-out,
// and failures shown to the user.
#include "sharing/SYTumblr.h"

#include <array>

#include <gtest/gtest.h>

#include "networking/storage/KSKeychainUtils.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/URLResponseLimit.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UITextField.h"
#include "platform/ui/UITextView.h"
#include "sharing/SYNetworkActivity.h"
#include "sharing/SharelySDK.h"
#include "tests/sharing/SharerFixture.h"

namespace {

// Runs the Tumblr sharer against the fixture's loopback fake. The fake is services_, which records
// posts and request counts and can replace the next reply to a path through failNext.
class SYTumblrTest : public SharerFixture {
protected:
    // Presents a "tumblr" sharer screen straight through core for a 90×60 picture. The item's
    // description is the text the composer later shows as the caption.
    void sharePicture() {
        auto item = SYItem::itemWithShareImage(testPicture(90, 60));
        item->setTitle("Sunset");
        item->setDescription("Over the bay");
        core()->presentViewController(std::make_shared<SYSharerViewController>("tumblr", item), item);
        settle();
    }

    // Null until the sharer screen has created its Tumblr sharer, so every caller waits on it or
    // checks it.
    std::shared_ptr<SYTumblr> tumblr() const { return sharer<SYTumblr>(); }

    // Returns false only if the sign-in form never appears. Otherwise it fills the form, submits
    // and waits until checking stops. A true result says the check has ended, not that it
    // succeeded, which is why the wrong-password test still asserts true.
    bool logIn(const std::string& email, const std::string& password) {
        if (!waitFor([&] { return tumblr() && tumblr()->authView(); })) return false;
        auto auth = tumblr()->authView();
        auth->emailTextField()->setText(email);
        auth->passwordTextField()->setText(password);
        auth->clickedLogin();
        return waitFor([&] { return !auth->isChecking(); });
    }

    // Gives nullopt when the preference key is absent, which is what the EXPECT_FALSE checks on
    // these keys rely on.
    static std::optional<std::string> defaultsText(const char* key) {
        return NSUserDefaults::standardUserDefaults()->stringForKey(key);
    }

    // A reply of `length` filler bytes, announced, or unannounced in chunks.
    static ScriptedReply longReply(int status, std::size_t length, bool chunked) {
        // When chunked, the filler goes out in 64 << 10 = 65536-byte chunks with no length
        // announced. When not chunked, chunkSize is 0 and the full length is announced up front.
        return ScriptedReply{.status = status,
                             .reason = "Reply",
                             .chunkSize = chunked ? std::size_t(64) << 10 : 0,
                             .fillerBodyLength = length};
    }
    static constexpr std::size_t kBound = kURLParsedResponseMaximumLength;
};

}  // namespace

// A successful sign-in swaps the sign-in form for the composer. It keeps the e-mail in the
// preferences and the password only in the keychain under kKeychainService, and it adds the right
// bar button that the sign-out test presses as Logout.
TEST_F(SYTumblrTest, SignInKeepsThePasswordInTheKeychainAndThePhotoIsPosted) {
    sharePicture();
    ASSERT_TRUE(logIn(fake::kBlogEmail, fake::kBlogPassword));
    ASSERT_TRUE(tumblr()->tumblrMessageView()) << "a password with & = + reaches the service as typed";
    EXPECT_FALSE(tumblr()->authView());
    EXPECT_EQ(defaultsText("TumblrUsername"), fake::kBlogEmail);
    EXPECT_FALSE(defaultsText("TumblrPassword")) << "no password in the plain preferences";
    EXPECT_EQ(KSKeychainUtils::getPasswordForUsername(fake::kBlogEmail, SYTumblr::kKeychainService),
              fake::kBlogPassword);
    ASSERT_TRUE(sharerScreen()->navigationItem()->rightBarButtonItem());

    auto composer = tumblr()->tumblrMessageView();
    EXPECT_EQ(composer->captionTextView()->text(), "Over the bay");
    composer->tagTextField()->setText("sky,sea");
    composer->publishButtonClicked();
    // The screen closing is the only sign here that the post went through, so the post checks
    // follow it.
    ASSERT_TRUE(waitFor([&] { return presented() == nullptr; })) << "a post the service took closes the screen";
    ASSERT_EQ(services_.posts().size(), 1u);
    auto post = services_.posts().front();
    // Each field is read back as the fake parsed it from the multipart upload.
    EXPECT_EQ(post["type"], "photo");
    EXPECT_EQ(post["private"], "0");
    EXPECT_EQ(post["caption"], "Over the bay");
    EXPECT_EQ(post["tags"], "sky,sea");
    EXPECT_EQ(post["data"].substr(0, 2), "\xFF\xD8");
    // The photo goes up as a file part named upload.jpg, and its bytes start the same way as any
    // JPEG the kit encodes.
    EXPECT_NE(post["data:headers"].find("filename=\"upload.jpg\""), std::string::npos);
    EXPECT_TRUE(shownAlerts().empty());
}

// A refused password shows an alert, whose title and message alertText joins with "|". The form
// stays editable, and neither the preference nor the keychain entry is written.
TEST_F(SYTumblrTest, WrongCredentialsAreRefusedAndNothingIsKept) {
    sharePicture();
    ASSERT_TRUE(logIn(fake::kBlogEmail, "guess"));
    EXPECT_EQ(alertText(), "Authentication Failed|Couldnot authenticate to the service. Please check your credentials");
    EXPECT_TRUE(tumblr()->authView());
    EXPECT_TRUE(tumblr()->authView()->emailTextField()->isEnabled());
    EXPECT_FALSE(defaultsText("TumblrUsername"));
    EXPECT_FALSE(KSKeychainUtils::getPasswordForUsername(fake::kBlogEmail, SYTumblr::kKeychainService));

    // An e-mail of spaces asks nothing of the service.
    dismissAlerts();
    // An e-mail of only spaces is rejected before any request is made, so the authenticate count
    // stays at the one from the refused attempt above.
    tumblr()->authView()->emailTextField()->setText("   ");
    tumblr()->authView()->clickedLogin();
    EXPECT_FALSE(tumblr()->authView()->isChecking());
    EXPECT_EQ(services_.count("/api/authenticate"), 1u);
}

// With credentials stored beforehand, the screen opens straight on the composer. The scripted 400
// reply's plain-text body becomes the alert message. The screen stays open, publishing is possible
// again and nothing is recorded as posted.
TEST_F(SYTumblrTest, ARefusedPostIsShownAndTheComposerComesBack) {
    SYTumblr::storeCredentials(fake::kBlogEmail, fake::kBlogPassword);
    services_.failNext("/api/write", {400, "Bad Request", {{"Content-Type", "text/plain"}}, "Missing photo data."});
    sharePicture();
    ASSERT_TRUE(waitFor([&] { return tumblr() && tumblr()->tumblrMessageView(); }));
    tumblr()->tumblrMessageView()->publishButtonClicked();
    ASSERT_TRUE(waitFor([&] { return alertText().has_value(); }));
    EXPECT_EQ(alertText(), "Error|Missing photo data.");
    EXPECT_TRUE(presented());
    ASSERT_TRUE(tumblr()->tumblrMessageView());
    EXPECT_TRUE(tumblr()->tumblrMessageView()->publishButton()->isEnabled()) << "the user may publish again";
    EXPECT_FALSE(tumblr()->isConnected());
    EXPECT_TRUE(services_.posts().empty());
}

// The service's replies are read up to the parsed-reply bound: a login
// reply past it, announced or not, fails the check whatever its status, and
// nothing is kept; a reply of exactly the bound reads as before.
TEST_F(SYTumblrTest, ALoginReplyPastTheBoundFailsTheCheck) {
    struct Row {
        const char* name;
        std::size_t length;
        bool chunked;
        bool signedIn;
    };
    // The success row must come last. Failing rows leave the sign-in form in place for the next
    // row, but a successful sign-in replaces it with the composer. Here kBound × 16 is announced,
    // while kBound + 1 and kBound are streamed unannounced.
    const std::array<Row, 3> rows{{
        {"announced far past the bound", kBound * 16, false, false},
        {"unannounced, one byte past the bound", kBound + 1, true, false},
        {"unannounced, exactly the bound", kBound, true, true},
    }};
    sharePicture();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each scripted reply carries status 200, so a failed row can come only from the reply's
        // length. failNext covers just the next authenticate request.
        services_.failNext("/api/authenticate", longReply(200, row.length, row.chunked));
        ASSERT_TRUE(logIn(fake::kBlogEmail, fake::kBlogPassword));
        // The network-activity counter must drop back to zero after every attempt, whether it
        // succeeded or failed.
        EXPECT_EQ(SYNetworkActivity::count(), 0);
        if (row.signedIn) {
            EXPECT_TRUE(tumblr()->tumblrMessageView());
            EXPECT_TRUE(shownAlerts().empty());
            EXPECT_EQ(defaultsText("TumblrUsername"), fake::kBlogEmail);
            continue;
        }
        ASSERT_EQ(shownAlerts().size(), 1u);
        EXPECT_EQ(shownAlerts().front()->title(), "Network error");
        ASSERT_TRUE(tumblr()->authView());
        EXPECT_TRUE(tumblr()->authView()->emailTextField()->isEnabled());
        EXPECT_FALSE(tumblr()->tumblrMessageView());
        EXPECT_FALSE(defaultsText("TumblrUsername"));
        EXPECT_FALSE(KSKeychainUtils::getPasswordForUsername(fake::kBlogEmail, SYTumblr::kKeychainService));
        dismissAlerts();
    }
}

TEST_F(SYTumblrTest, ARefusedPostWithAReplyPastTheBoundIsShownAndTheComposerComesBack) {
    struct Row {
        const char* name;
        std::size_t length;
        bool chunked;
    };
    const std::array<Row, 2> rows{{
        {"announced far past the bound", kBound * 16, false},
        {"unannounced, one byte past the bound", kBound + 1, true},
    }};
    // Both rows run on one screen. After each refusal the composer comes back, and the row's alert
    // is dismissed before the next one.
    SYTumblr::storeCredentials(fake::kBlogEmail, fake::kBlogPassword);
    sharePicture();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(waitFor([&] { return tumblr() && tumblr()->tumblrMessageView(); }));
        // Unlike the short 400 reply above, a reply past the bound shows the generic "Network
        // error" title and not the reply's text.
        services_.failNext("/api/write", longReply(400, row.length, row.chunked));
        tumblr()->tumblrMessageView()->publishButtonClicked();
        ASSERT_TRUE(waitFor([&] { return !shownAlerts().empty(); }));
        ASSERT_EQ(shownAlerts().size(), 1u);
        EXPECT_EQ(shownAlerts().front()->title(), "Network error");
        EXPECT_TRUE(presented());
        ASSERT_TRUE(tumblr()->tumblrMessageView());
        EXPECT_TRUE(tumblr()->tumblrMessageView()->publishButton()->isEnabled()) << "the user may publish again";
        EXPECT_FALSE(tumblr()->isConnected());
        EXPECT_EQ(SYNetworkActivity::count(), 0);
        dismissAlerts();
    }
}

// The status is all a post needs: one the service took counts as shared,
// however long the reply that follows it.
TEST_F(SYTumblrTest, APostTakenWithAReplyPastTheBoundCountsAsShared) {
    // The announced reply never sends its body: only a sharer that stops at
    // the announcement gets to the end.
    ScriptedReply heldBack{.status = 201, .reason = "Created", .body = std::string(kBound + 1, 'x')};
    // With zero body bytes sent, the connection is held open after the headers, so reading toward
    // the announced kBound + 1 bytes would never finish.
    heldBack.holdAfterBodyBytes = 0;
    struct Row {
        const char* name;
        ScriptedReply reply;
    };
    const std::array<Row, 2> rows{{
        {"announced past the bound", heldBack},
        {"unannounced, one byte past the bound", longReply(200, kBound + 1, true)},
    }};
    // Each row opens a fresh screen inside the loop, because a post the service took closes the
    // previous one.
    SYTumblr::storeCredentials(fake::kBlogEmail, fake::kBlogPassword);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        sharePicture();
        ASSERT_TRUE(waitFor([&] { return tumblr() && tumblr()->tumblrMessageView(); }));
        services_.failNext("/api/write", row.reply);
        tumblr()->tumblrMessageView()->publishButtonClicked();
        ASSERT_TRUE(waitFor([&] { return presented() == nullptr; })) << "a post the service took closes the screen";
        EXPECT_TRUE(shownAlerts().empty());
        EXPECT_EQ(SYNetworkActivity::count(), 0);
    }
}

// A password left under the preference key is moved when the screen opens. The preference entry
// disappears and the keychain holds the same password for that e-mail.
TEST_F(SYTumblrTest, APasswordLeftInThePreferencesMovesToTheKeychain) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(Value(std::string(fake::kBlogEmail)), "TumblrUsername");
    defaults->setObject(Value(std::string(fake::kBlogPassword)), "TumblrPassword");
    sharePicture();
    ASSERT_TRUE(waitFor([&] { return tumblr() && tumblr()->tumblrMessageView(); }));
    EXPECT_FALSE(defaultsText("TumblrPassword"));
    EXPECT_EQ(KSKeychainUtils::getPasswordForUsername(fake::kBlogEmail, SYTumblr::kKeychainService),
              fake::kBlogPassword);
}

// Signing out through SharelySDK clears both stores without any screen showing. The second half
// stores the credentials again and signs out through the screen's Logout button.
TEST_F(SYTumblrTest, SignOutForgetsBothCredentials) {
    SYTumblr::storeCredentials(fake::kBlogEmail, fake::kBlogPassword);
    SharelySDK::logout("tumblr");
    EXPECT_FALSE(defaultsText("TumblrUsername"));
    EXPECT_FALSE(KSKeychainUtils::getPasswordForUsername(fake::kBlogEmail, SYTumblr::kKeychainService));

    // The screen's Logout button goes back to the sign-in form.
    SYTumblr::storeCredentials(fake::kBlogEmail, fake::kBlogPassword);
    sharePicture();
    ASSERT_TRUE(waitFor([&] { return tumblr() && tumblr()->tumblrMessageView(); }));
    sharerScreen()->navigationItem()->rightBarButtonItem()->sendAction();
    EXPECT_TRUE(tumblr()->authView());
    EXPECT_FALSE(tumblr()->tumblrMessageView());
    EXPECT_FALSE(KSKeychainUtils::getPasswordForUsername(fake::kBlogEmail, SYTumblr::kKeychainService));
}

// An empty caption still gets its part, with an empty value, while tags given as nullopt get none.
// The image part carries the upload.jpg filename, its raw bytes are appended unchanged, and the
// body ends with the closing boundary followed by "--".
TEST(SYTumblr, ThePostBodyLeavesOutOnlyMissingParts) {
    const std::string jpeg = "\xFF\xD8jpeg";
    const std::string withEmpty = SYTumblr::postBody("e", "p", std::string(), std::nullopt,
                                                     NSData::fromString(jpeg)).toString();
    EXPECT_EQ(withEmpty,
              "\r\n--0xKhTmLbOuNdArY\r\nContent-Disposition: form-data; name=\"email\"\r\n\r\ne"
              "\r\n--0xKhTmLbOuNdArY\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\np"
              "\r\n--0xKhTmLbOuNdArY\r\nContent-Disposition: form-data; name=\"type\"\r\n\r\nphoto"
              "\r\n--0xKhTmLbOuNdArY\r\nContent-Disposition: form-data; name=\"private\"\r\n\r\n0"
              "\r\n--0xKhTmLbOuNdArY\r\nContent-Disposition: form-data; name=\"caption\"\r\n\r\n"
              "\r\n--0xKhTmLbOuNdArY\r\n\r\n--0xKhTmLbOuNdArY\r\n"
              "Content-Disposition: form-data; name=\"data\"; filename=\"upload.jpg\"\r\n"
              "Content-Transfer-Encoding: image/jpg\r\n\r\n" + jpeg + "\r\n--0xKhTmLbOuNdArY--\r\n");
}
