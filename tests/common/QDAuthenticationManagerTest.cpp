/*
 * Runs the authentication manager against the shared demo site and checks where a login ends up.
 * The name goes to user defaults and the password only to the keychain. The login also reaches the
 * shared client's authenticating serializer and the crash reporter's user name, flushes the URL
 * cache, and posts one AuthenticationChanged notification. Logout and incomplete logins undo all
 * of this. A manager built after restart() restores a stored login silently, or nothing if the
 * keychain password is gone. testUsername asks the site about a name and password without storing
 * them.
 */
#include "common/QDAuthenticationManager.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>

#include "common/QDLoginState.h"
#include "common/QDRequestSerializer.h"
#include "crash/Crashwatch.h"
#include "networking/storage/KSKeychainUtils.h"
#include "platform/foundation/NSCachedURLResponse.h"
#include "platform/foundation/NSURL.h"
#include "platform/foundation/NSURLCache.h"
#include "platform/foundation/NSURLRequest.h"
#include "platform/foundation/NSURLResponse.h"
#include "platform/foundation/NSUserDefaults.h"
#include "tests/common/ClientCallOutcome.h"
#include "tests/common/ContentModelTestSupport.h"
#include "tests/demo-site/RunningDemoSite.h"

namespace {

// One demo site serves the whole process; each test only points the model at its API URL and
// public key file.
RunningDemoSite& site() { return RunningDemoSite::shared(); }

std::optional<std::string> keychainPassword(const std::string& username) {
    // Reads the keychain entry under the given user name and the service name the manager stores
    // with.
    return KSKeychainUtils::getPasswordForUsername(username, std::string("vantler"));
}

std::string fileText(const std::string& path) {
    // Reads the whole file as raw bytes so the defaults file can be searched for the password as
    // text.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// The login against the demo site: where it is kept, who is told, and what a
// restart restores.
class QDAuthenticationManagerTest : public ContentModelTest {
protected:
    void SetUp() override {
        // restart() later replaces the client, which is why tests that restart build a second
        // manager instead of reusing manager_.
        setUpModel(site().site().apiUrl(), site().site().bundleFolder() + "/public.pem");
        manager_ = std::make_shared<QDAuthenticationManager>();
    }

    // Puts one response into the shared URL cache so a test can see it flushed.
    void cacheSomething() {
        auto url = NSURL::URLWithString(apiUrl() + "categories");
        // Stores a three-byte XML response for the categories URL. The assertion ensures there is
        // something for login or logout to flush.
        auto response = std::make_shared<NSURLResponse>(url, "application/xml", 3, std::nullopt);
        NSURLCache::sharedURLCache()->storeCachedResponse(
            std::make_shared<NSCachedURLResponse>(response, NSData::fromString("<a/>")), *NSURLRequest::requestWithURL(url));
        ASSERT_NE(NSURLCache::sharedURLCache()->currentMemoryUsage(), 0u);
    }

    std::shared_ptr<QDAuthenticationManager> manager_;
};

TEST_F(QDAuthenticationManagerTest, LoginKeepsTheNameInDefaultsAndThePasswordInTheKeychainOnly) {
    // The counter exists before the login so the login's single notification is counted.
    NotificationCounter changed("AuthenticationChanged");
    cacheSomething();
    manager_->loginUsername(std::string("ann"), std::string("pw-ann-secret"));

    EXPECT_TRUE(manager_->hasCredentials());
    EXPECT_EQ(manager_->username(), "ann");
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("vantlerUsername"), "ann");
    EXPECT_EQ(keychainPassword("ann"), "pw-ann-secret");
    // The whole defaults file is searched rather than one key, so the password must not appear
    // under any key.
    EXPECT_EQ(fileText(NSUserDefaults::standardUserDefaults()->filePath()).find("pw-ann-secret"), std::string::npos)
        << "the password must never reach the defaults file";

    auto serializer = client()->authenticatingSerializer();
    EXPECT_EQ(serializer->username(), "ann");
    EXPECT_EQ(serializer->password(), "pw-ann-secret");
    EXPECT_EQ(Crashwatch::sharedInstance()->userName(), "ann");
    // Zero memory usage shows the login flushed the response stored by cacheSomething.
    EXPECT_EQ(NSURLCache::sharedURLCache()->currentMemoryUsage(), 0u);
    EXPECT_EQ(changed.count(), 1);
    // The notification's object is the manager itself.
    EXPECT_EQ(changed.lastObject(), manager_);

    const QDLoginState login = QDLoginState::current();
    EXPECT_TRUE(login.hasCredentials);
    EXPECT_EQ(login.username, "ann");
}

TEST_F(QDAuthenticationManagerTest, LogoutForgetsTheLoginEverywhereAndPostsEveryTime) {
    manager_->loginUsername(std::string("ann"), std::string("pw"));
    // Created after the login, so only the logout's notification is counted.
    NotificationCounter changed("AuthenticationChanged");
    cacheSomething();
    manager_->logout();

    EXPECT_FALSE(manager_->hasCredentials());
    EXPECT_EQ(manager_->username(), std::nullopt);
    EXPECT_EQ(keychainPassword("ann"), std::nullopt);
    EXPECT_EQ(client()->authenticatingSerializer()->username(), std::nullopt);
    EXPECT_EQ(client()->authenticatingSerializer()->password(), std::nullopt);
    // After logout the crash reporter holds the text "(null)", not an empty name.
    EXPECT_EQ(Crashwatch::sharedInstance()->userName(), "(null)");
    EXPECT_EQ(NSURLCache::sharedURLCache()->currentMemoryUsage(), 0u);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(QDLoginState::current().hasCredentials);

    // A logout with nothing to forget still posts, so a notification does not imply that the state
    // changed.
    manager_->logout();
    EXPECT_EQ(changed.count(), 2) << "a second logout is announced too";
}

TEST_F(QDAuthenticationManagerTest, LoginWithoutNameOrPasswordIsALogout) {
    struct Case {
        const char* name;
        std::optional<std::string> username;
        std::optional<std::string> password;
    };
    const std::array cases{
        Case{"no password", "ann", std::nullopt},
        Case{"no name", std::nullopt, "pw"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each case first logs bob in, so clearing a real stored login, including bob's keychain
        // password, is covered.
        manager_->loginUsername(std::string("bob"), std::string("pw-bob"));
        NotificationCounter changed("AuthenticationChanged");
        manager_->loginUsername(row.username, row.password);
        EXPECT_FALSE(manager_->hasCredentials());
        EXPECT_EQ(manager_->username(), std::nullopt);
        EXPECT_EQ(keychainPassword("bob"), std::nullopt);
        EXPECT_EQ(keychainPassword("ann"), std::nullopt);
        EXPECT_EQ(client()->authenticatingSerializer()->username(), std::nullopt);
        EXPECT_EQ(changed.count(), 1);
    }
}

TEST_F(QDAuthenticationManagerTest, AnEmptyNameIsKeptButLogsNobodyIn) {
    NotificationCounter changed("AuthenticationChanged");
    // Empty strings count as given, unlike missing values: the empty name is stored and announced
    // once, yet hasCredentials stays false.
    manager_->loginUsername(std::string(""), std::string(""));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(manager_->username(), "");
    EXPECT_FALSE(manager_->hasCredentials());
}

TEST_F(QDAuthenticationManagerTest, ARestartRestoresTheLoginWithoutAnnouncingIt) {
    manager_->loginUsername(std::string("ann"), std::string("pw-ann"));
    // Overwriting the crash user name shows that the restore writes it again.
    Crashwatch::sharedInstance()->setUserName(Value("someone else"));
    // The assertion confirms that the new client starts unauthenticated, so whatever it holds
    // later comes from the new manager.
    restart();
    ASSERT_EQ(client()->authenticatingSerializer()->username(), std::nullopt) << "a new client starts without a login";

    NotificationCounter changed("AuthenticationChanged");
    auto restarted = std::make_shared<QDAuthenticationManager>();
    EXPECT_TRUE(restarted->hasCredentials());
    EXPECT_EQ(client()->authenticatingSerializer()->username(), "ann");
    EXPECT_EQ(client()->authenticatingSerializer()->password(), "pw-ann");
    EXPECT_EQ(Crashwatch::sharedInstance()->userName(), "ann");
    // Restoring during construction posts nothing, unlike loginUsername.
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(QDAuthenticationManagerTest, APasswordLostFromTheKeychainLogsTheUserOutSilently) {
    manager_->loginUsername(std::string("ann"), std::string("pw-ann"));
    // Deleting only the keychain item leaves the name in defaults: hasCredentials turns false
    // while username still reports ann.
    ASSERT_TRUE(KSKeychainUtils::deleteItemForUsername(std::string("ann"), std::string("vantler")));
    EXPECT_FALSE(manager_->hasCredentials());
    EXPECT_EQ(manager_->username(), "ann");

    restart();
    auto restarted = std::make_shared<QDAuthenticationManager>();
    EXPECT_FALSE(restarted->hasCredentials());
    EXPECT_EQ(client()->authenticatingSerializer()->username(), std::nullopt) << "nothing half-restored";
}

TEST_F(QDAuthenticationManagerTest, CredentialTestAsksTheSiteAndStoresNothing) {
    const Credentials& demo = RunningDemoSite::demoAccount();
    struct Case {
        const char* name;
        std::string password;
        bool valid;
    };
    const std::array cases{
        Case{"the demo account", demo.password, true},
        Case{"a wrong password", demo.password + "-not", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto outcome = CallOutcome<bool>::make();
        // The bool passed to success says whether the site accepted the pair. A wrong password is
        // a success with false, not a failure.
        manager_->testUsername(demo.username, row.password, outcome->success(), outcome->failure());
        ASSERT_TRUE(outcome->wait(client()->successCallbackQueue()));
        ASSERT_EQ(outcome->successes, 1);
        EXPECT_EQ(outcome->result<0>(), row.valid);
        EXPECT_FALSE(manager_->hasCredentials());
        EXPECT_EQ(client()->authenticatingSerializer()->username(), std::nullopt);
    }
}

TEST_F(QDAuthenticationManagerTest, AUserLoggedInBeforeARestartIsStillLoggedInAfterIt) {
    const Credentials user = site().registerUser("restart");
    // The favourite is set directly on the site as the new user, so the expected count of 1 is
    // known before the client is involved.
    ASSERT_EQ(site().post("card/30/favorite", {{"favorited", "1"}}, &user)->status, 200);
    manager_->loginUsername(user.username, user.password);

    // The favourites need the login: the site shows them only to their owner.
    auto favouritesCount = [] {
        auto outcome = CallOutcome<std::vector<QDCardPtr>, int32_t>::make();
        QDQuindaraAPIClient::sharedClient()->cardsFromSource(1, 3, 0, {}, 1, outcome->success(), outcome->failure());
        const bool ended = outcome->wait(QDQuindaraAPIClient::sharedClient()->successCallbackQueue());
        // result<1> is the int32_t the call reports beside the cards. -1 marks a failed or
        // timed-out call, which is what the restarted client gets before a login is restored.
        return ended && outcome->successes == 1 ? outcome->template result<1>() : -1;
    };
    EXPECT_EQ(favouritesCount(), 1);

    restart();
    EXPECT_EQ(favouritesCount(), -1) << "a new client alone knows nobody";
    auto restarted = std::make_shared<QDAuthenticationManager>();
    EXPECT_TRUE(restarted->hasCredentials());
    EXPECT_EQ(restarted->username(), user.username);
    EXPECT_EQ(favouritesCount(), 1);
}
