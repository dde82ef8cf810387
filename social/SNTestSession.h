#pragma once
// SNTestSession: a session for automated tests. Instead of asking a person to
// log in, it obtains a test user of a test application from the Graph API with
// the application's own access token ("<app id>|<secret>") and opens with
// that user's token. A private test user is made for the session and deleted
// when the session closes; a shared test user is found by a name derived from
// the permissions and two tags, and made only when none exists, so that test
// runs on one machine reuse it. The test application's ID and secret come from
// the environment (IOS_SDK_TEST_APP_ID, IOS_SDK_TEST_APP_SECRET); nothing of
// them is stored in the program.
//
// Used on the main thread like any session. The process-wide table of known
// test users is guarded by one mutex. Deleting a private user is sent without
// waiting for the answer; a failure only writes a log line.

#include <memory>
#include <optional>
#include <string>

#include "social/SNSession.h"

enum SNTestSessionMode : int32_t {
    SNTestSessionModePrivate = 0,
    SNTestSessionModeShared = 1,
};

class SNTestSession final : public SNSession {
public:
    explicit SNTestSession(Passkey passkey) : SNSession(passkey) {}

    // Raises SNInvalidOperationException when the test application's ID or secret is not in the environment.
    static std::shared_ptr<SNTestSession> sessionForUnitTestingWithPermissions(const SNPermissions& permissions,
                                                                               SNTestSessionMode mode,
                                                                               const std::optional<std::string>& sessionUniqueUserTag);
    static std::shared_ptr<SNTestSession> sessionWithSharedUserWithPermissions(
        const SNPermissions& permissions, const std::optional<std::string>& uniqueUserTag = std::nullopt);
    static std::shared_ptr<SNTestSession> sessionWithPrivateUserWithPermissions(const SNPermissions& permissions);
    static std::shared_ptr<SNTestSession> create(const std::string& appID, const std::string& appSecret,
                                                 const std::optional<std::string>& machineUniqueUserTag,
                                                 const std::optional<std::string>& sessionUniqueUserTag,
                                                 SNTestSessionMode mode, const SNPermissions& permissions,
                                                 std::shared_ptr<SNSessionTokenCachingStrategy> tokenCachingStrategy);
    static void deleteUnitTestUser(const std::optional<std::string>& userID, const std::optional<std::string>& accessToken);
    // "Perm" followed by the number's decimal digits written as letters ("0" -> "a", ... "9" -> "j").
    static std::string validNameStringFromInteger(uint32_t number);
    // Forgets the process-wide table of known test users (tests).
    static void resetForTesting();

    bool forceAccessTokenRefresh() const { return forceAccessTokenRefresh_; }
    void setForceAccessTokenRefresh(bool force) { forceAccessTokenRefresh_ = force; }
    bool disableReauthorize() const { return disableReauthorize_; }
    void setDisableReauthorize(bool disable) { disableReauthorize_ = disable; }
    const std::string& appAccessToken() const { return appAccessToken_; }
    std::optional<std::string> testUserID() const;
    const std::string& testAppID() const { return testAppID_; }
    SNTestSessionMode mode() const { return mode_; }
    const std::optional<std::string>& machineUniqueUserTag() const { return machineUniqueUserTag_; }
    const std::optional<std::string>& sessionUniqueUserTag() const { return sessionUniqueUserTag_; }
    std::string permissionsString() const;
    std::string sharedTestUserIdentifier() const;

    void authorizeWithPermissions(const SNPermissions& permissions, int behavior, int defaultAudience,
                                  bool isReauthorize) override;
    bool transitionToState(SNSessionState state, const std::shared_ptr<SNAccessTokenData>& tokenData,
                           bool shouldCache) override;
    bool shouldExtendAccessToken() override;

private:
    void createNewTestUser();
    void retrieveTestUsersForApp();
    void findOrCreateSharedUser();
    void transitionToOpenWithToken(const std::string& token);
    void failLogin(const std::shared_ptr<NSError>& error);
    void setTestUserID(std::string userID);

    bool forceAccessTokenRefresh_ = false;
    bool disableReauthorize_ = false;
    std::string appAccessToken_;
    std::optional<std::string> testUserID_;
    std::string testAppID_;
    std::string testAppSecret_;
    SNTestSessionMode mode_ = SNTestSessionModePrivate;
    std::optional<std::string> machineUniqueUserTag_;
    std::optional<std::string> sessionUniqueUserTag_;
};
