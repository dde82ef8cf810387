/*
 * Checks the kit's small shared helpers: URL escaping, the fallback for texts with no translation,
 * where sharer credentials sit in the keychain and how logging out clears them, and the activity
 * counter that drives the status bar's network indicator. The keychain test runs over an in-memory
 * backend that its fixture installs and removes, so no real keychain is touched. The indicator
 * test resets the counter first because it lives in static state that other tests may leave
 * non-zero.
 */
#include "sharing/SYGenericUtility.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "networking/storage/KSKeychainUtils.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/security/SecKeychainBackend.h"
#include "platform/security/SecMemoryKeychainBackend.h"
#include "platform/ui/UIApplication.h"
#include "sharing/SYNetworkActivity.h"
#include "sharing/SharelySDK.h"
#include "tests/sharing/SharingStoreFixture.h"
#include "tests/support/RunLoopSpinning.h"

TEST(SYGenericUtility, UrlEncodingEscapesTheReservedCharactersOnly) {
    struct Row {
        const char* text;
        const char* encoded;
    };
    // Only reserved and non-ASCII bytes are escaped. The apostrophe and colon in the first row
    // stay as they are, and a space becomes %20. Each byte of a multi-byte UTF-8 character is
    // escaped on its own, so the right single quote becomes three escapes.
    const std::array<Row, 4> rows{{{"it's 10:30", "it's%2010:30"},
                                   {"a&b c", "a%26b%20c"},
                                   {"/?#[]@!$&()*+,;=", "%2F%3F%23%5B%5D%40%21%24%26%28%29%2A%2B%2C%3B%3D"},
                                   {"it\u2019s é", "it%E2%80%99s%20%C3%A9"}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(SYGenericUtility::newUrlEncode(row.text), row.encoded);
    }
}

TEST(SYGenericUtility, MissingTextsShowTheirKey) {
    // A key with no translation comes back unchanged, so the menu still shows a readable label.
    EXPECT_EQ(SYLocalizedString("More . . ."), "More . . .");
}

namespace {

// The kit over an in-memory keychain.
class SYGenericUtilityKeychain : public SharingStoreFixture {
protected:
    // Every keychain call in these tests goes to a fresh in-memory store. The destructor clears
    // the backend so later tests read nothing this one wrote.
    SYGenericUtilityKeychain() { SecKeychainSetBackend(std::make_shared<SecMemoryKeychainBackend>()); }
    ~SYGenericUtilityKeychain() override { SecKeychainSetBackend(nullptr); }
};

}  // namespace

TEST_F(SYGenericUtilityKeychain, SharerValuesLiveUnderTheKitsServiceName) {
    SYGenericUtility::setAuthValue("token-1", "accessKey", "twitter");
    // A second write for the same key and sharer replaces the first rather than adding another
    // entry.
    SYGenericUtility::setAuthValue("token-2", "accessKey", "twitter");
    // Values are stored with the key as the account and the sharer code, prefixed with SY_OAUTH_,
    // as the service name, as the lower-level keychain helper reads them back here.
    EXPECT_EQ(KSKeychainUtils::getPasswordForUsername("accessKey", "SY_OAUTH_twitter"), "token-2");
    EXPECT_EQ(SYGenericUtility::getAuthValueForKey("accessKey", "twitter"), "token-2");
    // A sharer with nothing stored yields no value rather than an empty string.
    EXPECT_EQ(SYGenericUtility::getAuthValueForKey("accessKey", "tumblr"), std::nullopt);

    // Signing out of a service forgets its values and nothing else.
    SYGenericUtility::setAuthValue("s", "accessSecret", "twitter");
    SYGenericUtility::setAuthValue("other", "accessKey", "other");
    NSUserDefaults::standardUserDefaults()->setObject(Value("me"), "TumblrUsername");
    // Logging out of a sharer with no stored credentials, or of an unknown code, leaves twitter's
    // values in place.
    SharelySDK::logout("email");
    SharelySDK::logout("unknown");
    EXPECT_EQ(SYGenericUtility::getAuthValueForKey("accessKey", "twitter"), "token-2");
    SharelySDK::logout("twitter");
    // Logging out of twitter removes both of its keys but not the same key stored under another
    // sharer.
    EXPECT_EQ(SYGenericUtility::getAuthValueForKey("accessKey", "twitter"), std::nullopt);
    EXPECT_EQ(SYGenericUtility::getAuthValueForKey("accessSecret", "twitter"), std::nullopt);
    EXPECT_EQ(SYGenericUtility::getAuthValueForKey("accessKey", "other"), "other");
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey("TumblrUsername").isText());
    // Tumblr's logout also removes the username kept in user defaults, which the twitter logout
    // above left alone.
    SharelySDK::logout("tumblr");
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey("TumblrUsername").isNull());
}

TEST(SYNetworkActivity, TheIndicatorFollowsTheCountAndHidesAfterTheLastTransfer) {
    auto application = UIApplication::sharedApplication();
    SYNetworkActivity::resetForTesting();
    application->setNetworkActivityIndicatorVisible(false);
    // Two pushes and one pop leave a count of one, so the indicator stays on.
    SYNetworkActivity::pushNetworkActivity();
    SYNetworkActivity::pushNetworkActivity();
    SYNetworkActivity::popNetworkActivity();
    EXPECT_TRUE(application->isNetworkActivityIndicatorVisible());
    EXPECT_EQ(SYNetworkActivity::count(), 1);
    // Reaching zero does not hide the indicator at once: it is still visible right after the last
    // pop.
    SYNetworkActivity::popNetworkActivity();
    EXPECT_TRUE(application->isNetworkActivityIndicatorVisible());
    // A push before the hide keeps it on.
    SYNetworkActivity::pushNetworkActivity();
    // Half a second of main run loop spinning gives a pending hide time to fire, and the push
    // before it keeps the indicator on.
    spinMainRunLoopUntil([] { return false; }, 0.5);
    EXPECT_TRUE(application->isNetworkActivityIndicatorVisible());
    SYNetworkActivity::popNetworkActivity();
    SYNetworkActivity::popNetworkActivity();  // below zero stays at zero
    EXPECT_EQ(SYNetworkActivity::count(), 0);
    // After the real last pop, the indicator goes off within five seconds of run loop spinning.
    EXPECT_TRUE(spinMainRunLoopUntil([&] { return !application->isNetworkActivityIndicatorVisible(); }, 5));
}
