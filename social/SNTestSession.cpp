/*
 * Gives automated tests a session that logs in as a Graph API test user, fetched or made with the
 * application's own token, instead of asking a person. Private mode makes a fresh user on each
 * login and deletes it when the session reaches a terminal state. Shared mode keeps one
 * process-wide table of the application's test users, filled by a single batch request the first
 * time, and picks the user whose name holds an identifier hashed from the permissions and the two
 * tags, making one only when none matches. Every path ends in transitionToOpenWithToken or
 * failLogin. The table's mutex also guards each session's test user ID.
 */
#include "social/SNTestSession.h"

#include <cstdlib>
#include <mutex>

#include "platform/foundation/NSException.h"
#include "platform/foundation/NSLog.h"
#include "social/SNErrors.h"
#include "social/SNGraphObject.h"
#include "social/SNRequest.h"
#include "social/SNRequestConnection.h"
#include "social/SNSessionTokenCachingStrategy.h"

namespace {

// Process-wide cache of the application's test users; `loaded` turns true as soon as the first
// shared login claims the fetch, before any reply arrives.
struct TestUsers {
    std::mutex mutex;
    bool loaded = false;
    // Test user ID -> {"id", "access_token", "name", ...}.
    ValueDictionary users;
};

TestUsers& testUsers() {
    // Allocated once and never freed, so the table stays usable from completion handlers that run
    // during or after static destruction.
    static auto* table = new TestUsers();
    return *table;
}

// A Graph reply as plain values (the connection hands out graph objects).
Value plainResult(const Value& result) {
    if (auto object = result.objectAs<SNGraphObject>()) return object->jsonValue();
    return result;
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    // Unset and empty variables are treated alike, so an empty ID or secret still triggers the
    // missing-credentials exception.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

// A stable 32-bit hash of a text (FNV-1a), so the same inputs name the same user in every run.
uint32_t textHash(const std::optional<std::string>& text) {
    // An absent text hashes to 0, which leaves the other terms unchanged when
    // sharedTestUserIdentifier XORs the three hashes together.
    if (!text) return 0;
    uint32_t hash = 2166136261u;
    for (unsigned char c : *text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

}  // namespace

std::shared_ptr<SNTestSession> SNTestSession::sessionForUnitTestingWithPermissions(
    const SNPermissions& permissions, SNTestSessionMode mode, const std::optional<std::string>& sessionUniqueUserTag) {
    auto appID = environment("IOS_SDK_TEST_APP_ID");
    auto secret = environment("IOS_SDK_TEST_APP_SECRET");
    if (!appID || !secret)
        NSException::raise(SNInvalidOperationException,
                           "SNTestSession: Missing App ID or Secret; ensure that you have an .xcconfig file at:\n"
                           "\t${REPO_ROOT}/src/tests/TestAppIdAndSecret.xcconfig\n"
                           "containing your unit-testing Facebook Application's ID and Secret in this format:\n"
                           "\tIOS_SDK_TEST_APP_ID = // your app ID, e.g.: 1234567890\n"
                           "\tIOS_SDK_TEST_APP_SECRET = // your app secret, e.g.: 1234567890abcdef\n"
                           "To create a Facebook AppID, visit https://developers.facebook.com/apps");
    SNPermissions asked = permissions;
    // Both a null and an empty list fall back to {"email", "publish_actions"}, so a test user is
    // never made without permissions.
    if (!asked || asked->empty()) asked = std::vector<std::string>{"email", "publish_actions"};
    // The machine tag comes from the environment and the session tag from the caller; both feed
    // the shared user's name. Manual token caching keeps the token with this session object.
    return create(*appID, *secret, environment("IOS_SDK_MACHINE_UNIQUE_USER_KEY"), sessionUniqueUserTag, mode, asked,
                  std::make_shared<SNSessionManualTokenCachingStrategy>());
}

std::shared_ptr<SNTestSession> SNTestSession::sessionWithSharedUserWithPermissions(
    const SNPermissions& permissions, const std::optional<std::string>& uniqueUserTag) {
    return sessionForUnitTestingWithPermissions(permissions, SNTestSessionModeShared, uniqueUserTag);
}

std::shared_ptr<SNTestSession> SNTestSession::sessionWithPrivateUserWithPermissions(const SNPermissions& permissions) {
    return sessionForUnitTestingWithPermissions(permissions, SNTestSessionModePrivate, std::nullopt);
}

std::shared_ptr<SNTestSession> SNTestSession::create(const std::string& appID, const std::string& appSecret,
                                                     const std::optional<std::string>& machineUniqueUserTag,
                                                     const std::optional<std::string>& sessionUniqueUserTag,
                                                     SNTestSessionMode mode, const SNPermissions& permissions,
                                                     std::shared_ptr<SNSessionTokenCachingStrategy> tokenCachingStrategy) {
    auto session = std::make_shared<SNTestSession>(Passkey{});
    // Initialized with no explicit token, so the session starts unopened and login goes through
    // authorizeWithPermissions.
    session->initialize(appID, permissions, 0, std::nullopt, std::move(tokenCachingStrategy));
    session->testAppID_ = appID;
    session->testAppSecret_ = appSecret;
    session->machineUniqueUserTag_ = machineUniqueUserTag;
    session->sessionUniqueUserTag_ = sessionUniqueUserTag;
    session->mode_ = mode;
    // The application token has the form "<app id>|<secret>"; it authorizes creating, listing and
    // deleting test users.
    session->appAccessToken_ = appID + "|" + appSecret;
    return session;
}

void SNTestSession::resetForTesting() {
    // Clearing the table and the flag together makes the next shared login fetch the user list
    // again.
    std::lock_guard<std::mutex> lock(testUsers().mutex);
    testUsers().loaded = false;
    testUsers().users.clear();
}

std::optional<std::string> SNTestSession::testUserID() const {
    std::lock_guard<std::mutex> lock(testUsers().mutex);
    return testUserID_;
}

void SNTestSession::setTestUserID(std::string userID) {
    std::lock_guard<std::mutex> lock(testUsers().mutex);
    testUserID_ = std::move(userID);
}

std::string SNTestSession::permissionsString() const {
    std::string text;
    auto list = permissions().value_or(std::vector<std::string>());
    // Joins with commas and no spaces, e.g. {"email","publish_actions"} gives
    // "email,publish_actions"; an unset list gives "".
    for (std::size_t i = 0; i < list.size(); ++i) text += (i ? "," : "") + list[i];
    return text;
}

std::string SNTestSession::validNameStringFromInteger(uint32_t number) {
    std::string name = "Perm";
    // Shifts each ASCII digit by 49 to a lowercase letter ('0' is 48, giving 97 'a'); e.g. 305
    // becomes "Permdaf". The name therefore holds only letters.
    for (char digit : std::to_string(number)) name += static_cast<char>(digit + 49);
    return name;
}

std::string SNTestSession::sharedTestUserIdentifier() const {
    // The permissions string's order matters, so the same permissions listed in another order name
    // a different user.
    return validNameStringFromInteger(textHash(permissionsString()) ^ textHash(machineUniqueUserTag_) ^
                                      textHash(sessionUniqueUserTag_));
}

// ---- Opening ----

void SNTestSession::authorizeWithPermissions(const SNPermissions&, int, int, bool isReauthorize) {
    // Reauthorizing asks the server nothing: it answers with an empty result and the current
    // token, or with no token when disableReauthorize_ is set.
    if (isReauthorize) {
        auto token = accessToken();
        handleReauthorize(Value::dictionary(), disableReauthorize_ ? std::nullopt : token);
        return;
    }
    if (mode_ == SNTestSessionModePrivate) {
        createNewTestUser();
        return;
    }
    // Reading and setting the flag under one lock lets exactly one shared session start the fetch;
    // every later one searches the table as it stands.
    bool loaded;
    {
        std::lock_guard<std::mutex> lock(testUsers().mutex);
        loaded = testUsers().loaded;
        testUsers().loaded = true;
    }
    if (loaded)
        findOrCreateSharedUser();
    else
        retrieveTestUsersForApp();
}

void SNTestSession::failLogin(const std::shared_ptr<NSError>& error) {
    transitionAndCallHandler(SNSessionStateClosedLoginFailed, error, nullptr, false);
}

void SNTestSession::createNewTestUser() {
    // Posts to "<app id>/accounts/test-users" with the application token; "installed" makes the
    // user already authorized for the application with the listed permissions.
    Value params = Value::dictionary({{"installed", "true"},
                                      {"permissions", permissionsString()},
                                      {"method", "post"},
                                      {"access_token", appAccessToken_}});
    // Only shared users get a name, "Shared <identifier> Testuser", which findOrCreateSharedUser
    // later searches for.
    if (mode_ == SNTestSessionModeShared) params.set("name", "Shared " + sharedTestUserIdentifier() + " Testuser");
    auto request = SNRequest::create(nullptr, testAppID_ + "/accounts/test-users", params);
    // Captured by the completion handler, so the session lives until the reply arrives even when
    // the caller releases it.
    auto self = std::static_pointer_cast<SNTestSession>(sharedFromThis<SNSession>());
    request->startWithCompletionHandler([self](const std::shared_ptr<SNRequestConnection>&, const Value& reply,
                                               const std::shared_ptr<NSError>& error) {
        Value result = plainResult(reply);
        if (error) {
            NSLog("Error: [SNSession createNewTestUserAndRename:] failed with error: " + error->description());
            self->failLogin(error);
            return;
        }
        const auto* token = result["access_token"].ifText();
        const auto* userID = result["id"].ifText();
        // A reply without both the token and the ID cannot open the session, so it fails with an
        // unrecognized-response reason instead.
        if (!token || !userID) {
            self->failLogin(self->errorLoginFailedWithReason("com.socialsdk.sdk:UnitTestResponseUnrecognized",
                                                             std::nullopt, nullptr));
            return;
        }
        self->setTestUserID(*userID);
        // A new shared user is added to the table so later shared sessions in this process find it
        // without another request.
        if (self->mode_ == SNTestSessionModeShared) {
            std::lock_guard<std::mutex> lock(testUsers().mutex);
            testUsers().users.set(*userID, Value::dictionary({{"id", *userID},
                                                              {"access_token", *token},
                                                              {"name", result["name"]}}));
        }
        self->transitionToOpenWithToken(*token);
    });
}

void SNTestSession::retrieveTestUsersForApp() {
    auto self = std::static_pointer_cast<SNTestSession>(sharedFromThis<SNSession>());
    // Shared between the two batch handlers: the first stores the account list, the second reads
    // it.
    auto accounts = std::make_shared<Value>();
    // A failure here ends the login with the error rather than raising inside
    // a network completion, which would end the whole process.
    auto fail = [self](const std::shared_ptr<NSError>& error) {
        Value userInfo = Value::dictionary({{NSLocalizedDescriptionKey, "SNTestSession encountered an error"}});
        if (error) userInfo.set(SNErrorInnerErrorKey, Value(error));
        self->failLogin(SNMakeError(SNErrorLoginFailedOrCancelled, userInfo));
    };
    Value tokenParams = Value::dictionary({{"access_token", appAccessToken_}});
    // The requests name this (still tokenless) session only so that the batch
    // knows its application; they carry the application's own token.
    auto accountsRequest = SNRequest::create(self, testAppID_ + "/accounts/test-users", tokenParams);
    // Uses the batch result reference syntax to take every ID from the request named
    // "test-accounts" and fetch those users' names in the same batch.
    auto usersRequest = SNRequest::create(self, std::string("?ids={result=test-accounts:$.data.*.id}"), tokenParams);
    // A failure here concerns the application token, so it must not close this session on its own;
    // the handlers report it through fail.
    accountsRequest->setCanCloseSessionOnError(false);
    usersRequest->setCanCloseSessionOnError(false);
    auto connection = SNRequestConnection::create();
    connection->addRequestWithBatchParameters(
        accountsRequest,
        [accounts](const std::shared_ptr<SNRequestConnection>&, const Value& reply, const std::shared_ptr<NSError>&) {
            *accounts = plainResult(reply)["data"];
        },
        Value::dictionary({{"name", "test-accounts"}, {"omit_response_on_success", false}}));
    connection->addRequest(
        usersRequest,
        [self, accounts, fail](const std::shared_ptr<SNRequestConnection>&, const Value& reply,
                               const std::shared_ptr<NSError>& error) {
            Value result = plainResult(reply);
            // Needs a dictionary of users keyed by ID and an array of accounts; anything else,
            // including a failed first request, ends the login.
            if (error || !result.isDictionary() || !accounts->isArray()) {
                fail(error);
                return;
            }
            {
                std::lock_guard<std::mutex> lock(testUsers().mutex);
                // Accounts without a text "id" are skipped; each stored account keeps its token
                // from the account list.
                for (const auto& account : *accounts->ifArray())
                    if (const auto* id = account["id"].ifText()) testUsers().users.set(*id, account);
                for (const auto& [userID, user] : *result.ifDictionary()) {
                    Value* entry = testUsers().users.find(userID);
                    if (!entry) continue;
                    // Names come only from the second request; a user with a null name loses its
                    // name and so can never match a shared identifier.
                    if (user["name"].isNull())
                        entry->remove("name");
                    else
                        entry->set("name", user["name"]);
                }
            }
            // Called outside the lock, since findOrCreateSharedUser takes the same mutex.
            self->findOrCreateSharedUser();
        });
    connection->start();
}

void SNTestSession::findOrCreateSharedUser() {
    const std::string identifier = sharedTestUserIdentifier();
    Value found;
    {
        std::lock_guard<std::mutex> lock(testUsers().mutex);
        for (const auto& [userID, user] : testUsers().users) {
            const auto* name = user["name"].ifText();
            // A substring match, so any user whose name contains the identifier qualifies; the
            // first found in table order wins.
            if (name && name->find(identifier) != std::string::npos) {
                found = user;
                break;
            }
        }
    }
    const auto* token = found["access_token"].ifText();
    // Covers both no match and a match without a token (e.g. a user with no token in the account
    // list): a new user is made.
    if (!token) {
        createNewTestUser();
        return;
    }
    // An ID stored as a number is turned into its text form.
    setTestUserID(found["id"].isText() ? *found["id"].ifText() : found["id"].description());
    transitionToOpenWithToken(*token);
}

void SNTestSession::transitionToOpenWithToken(const std::string& token) {
    // The test user's token is given a distant-future expiry and the test-user login type.
    auto record = SNAccessTokenData::createTokenFromString(token, std::nullopt, NSDate::distantFuture(),
                                                           SNSessionLoginTypeTestUser, NSDate::now());
    transitionAndCallHandler(SNSessionStateOpen, nullptr, record, false);
}

// ---- Closing and extension ----

bool SNTestSession::transitionToState(SNSessionState state, const std::shared_ptr<SNAccessTokenData>& tokenData,
                                      bool shouldCache) {
    // The ID is read before the base transition, and the user is deleted only when a transition to
    // a terminal state succeeds in private mode; shared users are kept for reuse.
    auto userID = testUserID();
    bool made = SNSession::transitionToState(state, tokenData, shouldCache);
    if (made && (state & SNSessionStateTerminalBit) && mode_ == SNTestSessionModePrivate)
        deleteUnitTestUser(userID, appAccessToken_);
    return made;
}

bool SNTestSession::shouldExtendAccessToken() {
    // The forced refresh is consumed by one check: the flag is cleared whether or not extending
    // happens.
    bool extend = forceAccessTokenRefresh_ || SNSession::shouldExtendAccessToken();
    forceAccessTokenRefresh_ = false;
    return extend;
}

void SNTestSession::deleteUnitTestUser(const std::optional<std::string>& userID,
                                       const std::optional<std::string>& accessToken) {
    // Without both an ID and a token nothing is sent, e.g. a private session that closes before a
    // user was made.
    if (!userID || !accessToken) return;
    auto request = SNRequest::create(nullptr, *userID,
                                     Value::dictionary({{"method", "delete"}, {"access_token", *accessToken}}));
    std::string id = *userID;
    request->startWithCompletionHandler([id](const std::shared_ptr<SNRequestConnection>&, const Value& reply,
                                             const std::shared_ptr<NSError>& error) {
        Value result = plainResult(reply);
        // A deletion counts as refused when the reply is boolean false or a non-JSON body reading
        // "false"; either case, or an error, only writes a log line.
        bool refused = result.isBoolean() ? !result.boolValue() : result["FACEBOOK_NON_JSON_RESULT"] == Value("false");
        if (error || refused)
            NSLog("SNSession !delete test user with id:" + id + " error:" + (error ? error->description() : "false"));
    });
}
