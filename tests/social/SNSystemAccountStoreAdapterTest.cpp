/*
 * Checks SNSystemAccountStoreAdapter on a platform whose account store has no account of the
 * social network's kind, so every access or renewal request ends in an error. The shared adapter
 * is the same object as the shared store. Access requests answer before they return, while
 * renewals answer only once the main run loop is spun. The task forms are waited on by spinning
 * that loop. Misused arguments are shown to throw before any handler runs. forceBlockingRenew is
 * kept in user defaults, so a new adapter sees the value an earlier one set.
 */
#include "social/SNSystemAccountStoreAdapter.h"

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSUserDefaults.h"
#include "social/SNErrors.h"
#include "social/SNSession.h"
#include "tests/social/SocialTestSupport.h"
#include "tests/support/RunLoopSpinning.h"

// This platform's account store has no account of the social network's kind.
class SNSystemAccountStoreAdapterTest : public SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        // A fresh, unopened session for app 123 is passed to each access request.
        session_ = SNSession::create(std::string("123"));
    }

    std::shared_ptr<SNSession> session_;
};

TEST_F(SNSystemAccountStoreAdapterTest, AnAbsentStoreRefusesAccessAtOnceAndRenewalOnTheMainQueue) {
    auto adapter = SNSystemAccountStoreAdapter::sharedInstance();
    EXPECT_EQ(adapter, SNSystemAccountStore::sharedStore());  // the request connection asks the same one
    // There is no account of this kind, so the account type is empty and access cannot be asked
    // for silently.
    EXPECT_FALSE(adapter->accountTypeFB());
    EXPECT_FALSE(adapter->canRequestAccessWithoutUI());

    bool answered = false;
    // The handler has run by the time this returns, with no token and a login-failed error whose
    // reason is the system-error reason.
    adapter->requestAccessToFacebookAccountStore(
        std::vector<std::string>{"email"}, 0, false, std::string("123"), session_,
        [&](const std::optional<std::string>& token, const std::shared_ptr<NSError>& error) {
            answered = true;
            EXPECT_FALSE(token);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), SNErrorLoginFailedOrCancelled);
            EXPECT_EQ(error->userInfo()[SNErrorLoginFailedReason], Value(SNErrorLoginFailedReasonSystemError));
        });
    EXPECT_TRUE(answered);

    std::optional<long> result;
    std::shared_ptr<NSError> renewalError;
    // Renewal is posted to the main queue, so result stays empty after the call and is filled only
    // while the main run loop is spun. It comes back as 1 with a system API error.
    adapter->renewSystemAuthorization([&](long r, const std::shared_ptr<NSError>& error) {
        result = r;
        renewalError = error;
    });
    EXPECT_FALSE(result);  // never on the caller's stack
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, 1);
    ASSERT_TRUE(renewalError);
    EXPECT_EQ(renewalError->code(), SNErrorSystemAPI);
    EXPECT_EQ(renewalError->localizedDescription(), "The Facebook account has not been configured on the device.");

    // Both task forms need the main run loop spun before they complete, and each ends with an
    // error.
    auto access = adapter->requestAccessToFacebookAccountStoreAsTask(session_);
    auto renewal = adapter->renewSystemAuthorizationAsTask();
    ASSERT_TRUE(spinMainRunLoopUntil([&] { return access->isCompleted() && renewal->isCompleted(); }));
    EXPECT_TRUE(access->error());
    EXPECT_TRUE(renewal->error());
}

TEST_F(SNSystemAccountStoreAdapterTest, MisusedRequestsRaiseBeforeAskingTheStore) {
    auto adapter = SNSystemAccountStoreAdapter::sharedInstance();
    bool answered = false;
    auto handler = [&](const std::optional<std::string>&, const std::shared_ptr<NSError>&) { answered = true; };
    // A missing permission list throws NSException. So does a reauthorization (true) with no
    // audience. Neither case calls the handler.
    EXPECT_THROW(adapter->requestAccessToFacebookAccountStore(std::nullopt, 0, false, std::nullopt, session_, handler),
                 NSException);
    EXPECT_THROW(adapter->requestAccessToFacebookAccountStore(std::vector<std::string>{"publish_actions"}, 0, true,
                                                              std::string("123"), session_, handler),
                 NSException);
    EXPECT_FALSE(answered);
    // With an audience the same reauthorization is a plain (refused) request.
    adapter->requestAccessToFacebookAccountStore(std::vector<std::string>{"publish_actions"},
                                                 SNSessionDefaultAudienceFriends, true, std::string("123"), session_,
                                                 handler);
    EXPECT_TRUE(answered);
}

TEST_F(SNSystemAccountStoreAdapterTest, ForceBlockingRenewIsKeptInUserDefaults) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    {
        // The adapter is scoped, so the check after this block shows the value came from defaults
        // and not from the object.
        SNSystemAccountStoreAdapter adapter;
        EXPECT_FALSE(adapter.forceBlockingRenew());
        adapter.setForceBlockingRenew(true);
        EXPECT_TRUE(defaults->boolForKey(SNForceBlockingRenewKey));
    }
    SNSystemAccountStoreAdapter later;
    // A new adapter reads true back from user defaults.
    EXPECT_TRUE(later.forceBlockingRenew());
    later.setForceBlockingRenew(false);
    EXPECT_FALSE(defaults->boolForKey(SNForceBlockingRenewKey));
}
